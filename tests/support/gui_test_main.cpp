// Entry point of the window tests: one themed QApplication on Qt's offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>

#include "app/theme.h"
#include "core/platform.h"

int main(int argc, char* argv[]) {
    vistrel::prepare_process();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    vistrel::apply_default_fonts(application);
    vistrel::apply_dark_theme(application);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
