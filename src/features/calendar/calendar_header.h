#pragma once

#include "core/state/subscription.h"
#include "core/time/date.h"
#include "features/calendar/calendar_state.h"
#include "shared/components/search/pressable_control.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

namespace korvella {

class IconButton;
class PageHeader;
class ProviderContainer;

// The header's subtitle: "Wednesday, March 5", "Mar 3 – 9", "Mar 30 – Apr 5", "March 2025" or "2025".
QString calendarPeriodLabel(const CalendarViewState& state);
// Whether the shown period holds `today` (the machine's date).
bool isCurrentPeriod(const CalendarViewState& state, Date today);

// A painted text button: the outlined "Today" pill, the view chips and the stepper's signs.
class CalendarTextButton : public PressableControl {
    Q_OBJECT
public:
    enum class Look { pill, chip, sign };
    CalendarTextButton(QString text, Look look, std::function<void()> onPressed, QWidget* parent = nullptr);
    QString text() const { return m_text; }
    void setText(const QString& text);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    // A press, as a click gives it (keyboard, tests).
    void press() { activate(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString m_text;
    Look m_look;
    bool m_selected = false;
};

// "Today" (only outside the current period), Previous and Next.
class CalendarNavControls : public QWidget {
    Q_OBJECT
public:
    CalendarNavControls(ProviderContainer& container, QWidget* parent = nullptr);
    CalendarTextButton* todayPill() const { return m_today; }
    IconButton* previousButton() const { return m_previous; }
    IconButton* nextButton() const { return m_next; }
    void sync(const CalendarViewState& state);

private:
    ProviderContainer& m_container;
    CalendarTextButton* m_today;
    IconButton* m_previous;
    IconButton* m_next;
};

// The page header "Calendar" with the period as subtitle and the navigation controls on the right.
class CalendarHeader : public QWidget {
    Q_OBJECT
public:
    explicit CalendarHeader(ProviderContainer& container, QWidget* parent = nullptr);
    QString subtitle() const { return m_subtitle; }
    CalendarNavControls* navControls() const { return m_nav; }

private:
    void sync(const CalendarViewState& state);
    ProviderContainer& m_container;
    CalendarNavControls* m_nav;
    PageHeader* m_header = nullptr;
    QString m_subtitle;
    Subscription m_watch;
};

// The chips "Day", "Multi-Day", "Month", "Year" and, in timeline mode, the day-count stepper "−", "3d", "+".
class ViewModeSwitch : public QWidget {
    Q_OBJECT
public:
    explicit ViewModeSwitch(ProviderContainer& container, QWidget* parent = nullptr);
    // Day, Multi-Day, Month, Year.
    const QList<CalendarTextButton*>& chips() const { return m_chips; }
    CalendarTextButton* minusButton() const { return m_minus; }
    CalendarTextButton* plusButton() const { return m_plus; }
    // "3d"; empty while the stepper is hidden.
    QString dayCountText() const;
    bool stepperShown() const;

private:
    void sync(const CalendarViewState& state);
    ProviderContainer& m_container;
    QList<CalendarTextButton*> m_chips;
    QWidget* m_stepper;
    CalendarTextButton* m_minus;
    CalendarTextButton* m_plus;
    CalendarTextButton* m_count;
    Subscription m_watch;
};

} // namespace korvella
