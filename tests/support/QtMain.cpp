// The one main of the test programs that need Qt, on the offscreen platform
// unless QT_QPA_PLATFORM names another (ctest names the screens of the scale
// tests that way). Built twice: qtmain gives the tests a plain QApplication;
// qtmain_janela (TESTE_COM_JANELAS) the window layer's application object as
// the program makes it: its QApplication with the exception boundary, its
// hooks, fonts and translations, and its forms freed at the end.
#include <gtest/gtest.h>

#include <QApplication>

#ifdef TESTE_COM_JANELAS
#include "platform/vcl/Forms.h"
#endif

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef TESTE_COM_JANELAS
    vcl::Application.Initialize(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    vcl::Application.Finalize();
    return rc;
#else
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
#endif
}
