// Deterministic main for every test executable: fixed locale, zone and hash
// seed, offscreen platform, and throw-away data folders so no test reads or
// writes the developer's own settings.
#include "support/test_process_environment.h"

#include <QApplication>
#include <QDir>
#include <QHashSeed>
#include <QLocale>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    korvella::test::fixTestProcessEnvironment(home.path());

    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Korvella"));
    QApplication::setOrganizationName(QStringLiteral("Korvella"));
    return RUN_ALL_TESTS();
}
