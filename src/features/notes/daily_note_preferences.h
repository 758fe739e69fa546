#pragma once

#include "core/state/provider.h"
#include "core/state/subscription.h"
#include "data/preferences/synced_preference.h"
#include "features/settings/synced_toggles.h"
#include "shared/components/hooks/settings_screen_hooks.h"
#include "shared/utils/bool_state_notifier.h"

#include <QCoroTask>
#include <QString>

namespace korvella {

// Whether the daily note shows at all ("Show daily note"): the server's daily_note_enabled when signed in, the
// local copy otherwise, true by default. A change made while signed out, or refused by the server, flips back
// and offers "Retry". One user's: sign-out resets it.
class DailyNoteEnabled final : public SyncedToggleNotifier {
public:
    DailyNoteEnabled();
};

extern const NotifierProvider<DailyNoteEnabled> dailyNoteEnabledProvider;

// Where daily notes go at the end of the day: "inbox", "area:" + an area id or "project:" + a project id. The
// server keeps it as daily_note_destination, the device as daily_note_save_destination. Loads from the server
// when signed in (and at every sign-in), from the local copy otherwise; a change shows at once, is stored
// locally and sent, and flips back with "Retry" when it cannot be saved (always while signed out).
class DailyNoteDestination final : public SyncedPreference<QString> {
public:
    static constexpr const char* serverKey = "daily_note_destination";
    static constexpr const char* localKey = "daily_note_save_destination";
    static constexpr const char* defaultValue = "inbox";

    DailyNoteDestination();
    QString build(Ref& ref) override;
    // Never fails: the server copy, else the local copy, else "inbox".
    QCoro::Task<> load();
    // Completes once the server answered or the change was undone.
    QCoro::Task<> set(QString value);

protected:
    void showSaveFailed(std::function<void()> retry) override;

private:
    // Logs `failure` when the write fails, unless it is empty.
    bool writeLocal(const QString& value, const QString& failure);

    Subscription m_auth;
    bool m_wasSignedIn = false;
};

extern const NotifierProvider<DailyNoteDestination> dailyNoteSaveDestinationProvider;

// Whether the "Today's note" card is collapsed; kept only in the local preference daily_note_collapsed.
class DailyNoteCollapsed final : public Notifier<bool> {
public:
    static constexpr const char* localKey = "daily_note_collapsed";

    bool build(Ref& ref) override;
    void load();
    // Shows the value at once and stores it; a failed write is logged and the value stays.
    void set(bool value);
};

extern const NotifierProvider<DailyNoteCollapsed> dailyNoteCollapsedProvider;

// Whether the daily note panel is editing in place; set by the panel alone, read by the detail panel.
extern const NotifierProvider<BoolStateNotifier> dailyNotePanelEditingProvider;

// The settings screen's "Show daily note" switch over dailyNoteEnabledProvider.
SettingsToggleHook dailyNoteSettingsToggle();

} // namespace korvella
