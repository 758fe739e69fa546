#pragma once

#include "features/scheduling/schedule_dialog_state.h"
#include "shared/components/hooks/scheduling_hooks.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/popover_frame.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace korvella {

class Clock;
class MonthDatePicker;
class ProviderContainer;
class RepeatSection;
class ScheduleGlyphButton;
class ScheduleHeading;
class ScheduleLabel;
class ScheduleOption;
class ScheduleTextButton;
class TimezoneService;

// What the panel reads besides its inputs: the clock, the user's zone and the reminders a new time brings.
struct ScheduleDialogEnvironment {
    const Clock* clock = nullptr;
    const TimezoneService* zone = nullptr;
    QList<qint64> defaultReminderOffsets{0};

    // The container's clock, zone and default reminder offsets, read now.
    static ScheduleDialogEnvironment of(ProviderContainer& container);
};

// The schedule panel, 300 pixels wide: quick dates, the month calendar, time, duration, reminders and the repeat
// rule of one task or draft. It has no confirm button: every change reports a ScheduleResult to `onChanged`.
// "Clear" reports a cleared result and then asks to be closed; the close button only asks to be closed.
class ScheduleDialog : public PopoverFrame {
    Q_OBJECT
public:
    ScheduleDialog(const ScheduleDialogRequest& inputs, ScheduleDialogEnvironment environment,
                   ScheduleChanged onChanged, std::function<void()> onClose, QWidget* parent = nullptr);

    const ScheduleDialogState& state() const { return m_state; }

    // The controls, for the keyboard's tests and the gallery: an option by its (first) label, among those shown.
    ScheduleOption* option(const QString& label) const;
    ScheduleTextButton* clearButton() const { return m_clear; }
    ScheduleGlyphButton* closeButton() const { return m_close; }
    MonthDatePicker* calendar() const { return m_calendar; }
    ScheduleHeading* timeHeading() const { return m_timeHeading; }
    ScheduleHeading* durationHeading() const { return m_durationHeading; }
    bool showsTime() const;
    bool showsDuration() const;
    bool showsReminderToggles() const;
    QString reminderHint() const;
    QString reminderLine() const;
    RepeatSection* repeatSection() const { return m_repeat; }
    // The open time picker, while it is open.
    Overlay* timePicker() const { return m_timePicker; }

private:
    void apply(const ScheduleDialogState::Reports& reports);
    void refresh();
    void openTimePicker();
    QWidget* buildHeader();
    QWidget* buildDateSection();
    QWidget* buildReminderSection();

    ScheduleDialogState m_state;
    ScheduleDialogEnvironment m_env;
    ScheduleChanged m_onChanged;
    std::function<void()> m_onClose;

    ScheduleTextButton* m_clear = nullptr;
    ScheduleGlyphButton* m_close = nullptr;
    QList<ScheduleOption*> m_quickDates;
    ScheduleOption* m_noDate = nullptr;
    MonthDatePicker* m_calendar = nullptr;
    QWidget* m_timeBlock = nullptr;
    ScheduleHeading* m_timeHeading = nullptr;
    QList<ScheduleOption*> m_timeOptions;
    QWidget* m_durationBlock = nullptr;
    ScheduleHeading* m_durationHeading = nullptr;
    QList<ScheduleOption*> m_durationOptions;
    QWidget* m_reminderIcon = nullptr;
    ScheduleLabel* m_reminderHint = nullptr;
    QWidget* m_reminderToggles = nullptr;
    QList<ScheduleOption*> m_reminderOptions;
    ScheduleLabel* m_reminderLine = nullptr;
    RepeatSection* m_repeat = nullptr;
    QList<QWidget*> m_flows;
    QPointer<Overlay> m_timePicker;
};

// Opens the panel as a popover next to `request.anchor` (window coordinates) over a light barrier, or as a bottom
// sheet in a compact window; the overlay finishes when it closes. Results go to `onChanged` while it is open.
Overlay* openScheduleDialog(QWidget* context, const ScheduleDialogRequest& request,
                            ScheduleDialogEnvironment environment, ScheduleChanged onChanged);

// The `showScheduleDialog` hook: opens the panel and completes when it closes.
QCoro::Task<> runScheduleDialog(QWidget* context, ScheduleDialogRequest request, ScheduleDialogEnvironment environment,
                                ScheduleChanged onChanged);

} // namespace korvella
