// The window tests on an offscreen screen of known size and density:
// TERMINAIS_TELA_DPI (96 unless set) picks the screen, QT_SCALE_FACTOR the
// scale.
#include <gtest/gtest.h>

#include <QApplication>

#include "forms/ufTerminal.h"
#include "platform/vcl/Forms.h"

int main(int argc, char** argv) {
    const QByteArray dpi = qEnvironmentVariableIsEmpty("TERMINAIS_TELA_DPI") ? "96" : qgetenv("TERMINAIS_TELA_DPI");
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" TELA_DIR "/tela-" + dpi + ".json");
    QApplication app(argc, argv);
    vcl::Application.Initialize();
    forms::CarregaRecursos();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
