#pragma once

#include "core/time/date.h"
#include "shared/components/overlay/popover_frame.h"
#include "shared/components/search/pressable_control.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace korvella {

class Clock;
class MonthDatePicker;
class Overlay;
class ScheduleTextButton;

// What the deadline card reports: a chosen day, or that the deadline was cleared.
struct DeadlineChoice {
    enum class Kind { selected, cleared };
    Kind kind = Kind::selected;
    std::optional<Date> day;
    friend bool operator==(const DeadlineChoice&, const DeadlineChoice&) = default;
};

// The card in which the user sets or removes a task's deadline: a header with "Deadline", "Clear" (only while a
// deadline is set) and "Close", over the month calendar. Any day can be chosen, past ones too. A choice reaches
// `onChosen` and then asks to be closed; "Close" only asks to be closed.
class DeadlinePicker : public PopoverFrame {
    Q_OBJECT
public:
    DeadlinePicker(std::optional<Date> current, std::function<void(DeadlineChoice)> onChosen,
                   std::function<void()> onClose, const Clock& clock, QWidget* parent = nullptr);

    MonthDatePicker* calendar() const { return m_calendar; }
    // Nullptr when no deadline is set.
    ScheduleTextButton* clearButton() const { return m_clear; }
    PressableControl* closeButton() const { return m_close; }

private:
    void choose(DeadlineChoice choice);

    std::function<void(DeadlineChoice)> m_onChosen;
    std::function<void()> m_onClose;
    MonthDatePicker* m_calendar = nullptr;
    ScheduleTextButton* m_clear = nullptr;
    PressableControl* m_close = nullptr;
};

// Opens the deadline card as a popup under `anchor`; `onChosen` hears a choice (never a dismissal) and never runs
// once `anchor` is gone.
Overlay* showDeadlinePicker(QWidget* anchor, std::optional<Date> current, const Clock& clock,
                            std::function<void(DeadlineChoice)> onChosen);

// The detail panel header's icon button: at least 32 x 32 with 6 pixels around the icon, in the muted icon
// colour, its tooltip also its name.
class DetailPanelHeaderIconButton : public PressableControl {
    Q_OBJECT
public:
    DetailPanelHeaderIconButton(char32_t icon, double iconSize, const QString& tooltip, std::function<void()> onPressed,
                                QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    char32_t m_icon;
    double m_iconSize;
};

// The bar at the top of a sheet that shows it can be dragged: 36 x 4, rounded, in the border colour.
class DragHandleBar : public QWidget {
    Q_OBJECT
public:
    explicit DragHandleBar(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {36, 4}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace korvella
