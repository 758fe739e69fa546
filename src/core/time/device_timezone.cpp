#include "core/time/device_timezone.h"

namespace korvella {

QString DeviceTimezoneNotifier::build(Ref& ref) {
    return ref.watch(timezoneServiceProvider)->zoneName();
}

QCoro::Task<> DeviceTimezoneNotifier::refresh() {
    auto self = shared_from_this(); // outlives a disposal while suspended
    TimezoneService* service = ref().read(timezoneServiceProvider);
    auto reading = service->refresh();
    co_await reading;
    if (!mounted())
        co_return;
    if (service->zoneName() != state())
        setState(service->zoneName());
}

void DeviceTimezoneNotifier::follow() {
    const QString& name = ref().read(timezoneServiceProvider)->zoneName();
    if (name != state())
        setState(name);
}

} // namespace korvella
