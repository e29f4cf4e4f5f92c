// The main of the window suites: the QApplication on the offscreen
// platform (unless a test run names another), the fixed font, then the
// tests.

#include <gtest/gtest.h>

#include <QApplication>

#include "tests/support/qt_test_support.h"

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_FONT_DPI")) qputenv("QT_FONT_DPI", "96");
    QApplication application(argc, argv);
    qttest::ApplyFixedFont();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
