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

// Providers declared in the header, defined once here.
namespace korvella {

extern const Provider<std::shared_ptr<TimezoneService>> ownTimezoneServiceProvider =
    Provider<std::shared_ptr<TimezoneService>>([](Ref&) { return std::make_shared<TimezoneService>(); });

extern const Provider<TimezoneService*> timezoneServiceProvider = Provider<TimezoneService*>(
    [](Ref& ref) { return ref.watch(ownTimezoneServiceProvider).get(); }, {.name = "timezoneService"});

extern const NotifierProvider<DeviceTimezoneNotifier> deviceTimezoneProvider =
    NotifierProvider<DeviceTimezoneNotifier>(ProviderOptions{.name = "deviceTimezone"});

} // namespace korvella
