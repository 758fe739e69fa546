#pragma once

#include "core/state/async_value.h"
#include "core/state/subscription.h"
#include "data/models/google_calendar.h"
#include "shared/components/search/pressable_control.h"
#include "shared/components/theme/app_colors.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QVBoxLayout;

namespace korvella {

class CalendarPaintedText;
class CircleCheckbox;
class Overlay;
class ProviderContainer;

// The fixed colour choices of a calendar, in menu order; "__auto__" ("Auto") stands for no colour of its own.
struct CalendarPaletteEntry {
    QString label;
    QString value;
};
inline constexpr const char* kCalendarAutoColor = "__auto__";
const QList<CalendarPaletteEntry>& calendarPalette();

// "Checking…", "Unable to check status.", "Not connected." or "<n> account(s) connected.".
QString googleCalendarStatusText(const AsyncValue<QList<GoogleAccount>>& accounts);

// A small rounded label: icon and short text in `color`, on `background` or that colour at 12 %.
class AccountStatusBadge : public QWidget {
    Q_OBJECT
public:
    AccountStatusBadge(char32_t glyph, QString text, QColor color, QString tooltip,
                       std::optional<QColor> background = std::nullopt, QWidget* parent = nullptr);
    const QString& text() const { return m_text; }
    // The colour from the theme, read when painting (the background then follows it too, unless given).
    void setColorRole(QColor AppColors::*role) {
        m_role = role;
        update();
    }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    char32_t m_glyph;
    QString m_text;
    QColor m_color;
    QColor m_background;
    bool m_ownBackground = false;
    QColor AppColors::*m_role = nullptr;
};

// One connected account: icon, address, its state badge, Reconnect (when Google revoked it) and Disconnect.
class ConnectedAccountRow : public QWidget {
    Q_OBJECT
public:
    ConnectedAccountRow(GoogleAccount account, std::function<void()> onReconnect, std::function<void()> onDisconnect,
                        QWidget* parent = nullptr);
    const GoogleAccount& account() const { return m_account; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    GoogleAccount m_account;
    QWidget* m_email = nullptr;
    QWidget* m_trailing = nullptr; // the badge and the buttons: beside the address, or below it when narrow
    QWidget* m_badge = nullptr;
    QWidget* m_buttons = nullptr;
    QHBoxLayout* m_top = nullptr;
    QHBoxLayout* m_bottom = nullptr;
};

// "Add Google account", outlined with an add icon: opens the AddGoogleAccountSheet.
class AddGoogleAccountButton : public PressableControl {
    Q_OBJECT
public:
    explicit AddGoogleAccountButton(std::function<void()> onPressed, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The access choice of a new account; the sheet closes with "full" or "readOnly".
class AddGoogleAccountSheet : public QWidget {
    Q_OBJECT
public:
    explicit AddGoogleAccountSheet(QWidget* parent = nullptr);
    // Presses a choice (keyboard, tests).
    void choose(const QString& value);

private:
    void finish(const QString& value);
};

// The colour menu of one calendar: "Auto" (the calendar's own colour), then the palette; the current choice
// carries a check mark. Reports the chosen value ("__auto__" for Auto).
class CalendarColorMenu : public QWidget {
    Q_OBJECT
public:
    CalendarColorMenu(QColor autoColor, std::optional<QString> current, std::function<void(QString)> onChosen,
                      QWidget* parent = nullptr);
    // The value of the entry that carries the check mark.
    QString checkedValue() const;
    void choose(const QString& value);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    struct Entry {
        QString label;
        QString value;
        QColor color;
    };
    int entryAt(QPoint pos) const;

    QList<Entry> m_entries;
    int m_checked = -1;
    int m_hovered = -1;
    std::function<void(QString)> m_onChosen;
};

// Opens the colour menu at `globalPos`; `onChosen` runs only while `context` is there.
Overlay* openCalendarColorMenu(QWidget* context, QPoint globalPos, QColor autoColor, std::optional<QString> current,
                               std::function<void(QString)> onChosen);

// One calendar: colour swatch (opens the colour menu), name, shown checkbox.
class CalendarVisibilityRow : public QWidget {
    Q_OBJECT
public:
    CalendarVisibilityRow(ProviderContainer& container, GoogleCalendar calendar,
                          const QList<CalendarPreference>& preferences, QWidget* parent = nullptr);
    // The kit's round checkbox, ticked while the calendar is shown.
    CircleCheckbox* checkbox() const { return m_checkbox; }
    QWidget* swatch() const { return m_swatch; }
    QString accountId() const;
    // Opens the colour menu as a click on the swatch at `pos` (its coordinates) does.
    Overlay* openColorMenu(QPoint pos);

private:
    ProviderContainer& m_container;
    GoogleCalendar m_calendar;
    std::optional<CalendarPreference> m_preference;
    QWidget* m_swatch = nullptr;
    CircleCheckbox* m_checkbox = nullptr;
};

// One account's calendars under a header that collapses and expands them.
class CalendarAccountGroup : public QWidget {
    Q_OBJECT
public:
    CalendarAccountGroup(ProviderContainer& container, QString email, const QList<GoogleCalendar>& calendars,
                         const QList<CalendarPreference>& preferences, bool expanded,
                         std::function<void(bool)> onExpandedChanged, QWidget* parent = nullptr);
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    QWidget* header() const { return m_header; }

private:
    QWidget* m_header;
    QWidget* m_rows;
    bool m_expanded;
    std::function<void(bool)> m_onExpandedChanged;
};

// "CALENDAR VISIBILITY": every calendar by account, from googleCalendarsListProvider and the preferences.
class CalendarVisibilitySection : public QWidget {
    Q_OBJECT
public:
    explicit CalendarVisibilitySection(ProviderContainer& container, QWidget* parent = nullptr);
    ~CalendarVisibilitySection() override;

private:
    void rebuild();

    ProviderContainer& m_container;
    QVBoxLayout* m_body;
    QHash<QString, bool> m_expanded; // by account e-mail; expanded when first shown
    Subscription m_calendars;
    Subscription m_preferences; // last: end before the children go
};

// The consent address after a connect: what happened to the browser, the address itself (cut to a line) and
// "Copy address", so the sign-in can go on in any browser when none could be started.
class ConsentAddressPanel : public QWidget {
    Q_OBJECT
public:
    explicit ConsentAddressPanel(QWidget* parent = nullptr);
    // `opened`: the system took the address; otherwise the message says the browser could not be opened.
    void showAddress(const QString& url, bool opened);
    const QString& address() const { return m_address; }
    CalendarPaintedText* message() const { return m_message; }
    void copyAddress();

private:
    CalendarPaintedText* m_message;
    CalendarPaintedText* m_url;
    QString m_address;
};

// The Google Calendar part of the settings screen's "Integrations" card: status, description, the connected
// accounts with their actions, the add button and the calendars' visibility and colours.
class GoogleCalendarSettingsSection : public QWidget {
    Q_OBJECT
public:
    explicit GoogleCalendarSettingsSection(ProviderContainer& container, QWidget* parent = nullptr);
    ~GoogleCalendarSettingsSection() override;

    CalendarPaintedText* statusLabel() const { return m_status; }
    // Opens the access choice, then connects with the one chosen.
    Overlay* openAddAccountSheet();
    // Asks for the sign-in address and opens it in the browser (https only, http only on loopback), then the
    // toast; failures show the error toast while the section is shown.
    void connectGoogleAccount(bool readOnly, bool forceReauth);
    void disconnectGoogleAccount(const QString& accountId);
    // The consent address of the last connect, to copy when the browser did not show it (hidden otherwise).
    ConsentAddressPanel* consentPanel() const { return m_consent; }

private:
    void showAccounts(const AsyncValue<QList<GoogleAccount>>& value);
    void showConsentAddress(const QString& url, bool opened);
    static QCoro::Task<> connectRun(QPointer<GoogleCalendarSettingsSection> self, bool readOnly, bool forceReauth);

    ProviderContainer& m_container;
    CalendarPaintedText* m_status;
    QWidget* m_accounts;
    QVBoxLayout* m_accountsColumn;
    QWidget* m_add;
    ConsentAddressPanel* m_consent = nullptr;
    std::optional<QList<GoogleAccount>> m_accountsAtConnect; // hides the address once they change
    CalendarVisibilitySection* m_visibility = nullptr;
    Subscription m_accountsWatch; // last: ends before the children go
};

} // namespace korvella
