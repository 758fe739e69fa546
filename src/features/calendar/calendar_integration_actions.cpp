/*
 * Runs the calendar settings' account and display actions as coroutines, and detects when a
 * sign-in begun here has ended in the browser. connect() reads the accounts, fetches the address,
 * then hands that reading to a wait driven by a repeating timer and by the application becoming
 * active. Both triggers go through checkConsent(), which compares a fresh reading with the
 * baseline; a difference ends the wait and invalidates the account providers. Each coroutine first
 * takes a shared pointer to its own object, and those that go on working after an await test
 * mounted() first.
 */
#include "features/calendar/calendar_integration_actions.h"

#include "core/async/cancelled_error.h"
#include "core/async/detached.h"
#include "core/log/log.h"
#include "features/calendar/calendar_event_providers.h"
#include "features/calendar/calendar_preferences.h"

#include <QGuiApplication>

#include <exception>

namespace korvella {

namespace {
const QString kCalendarConsentSource = QStringLiteral("[CalendarIntegrationActions]");
} // namespace

// shared_from_this() yields a base pointer, hence the cast. A coroutine keeps the result in its
// frame, so the object outlives a suspension even if its provider lets go of it.
std::shared_ptr<CalendarIntegrationActions> CalendarIntegrationActions::keepAlive() {
    return std::static_pointer_cast<CalendarIntegrationActions>(shared_from_this());
}

QCoro::Task<QString> CalendarIntegrationActions::connect(bool forceReauth, bool readOnly) {
    auto self = keepAlive();
    const std::shared_ptr<GoogleCalendarConnectionRepository> repository =
        ref().container().read(googleCalendarRepositoryProvider);
    // The accounts before the sign-in, read before its address exists, so a quick consent is never taken for
    // the state it changed.
    std::optional<QList<GoogleAccount>> before;
    try {
        auto reading = repository->getAccounts(requestToken());
        before = co_await reading;
    } catch (const CancelledError&) {
        throw;
    } catch (const std::exception& error) {
        // The failure is only logged: `before` stays empty, the sign-in goes on, and the first
        // successful check becomes the baseline.
        logError(kCalendarConsentSource, QStringLiteral("Failed to read the accounts before connecting"), error);
    }
    if (!mounted())
        throw CancelledError();
    auto asking = repository->getConnectUrl(forceReauth, readOnly, requestToken());
    const GoogleConnectResponse answer = co_await asking;
    if (!mounted())
        throw CancelledError();
    awaitConsent(std::move(before));
    co_return answer.url();
}

// A second connect() restarts the wait instead of adding one: the baseline is replaced, the
// elapsed time returns to zero and the same timer is started again.
void CalendarIntegrationActions::awaitConsent(std::optional<QList<GoogleAccount>> before) {
    m_consentBaseline = std::move(before);
    m_consentWaited = std::chrono::milliseconds(0);
    if (!m_consentTimer)
        m_consentTimer = ref()
                             .container()
                             .read(calendarConsentTimersProvider)
                             ->createTimer(
                                 [this] {
                                     // Time is counted in ticks, not read from a clock: at 3000 ms
                                     // a tick and a limit of 600000 ms, the 200th tick stops the
                                     // timer. The check below still runs on that tick.
                                     m_consentWaited += consentPollInterval;
                                     if (m_consentWaited >= consentWaitLimit)
                                         stopAwaitingConsent();
                                     checkConsent();
                                 },
                                 TimerMode::Repeating);
    m_consentTimer->start(consentPollInterval);
    // Without a QGuiApplication the timer alone drives the wait. m_activation is the connection's
    // context object, so destroying it disconnects the lambda.
    if (!m_activation && qGuiApp) {
        // Coming back from the browser is the likeliest moment the sign-in has ended.
        m_activation = std::make_unique<QObject>();
        QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, m_activation.get(),
                         [this](Qt::ApplicationState state) {
                             if (state == Qt::ApplicationActive)
                                 checkConsent();
                         });
    }
}

void CalendarIntegrationActions::stopAwaitingConsent() {
    // Stopped, not destroyed: this can run inside the timer's own callback, and the next connect()
    // uses the timer again.
    if (m_consentTimer)
        m_consentTimer->stop();
    m_activation.reset();
}

void CalendarIntegrationActions::checkConsent() {
    // A tick and an activation can come close together; the flag lets one reading run at a time
    // and drops the other request.
    if (m_consentChecking || !mounted())
        return;
    m_consentChecking = true;
    detach(checkConsentRun(), kCalendarConsentSource);
}

QCoro::Task<> CalendarIntegrationActions::checkConsentRun() {
    auto self = keepAlive();
    std::optional<QList<GoogleAccount>> now;
    try {
        auto reading = ref().container().read(googleCalendarRepositoryProvider)->getAccounts(requestToken());
        now = co_await reading;
    } catch (const CancelledError&) {
        // The flag has to be cleared on this path too, or no later check would start.
        m_consentChecking = false;
        throw;
    } catch (const std::exception& error) {
        // Offline for a moment: the next tick asks again.
        logError(kCalendarConsentSource, QStringLiteral("Failed to check the accounts"), error);
    }
    m_consentChecking = false;
    if (!now || !mounted())
        co_return;
    if (!m_consentBaseline) {
        // Nothing to compare with: read everything again once, and wait for a change from here.
        m_consentBaseline = std::move(now);
        rereadAccounts();
        co_return;
    }
    // Equal readings mean no change yet, so the timer keeps running.
    if (*m_consentBaseline == *now)
        co_return;
    stopAwaitingConsent();
    m_consentBaseline.reset();
    rereadAccounts();
}

void CalendarIntegrationActions::rereadAccounts() {
    ProviderContainer& container = ref().container();
    container.invalidate(googleCalendarSettingsAccountsProvider);
    container.invalidate(googleCalendarAccountsProvider);
    container.invalidate(googleCalendarsListProvider);
}

QCoro::Task<> CalendarIntegrationActions::disconnect(QString accountId) {
    auto self = keepAlive();
    const std::shared_ptr<GoogleCalendarConnectionRepository> repository =
        ref().container().read(googleCalendarRepositoryProvider);
    auto sending = repository->disconnect(accountId, requestToken());
    co_await sending;
    // The request has gone through by now, but an unmounted notifier ends in cancellation before
    // ref() is used again.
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

extern const Provider<TimerFactory*> calendarConsentTimersProvider =
    Provider<TimerFactory*>([](Ref&) { return &systemTimers(); });

extern const NotifierProvider<CalendarIntegrationActions> calendarIntegrationActionsProvider =
    NotifierProvider<CalendarIntegrationActions>(ProviderOptions{.name = "calendarIntegrationActionsProvider"});

} // namespace korvella
