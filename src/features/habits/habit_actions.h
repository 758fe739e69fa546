#pragma once

#include "core/state/notifier.h"
#include "core/state/provider.h"
#include "core/time/date.h"
#include "data/models/habit.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace korvella {

class ProviderContainer;

// The screen actions over the habit writes: every screen shows the same toasts for the same failures. `view` is
// the widget that started the action (the log-amount dialog's anchor). A failure's toast is shown while the
// container lives, also when the row that started it has gone (a due row leaves while its check-in runs), since
// the habit came back. A write queued offline shows nothing.

// "Couldn't check in <title>" with "Retry" on a failure.
void checkInAction(ProviderContainer& container, QWidget* view, const Habit& habit,
                   std::optional<double> value = std::nullopt, std::optional<Date> date = std::nullopt);
// The same, awaitable, for the due row that waits for the answer.
QCoro::Task<> checkInActionTask(ProviderContainer& container, QPointer<QWidget> view, Habit habit,
                                std::optional<double> value = std::nullopt, std::optional<Date> date = std::nullopt);
// "Couldn't update <title>" with "Retry" on a failure.
void undoCheckInAction(ProviderContainer& container, QWidget* view, const Habit& habit);
void undoCheckInOnDateAction(ProviderContainer& container, QWidget* view, const Habit& habit, Date date);
QCoro::Task<> undoCheckInOnDateActionTask(ProviderContainer& container, QPointer<QWidget> view, Habit habit, Date date);
QCoro::Task<> checkInOnDateActionTask(ProviderContainer& container, QPointer<QWidget> view, Habit habit, Date date,
                                      std::optional<double> value);
// "Skipped <title>" with "Undo" (4 s); the Undo waits for the skip's own request, then takes back the skip only.
// A skip the server refused shows the error toast after it.
void skipAction(ProviderContainer& container, QWidget* view, const Habit& habit);
// "Undo skip" of the detail page: takes back today's skip, never the amounts logged.
void undoSkipAction(ProviderContainer& container, QWidget* view, const Habit& habit);
// Opens the log-amount dialog; a number above 0 checks in with it.
void logAmountAction(ProviderContainer& container, QWidget* view, const Habit& habit);

// Opens the log-amount dialog at `anchor` and calls `done` once with the amount typed, or none when dismissed.
using HabitLogAmountDialog =
    std::function<void(QWidget* anchor, const Habit& habit, std::function<void(std::optional<double>)> done)>;
// The dialog logAmountAction opens: the habit controls' dialog, a fake in tests. While it is empty the action logs
// and does nothing.
class HabitLogAmountDialogNotifier : public Notifier<HabitLogAmountDialog> {
public:
    HabitLogAmountDialog build(Ref&) override;
    void set(HabitLogAmountDialog open) { setState(std::move(open)); }
};
extern const NotifierProvider<HabitLogAmountDialogNotifier> habitLogAmountDialogProvider;

} // namespace korvella
