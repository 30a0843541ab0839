// Test entry point for suites that need a Qt application: headless, with fixed locale and test-mode
// folders so that results never depend on the machine or touch the user's real configuration. A suite
// may name the headless platform with its options (its screens) in QS_QPA_PLATFORM.
#include <QApplication>
#include <QLocale>
#include <QStandardPaths>
#include <gtest/gtest.h>

#ifndef QS_QPA_PLATFORM
#define QS_QPA_PLATFORM "offscreen"
#endif

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", QS_QPA_PLATFORM);
    QStandardPaths::setTestModeEnabled(true);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
