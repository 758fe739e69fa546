#pragma once

#include "core/state/provider.h"
#include "core/time/timezone_service.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>

namespace korvella {

// The container's own time-zone service, for a container start-up does not bind.
extern const Provider<std::shared_ptr<TimezoneService>> ownTimezoneServiceProvider;
// The user's time-zone service; start-up binds the process's, tests one over a fake platform.
extern const Provider<TimezoneService*> timezoneServiceProvider;

// The device's zone name as the state container shows it; refreshed after each sync and on resume.
class DeviceTimezoneNotifier final : public Notifier<QString> {
public:
    QString build(Ref& ref) override;
    // Asks the service to read the zone again and adopts a changed name.
    QCoro::Task<> refresh();
    // Adopts the service's current zone name (after its init) without asking the platform.
    void follow();
};

extern const NotifierProvider<DeviceTimezoneNotifier> deviceTimezoneProvider;

} // namespace korvella
