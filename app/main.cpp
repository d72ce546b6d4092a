// Terminais: lists the suite's point-of-sale terminals and removes them.
#include "forms/ufTerminal.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Signals.h"

int main(int argc, char** argv) {
    vcl::Application.Initialize(argc, argv);
    vcl::EndOnTerminationSignals();
    forms::CarregaRecursos();
    vcl::Application.MainFormOnTaskBar = true;
    vcl::Application.CreateForm(forms::fTerminal);
    vcl::Application.Run();
    vcl::Application.Finalize();
    return 0;
}
