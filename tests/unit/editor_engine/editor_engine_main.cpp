// Main of the editor engine's tests: a core application only, so the engine is seen to need no display.
#include <QCoreApplication>
#include <QHashSeed>
#include <QLocale>

#include <gtest/gtest.h>

#include <ctime>

int main(int argc, char** argv) {
    qputenv("QT_HASH_SEED", "0");
    qputenv("TZ", "UTC");
    qputenv("LC_ALL", "C.UTF-8");
    tzset();
    QHashSeed::setDeterministicGlobalSeed();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
