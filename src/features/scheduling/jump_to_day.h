#pragma once

#include "core/time/date.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/popover_frame.h"
#include "shared/components/search/pressable_control.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace korvella {

class Clock;
class MonthDatePicker;

// The "Jump to day" card: a header with its title and a close button over the month calendar with `date`
// marked. A chosen day goes to `onDateSelected` first, then the card asks to be closed.
class JumpToDayDialog : public PopoverFrame {
    Q_OBJECT
public:
    JumpToDayDialog(std::optional<Date> date, std::function<void(Date)> onDateSelected, std::function<void()> onClose,
                    const Clock& clock, QWidget* parent = nullptr);

    MonthDatePicker* calendar() const { return m_calendar; }
    PressableControl* closeButton() const { return m_close; }

private:
    MonthDatePicker* m_calendar = nullptr;
    PressableControl* m_close = nullptr;
};

// The small calendar button "Jump to a day": it opens the Jump to day card under itself and hands a chosen day to
// `onDateSelected`; closing the card reports nothing.
class JumpToDayButton : public PressableControl {
    Q_OBJECT
public:
    JumpToDayButton(std::optional<Date> date, std::function<void(Date)> onDateSelected, const Clock& clock,
                    QWidget* parent = nullptr);

    std::optional<Date> date() const { return m_date; }
    void setDate(std::optional<Date> date) { m_date = date; }
    // Opens the card, as a press does; the card's overlay while it is open.
    Overlay* open();
    Overlay* popup() const { return m_popup && m_popup->isOpen() ? m_popup.data() : nullptr; }

    // Where the card goes: the top-left of `anchorMenuBelow` for the button in an overlay `overlayWidth` wide,
    // 40 pixels left of the button's left edge and 8 below it (overlay coordinates).
    static QPoint popupPosition(QRect button, int overlayWidth = 0);

    QSize sizeHint() const override { return {26, 22}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<Date> m_date;
    std::function<void(Date)> m_onDateSelected;
    const Clock& m_clock;
    QPointer<Overlay> m_popup;
};

} // namespace korvella
