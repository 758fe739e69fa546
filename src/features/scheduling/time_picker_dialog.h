#pragma once

#include "features/scheduling/schedule_dialog_state.h"

#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

namespace korvella {

class Overlay;
class ScheduleOption;
class ValueDropdown;

// A modal card to pick a time of day: hour (1 to 12), minute and AM or PM, with "Cancel" and "OK". It only
// reports; the overlay that shows it closes with the answer.
class TimePickerDialog : public QWidget {
    Q_OBJECT
public:
    TimePickerDialog(TimeOfDay initial, std::function<void(std::optional<TimeOfDay>)> onAnswer,
                     QWidget* parent = nullptr);

    TimeOfDay time() const { return m_time; }
    void setTime(TimeOfDay time);
    ValueDropdown* hourDropdown() const { return m_hour; }
    ValueDropdown* minuteDropdown() const { return m_minute; }
    ScheduleOption* amOption() const { return m_am; }
    ScheduleOption* pmOption() const { return m_pm; }
    void confirm();
    void cancel();

    // Opens the dialog over `context`'s window; the overlay finishes with the time (see chosenTime) or
    // dismissed.
    static Overlay* show(QWidget* context, TimeOfDay initial);
    static std::optional<TimeOfDay> chosenTime(const QVariant& result, bool dismissed);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    TimeOfDay m_time;
    std::function<void(std::optional<TimeOfDay>)> m_onAnswer;
    ValueDropdown* m_hour = nullptr;
    ValueDropdown* m_minute = nullptr;
    ScheduleOption* m_am = nullptr;
    ScheduleOption* m_pm = nullptr;
};

} // namespace korvella
