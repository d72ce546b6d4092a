// The window layer's tests run on real widgets: the application object makes
// the QApplication (on the offscreen platform unless another is asked for).
#include <gtest/gtest.h>

#include <QByteArray>

#include "platform/vcl/Forms.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    vcl::Application.Initialize(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    vcl::Application.Finalize();
    return rc;
}
