#pragma once

#include "core/state/provider.h"
#include "core/time/date.h"
#include "data/models/location_choice.h"
#include "data/models/schedule_result.h"
#include "data/models/task.h"

#include <QCoroTask>
#include <QRect>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace korvella {

class ProviderContainer;

// What the schedule popover opens with: the schedule of a task or of a draft, and where it was asked for.
struct ScheduleDialogRequest {
    QRect anchor; // the control that was clicked, in the window's coordinates
    std::optional<DateTime> initialDate;
    std::optional<qint64> durationMinutes;
    bool hasTime = false;
    std::optional<SetRecurrenceRequest> recurrence;
    ReminderOffsets reminderOffsets; // none: the user's defaults apply
    bool isRecurring = false;
};

// The request for a stored task: its due date, time flag, duration, reminders and current repeat rule.
ScheduleDialogRequest scheduleRequestFor(const Task& task, QRect anchor);

using ScheduleChanged = std::function<void(const ScheduleResult& result)>;
using JumpToDayChosen = std::function<void(Date day)>;

// The scheduling views that rows, lists and the bulk bar open. Each container has one set: the composition
// function puts the quick-add feature's views in, tests put fakes in. Until then each stand-in logs once and
// answers as a dismissed view would.
struct SchedulingHooks {
    // Opens the schedule popover over `context`'s window; `onChanged` hears every result while it is open
    // (the caller guards its own lifetime). Completes when the popover closes.
    std::function<QCoro::Task<>(QWidget* context, ScheduleDialogRequest request, ScheduleChanged onChanged)>
        showScheduleDialog;
    // Opens the Move-to picker over `context`'s window; completes with the chosen place, or nothing when it
    // was dismissed.
    std::function<QCoro::Task<std::optional<LocationChoice>>(QWidget* context)> showMoveToPicker;
    // The "Jump to a day" calendar button with `day` marked; a chosen day goes to `onChosen`. Nullptr when
    // there is no such button yet: the caller then shows none.
    std::function<QWidget*(std::optional<Date> day, JumpToDayChosen onChosen, QWidget* parent)> jumpToDayButton;
};

// The stand-ins, each logging once for the hooks value it belongs to.
SchedulingHooks schedulingStandIns();

extern const Provider<std::shared_ptr<SchedulingHooks>> schedulingHooksProvider;

// The hooks of `container`, called at once; an empty member behaves as the dismissed view.
QCoro::Task<> showScheduleDialog(ProviderContainer& container, QWidget* context, ScheduleDialogRequest request,
                                 ScheduleChanged onChanged);
QCoro::Task<std::optional<LocationChoice>> showMoveToPicker(ProviderContainer& container, QWidget* context);
QWidget* jumpToDayButton(ProviderContainer& container, std::optional<Date> day, JumpToDayChosen onChosen,
                         QWidget* parent);

} // namespace korvella
