/*
 * Carries out the changes to habits: check-ins, undos, skips, archiving, deleting, ordering,
 * creating and editing. Most methods take the habit as it stands, work out the expected result and
 * hand `runOptimisticWrite` a set of steps that show it, send the request and then take over the
 * answer or roll back. The list, the loaded history and the check-in records are separate
 * providers, so a step has to update or invalidate each one it affects. Skips also share two maps,
 * which let an undo wait for a running skip and find the record it made.
 */
#include "features/habits/habit_mutations.h"

#include "core/async/cancelled_error.h"
#include "core/async/detached.h"
#include "core/network/api_error.h"
#include "core/state/provider_container.h"
#include "data/writes/optimistic_write.h"
#include "features/habits/habit_milestones.h"
#include "features/habits/habit_providers.h"
#include "features/habits/habit_rules.h"
#include "features/tasks/task_days.h"

#include <QScopeGuard>

#include <stdexcept>

namespace korvella {
namespace {

// An answer that did not read still means the server took the write: such a write keeps its change, as a
// queued one does, so both come back as none.
template <class T> QCoro::Task<std::optional<T>> unlessUnreadable(QCoro::Task<T> sending) {
    try {
        T answer = co_await sending;
        co_return answer;
    } catch (const ApiError& error) {
        // Only an unreadable answer becomes none; any other error, such as a refusal by the
        // server, goes on to the caller.
        if (!error.isParseError())
            throw;
    }
    co_return std::nullopt;
}

// The senders take their arguments by value: these live in the coroutine frame across the
// `co_await`, where a reference to a caller's temporary would dangle.
QCoro::Task<std::optional<CheckinResponse>> sendHabitCheckin(std::shared_ptr<HabitRepository> repository,
                                                             QString habitId, std::optional<double> value, Date date,
                                                             std::shared_ptr<CancelToken> cancel) {
    CheckinRequest request(CheckinRequest::Fields{.value = value});
    auto sending =
        unlessUnreadable(repository->checkIn(std::move(habitId), std::move(request), date, std::move(cancel)));
    std::optional<CheckinResponse> answer = co_await sending;
    co_return answer;
}

QCoro::Task<std::optional<CheckinResponse>> sendHabitSkip(std::shared_ptr<HabitRepository> repository, QString habitId,
                                                          Date date, std::shared_ptr<CancelToken> cancel) {
    auto sending = unlessUnreadable(repository->skip(std::move(habitId), date, std::move(cancel)));
    std::optional<CheckinResponse> answer = co_await sending;
    co_return answer;
}

QCoro::Task<std::optional<Habit>> sendHabitUndo(std::shared_ptr<HabitRepository> repository, QString habitId, Date date,
                                                std::shared_ptr<CancelToken> cancel) {
    auto sending = unlessUnreadable(repository->undoCheckIn(std::move(habitId), date, std::move(cancel)));
    std::optional<Habit> answer = co_await sending;
    co_return answer;
}

// Deletes today's skip record and nothing else. Without its id the day's records name it; only when nothing was
// logged today may the whole day be taken back instead, since then there is nothing to lose.
QCoro::Task<std::optional<Habit>> sendHabitUnskip(std::shared_ptr<HabitRepository> repository, QString habitId,
                                                  std::optional<QString> skipId, Date today, bool nothingLogged,
                                                  std::shared_ptr<CancelToken> cancel) {
    // Looking the record up costs an extra request, made only when the caller has no id.
    if (!skipId) {
        std::exception_ptr readFailure;
        try {
            auto reading = repository->getCheckinRecords(habitId, today, today, cancel);
            const QList<HabitCheckin> records = co_await reading;
            // The day's records can hold ordinary check-ins too, so a match must be marked as
            // skipped and fall on today; the first one found is enough.
            for (const HabitCheckin& record : records)
                if (record.skipped() && habitCalendarDay(record.localDate()) == today) {
                    skipId = record.id();
                    break;
                }
        } catch (const CancelledError&) {
            // A cancelled read ends the whole undo, where any other failure may still go on to the
            // fallback.
            throw;
        } catch (...) {
            // Held back for now, because with nothing logged the undo can still go through without
            // the records.
            readFailure = std::current_exception();
        }
        if (!skipId && !nothingLogged) {
            // With a value logged today, taking back the whole day would lose it, so the undo
            // fails here: with the read's own error if there was one, otherwise because no skip
            // was found.
            if (readFailure)
                std::rethrow_exception(readFailure);
            throw std::runtime_error("today's skip record was not found");
        }
    }
    if (skipId) {
        auto deleting = unlessUnreadable(repository->deleteCheckin(habitId, *skipId, cancel));
        std::optional<Habit> answer = co_await deleting;
        co_return answer;
    }
    // Reached only without a skip id and with nothing logged today.
    auto undoing = sendHabitUndo(repository, habitId, today, cancel);
    std::optional<Habit> answer = co_await undoing;
    co_return answer;
}

QCoro::Task<std::optional<Habit>> sendHabitUpdate(std::shared_ptr<HabitRepository> repository, QString habitId,
                                                  UpdateHabitRequest request, std::shared_ptr<CancelToken> cancel) {
    auto sending = unlessUnreadable(repository->updateHabit(std::move(habitId), std::move(request), std::move(cancel)));
    std::optional<Habit> answer = co_await sending;
    co_return answer;
}

// This is a read, so an unreadable answer is an error here and does not turn into none as it does
// for the writes.
QCoro::Task<std::optional<Habit>> refetchHabitCopy(std::shared_ptr<HabitRepository> repository, QString habitId,
                                                   std::shared_ptr<CancelToken> cancel) {
    auto reading = repository->getHabit(std::move(habitId), std::move(cancel));
    Habit habit = co_await reading;
    co_return habit;
}

QCoro::Task<std::optional<Habit>> sendHabitCheckinDelete(std::shared_ptr<HabitRepository> repository, QString habitId,
                                                         QString checkinId, std::shared_ptr<CancelToken> cancel) {
    auto deleting = repository->deleteCheckin(std::move(habitId), std::move(checkinId), std::move(cancel));
    Habit habit = co_await deleting;
    co_return habit;
}

// Adds `amount` to the day of the habit's history, when the history is loaded (a page shows it).
void addToHistoryDay(ProviderContainer& container, const Habit& habit, Date date, double amount) {
    const auto history = habitHistoryProvider(habit.id());
    if (!container.exists(history))
        return;
    // Null while the history holds no value; the day is then worked out from an empty list.
    const QList<HabitDaySummary>* days = container.read(history).valuePtr();
    const HabitDaySummary day = adjustedHistoryDay(habit, days ? *days : QList<HabitDaySummary>{}, date, amount);
    container.read(history.notifier()).setDay(date, day.complete(), day.total());
}

// Sets the day to not complete with a total of 0; a history that is not loaded is left alone.
void clearHistoryDay(ProviderContainer& container, const QString& habitId, Date date) {
    const auto history = habitHistoryProvider(habitId);
    if (container.exists(history))
        container.read(history.notifier()).setDay(date, false, 0);
}

// Builds the habit as it should look after the edit. A field absent from the request keeps its old
// value, with the target as the exception.
Habit updatedHabit(const Habit& habit, const UpdateHabitRequest& request, const DateTime& now) {
    Habit::Fields f = habit.fields();
    if (request.title())
        f.title = *request.title();
    f.habitKind = request.habitKind().value_or(f.habitKind);
    f.scheduleType = request.scheduleType().value_or(f.scheduleType);
    // Taken over even when absent, so a request without a target leaves the habit without one.
    f.periodTarget = request.periodTarget();
    f.goalDirection = request.goalDirection().value_or(f.goalDirection);
    f.allowMultiplePerDay = request.allowMultiplePerDay().value_or(f.allowMultiplePerDay);
    if (request.scheduleInterval())
        f.scheduleInterval = request.scheduleInterval();
    if (request.scheduledWeekdays())
        f.scheduledWeekdays = request.scheduledWeekdays();
    if (request.period())
        f.period = *request.period();
    // "" clears, as on the server.
    const auto setOrClear = [](std::optional<QString>& field, const std::optional<QString>& value) {
        // With "km" stored, an absent value keeps "km", "" clears the field and "min" replaces it.
        if (value)
            field = value->isEmpty() ? std::nullopt : value;
    };
    setOrClear(f.unit, request.unit());
    setOrClear(f.color, request.color());
    setOrClear(f.icon, request.icon());
    f.updatedAt = now;
    return Habit(std::move(f));
}

} // namespace

// ---- the shared steps ----------------------------------------------------------------------------

std::shared_ptr<HabitMutations> HabitMutations::keepAlive() {
    // Each write holds this pointer in its coroutine and its steps, so the notifier's memory
    // outlives the wait for the server. Being alive is not the same as being in use, which is why
    // the steps also ask `mounted()`.
    return std::static_pointer_cast<HabitMutations>(shared_from_this());
}

// Returned as an owning pointer, since the steps keep the list across the request and use it after
// the answer.
std::shared_ptr<HabitsNotifier> HabitMutations::habits() const {
    return std::static_pointer_cast<HabitsNotifier>(
        ref().container().read(habitsProvider.notifier()).shared_from_this());
}

Date HabitMutations::today() const {
    return ref().container().read(todayAnchorProvider);
}

// The moment in UTC, for the timestamps of a change; the calendar day a check-in belongs to comes
// from `today()`.
DateTime HabitMutations::now() const {
    return ref().container().read(habitClockProvider)->nowUtc();
}

// Registers the skip before its request goes out, so that an undo can find it at once. The
// remembered record is dropped, because it belongs to an earlier skip and must not be deleted in
// place of the new one.
std::shared_ptr<SharedCompletion> HabitMutations::beginSkip(const QString& habitId) {
    auto skip = SharedCompletion::create();
    m_skipsInFlight.insert(habitId, skip);
    m_lastSkips.remove(habitId);
    return skip;
}

void HabitMutations::endSkip(const QString& habitId, const std::shared_ptr<SharedCompletion>& skip) {
    // A second skip of the same habit replaces the entry in the map; the first one to finish must
    // not remove the second's.
    if (m_skipsInFlight.value(habitId) == skip)
        m_skipsInFlight.remove(habitId);
    // Completed whether the skip went through or failed, otherwise a waiting undo would never go
    // on. The entry is gone by then, so whoever wakes finds no finished skip in the map.
    skip->complete();
}

// ---- check-ins and undos -------------------------------------------------------------------------

QCoro::Task<std::optional<Habit>> HabitMutations::checkIn(QString habitId, std::optional<Date> date,
                                                          std::optional<double> value) {
    auto self = keepAlive();
    // Read once, so the comparison, the history and the request agree on the day even if midnight
    // passes meanwhile.
    const Date day = today();
    // Another day goes through `checkInOnDate`, which leaves today's figures as they are until the
    // server answers.
    if (date && *date != day) {
        auto past = checkInOnDate(habitId, *date, value);
        std::optional<Habit> answer = co_await past;
        co_return answer;
    }
    auto list = habits();
    const std::optional<Habit> previous = list->habitById(habitId);
    if (!previous)
        co_return std::nullopt;
    // A yes/no habit already done today sends nothing, so a second tap makes no second record.
    if (habitIsYesNo(*previous) && previous->todayValue().value_or(0) > 0)
        co_return std::nullopt;
    // An absent value counts as 1 in the forecast, while the request below still carries it as
    // absent.
    const Habit optimistic = applyOptimisticCheckin(*previous, value.value_or(1.0));

    // Today's day of the history moves with the habit, so the page's grid and "Last 30d" agree with its strip.
    OptimisticWrite<std::optional<CheckinResponse>> steps;
    steps.alive = [self] { return self->mounted(); };
    // Both changes start from the habit as it was: the list gets the finished forecast, the
    // history only the amount for the day.
    steps.apply = [list, optimistic, self, previous, day, amount = value.value_or(1.0)] {
        list->replaceHabit(optimistic);
        addToHistoryDay(self->ref().container(), *previous, day, amount);
    };
    // The repository and the token are captured now, while the steps are built, so sending does
    // not need to go through `ref()` later.
    steps.commit = [repo = ref().read(habitRepositoryProvider), habitId, value, day, token = requestToken()] {
        return sendHabitCheckin(repo, habitId, value, day, token);
    };
    steps.onSuccess = [list, self, previous, habitId](const std::optional<CheckinResponse>& answer) {
        // None means the write is queued or its answer could not be read. The forecast stays, and
        // without the server's streak no milestone can be recorded.
        if (!answer)
            return;
        // The server's habit replaces the forecast, and the records and history are invalidated
        // because they now contain one more check-in.
        list->replaceHabit(answer->habit());
        self->ref().container().invalidate(habitCheckinsProvider(habitId));
        self->ref().container().invalidate(habitHistoryProvider(habitId));
        // Compared with the habit before the tap, so the threshold is judged on the full step from
        // the old streak to the server's new one.
        recordMilestone(self->ref().container(), *previous, answer->habit());
    };
    // The history is invalidated rather than reduced by the amount, so its real figures come back
    // from its source.
    steps.rollback = [list, previous, self, habitId] {
        list->restoreHabit(*previous);
        self->ref().container().invalidate(habitHistoryProvider(habitId));
    };
    auto run = runOptimisticWrite<std::optional<CheckinResponse>>(std::move(steps));
    const std::optional<CheckinResponse> answer = co_await run;
    // The caller gets the server's habit, or the forecast when there is no answer to show.
    co_return answer ? answer->habit() : optimistic;
}

QCoro::Task<std::optional<Habit>> HabitMutations::checkInOnDate(QString habitId, Date date,
                                                                std::optional<double> value) {
    auto self = keepAlive();
    auto list = habits();
    const std::optional<Habit> previous = list->habitById(habitId);
    if (!previous)
        co_return std::nullopt;
    const auto history = habitHistoryProvider(habitId);

    OptimisticWrite<std::optional<CheckinResponse>> steps;
    steps.alive = [self] { return self->mounted(); };
    // Only the day in the history moves at once; the habit in the list waits for the server, which
    // works out what a check-in on another day does to the streak.
    steps.apply = [self, previous, date, amount = value.value_or(1.0)] {
        addToHistoryDay(self->ref().container(), *previous, date, amount);
    };
    steps.commit = [repo = ref().read(habitRepositoryProvider), habitId, value, date, token = requestToken()] {
        return sendHabitCheckin(repo, habitId, value, date, token);
    };
    steps.onSuccess = [list, self, previous, habitId, history](const std::optional<CheckinResponse>& answer) {
        if (!answer)
            return;
        list->replaceHabit(answer->habit());
        self->ref().container().invalidate(habitCheckinsProvider(habitId));
        self->ref().container().invalidate(history);
        // A filled gap can lift the streak by more than one: from 6 to 8 it crosses 7, and that
        // milestone is recorded.
        recordMilestone(self->ref().container(), *previous, answer->habit());
    };
    // The list was never changed, so only the history needs to be put right.
    steps.rollback = [self, history] { self->ref().container().invalidate(history); };
    auto run = runOptimisticWrite<std::optional<CheckinResponse>>(std::move(steps));
    const std::optional<CheckinResponse> answer = co_await run;
    // Without an answer the caller gets the habit as the list still shows it.
    co_return answer ? answer->habit() : *previous;
}

QCoro::Task<std::optional<Habit>> HabitMutations::undoCheckIn(QString habitId) {
    auto self = keepAlive();
    auto list = habits();
    const std::optional<Habit> previous = list->habitById(habitId);
    if (!previous)
        co_return std::nullopt;
    const Date day = today();
    // The forecast is for the whole day: the request names a date and no single record, so a day
    // with three check-ins goes back to nothing.
    const Habit optimistic = applyOptimisticUndo(*previous, day);

    OptimisticWrite<std::optional<Habit>> steps;
    steps.alive = [self] { return self->mounted(); };
    // List, touched mark and history day change together, so no view still shows the check-in
    // while the request runs.
    steps.apply = [list, optimistic, self, habitId, day] {
        list->replaceHabit(optimistic);
        self->ref().container().read(habitsTouchedTodayProvider.notifier()).remove(habitId);
        clearHistoryDay(self->ref().container(), habitId, day);
    };
    steps.commit = [repo = ref().read(habitRepositoryProvider), habitId, day, token = requestToken()] {
        return sendHabitUndo(repo, habitId, day, token);
    };
    steps.onSuccess = [list, self, habitId](const std::optional<Habit>& answer) {
        // Without a readable answer the cleared day stays as shown, and nothing is reloaded.
        if (!answer)
            return;
        list->replaceHabit(*answer);
        self->ref().container().invalidate(habitCheckinsProvider(habitId));
        self->ref().container().invalidate(habitHistoryProvider(habitId));
    };
    steps.rollback = [list, previous, self, habitId] {
        list->restoreHabit(*previous);
        self->ref().container().invalidate(habitHistoryProvider(habitId));
    };
    auto run = runOptimisticWrite<std::optional<Habit>>(std::move(steps));
    const std::optional<Habit> answer = co_await run;
    co_return answer ? *answer : optimistic;
}

QCoro::Task<std::optional<Habit>> HabitMutations::undoCheckInOnDate(QString habitId, Date date) {
    auto self = keepAlive();
    // Today needs the full undo, which also changes the habit's own figures and its touched mark.
    if (date == today()) {
        auto undoing = undoCheckIn(habitId);
        std::optional<Habit> answer = co_await undoing;
        co_return answer;
    }
    auto list = habits();
    const std::optional<Habit> previous = list->habitById(habitId);
    if (!previous)
        co_return std::nullopt;
    const auto history = habitHistoryProvider(habitId);

    OptimisticWrite<std::optional<Habit>> steps;
    steps.alive = [self] { return self->mounted(); };
    // The counterpart of `checkInOnDate`: the day is cleared in a loaded history, and the list
    // follows with the server's answer.
    steps.apply = [self, history, date] {
        if (self->ref().container().exists(history))
            self->ref().container().read(history.notifier()).setDay(date, false, 0);
    };
    steps.commit = [repo = ref().read(habitRepositoryProvider), habitId, date, token = requestToken()] {
        return sendHabitUndo(repo, habitId, date, token);
    };
    steps.onSuccess = [list, self, habitId, history](const std::optional<Habit>& answer) {
        if (!answer)
            return;
        list->replaceHabit(*answer);
        self->ref().container().invalidate(habitCheckinsProvider(habitId));
        self->ref().container().invalidate(history);
    };
    steps.rollback = [self, history] { self->ref().container().invalidate(history); };
    auto run = runOptimisticWrite<std::optional<Habit>>(std::move(steps));
    const std::optional<Habit> answer = co_await run;
    co_return answer ? *answer : *previous;
}

// ---- skips ---------------------------------------------------------------------------------------

QCoro::Task<HabitSkipResult> HabitMutations::skip(QString habitId) {
    auto self = keepAlive();
    auto list = habits();
    const std::optional<Habit> previous = list->habitById(habitId);
    if (!previous)
        co_return HabitSkipResult{};
    const Habit optimistic = applyOptimisticSkip(*previous);
    // An Undo pressed meanwhile waits for this answer (it names the record to delete, or says the skip failed).
    const std::shared_ptr<SharedCompletion> inFlight = beginSkip(habitId);
    // Runs on every way out, also when the write throws, so a waiting undo is released after a
    // failed skip too.
    const auto settle = qScopeGuard([self, habitId, inFlight] { self->endSkip(habitId, inFlight); });

    OptimisticWrite<std::optional<CheckinResponse>> steps;
    steps.alive = [self] { return self->mounted(); };
    steps.apply = [list, optimistic] { list->replaceHabit(optimistic); };
    // One day for both the request and the remembered record, which `undoSkip` later compares with
    // its own day.
    const Date day = today();
    steps.commit = [repo = ref().read(habitRepositoryProvider), habitId, day, token = requestToken()] {
        return sendHabitSkip(repo, habitId, day, token);
    };
    steps.onSuccess = [list, self, habitId, day](const std::optional<CheckinResponse>& answer) {
        if (!answer)
            return;
        // Stored before the guard completes the skip, so an undo that was waiting finds the
        // record's id when it wakes.
        self->m_lastSkips.insert(habitId, AnsweredSkip{answer->checkin().id(), day});
        list->replaceHabit(answer->habit());
        self->ref().container().invalidate(habitCheckinsProvider(habitId));
    };
    steps.rollback = [list, previous] { list->restoreHabit(*previous); };
    auto run = runOptimisticWrite<std::optional<CheckinResponse>>(std::move(steps));
    const std::optional<CheckinResponse> answer = co_await run;
    // A queued or unreadable skip has no record id to return; an undo must then look for the
    // record among the day's check-ins.
    if (!answer)
        co_return HabitSkipResult{optimistic, std::nullopt};
    co_return HabitSkipResult{answer->habit(), answer->checkin().id()};
}

QCoro::Task<std::optional<Habit>> HabitMutations::undoSkip(QString habitId, std::optional<QString> skipCheckinId) {
    auto self = keepAlive();
    // Never ahead of the skip it takes back: the server would find no skip yet, and the skip would land after.
    if (std::shared_ptr<SharedCompletion> inFlight = m_skipsInFlight.value(habitId)) {
        auto waiting = SharedCompletion::wait(inFlight);
        co_await waiting;
        // The notifier can go away during the wait, and what follows reads providers through it.
        if (!mounted())
            throw CancelledError("the habit writes went away");
    }
    // Day and habit are read only after the wait, so they include what the skip's answer or its
    // rollback left behind.
    const Date day = today();
    // An id passed in by the caller wins. A remembered one counts only on its own day: a skip
    // answered on Monday is not the one to delete on Tuesday.
    if (const auto answered = m_lastSkips.constFind(habitId);
        !skipCheckinId && answered != m_lastSkips.cend() && answered->day == day)
        skipCheckinId = answered->checkinId;
    auto list = habits();
    const std::optional<Habit> previous = list->habitById(habitId);
    if (!previous)
        co_return std::nullopt;
    // A skip that failed was already taken back.
    if (!previous->todaySkipped().value_or(false) && !skipCheckinId)
        co_return previous;
    const Habit optimistic = applyOptimisticUnskip(*previous, day);
    // Taken from the habit before the forecast. It decides whether `sendHabitUnskip` may take back
    // the whole day when it finds no skip record.
    const bool nothingLogged = previous->todayValue().value_or(0) <= 0;

    OptimisticWrite<std::optional<Habit>> steps;
    steps.alive = [self] { return self->mounted(); };
    steps.apply = [list, optimistic] { list->replaceHabit(optimistic); };
    steps.commit = [repo = ref().read(habitRepositoryProvider), habitId, skipCheckinId, day, nothingLogged,
                    token = requestToken()] {
        return sendHabitUnskip(repo, habitId, skipCheckinId, day, nothingLogged, token);
    };
    steps.onSuccess = [list, self, habitId](const std::optional<Habit>& answer) {
        // Forgotten even when there is no readable answer, because the server has taken the write
        // or will get it from the queue, and the id must not be used for a second undo.
        self->m_lastSkips.remove(habitId);
        if (!answer)
            return;
        list->replaceHabit(*answer);
        self->ref().container().invalidate(habitCheckinsProvider(habitId));
    };
    steps.rollback = [list, previous] { list->restoreHabit(*previous); };
    auto run = runOptimisticWrite<std::optional<Habit>>(std::move(steps));
    const std::optional<Habit> answer = co_await run;
    co_return answer ? *answer : optimistic;
}

QCoro::Task<std::optional<Habit>> HabitMutations::deleteCheckin(QString habitId, QString checkinId) {
    auto self = keepAlive();
    auto list = habits();

    // There is no apply step and no rollback: an id alone does not tell which day or amount to
    // change, so the list keeps its state until the answer comes.
    OptimisticWrite<std::optional<Habit>> steps;
    steps.alive = [self] { return self->mounted(); };
    steps.commit = [repo = ref().read(habitRepositoryProvider), habitId, checkinId, token = requestToken()] {
        return sendHabitCheckinDelete(repo, habitId, checkinId, token);
    };
    steps.onSuccess = [list, self, habitId](const std::optional<Habit>& answer) {
        if (!answer)
            return;
        list->replaceHabit(*answer);
        // The answered habit now carries the true figures, so the touched mark goes, as it does in
        // `undoCheckIn`.
        self->ref().container().read(habitsTouchedTodayProvider.notifier()).remove(habitId);
        self->ref().container().invalidate(habitCheckinsProvider(habitId));
        self->ref().container().invalidate(habitHistoryProvider(habitId));
    };
    auto run = runOptimisticWrite<std::optional<Habit>>(std::move(steps));
    std::optional<Habit> answer = co_await run;
    co_return answer;
}

// ---- the habit itself ----------------------------------------------------------------------------

QCoro::Task<> HabitMutations::archive(QString habitId) {
    auto self = keepAlive();
    auto list = habits();
    const std::optional<Habit> previous = list->habitById(habitId);
    if (!previous)
        co_return;
    // The archived copy replaces the habit in the list instead of removing it, so a rollback only
    // has to restore the old one.
    const Habit archived = applyOptimisticArchive(*previous, now());

    OptimisticWrite<> steps;
    steps.alive = [self] { return self->mounted(); };
    steps.apply = [list, archived] { list->replaceHabit(archived); };
    steps.commit = [repo = ref().read(habitRepositoryProvider), habitId, token = requestToken()] {
        return repo->archiveHabit(habitId, token);
    };
    steps.rollback = [list, previous] { list->restoreHabit(*previous); };
    auto run = runOptimisticWrite<>(std::move(steps));
    co_await run;
}

QCoro::Task<> HabitMutations::deleteHabit(QString habitId) {
    auto self = keepAlive();
    auto list = habits();
    // A habit missing from the list does not stop the request here, unlike in `archive`; the
    // rollback then has nothing to put back.
    const std::optional<Habit> previous = list->habitById(habitId);

    OptimisticWrite<> steps;
    steps.alive = [self] { return self->mounted(); };
    steps.apply = [list, habitId] { list->removeHabit(habitId); };
    steps.commit = [repo = ref().read(habitRepositoryProvider), habitId, token = requestToken()] {
        return repo->deleteHabit(habitId, token);
    };
    steps.rollback = [list, previous] {
        if (previous)
            list->putBackHabit(*previous);
    };
    auto run = runOptimisticWrite<>(std::move(steps));
    co_await run;
}

QCoro::Task<> HabitMutations::reorder(QStringList habitIds) {
    auto self = keepAlive();
    auto list = habits();
    const QList<Habit> before = list->currentList();
    QList<Habit> after = before;
    // Each id's place becomes its sort order: for "b", "a" the habit b gets 0 and a gets 1. Habits
    // not named keep their order, and unknown ids are passed over. The habits keep their places in
    // `after`; only the field changes.
    for (qsizetype i = 0; i < habitIds.size(); ++i)
        for (Habit& habit : after)
            if (habit.id() == habitIds[i]) {
                habit = habit.copyWith({.sortOrder = i});
                break;
            }

    OptimisticWrite<> steps;
    steps.alive = [self] { return self->mounted(); };
    steps.apply = [list, after] { list->setHabits(after); };
    steps.commit = [repo = ref().read(habitRepositoryProvider), habitIds, token = requestToken()] {
        return repo->reorderHabits(habitIds, token);
    };
    steps.rollback = [list, before] {
        // The snapshot covers the whole list and may be older than other changes made during the
        // request, so a reload follows. It is detached because the rollback does not wait for it.
        list->setHabits(before);
        detach(list->refresh(), QStringLiteral("[HabitMutations]"));
    };
    auto run = runOptimisticWrite<>(std::move(steps));
    co_await run;
}

QCoro::Task<Habit> HabitMutations::create(CreateHabitRequest request, std::shared_ptr<CreateAttempt> attempt) {
    auto self = keepAlive();
    CreateSend send = CreateSend::begin(attempt);
    // The id is chosen before sending, and placeholder and request share it, so the habit can be
    // shown, removed and fetched under one id.
    const QString id = send.id;
    const DateTime at = now();
    Habit::Fields f;
    f.id = id;
    f.userId = QString();
    f.title = request.title().value_or(QString());
    f.description = std::nullopt;
    // The defaults used here stand in only for the placeholder; the request goes out without them.
    f.habitKind = request.habitKind().value_or(QStringLiteral("boolean"));
    f.scheduleType = request.scheduleType().value_or(QStringLiteral("daily"));
    f.scheduleInterval = request.scheduleInterval();
    f.scheduledWeekdays = request.scheduledWeekdays();
    f.period = request.period().value_or(QStringLiteral("day"));
    f.periodTarget = request.periodTarget();
    f.goalDirection = request.goalDirection().value_or(QStringLiteral("at_least"));
    f.allowMultiplePerDay = request.allowMultiplePerDay().value_or(false);
    f.unit = request.unit();
    f.weekStart = QStringLiteral("monday");
    f.color = request.color();
    f.icon = request.icon();
    f.sortOrder = 999;
    f.version = 1;
    f.createdAt = at;
    f.updatedAt = at;
    // Today's figures start at zero and the habit counts as expected today, so the placeholder is
    // complete before the server has answered.
    f.todayValue = 0.0;
    f.todaySkipped = false;
    f.periodValue = 0.0;
    f.periodComplete = false;
    f.isExpectedToday = true;
    const Habit placeholder(std::move(f));
    auto list = habits();
    CreateHabitRequest sent = request.copyWith({.id = id});
    // The body must already hold the id, and this has to run before the send step below copies
    // `send.idempotencyKey`.
    send.keyFor(sent.toJson());

    OptimisticWrite<Habit> steps;
    steps.alive = [self] { return self->mounted(); };
    steps.apply = [list, placeholder] { list->addHabit(placeholder); };
    steps.onSuccess = [list, id](const Habit& created) {
        // The placeholder goes first, so the list does not hold both it and the created habit.
        list->removeHabit(id);
        list->addHabit(created);
        // The server left today's figures out: the list has them.
        if (!created.isExpectedToday())
            detach(list->refresh(), QStringLiteral("[HabitMutations]"));
    };
    // A create must return a habit, not none, so a queued one gives back the placeholder that is
    // already in the list.
    steps.onQueued = [placeholder] { return placeholder; };
    steps.rollback = [list, id] { list->removeHabit(id); };
    // Wraps the finished steps and adds two calls: one creates the habit with the key, the other
    // reads it by the id chosen here. Both capture their own repository and token.
    steps = withCreateSend<Habit>(
        std::move(steps), send,
        [repo = ref().read(habitRepositoryProvider), sent, key = send.idempotencyKey, token = requestToken()] {
            return repo->createHabit(sent, token, key);
        },
        [repo = ref().read(habitRepositoryProvider), id, token = requestToken()] { return repo->getHabit(id, token); });
    auto run = runOptimisticWrite<Habit>(std::move(steps));
    Habit created = co_await run;
    co_return created;
}

QCoro::Task<std::optional<Habit>> HabitMutations::update(QString habitId, UpdateHabitRequest request) {
    auto self = keepAlive();
    auto list = habits();
    const std::optional<Habit> previous = list->habitById(habitId);
    if (!previous)
        co_return std::nullopt;
    // The expected result covers only the fields in the request and the update time; figures such
    // as the streak stay as they were until the server answers.
    const Habit optimistic = updatedHabit(*previous, request, now());
    auto repo = ref().read(habitRepositoryProvider);

    OptimisticWrite<std::optional<Habit>> steps;
    steps.alive = [self] { return self->mounted(); };
    steps.apply = [list, optimistic] { list->replaceHabit(optimistic); };
    steps.commit = [repo, habitId, request, token = requestToken()] {
        return sendHabitUpdate(repo, habitId, request, token);
    };
    steps.onSuccess = [list](const std::optional<Habit>& answer) {
        if (answer)
            list->replaceHabit(*answer);
    };
    // Reads the server's current copy for the conflict step below, which shows that copy in place
    // of the forecast.
    steps.refetch = [repo, habitId, token = requestToken()] { return refetchHabitCopy(repo, habitId, token); };
    steps.onConflict = [list](const std::optional<Habit>& current) {
        if (current)
            list->replaceHabit(*current);
    };
    // Other failures bring back the habit as it was before the edit.
    steps.rollback = [list, previous] { list->restoreHabit(*previous); };
    auto run = runOptimisticWrite<std::optional<Habit>>(std::move(steps));
    const std::optional<Habit> answer = co_await run;
    co_return answer ? *answer : optimistic;
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

// A namespace-scope `const` is local to its source file by default; `extern` makes this one
// definition visible to the others.
extern const NotifierProvider<HabitMutations> habitMutationsProvider =
    NotifierProvider<HabitMutations>(ProviderOptions{.name = "habitMutationsProvider"});

} // namespace korvella
