#include "core/platform/badge_backend.h"
#include "core/services/badge_service.h"
#include "support/dbus_signal_recorder.h"
#include "support/log_capture.h"
#include "support/pump_until.h"
#include "support/run_sync.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <memory>

namespace korvella {
namespace {

TEST(BadgeService, ClampsAndSkipsAnUnchangedCount) {
    auto backend = std::make_shared<FakeBadgeBackend>();
    BadgeService badge(backend);
    for (const int count : {-3, 12000, 5, 5, 0}) {
        runSync(badge.setBadge(count));
    }
    EXPECT_EQ(backend->sent, (QList<int>{0, 9999, 5, 0}));
    badge.resetLastCount();
    runSync(badge.setBadge(0));
    EXPECT_EQ(backend->sent.size(), 5);
}

TEST(BadgeService, AFailedSendIsLoggedAndNotRetriedByAnEqualCount) {
    auto backend = std::make_shared<FakeBadgeBackend>();
    backend->fail = true;
    BadgeService badge(backend);
    test::ScopedLogCapture log;
    runSync(badge.setBadge(3));
    runSync(badge.setBadge(3));
    EXPECT_EQ(backend->sent, QList<int>{3});
    EXPECT_TRUE(log.contains(QStringLiteral("[BadgeService] setBadge(3) failed: no receiver")));
}

TEST(LauncherEntryBadge, SendsTheUpdateSignalWithCountAndVisibility) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        GTEST_SKIP() << "no D-Bus session bus";
    }
    // The launcher is another peer: it listens on a connection of its own and so sees the signals in the order
    // the bus carried them (a receiver on the sending connection itself may be handed them out of order).
    QDBusConnection launcher = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("launcher"));
    ASSERT_TRUE(launcher.isConnected());
    test::DBusSignalRecorder listener;
    ASSERT_TRUE(listener.listen(launcher, QString::fromLatin1(LauncherEntryBadgeBackend::interfaceName),
                                QStringLiteral("Update")));
    // A call answered on the same connection: the bus has taken the match rule before the signals go out.
    ASSERT_TRUE(launcher.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.DBus")).value());
    LauncherEntryBadgeBackend backend(bus);
    EXPECT_TRUE(runSync(backend.setCount(7)).ok);
    EXPECT_TRUE(runSync(backend.setCount(0)).ok);
    ASSERT_TRUE(test::pumpUntil([&] { return listener.messages.size() == 2; }));
    const struct {
        qint64 count;
        bool visible;
    } expected[] = {{7, true}, {0, false}};
    for (int i = 0; i < 2; ++i) {
        const QList<QVariant> args = listener.messages[i].arguments();
        ASSERT_EQ(args.size(), 2);
        EXPECT_EQ(args[0].toString(), QStringLiteral("application://korvella.desktop"));
        const QVariantMap properties = qdbus_cast<QVariantMap>(args[1]);
        EXPECT_EQ(properties.value(QStringLiteral("count")).toLongLong(), expected[i].count);
        EXPECT_EQ(properties.value(QStringLiteral("count-visible")).toBool(), expected[i].visible);
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("launcher"));
}

} // namespace
} // namespace korvella
