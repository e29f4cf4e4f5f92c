// The main of the window suites: the QApplication on the offscreen
// platform (unless a test run names another), the fixed font, then the
// tests. The offscreen platform's own screen is 800x600, smaller than the
// main window; the suites (and a run that names the offscreen platform
// without options) get the screens of tests/support/offscreen_screens.json
// instead: a 1920x1080 desktop (the first), and beside it a 1366x768
// laptop and a 1920x1080 screen at 200 % (960x540), for the windows' fit to
// small screens.

#include <gtest/gtest.h>

#include <QApplication>

#include "tests/support/qt_test_support.h"
#include "tests/support/test_support.h"

int main(int argc, char** argv)
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    const std::filesystem::path screens = testsupport::SourceFolder() / "tests" / "support" / "offscreen_screens.json";
    if ((platform.isEmpty() || platform == "offscreen") && std::filesystem::exists(screens))
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QByteArray::fromStdString(screens.string()));
    else if (platform.isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_FONT_DPI")) qputenv("QT_FONT_DPI", "96");
    QApplication application(argc, argv);
    qttest::ApplyFixedFont();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
