// Deterministic main for every test executable: fixed locale, zone and hash
// seed, offscreen platform, and throw-away data folders so no test reads or
// writes the developer's own settings.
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
    qputenv("QT_HASH_SEED", "0");
    qputenv("TZ", "UTC");
    qputenv("LANG", "en_US.UTF-8");
    qputenv("LC_ALL", "C.UTF-8");
    qputenv("QT_QPA_PLATFORMTHEME", "");
    qunsetenv("SESSION_MANAGER");
    tzset();

    QTemporaryDir home;
    for (const char* var : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        const QString dir = home.path() + QLatin1Char('/') + QString::fromLatin1(var).toLower();
        QDir().mkpath(dir);
        qputenv(var, dir.toLocal8Bit());
    }

    QHashSeed::setDeterministicGlobalSeed();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Korvella"));
    QApplication::setOrganizationName(QStringLiteral("Korvella"));
    return RUN_ALL_TESTS();
}
