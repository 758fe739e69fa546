// logind's PrepareForSleep on a bus of its own: the application pauses before the machine sleeps and resumes once
// it is awake, the window being on screen; the clock check after the wake adds nothing.
#include "core/services/app_lifecycle.h"
#include "support/manual_time.h"
#include "support/pump_until.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QStandardPaths>
#include <QWidget>

#include <gtest/gtest.h>

namespace korvella {
namespace {

TEST(LifecycleSleepSignal, PausesBeforeSleepAndResumesAfter) {
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
        GTEST_SKIP() << "dbus-daemon is not installed";
    QProcess bus;
    bus.setProgram(QStringLiteral("dbus-daemon"));
    // With --nofork the daemon stays the child process that terminate() ends below. The address
    // goes to descriptor 1, standard output, where QProcess can read it.
    bus.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    bus.start();
    ASSERT_TRUE(bus.waitForStarted(5000) && bus.waitForReadyRead(5000));
    // The address arrives as a line, and its line break must go before it is used to connect.
    const QString address = QString::fromUtf8(bus.readLine()).trimmed();
    {
        // Two connections to the same private bus: one for the application, one playing logind.
        // They live in a block of their own so that these handles are gone before the names are
        // disconnected.
        QDBusConnection app = QDBusConnection::connectToBus(address, QStringLiteral("korvella-sleep-app"));
        QDBusConnection logind = QDBusConnection::connectToBus(address, QStringLiteral("korvella-sleep-logind"));
        ASSERT_TRUE(app.isConnected() && logind.isConnected());
        // The sender owns logind's well-known name, so a subscription bound to that service name
        // matches its signals.
        ASSERT_TRUE(logind.registerService(QStringLiteral("org.freedesktop.login1")));

        test::ManualTime time{DateTime::utc(2026, 3, 10, 22)};
        AppLifecycleSource::Parts parts;
        parts.clock = &time.clock;
        parts.timers = &time.timers;
        // The monotonic time comes from the manual timers, not from the clock that is stepped for
        // the night.
        parts.monotonicMilliseconds = [&time] { return static_cast<std::int64_t>(time.timers.now().count()); };
        parts.sleepBus = app;
        AppLifecycleSource source(parts);
        QStringList seen;
        QObject::connect(&source, &AppLifecycleSource::stateChanged, [&seen](AppLifecycleState state) {
            seen << (state == AppLifecycleState::resumed ? QStringLiteral("resumed") : QStringLiteral("paused"));
        });
        QWidget window;
        window.resize(200, 100);
        window.show();
        source.followWindow(&window);
        source.watchSleepSignal();

        // The signal's one argument is true just before sleep and false after the wake.
        auto prepareForSleep = [&logind](bool sleeping) {
            QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                             QStringLiteral("org.freedesktop.login1.Manager"),
                                                             QStringLiteral("PrepareForSleep"));
            signal << sleeping;
            logind.send(signal);
        };
        prepareForSleep(true);
        // The signal crosses the bus and arrives through the event loop, hence the pumping. The
        // list must equal a single "paused", so a state reported earlier would fail too.
        ASSERT_TRUE(test::pumpUntil([&] { return seen == QStringList{QStringLiteral("paused")}; }, 10000))
            << seen.join(',').toStdString();
        // Steps the clock by 8 × 3600 = 28,800 seconds without time.advance, leaving a gap for the
        // wake check to find.
        time.clock.advanceSeconds(8 * 3600); // the night
        prepareForSleep(false);
        ASSERT_TRUE(test::pumpUntil([&] { return seen.size() == 2; }, 10000));
        EXPECT_EQ(seen.last(), QStringLiteral("resumed"));
        // Lets the wake check come due; a second "resumed" for the same night would make the size
        // 3.
        time.advance(AppLifecycleSource::wakeCheck);
        EXPECT_EQ(seen.size(), 2) << "one wake, one resume";
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("korvella-sleep-app"));
    QDBusConnection::disconnectFromBus(QStringLiteral("korvella-sleep-logind"));
    bus.terminate();
    bus.waitForFinished(3000);
}

} // namespace
} // namespace korvella
