#pragma once

#include "core/state/subscription.h"
#include "core/time/date.h"
#include "core/time/date_time.h"
#include "data/models/habit.h"
#include "shared/components/search/pressable_control.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace korvella {

class ProviderContainer;
class TimezoneService;
class WrapRow;

// ---- pure rules of the detail sections (no widgets) ----------------------------------------------

// What the today panel offers for a habit as it stands.
struct HabitTodayPanelContent {
    enum class Tone { secondary, habit, danger };
    QString status;
    Tone tone = Tone::secondary;
    // "Add glasses", "Log one"; none for a habit ticked by its ring alone.
    std::optional<QString> addLabel;
    bool logAmount = false;
    bool resetToday = false;
    bool skipToday = false;
    bool undoSkip = false;
};
HabitTodayPanelContent habitTodayPanelContent(const Habit& habit);

// The count of complete days on or after today − 30 calendar days.
int habitCompletedDaysInLast30(const QList<HabitDaySummary>& history, Date today);
// "wk", "mo" or "d", by the habit's period.
QString habitStreakSuffix(const Habit& habit);

struct HabitStatTileContent {
    char32_t icon = 0;
    QString value;
    QString label;
    bool highlighted = false;
    friend bool operator==(const HabitStatTileContent&, const HabitStatTileContent&) = default;
};
// "Current", "Longest" and "Last 30d", in that order.
QList<HabitStatTileContent> habitStreakTiles(const Habit& habit, int completedLast30);

// Weeks the activity grid shows in `availableWidth`: 6 to 26.
int habitGridColumns(double availableWidth);
// The Sunday of today's week, the grid's last cell.
Date habitGridLastDay(Date today);
// The Monday `columns` weeks back, the grid's first cell.
Date habitGridFirstDay(Date today, int columns);

struct HabitGridCell {
    enum class Fill { future, complete, partial, none };
    Date day;
    Fill fill = Fill::none;
    // The habit colour's opacity: 1 when complete, 0.18 to 0.55 when partly done, 0 otherwise.
    double opacity = 0;
    bool today = false;
    // Empty for a day after today.
    QString tooltip;
};
// The cell of `day` from the day's summary, if the history has one.
HabitGridCell habitGridCell(const Habit& habit, const HabitDaySummary* summary, Date day, Date today);
// 2025-03-07 · 8 ✓, 2025-03-07 · —.
QString habitGridTooltip(Date day, const HabitDaySummary* summary);

// "Skipped", "+2 glasses", "+1", "Done".
QString habitCheckinRowLabel(const Habit& habit, const HabitCheckin& checkin);
// "Fri, 3/7 · 8:15 AM" in the user's zone.
QString habitCheckinTimeText(const DateTime& checkedAt, const TimezoneService& zone);

// ---- small painted parts ---------------------------------------------------------------------------

// A painted text button of the detail page: outlined with a leading icon, or plain text in the habit colour.
class HabitDetailButton : public PressableControl {
    Q_OBJECT
public:
    HabitDetailButton(QString label, std::optional<char32_t> icon, bool outlined, std::function<void()> onPressed,
                      QWidget* parent = nullptr);
    void setLabel(const QString& label);
    void setColor(const QColor& color);
    const QString& label() const { return m_label; }
    // Runs the button as a press would.
    void trigger() { activate(); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_label;
    std::optional<char32_t> m_icon;
    bool m_outlined;
    QColor m_color;
};

// ---- the sections ------------------------------------------------------------------------------------

// Today's check-in on the detail page: the large button, the status line and the actions that correct the day.
class HabitTodayPanel : public QWidget {
    Q_OBJECT
public:
    HabitTodayPanel(ProviderContainer& container, Habit habit, QWidget* parent = nullptr);
    void setHabit(const Habit& habit);

    QString statusText() const { return m_content.status; }
    // The labels of the buttons shown, in order.
    QStringList actionLabels() const;
    // Presses the shown button with that label; false when none is shown.
    bool press(const QString& label);
    QWidget* checkInButton() const { return m_button; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void apply();

    ProviderContainer& m_container;
    Habit m_habit;
    HabitTodayPanelContent m_content;
    QWidget* m_button = nullptr;
    QWidget* m_status = nullptr;
    HabitDetailButton* m_add = nullptr;
    HabitDetailButton* m_logAmount = nullptr;
    HabitDetailButton* m_reset = nullptr;
    HabitDetailButton* m_skip = nullptr;
    HabitDetailButton* m_undoSkip = nullptr;
};

// A bordered tile of one streak figure: icon, value, label.
class HabitStatTile : public QWidget {
    Q_OBJECT
public:
    explicit HabitStatTile(HabitStatTileContent content, QWidget* parent = nullptr);
    void setContent(HabitStatTileContent content);
    const HabitStatTileContent& content() const { return m_content; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    HabitStatTileContent m_content;
};

// Current and longest streak from the habit, and the complete days of the last 30 from its history.
class HabitStreakStats : public QWidget {
    Q_OBJECT
public:
    HabitStreakStats(ProviderContainer& container, Habit habit, QWidget* parent = nullptr);
    void setHabit(const Habit& habit);
    QList<HabitStatTile*> tiles() const { return m_tiles; }

private:
    void apply();

    ProviderContainer& m_container;
    Habit m_habit;
    QList<HabitStatTile*> m_tiles;
    Subscription m_history;
    Subscription m_today;
};

// The half-year of days as weeks of cells, Monday at the top, the newest week at the right.
class HabitHistoryGrid : public QWidget {
    Q_OBJECT
public:
    HabitHistoryGrid(ProviderContainer& container, Habit habit, QWidget* parent = nullptr);
    void setHabit(const Habit& habit);

    int columns() const;
    bool isLoading() const { return m_loading; }
    bool hasError() const { return m_error; }
    // The cell of `day` as drawn now.
    HabitGridCell cellFor(Date day) const;
    // The tooltip at a point, empty between cells and after today.
    QString tooltipAt(QPoint pos) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::optional<Date> dayAt(QPoint pos) const;
    void reload();

    ProviderContainer& m_container;
    Habit m_habit;
    QHash<qint64, HabitDaySummary> m_days;
    Date m_today;
    bool m_loading = true;
    bool m_error = false;
    QWidget* m_spinner = nullptr;
    Subscription m_history;
    Subscription m_todayWatch;
};

// A reminder pill: bell, time, remove button.
class HabitReminderChip : public QWidget {
    Q_OBJECT
public:
    HabitReminderChip(QString label, std::function<void()> onRemove, QWidget* parent = nullptr);
    const QString& label() const { return m_label; }
    void remove();
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_label;
    std::function<void()> m_onRemove;
};

// The "Add reminder" pill.
class AddReminderChip : public PressableControl {
    Q_OBJECT
public:
    explicit AddReminderChip(std::function<void()> onPressed, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The line under the reminders while habit tracking is off, when no reminder goes off; empty while it is on.
QString habitRemindersTrackingNote(bool trackingOn);

// The habit's reminder times as chips, with the add chip last, and the tracking note while tracking is off. An add
// that fails shows the error toast; one queued offline says it waits.
class HabitRemindersSection : public QWidget {
    Q_OBJECT
public:
    HabitRemindersSection(ProviderContainer& container, QString habitId, QWidget* parent = nullptr);

    QStringList chipLabels() const;
    // The note shown under the chips, empty when none.
    QString trackingNote() const;
    bool isLoading() const { return m_loading; }
    // The time picker, preselected 09:00.
    void openAdd();
    // Adds the reminder at that time, as a pick in the picker does.
    void addAt(int hour, int minute);

private:
    void apply();

    ProviderContainer& m_container;
    QString m_habitId;
    QVBoxLayout* m_column = nullptr;
    QPointer<QWidget> m_body;
    bool m_loading = true;
    Subscription m_watch;
    Subscription m_tracking;
};

// One check-in record: icon, label, local time and its remove button.
class HabitCheckinRow : public QWidget {
    Q_OBJECT
public:
    HabitCheckinRow(ProviderContainer& container, Habit habit, HabitCheckin checkin, QWidget* parent = nullptr);
    QString label() const;
    QString timeText() const { return m_time; }
    const HabitCheckin& checkin() const { return m_checkin; }
    void remove();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ProviderContainer& m_container;
    Habit m_habit;
    HabitCheckin m_checkin;
    QString m_time;
};

// The check-in records, collapsed when the page opens; the first 12 when expanded.
class HabitCheckinsSection : public QWidget {
    Q_OBJECT
public:
    HabitCheckinsSection(ProviderContainer& container, Habit habit, QWidget* parent = nullptr);
    void setHabit(const Habit& habit);

    bool isCollapsed() const { return m_collapsed; }
    void toggle();
    QList<HabitCheckinRow*> rows() const;
    bool showsNote() const;
    bool showsEmptyText() const;
    int headerCount() const;

private:
    void apply();

    ProviderContainer& m_container;
    Habit m_habit;
    bool m_collapsed = true;
    QWidget* m_header = nullptr;
    QVBoxLayout* m_column = nullptr;
    QPointer<QWidget> m_body;
    Subscription m_watch;
};

} // namespace korvella
