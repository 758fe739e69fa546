#pragma once

#include "core/time/date.h"

#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

namespace korvella {

class Clock;
class MonthDatePicker;
class Overlay;

// What a date picker dialog offers: its title, the day marked when it opens and the first and last day the
// user may pick.
struct DatePickerRequest {
    QString title;
    Date initialDate;
    std::optional<Date> firstDate;
    std::optional<Date> lastDate;
};

// A modal card with a title, the month calendar and "Cancel" and "OK": a tap marks a day, "OK" reports the
// marked day. It only reports; the overlay that shows it closes with the answer.
class DatePickerDialog : public QWidget {
    Q_OBJECT
public:
    DatePickerDialog(DatePickerRequest request, const Clock& clock, std::function<void(std::optional<Date>)> onAnswer,
                     QWidget* parent = nullptr);

    MonthDatePicker* picker() const { return m_picker; }
    QSize sizeHint() const override;

    // Opens the dialog over `context`'s window; the overlay finishes with the picked day (see chosenDate) or
    // dismissed (Cancel, Escape, a click outside).
    static Overlay* show(QWidget* context, DatePickerRequest request, const Clock& clock);
    static std::optional<Date> chosenDate(const QVariant& result, bool dismissed);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    MonthDatePicker* m_picker;
    std::function<void(std::optional<Date>)> m_onAnswer;
};

} // namespace korvella
