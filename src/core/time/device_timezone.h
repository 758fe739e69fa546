#pragma once

#include "core/state/provider.h"
#include "core/time/timezone_service.h"

#include <QString>
#include <qcoro/qcorotask.h>

namespace korvella {

// The process's time-zone service; tests override it with one over a fake platform.
inline const auto timezoneServiceProvider =
    Provider<TimezoneService*>([](Ref&) { return &TimezoneService::shared(); }, {.name = "timezoneService"});

// The device's zone name as the state container shows it; refreshed after each sync and on resume.
class DeviceTimezoneNotifier final : public Notifier<QString> {
public:
    QString build(Ref& ref) override;
    // Asks the service to read the zone again and adopts a changed name.
    QCoro::Task<> refresh();
    // Adopts the service's current zone name (after its init) without asking the platform.
    void follow();
};

inline const auto deviceTimezoneProvider = NotifierProvider<DeviceTimezoneNotifier>(ProviderOptions{.name = "deviceTimezone"});

} // namespace korvella
