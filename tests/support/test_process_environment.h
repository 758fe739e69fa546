#pragma once

// What every test process fixes before Qt starts: zone, locale, hash seed, no platform theme or session manager,
// and data folders of its own under `home`, so no test reads or writes the developer's settings.
#include <QByteArray>
#include <QDir>
#include <QHashSeed>
#include <QLocale>
#include <QString>

#include <cstdlib>
#include <ctime>

namespace korvella::test {

inline void fixTestProcessEnvironment(const QString& home) {
    qputenv("QT_HASH_SEED", "0");
    qputenv("TZ", "UTC");
    qputenv("LANG", "en_US.UTF-8");
    qputenv("LC_ALL", "C.UTF-8");
    qputenv("QT_QPA_PLATFORMTHEME", "");
    qunsetenv("SESSION_MANAGER");
    tzset();
    for (const char* var : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        const QString dir = home + QLatin1Char('/') + QString::fromLatin1(var).toLower();
        QDir().mkpath(dir);
        qputenv(var, dir.toLocal8Bit());
    }
    QHashSeed::setDeterministicGlobalSeed();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

} // namespace korvella::test
