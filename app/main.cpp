// Terminais: lists the suite's point-of-sale terminals and removes them.
#include "app/LinhaComando.h"
#include "app/PastaTrava.h"
#include "forms/ufTerminal.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Signals.h"

int main(int argc, char** argv) {
    if (const auto resposta = app::RespondeLinhaComando(argc, argv)) return *resposta;
    app::PreparaPastaTrava();
    vcl::Application.Initialize(argc, argv);
    vcl::EndOnTerminationSignals();
    forms::CarregaRecursos();
    vcl::Application.MainFormOnTaskBar = true;
    vcl::Application.CreateForm(forms::fTerminal);
    vcl::Application.Run();
    vcl::Application.Finalize();
    return 0;
}
