#pragma once

#include "core/async/timer.h"
#include "core/state/notifier.h"
#include "core/state/provider.h"
#include "data/models/google_calendar.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <variant>

namespace korvella {

// The timers of the wait for a finished consent; tests drive them by hand.
extern const Provider<TimerFactory*> calendarConsentTimersProvider;

// The settings section's calls: connecting an account (the sign-in address to open), disconnecting one, and
// the per-calendar display choices. No state of its own; kept for the whole run.
class CalendarIntegrationActions : public Notifier<std::monostate> {
public:
    std::monostate build(Ref&) override { return {}; }

    // How often, and for how long, the accounts are read again after a consent address was handed out: the
    // sign-in ends in the browser, which tells the application nothing, and its address is good for ten minutes.
    static constexpr std::chrono::milliseconds consentPollInterval{3000};
    static constexpr std::chrono::milliseconds consentWaitLimit{10 * 60 * 1000};

    // The consent address of a new or renewed connection (the server's `url`). From then on the accounts are
    // read again now and then (and whenever the application is active again) until they differ from those
    // before: then the accounts, the calendars and every live range are read again at once.
    QCoro::Task<QString> connect(bool forceReauth, bool readOnly);
    // Whether the wait for a finished consent is on.
    bool isAwaitingConsent() const { return m_consentTimer && m_consentTimer->isActive(); }
    // Disconnects, then reads the accounts again (the settings list, the connection flag and the event
    // streams that follow it).
    QCoro::Task<> disconnect(QString accountId);

    // Through CalendarPreferences; virtual so view tests can see the requests without a server.
    virtual QCoro::Task<> toggleVisibility(QString accountId, QString calendarId);
    virtual QCoro::Task<> setColor(QString accountId, QString calendarId, std::optional<QString> color);

private:
    std::shared_ptr<CalendarIntegrationActions> keepAlive();
    void awaitConsent(std::optional<QList<GoogleAccount>> before);
    void stopAwaitingConsent();
    void checkConsent();
    QCoro::Task<> checkConsentRun();
    // Everything built on the accounts reads them again: the settings list, the connection flag (and with it
    // every live event range) and the calendar list.
    void rereadAccounts();

    std::unique_ptr<Timer> m_consentTimer;
    std::unique_ptr<QObject> m_activation; // the application's "active again" while the wait is on
    std::optional<QList<GoogleAccount>> m_consentBaseline;
    std::chrono::milliseconds m_consentWaited{0};
    bool m_consentChecking = false;
};

extern const NotifierProvider<CalendarIntegrationActions> calendarIntegrationActionsProvider;

} // namespace korvella
