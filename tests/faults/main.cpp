#include <gtest/gtest.h>

#include <QApplication>

#include "forms/ufTerminal.h"
#include "platform/vcl/Forms.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    vcl::Application.Initialize();
    forms::CarregaRecursos();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
