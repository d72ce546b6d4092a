// Terminais: lists the suite's point-of-sale terminals and removes them.
#include <utility>

#include "app/LinhaComando.h"
#include "app/PastaTrava.h"
#include "app/Remocoes.h"
#include "data/udmterminal.h"
#include "forms/ufTerminal.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Signals.h"

int main(int argc, char** argv) {
    if (const auto resposta = app::RespondeLinhaComando(argc, argv)) return *resposta;
    if (const auto resposta = app::RespondeDiario(argc, argv)) return *resposta;
    app::PreparaPastaTrava();
    vcl::Application.CreateQApplication(argc, argv);
    // Before any attach: the database client then keeps the program's
    // handlers in its own chain.
    vcl::EndOnTerminationSignals();
    // The attach costs about as much as the fonts and the window: it runs
    // meanwhile, on a thread of its own, and the window's data module adopts
    // it, with the morvane.ini read here. Started once Qt has loaded its
    // platform plugins (and set the locale): the engine's search for its
    // libraries would only hold those up.
    data::TConexaoAdiantada conexao = data::TConexaoAdiantada::Inicia();
    vcl::Application.Initialize(argc, argv);
    forms::CarregaRecursos();
    vcl::Application.MainFormOnTaskBar = true;
    vcl::Application.CreateFormWith([&conexao] { return new forms::TfTerminal(std::move(conexao)); },
                                    [](vcl::TForm* f) { forms::fTerminal = static_cast<forms::TfTerminal*>(f); });
    // A signal that came while it started ends it before the window shows.
    vcl::EndIfTerminationSignalled();
    vcl::Application.Run();
    vcl::Application.Finalize();
    return 0;
}
