// Terminais: lists the suite's point-of-sale terminals and removes them.
#include "forms/ufTerminal.h"
#include "platform/vcl/Forms.h"

int main(int argc, char** argv) {
    vcl::Application.Initialize(argc, argv);
    forms::CarregaRecursos();
    vcl::Application.MainFormOnTaskBar = true;
    vcl::Application.CreateForm(forms::fTerminal);
    vcl::Application.Run();
    vcl::Application.Finalize();
    return 0;
}
