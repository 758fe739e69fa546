// A task reminder on a real notification server: dunst on its own Xvfb display and its own D-Bus bus, its menu a
// script that picks one line.
#include "core/platform/dbus_notification_backend.h"
#include "core/services/notification_service.h"
#include "core/services/service_providers.h"
#include "features/notifications/notification_actions.h"
#include "features/tasks/task_reminder_pass.h"
#include "features/tasks/task_reminder_planner.h"
#include "support/manual_time.h"
#include "support/pump_until.h"
#include "support/run_sync.h"
#include "support/task_view_rig.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace korvella {
namespace {

using namespace std::chrono_literals;

// Tests task reminders over real D-Bus, each test on a bus it starts itself, so the desktop's own
// session is untouched. The first test plans a reminder, lets dunst show it, snoozes it through
// the action menu and then clicks the one that returns, checking the location it opens. The second
// starts with no notification server on the bus and puts a tiny one there later. Both take time
// from a manual clock that begins at this instant, so only bus traffic and processes are waited
// for in real time, by pumping the event loop.
const DateTime kDunstNow = DateTime::utc(2026, 3, 9, 12);

// Asks politely first, then kills after three seconds, so a stuck child delays the test by about
// six seconds at most. A process that never started returns at once, which lets the callers stop
// everything without tracking how far startup got.
void stopProcess(QProcess& process) {
    if (process.state() == QProcess::NotRunning) {
        return;
    }
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

// dbus-daemon, Xvfb and dunst for one test, stopped in reverse order.
class DunstSession {
public:
    // Brings the pieces up in the order they depend on each other: bus, display, dunst, then this
    // process's own connection. On failure it fills why and returns false, leaving whatever
    // already runs to the destructor.
    bool start(QString* why) {
        if (!m_dir.isValid()) {
            *why = QStringLiteral("no temporary folder");
            return false;
        }
        m_bus.setProgram(QStringLiteral("dbus-daemon"));
        // Without forking, the daemon stays the direct child that stopProcess can end. Descriptor
        // 1 is standard output, so the address arrives as the first line there, and its arrival
        // also shows that the daemon got through its setup.
        m_bus.setArguments(
            {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        m_bus.start();
        if (!m_bus.waitForStarted(5000) || !m_bus.waitForReadyRead(5000)) {
            *why = QStringLiteral("dbus-daemon did not start");
            return false;
        }
        address = QString::fromUtf8(m_bus.readLine()).trimmed();

        // A display number of its own; a taken one makes Xvfb exit at once, so try the next.
        for (int attempt = 0; attempt < 20 && display.isEmpty(); ++attempt) {
            // Numbers stay within 300 to 699, above those desktops usually take. With process id
            // 1234 the first try is 300 + 1234 % 400 = :334, the next 300 + 1241 % 400 = :341.
            const QString candidate =
                QStringLiteral(":%1").arg(300 + (QCoreApplication::applicationPid() + attempt * 7) % 400);
            m_x.setProgram(QStringLiteral("Xvfb"));
            m_x.setArguments({candidate, QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("800x600x24"),
                              QStringLiteral("-nolisten"), QStringLiteral("tcp")});
            m_x.start();
            // For :334 this is /tmp/.X11-unix/X334. The wait below also ends when Xvfb exits, so a
            // taken number moves on without using up the five seconds; the last state check tells
            // the two outcomes apart.
            const QString socket = QStringLiteral("/tmp/.X11-unix/X") + candidate.mid(1);
            if (m_x.waitForStarted(3000) &&
                test::pumpUntil([&] { return QFile::exists(socket) || m_x.state() == QProcess::NotRunning; }, 5000) &&
                m_x.state() == QProcess::Running) {
                display = candidate;
            } else {
                // The same QProcess is started again on the next round, which Qt refuses while it
                // still runs.
                stopProcess(m_x);
            }
        }
        if (display.isEmpty()) {
            *why = QStringLiteral("Xvfb did not start");
            return false;
        }

        const QString picker = m_dir.filePath(QStringLiteral("pick"));
        QFile script(picker);
        // dunst runs this in place of dmenu: the menu entries come in on standard input and the
        // line printed back is the choice. grep -F takes the label literally, and -m1 answers with
        // one line even if several match.
        script.open(QIODevice::WriteOnly);
        // Keeps every line it was offered and answers the one naming the label in the file "choice".
        script.write(QStringLiteral("#!/bin/sh\ntee '%1/offered' | grep -m1 -F \"$(cat '%1/choice')\"\n")
                         .arg(m_dir.path())
                         .toUtf8());
        // Closing flushes the buffered text, so the script is complete before dunst can run it.
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QFile config(m_dir.filePath(QStringLiteral("dunstrc")));
        config.open(QIODevice::WriteOnly);
        // A timeout of 0 keeps a notification up until something acts on it, so a slow machine
        // can't lose it between two polls. The harmless browser command keeps dunst from opening a
        // real one.
        config.write(QStringLiteral("[global]\n    dmenu = %1\n    browser = /bin/true\n    timeout = 0\n"
                                    "[urgency_low]\n    timeout = 0\n[urgency_normal]\n    timeout = 0\n"
                                    "[urgency_critical]\n    timeout = 0\n")
                         .arg(picker)
                         .toUtf8());
        config.close();

        // Needs both display and address, so it can't move above the steps that set them.
        m_dunst.setProcessEnvironment(environment());
        m_dunst.setProgram(QStringLiteral("dunst"));
        m_dunst.setArguments({QStringLiteral("-config"), config.fileName()});
        m_dunst.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_dunst.start();
        if (!m_dunst.waitForStarted(5000)) {
            *why = QStringLiteral("dunst did not start");
            return false;
        }
        connection = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(address, QStringLiteral("korvella-dunst-test")));
        if (!connection->isConnected()) {
            *why = QStringLiteral("could not reach the private bus");
            return false;
        }
        // A started process has not yet claimed its name, and a notification sent before that
        // would find no server. Polling the bus for the owner closes that gap.
        if (!test::pumpUntil(
                [&] {
                    return connection->interface()
                        ->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications"))
                        .value();
                },
                10000)) {
            *why = QStringLiteral("dunst did not take the notification name");
            return false;
        }
        return true;
    }

    // Also runs after a start that failed halfway, when connection may still be null. The handle
    // is dropped before the named connection is closed, and both go while the bus is still up;
    // dunst then ends before the display and bus it uses.
    ~DunstSession() {
        if (connection) {
            connection.reset();
            QDBusConnection::disconnectFromBus(QStringLiteral("korvella-dunst-test"));
        }
        stopProcess(m_dunst);
        stopProcess(m_x);
        stopProcess(m_bus);
    }

    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        return env;
    }

    // Runs dunstctl on this session's bus; its standard output.
    QString dunstctl(const QStringList& arguments) const {
        QProcess ctl;
        ctl.setProcessEnvironment(environment());
        ctl.start(QStringLiteral("dunstctl"), arguments);
        // Waited for with the event loop running: dunst's answer may go through this process's bus connection.
        test::pumpUntil([&] { return ctl.state() == QProcess::NotRunning || ctl.waitForFinished(10); }, 10000);
        return QString::fromUtf8(ctl.readAllStandardOutput()).trimmed();
    }

    // Must be called before the menu is opened, since the picker reads the file when it runs.
    // Opening for writing truncates, so a later label replaces the earlier one, and the file is
    // flushed when it goes out of scope.
    void choose(const QString& label) const {
        QFile choice(m_dir.filePath(QStringLiteral("choice")));
        choice.open(QIODevice::WriteOnly);
        choice.write(label.toUtf8());
    }
    // Empty until the picker has run once.
    QString offered() const {
        QFile file(m_dir.filePath(QStringLiteral("offered")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QString address;
    QString display;
    std::unique_ptr<QDBusConnection> connection;

private:
    // Declared before the processes so that it is destroyed after them: the folder holds the
    // script and configuration that dunst uses.
    QTemporaryDir m_dir;
    QProcess m_bus;
    QProcess m_x;
    QProcess m_dunst;
};

TEST(DunstReminders, ATaskReminderShowsThreeButtonsThatSnoozeAndAClickOpensTheTask) {
    for (const char* tool : {"dunst", "dunstctl", "Xvfb", "dbus-daemon"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            GTEST_SKIP() << tool << " is not installed";
        }
    }
    DunstSession session;
    QString why;
    ASSERT_TRUE(session.start(&why)) << why.toStdString();

    test::ManualTime time{kDunstNow};
    NotificationService::Options options;
    // Ties the service to the private bus; the default session bus would reach the developer's own
    // notification server.
    options.backend = std::make_shared<DBusNotificationBackend>(*session.connection);
    options.clock = &time.clock;
    options.timers = &time.timers;
    auto service = std::make_shared<NotificationService>(std::move(options));
    runSync(service->initialize());
    ASSERT_TRUE(service->available());

    Task::Fields f = test::makeTask(QStringLiteral("t1")).fields();
    f.title = QStringLiteral("Call the bank");
    // Due at 12:02 with a single offset of 0, so the reminder is expected at the due time itself
    // and advancing two minutes is enough.
    f.dueDate = kDunstNow.addSeconds(120);
    f.hasDueTime = true;
    f.reminderOffsets = {0};
    // The rig's container gets this same service, so what the reminder pass plans ends up at
    // dunst.
    test::TaskViewRig rig({Task(std::move(f))}, {}, kDunstNow,
                          {notificationServiceProvider.overrideWithValue(service)});
    QStringList went;
    // The first callback records where a click leads, the second does nothing. The object exists
    // before any reminder is shown, so it is there when a button is pressed.
    NotificationActions actions(rig.container, service, {[&](const QString& location) { went << location; }, [] {}});

    runSync(rig.container.read(taskReminderPassProvider)->run());
    time.advance(2min);
    // The rig keeps a clock of its own, brought level here with the one that has just been
    // advanced.
    rig.clock.set(time.clock.nowUtc());
    ASSERT_TRUE(test::pumpUntil(
        [&] {
            return session.dunstctl({QStringLiteral("count"), QStringLiteral("displayed")}) == QLatin1String("1");
        },
        10000));

    // Order matters: the choice is on disk before the context command makes dunst run the picker.
    session.choose(QStringLiteral("Snooze 15m"));
    session.dunstctl({QStringLiteral("context")});
    const int snoozeId = notificationIdOf(QStringLiteral("t1"));
    // The press travels from dunst over the bus to this process, so the new plan appears only
    // after some pumping. Once it is there the picker has run, and the offered lines can be
    // checked. On failure they are printed to show what the menu held.
    ASSERT_TRUE(test::pumpUntil([&] { return service->pendingWith(snoozeId) != nullptr; }, 10000))
        << session.offered().toStdString();
    for (const char* label : {"✓ Complete", "Snooze 15m", "Snooze 1h"}) {
        EXPECT_TRUE(session.offered().contains(QString::fromUtf8(label))) << label;
    }
    // Snoozing counts from the moment of the press: 12:02 plus 900 seconds gives 12:17.
    EXPECT_EQ(service->pendingWith(snoozeId)->fireTime, time.clock.nowUtc().addSeconds(15 * 60));

    // The snoozed reminder comes 15 minutes on; a click on it opens the task.
    time.advance(15min);
    ASSERT_TRUE(test::pumpUntil(
        [&] {
            return session.dunstctl({QStringLiteral("count"), QStringLiteral("displayed")}) == QLatin1String("1");
        },
        10000));
    // Position 0 is the newest notification on display; this invokes its default action, as a
    // click would.
    session.dunstctl({QStringLiteral("action"), QStringLiteral("0")});
    ASSERT_TRUE(test::pumpUntil([&] { return !went.isEmpty(); }, 10000));
    EXPECT_EQ(went, QStringList{QStringLiteral("/tasks/t1")});
}

// The smallest notification server: it answers GetCapabilities and takes nothing else.
class LateNotificationServer final : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    // Returning false leaves the call to Qt, which answers it with an error; true means a reply
    // was already sent here.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() != QLatin1String("GetCapabilities"))
            return false;
        ++asked;
        connection.send(message.createReply(QVariant(QStringList{QStringLiteral("body")})));
        return true;
    }
    // Lets the test see that the service really queried this server, beyond noticing the name.
    int asked = 0;
};

// A session whose notification daemon comes up after the application: the service hears the name being taken,
// connects again, and from then on reminders are planned.
TEST(DunstReminders, AServerThatComesUpLaterIsTakenWhenItTakesTheName) {
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
        GTEST_SKIP() << "dbus-daemon is not installed";
    // A bus with no service files: nothing may start a notification daemon on demand.
    QTemporaryDir folder;
    QFile config(folder.filePath(QStringLiteral("bus.conf")));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                 " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                 "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
                 "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                 "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
    config.close();
    QProcess bus;
    bus.setProgram(QStringLiteral("dbus-daemon"));
    bus.setArguments({QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                      QStringLiteral("--print-address=1")});
    bus.start();
    ASSERT_TRUE(bus.waitForStarted(5000) && bus.waitForReadyRead(5000));
    const QString address = QString::fromUtf8(bus.readLine()).trimmed();
    {
        // Two connection names give two separate peers on the bus, though both live in this
        // process; reusing one name would return the same connection. The enclosing block makes
        // the service and these handles go away before the connections are closed by name below.
        QDBusConnection app = QDBusConnection::connectToBus(address, QStringLiteral("korvella-late-app"));
        QDBusConnection daemon = QDBusConnection::connectToBus(address, QStringLiteral("korvella-late-daemon"));
        ASSERT_TRUE(app.isConnected() && daemon.isConnected());

        test::ManualTime time{kDunstNow};
        NotificationService::Options options;
        options.backend = std::make_shared<DBusNotificationBackend>(app);
        options.clock = &time.clock;
        options.timers = &time.timers;
        auto service = std::make_shared<NotificationService>(std::move(options));
        int appeared = 0;
        // Added before initialize, so an announcement made during startup would be counted too.
        service->addAvailabilityListener([&] { ++appeared; });
        runSync(service->initialize());
        // Having no server is not a failed start: the service counts as initialized but not
        // available.
        ASSERT_TRUE(service->initialized());
        EXPECT_FALSE(service->available());
        runSync(service->scheduleTaskReminder(std::nullopt, kDunstNow.addSeconds(600), QStringLiteral("t1"),
                                              QStringLiteral("Early")));
        EXPECT_TRUE(service->pending().isEmpty()) << "nothing is planned without a server";

        LateNotificationServer server;
        // The object goes up before the name, because the service may call it as soon as the name
        // appears and would otherwise get an error.
        ASSERT_TRUE(daemon.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), &server));
        ASSERT_TRUE(daemon.registerService(QStringLiteral("org.freedesktop.Notifications")));
        // Pumping drives both ends, the service's reaction and the server's reply, since they
        // share this thread's event loop.
        ASSERT_TRUE(test::pumpUntil([&] { return service->available(); }, 10000));
        EXPECT_EQ(appeared, 1);
        EXPECT_GE(server.asked, 1);
        // Same task and time as the refused request, 12:10, so the server's presence is what makes
        // the difference.
        runSync(service->scheduleTaskReminder(std::nullopt, kDunstNow.addSeconds(600), QStringLiteral("t1"),
                                              QStringLiteral("Later")));
        EXPECT_EQ(service->pending().size(), 1);
        // Taken down in reverse, while the server object, a local of this block, still exists.
        daemon.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        daemon.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("korvella-late-app"));
    QDBusConnection::disconnectFromBus(QStringLiteral("korvella-late-daemon"));
    stopProcess(bus);
}

} // namespace
} // namespace korvella
