/*
 * Runs the habit writes behind the screens' controls and turns a failure into a log entry and an
 * error toast whose Retry starts the action again. Each write action takes the mutations notifier
 * out of the container and hands it, with a copy of the habit, to a coroutine that awaits the
 * write and reports only afterwards, so the widget that began it may be gone by then. The void
 * actions detach that coroutine; the Task variants return it to a caller that wants to wait. A
 * skip also shares a small slot between its request and the Undo of its toast.
 */
#include "features/habits/habit_actions.h"

#include "core/async/cancelled_error.h"
#include "core/async/detached.h"
#include "core/async/failure_of.h"
#include "core/log/log.h"
#include "core/state/provider_container.h"
#include "features/habits/habit_mutations.h"
#include "features/habits/log_amount_dialog.h"
#include "shared/components/overlay/toast_channel.h"

#include <memory>

namespace korvella {
namespace {

const QString kHabitActionsTag = QStringLiteral("[HabitActions]");

// The shared pointer keeps the notifier object alive across a co_await even if the container lets
// go of it. Alive does not mean mounted, so code that runs after a wait still checks mounted()
// before it uses ref().
std::shared_ptr<HabitMutations> habitMutationsOf(ProviderContainer& container) {
    return std::static_pointer_cast<HabitMutations>(
        container.read(habitMutationsProvider.notifier()).shared_from_this());
}

QString checkInFailedText(const Habit& habit) {
    return QStringLiteral("Couldn't check in ") + habit.title();
}

QString updateFailedText(const Habit& habit) {
    return QStringLiteral("Couldn't update ") + habit.title();
}

// The error toast of a failed habit write, with "Retry" running `retry` in the container still there then.
void showHabitWriteError(const std::shared_ptr<HabitMutations>& mutations, const QString& text,
                         std::function<void(ProviderContainer&)> retry) {
    // The write may have ended after the notifier was unmounted; then there is no container to
    // show a toast in, and the failure is only in the log.
    if (!mutations->mounted())
        return;
    // Held weakly so that a toast left on screen does not keep the notifier alive. The container
    // is asked for when Retry is pressed, not captured now, and a press after the notifier has
    // gone does nothing.
    std::weak_ptr<HabitMutations> weak = mutations;
    showErrorToast(mutations->ref().container(), text, [weak, retry = std::move(retry)] {
        if (auto again = weak.lock(); again && again->mounted())
            retry(again->ref().container());
    });
}

// A failure the user should hear of: not the unwinding of a write whose owner went away.
std::exception_ptr shownFailure(const Settled& settled) {
    if (!settled.failure)
        return nullptr;
    // An exception_ptr shows its type only when rethrown. A cancellation comes back as null, the
    // same as success, so callers need one test; anything else leaves the try block and the
    // original pointer is returned.
    try {
        std::rethrow_exception(settled.failure);
    } catch (const CancelledError&) {
        return nullptr;
    } catch (...) {
    }
    return settled.failure;
}

QCoro::Task<> runHabitCheckIn(std::shared_ptr<HabitMutations> mutations, QPointer<QWidget> view, Habit habit,
                              std::optional<double> value, std::optional<Date> date) {
    std::function<QCoro::Task<std::optional<Habit>>()> start = [mutations, id = habit.id(), value, date] {
        return mutations->checkIn(id, date, value);
    };
    auto running = failureOf(std::move(start));
    const Settled settled = co_await running;
    const std::exception_ptr failure = shownFailure(settled);
    if (!failure)
        co_return;
    logError(kHabitActionsTag, QStringLiteral("check-in failed"), failure);
    // Retry repeats the same amount and the same day, so 2.5 logged for a past date is not moved
    // to today. It goes through the public action, so a second failure offers Retry again. The
    // view is a QPointer and reads as null once its widget is deleted.
    showHabitWriteError(mutations, checkInFailedText(habit), [view, habit, value, date](ProviderContainer& c) {
        checkInAction(c, view, habit, value, date);
    });
}

QCoro::Task<> runHabitUndo(std::shared_ptr<HabitMutations> mutations, QPointer<QWidget> view, Habit habit,
                           std::optional<Date> date) {
    std::function<QCoro::Task<std::optional<Habit>>()> start = [mutations, id = habit.id(), date] {
        // With a date only that day's undo is called; without one the choice of day is left to
        // undoCheckIn. The retry below splits on the same condition.
        return date ? mutations->undoCheckInOnDate(id, *date) : mutations->undoCheckIn(id);
    };
    auto running = failureOf(std::move(start));
    const Settled settled = co_await running;
    const std::exception_ptr failure = shownFailure(settled);
    if (!failure)
        co_return;
    logError(kHabitActionsTag, QStringLiteral("undo failed"), failure);
    showHabitWriteError(mutations, updateFailedText(habit), [view, habit, date](ProviderContainer& c) {
        if (date)
            undoCheckInOnDateAction(c, view, habit, *date);
        else
            undoCheckInAction(c, view, habit);
    });
}

QCoro::Task<> runHabitUnskip(std::shared_ptr<HabitMutations> mutations, QPointer<QWidget> view, Habit habit,
                             std::optional<QString> skipCheckinId) {
    std::function<QCoro::Task<std::optional<Habit>>()> start = [mutations, id = habit.id(), skipCheckinId] {
        return mutations->undoSkip(id, skipCheckinId);
    };
    auto running = failureOf(std::move(start));
    const Settled settled = co_await running;
    const std::exception_ptr failure = shownFailure(settled);
    if (!failure)
        co_return;
    logError(kHabitActionsTag, QStringLiteral("undo skip failed"), failure);
    // This Retry carries no record id: undoSkipAction calls undoSkip with nullopt, whatever id the
    // first attempt had.
    showHabitWriteError(mutations, updateFailedText(habit),
                        [view, habit](ProviderContainer& c) { undoSkipAction(c, view, habit); });
}

// The skip's record id once its answer is in; the toast's Undo passes it on (undoSkip waits for the skip first
// when it is not in yet).
struct HabitSkipSlot {
    // Empty while the skip is still running, and also after it failed or was cancelled.
    std::optional<QString> skipCheckinId;
};

QCoro::Task<> runHabitSkip(std::shared_ptr<HabitMutations> mutations, QPointer<QWidget> view, Habit habit,
                           std::shared_ptr<HabitSkipSlot> slot) {
    std::exception_ptr failure;
    try {
        auto skipping = mutations->skip(habit.id());
        const HabitSkipResult result = co_await skipping;
        // Reached only when the skip succeeded. The toast's callback holds the same slot, so an
        // Undo pressed from now on finds the id.
        slot->skipCheckinId = result.skipCheckinId;
    } catch (const CancelledError&) {
        // The same rule as in shownFailure: a cancelled write ends without a log entry or toast.
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    logError(kHabitActionsTag, QStringLiteral("skip failed"), failure);
    // After "Skipped …", so the user learns the skip did not stand.
    showHabitWriteError(mutations, updateFailedText(habit),
                        [view, habit](ProviderContainer& c) { skipAction(c, view, habit); });
}

} // namespace

void checkInAction(ProviderContainer& container, QWidget* view, const Habit& habit, std::optional<double> value,
                   std::optional<Date> date) {
    // The coroutine takes its habit by value and its view as a QPointer, so both references passed
    // in here may end as soon as this call returns.
    detach(runHabitCheckIn(habitMutationsOf(container), view, habit, value, date), kHabitActionsTag);
}

QCoro::Task<> checkInActionTask(ProviderContainer& container, QPointer<QWidget> view, Habit habit,
                                std::optional<double> value, std::optional<Date> date) {
    // Not a coroutine itself: the container is read during this call, and the returned task holds
    // the notifier rather than the container reference.
    return runHabitCheckIn(habitMutationsOf(container), std::move(view), std::move(habit), value, date);
}

QCoro::Task<> checkInOnDateActionTask(ProviderContainer& container, QPointer<QWidget> view, Habit habit, Date date,
                                      std::optional<double> value) {
    return runHabitCheckIn(habitMutationsOf(container), std::move(view), std::move(habit), value, date);
}

void undoCheckInAction(ProviderContainer& container, QWidget* view, const Habit& habit) {
    detach(runHabitUndo(habitMutationsOf(container), view, habit, std::nullopt), kHabitActionsTag);
}

void undoCheckInOnDateAction(ProviderContainer& container, QWidget* view, const Habit& habit, Date date) {
    detach(runHabitUndo(habitMutationsOf(container), view, habit, date), kHabitActionsTag);
}

QCoro::Task<> undoCheckInOnDateActionTask(ProviderContainer& container, QPointer<QWidget> view, Habit habit,
                                          Date date) {
    return runHabitUndo(habitMutationsOf(container), std::move(view), std::move(habit), date);
}

void skipAction(ProviderContainer& container, QWidget* view, const Habit& habit) {
    // The haptic tick is the platform's selection feedback; the desktop has none.
    auto mutations = habitMutationsOf(container);
    // Owned jointly by the toast's callback and the running skip, because either may outlast the
    // other.
    auto slot = std::make_shared<HabitSkipSlot>();
    std::weak_ptr<HabitMutations> weak = mutations;
    QPointer<QWidget> origin = view;
    // The toast first: a refusal's error toast comes after it.
    showDestructiveToast(
        container, QStringLiteral("Skipped ") + habit.title(),
        [weak, origin, habit, slot] {
            // The slot is read at the press, not when the toast is built, since the id is not
            // known at that time.
            if (auto undo = weak.lock(); undo && undo->mounted())
                detach(runHabitUnskip(undo, origin, habit, slot->skipCheckinId), kHabitActionsTag);
        },
        ToastTone::info);
    detach(runHabitSkip(mutations, origin, habit, slot), kHabitActionsTag);
}

void undoSkipAction(ProviderContainer& container, QWidget* view, const Habit& habit) {
    detach(runHabitUnskip(habitMutationsOf(container), view, habit, std::nullopt), kHabitActionsTag);
}

HabitLogAmountDialog HabitLogAmountDialogNotifier::build(Ref&) {
    return &openLogAmountDialog;
}

void logAmountAction(ProviderContainer& container, QWidget* view, const Habit& habit) {
    const HabitLogAmountDialog& open = container.read(habitLogAmountDialogProvider);
    if (!open) {
        logLine(kHabitActionsTag + QStringLiteral(" no log-amount dialog was put in"));
        return;
    }
    // The dialog answers at some later time, so the callback holds the notifier weakly and the
    // view by QPointer; an amount entered after the notifier has gone is dropped.
    std::weak_ptr<HabitMutations> weak = habitMutationsOf(container);
    QPointer<QWidget> origin = view;
    open(view, habit, [weak, origin, habit](std::optional<double> amount) {
        // A dismissed dialog, 0 and a negative amount all stop here; 2.5 goes on as the check-in's
        // value.
        if (!amount || *amount <= 0)
            return;
        if (auto mutations = weak.lock(); mutations && mutations->mounted())
            checkInAction(mutations->ref().container(), origin, habit, amount);
    });
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

// A const at namespace scope has internal linkage by default; extern, here and in the header, lets
// other files link to this one object.
extern const NotifierProvider<HabitLogAmountDialogNotifier> habitLogAmountDialogProvider =
    NotifierProvider<HabitLogAmountDialogNotifier>(ProviderOptions{.name = "habitLogAmountDialogProvider"});

} // namespace korvella
