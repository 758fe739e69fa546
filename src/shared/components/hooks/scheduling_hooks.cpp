#include "shared/components/hooks/scheduling_hooks.h"

#include "core/log/log.h"
#include "core/state/provider_container.h"

#include <memory>

namespace korvella {

namespace {

QCoro::Task<> schedulingHooksClosedAtOnce() {
    co_return;
}

QCoro::Task<std::optional<LocationChoice>> dismissedAtOnce() {
    co_return std::nullopt;
}

// Logs `line` the first time it is called.
std::function<void()> logOnce(QString line) {
    auto logged = std::make_shared<bool>(false);
    return [logged, line = std::move(line)] {
        if (*logged)
            return;
        *logged = true;
        logLine(line);
    };
}

} // namespace

ScheduleDialogRequest scheduleRequestFor(const Task& task, QRect anchor) {
    ScheduleDialogRequest request;
    request.anchor = anchor;
    request.initialDate = task.dueDate();
    request.durationMinutes = task.durationMinutes();
    request.hasTime = task.hasDueTime();
    request.recurrence = task.isRecurring() ? recurrenceOf(task) : std::nullopt;
    request.reminderOffsets = task.reminderOffsets();
    request.isRecurring = task.isRecurring();
    return request;
}

SchedulingHooks schedulingStandIns() {
    SchedulingHooks hooks;
    auto schedule = logOnce(QStringLiteral("showScheduleDialog: the schedule dialog is not available yet"));
    hooks.showScheduleDialog = [schedule](QWidget*, ScheduleDialogRequest, ScheduleChanged) {
        schedule();
        return schedulingHooksClosedAtOnce();
    };
    auto move = logOnce(QStringLiteral("showMoveToPicker: the Move-to picker is not available yet"));
    hooks.showMoveToPicker = [move](QWidget*) {
        move();
        return dismissedAtOnce();
    };
    auto jump = logOnce(QStringLiteral("JumpToDayButton: the day picker is not available yet"));
    hooks.jumpToDayButton = [jump](std::optional<Date>, JumpToDayChosen, QWidget*) -> QWidget* {
        jump();
        return nullptr;
    };
    return hooks;
}

QCoro::Task<> showScheduleDialog(ProviderContainer& container, QWidget* context, ScheduleDialogRequest request,
                                 ScheduleChanged onChanged) {
    // A copy, so that the hook stays whole while it runs even when the set is changed meanwhile.
    const auto hook = container.read(schedulingHooksProvider)->showScheduleDialog;
    if (!hook)
        return schedulingHooksClosedAtOnce();
    return hook(context, std::move(request), std::move(onChanged));
}

QCoro::Task<std::optional<LocationChoice>> showMoveToPicker(ProviderContainer& container, QWidget* context) {
    const auto hook = container.read(schedulingHooksProvider)->showMoveToPicker;
    if (!hook)
        return dismissedAtOnce();
    return hook(context);
}

QWidget* jumpToDayButton(ProviderContainer& container, std::optional<Date> day, JumpToDayChosen onChosen,
                         QWidget* parent) {
    const auto& hook = container.read(schedulingHooksProvider)->jumpToDayButton;
    if (!hook)
        return nullptr;
    return hook(day, std::move(onChosen), parent);
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const Provider<std::shared_ptr<SchedulingHooks>> schedulingHooksProvider =
    Provider<std::shared_ptr<SchedulingHooks>>(
        [](Ref&) { return std::make_shared<SchedulingHooks>(schedulingStandIns()); },
        {.name = "schedulingHooksProvider"});

} // namespace korvella
