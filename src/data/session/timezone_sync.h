#pragma once

#include "core/state/provider.h"
#include "core/time/device_timezone.h"
#include "data/session/auth_state.h"
#include "data/session/session_providers.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <variant>

namespace korvella {

// Keeps the zone on the user's server record equal to the device's zone: sends the device's zone whenever a
// signed-in user's record holds another one. Container-owned, so a send still waiting when the container goes
// is cancelled and finds it unmounted.
class TimezoneSync : public Notifier<std::monostate> {
public:
    std::monostate build(Ref&) override { return {}; }

    // Sends the zone when `auth` is a signed-in user whose zone differs from `deviceZone`; never fails.
    void sync(const AuthState& auth, const QString& deviceZone);
    // Detects the device's zone with `service`, then shows it in deviceTimezoneProvider; never fails.
    QCoro::Task<> startService(TimezoneService& service);

private:
    QCoro::Task<> send(QString userId, QString deviceZone);

    // The last answer for this user and zone: a server that stores the zone in another spelling must not
    // be asked again and again.
    struct Answer {
        QString userId;
        QString sentZone;
        QString storedZone;
    };
    std::optional<Answer> m_lastAnswer;
};

extern const NotifierProvider<TimezoneSync> timezoneSyncProvider;

// The effect the root view keeps alive: runs the sync again whenever the session or the device's zone changes.
extern const Provider<std::monostate> timezoneSyncEffectProvider;

// Connects the process's time-zone service to `container`: the signed-in user's zone stands in when the
// platform cannot report one, and each sync cycle refreshes the device zone through deviceTimezoneProvider.
void connectTimezoneService(ProviderContainer& container, TimezoneService& service);
// Start-up's step: connects the service, detects the zone and shows it in deviceTimezoneProvider, also when
// that was read before detection finished. Never fails.
QCoro::Task<> startTimezoneService(ProviderContainer& container, TimezoneService& service);

} // namespace korvella
