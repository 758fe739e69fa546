#pragma once

#include "core/platform/notification_backend.h"

#include <QDBusConnection>
#include <QList>
#include <qcoro/qcorotask.h>

namespace korvella {

// Where the count on the application's launcher entry goes.
class BadgeBackend {
public:
    virtual ~BadgeBackend() = default;
    virtual QCoro::Task<NotificationCallResult> setCount(int count) = 0;
};

// The launcher-entry "Update" signal on the session bus for "application://korvella.desktop", with "count" and
// "count-visible" (false for 0). Docks that do not listen ignore it.
class LauncherEntryBadgeBackend final : public BadgeBackend {
public:
    static constexpr const char* appUri = "application://korvella.desktop";
    static constexpr const char* objectPath = "/com/korvella/korvella/launcher";
    static constexpr const char* interfaceName = "com.canonical.Unity.LauncherEntry";

    explicit LauncherEntryBadgeBackend(QDBusConnection bus = QDBusConnection::sessionBus());
    QCoro::Task<NotificationCallResult> setCount(int count) override;

private:
    QDBusConnection m_bus;
};

// Records the counts, for tests; can refuse them.
class FakeBadgeBackend final : public BadgeBackend {
public:
    QCoro::Task<NotificationCallResult> setCount(int count) override;
    QList<int> sent;
    bool fail = false;
};

} // namespace korvella
