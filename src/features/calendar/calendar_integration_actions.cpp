#include "features/calendar/calendar_integration_actions.h"

#include "core/async/cancelled_error.h"
#include "features/calendar/calendar_event_providers.h"
#include "features/calendar/calendar_preferences.h"

namespace korvella {

std::shared_ptr<CalendarIntegrationActions> CalendarIntegrationActions::keepAlive() {
    return std::static_pointer_cast<CalendarIntegrationActions>(shared_from_this());
}

QCoro::Task<QString> CalendarIntegrationActions::connect(bool forceReauth, bool readOnly) {
    auto self = keepAlive();
    const std::shared_ptr<GoogleCalendarConnectionRepository> repository =
        ref().container().read(googleCalendarRepositoryProvider);
    auto asking = repository->getConnectUrl(forceReauth, readOnly, requestToken());
    const GoogleConnectResponse answer = co_await asking;
    if (!mounted())
        throw CancelledError();
    co_return answer.url();
}

QCoro::Task<> CalendarIntegrationActions::disconnect(QString accountId) {
    auto self = keepAlive();
    const std::shared_ptr<GoogleCalendarConnectionRepository> repository =
        ref().container().read(googleCalendarRepositoryProvider);
    auto sending = repository->disconnect(accountId, requestToken());
    co_await sending;
    if (!mounted())
        throw CancelledError();
    ProviderContainer& container = ref().container();
    container.invalidate(googleCalendarSettingsAccountsProvider);
    container.invalidate(googleCalendarAccountsProvider);
}

QCoro::Task<> CalendarIntegrationActions::toggleVisibility(QString accountId, QString calendarId) {
    auto self = keepAlive();
    auto toggling =
        ref().container().read(calendarPreferencesProvider.notifier()).toggleVisibility(accountId, calendarId);
    co_await toggling;
}

QCoro::Task<> CalendarIntegrationActions::setColor(QString accountId, QString calendarId,
                                                   std::optional<QString> color) {
    auto self = keepAlive();
    auto setting =
        ref().container().read(calendarPreferencesProvider.notifier()).setColor(accountId, calendarId, color);
    co_await setting;
}

extern const NotifierProvider<CalendarIntegrationActions> calendarIntegrationActionsProvider =
    NotifierProvider<CalendarIntegrationActions>(ProviderOptions{.name = "calendarIntegrationActionsProvider"});

} // namespace korvella
