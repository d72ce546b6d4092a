// A start of the program in-process on the offscreen platform, as the crash
// tests need it under strace: "start" creates the window (and with it the
// data module, which settles what an earlier run left) and closes it;
// "remove N" then removes company 0's terminal N by Ctrl+Delete in the
// grid, a failure's message answered OK. Prints the list's rows after it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <QTest>

#include "data/udmterminal.h"
#include "forms/ufTerminal.h"
#include "platform/rtl/Paths.h"
#include "platform/vcl/Forms.h"
#include "tests/forms/Respondedor.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FOLDER start|remove [N]\n", argv[0]);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    rtl::SetExeFileNameForTests(std::string(argv[1]) + "/terminais");
    const bool remove = std::strcmp(argv[2], "remove") == 0;
    const int termId = argc > 3 ? std::atoi(argv[3]) : 0;
    int n = 1;
    vcl::Application.Initialize(n, argv);
    int rc = 0;
    {
        respondedor::Respondedor resp;
        vcl::Application.CreateForm(forms::fTerminal);
        forms::fTerminal->show();
        if (!QTest::qWaitForWindowExposed(forms::fTerminal)) rc = 3;
        auto& ds = data::dmTerminal->cdsTerminal;
        if (remove && rc == 0) {
            bool achou = false;
            for (ds.First(); !ds.Eof() && !achou; ) {
                if (data::dmTerminal->cdsTerminalTERM_ID.AsInteger() == termId &&
                    data::dmTerminal->cdsTerminalTERM_EMPR_ID.AsInteger() == 0)
                    achou = true;
                else
                    ds.Next();
            }
            if (!achou) rc = 4;
            resp.Plan("OK");
            forms::fTerminal->grdTerminal->setFocus();
            QTest::keyClick(forms::fTerminal->grdTerminal, Qt::Key_Delete, Qt::ControlModifier);
        }
        std::printf("rows %d\n", ds.Active() ? ds.RecordCount() : -1);
        std::fflush(stdout);
        vcl::Application.FreeForms();
    }
    vcl::Application.Finalize();
    return rc;
}
