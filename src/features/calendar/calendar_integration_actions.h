#pragma once

#include "core/state/notifier.h"
#include "core/state/provider.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <variant>

namespace korvella {

// The settings section's calls: connecting an account (the sign-in address to open), disconnecting one, and
// the per-calendar display choices. No state of its own; kept for the whole run.
class CalendarIntegrationActions : public Notifier<std::monostate> {
public:
    std::monostate build(Ref&) override { return {}; }

    // The consent address of a new or renewed connection (the server's `url`).
    QCoro::Task<QString> connect(bool forceReauth, bool readOnly);
    // Disconnects, then reads the accounts again (the settings list, the connection flag and the event
    // streams that follow it).
    QCoro::Task<> disconnect(QString accountId);

    // Through CalendarPreferences; virtual so view tests can see the requests without a server.
    virtual QCoro::Task<> toggleVisibility(QString accountId, QString calendarId);
    virtual QCoro::Task<> setColor(QString accountId, QString calendarId, std::optional<QString> color);

private:
    std::shared_ptr<CalendarIntegrationActions> keepAlive();
};

extern const NotifierProvider<CalendarIntegrationActions> calendarIntegrationActionsProvider;

} // namespace korvella
