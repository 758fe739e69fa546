/*
 * Simulates the habit server, with enough of its arithmetic that a client's optimistic state can
 * be compared with the answer it gets. Writes are logged, matched with a queued failure and
 * possibly held by beginWrite(). Check-ins, skips and undos then compute a result from the stored
 * habit with the shared optimistic rules, let answerOr() swap in a prepared answer and save
 * through put(). Check-ins and skips also leave records, which the records read filters by day.
 * Separate failure fields let one kind of read fail while others work.
 */
#pragma once

#include "core/network/api_error.h"
#include "data/repositories/habit_repository.h"
#include "features/habits/habit_rules.h"
#include "support/pending_result.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <deque>
#include <exception>
#include <memory>
#include <optional>

namespace korvella::test {

// One call the habit state or writes made.
struct HabitCall {
    QString op; // "list", "get", "create", "update", "delete", "archive", "reorder", "checkin", "skip", "undo",
                // "deleteCheckin", "records", "history", "reminders", "addReminder", "deleteReminder"
    QString habitId;
    // Holds the day of a check-in, skip or undo, or the first day of a range read, whose last day
    // is `to`.
    std::optional<Date> date;
    // For "checkin" the value as sent, empty when the request had none; for "list" 1.0 or 0.0 for
    // whether archived habits were asked for.
    std::optional<double> value;
    // For "addReminder" this holds the requested time, since the reminder has no id yet when the
    // call is logged.
    QString otherId; // a check-in's or a reminder's id
    QStringList ids;
    std::optional<Date> to;
    bool allowCacheFallback = false;
    std::optional<CreateHabitRequest> create;
    std::optional<UpdateHabitRequest> update;
};

inline ApiError habitApiError(int status) {
    return ApiError(QStringLiteral("server said no"), status);
}
inline ApiError habitQueuedError() {
    return ApiError(QStringLiteral("OFFLINE_QUEUED"));
}
// A write the server took whose answer did not read.
inline ApiError habitParseError() {
    return ApiError::unreadableResponse(QStringLiteral("answer did not read"));
}

// A habit server in memory behind the repository's interface. Writes change `habits` roughly as the stand-in
// server does (the optimistic rules, the version raised), or answer the next habit of `answers` when one is
// queued; a write takes the next entry of `failures` (a null entry lets it through), a read fails with
// `readFailure`. With `holdWrites` each write waits in `held` until the test releases it; with `holdReads`
// each list read waits in `heldReads`.
class FakeHabitRepository : public HabitRepository {
public:
    FakeHabitRepository()
        : HabitRepository(nullptr) {}

    QList<Habit> habits;
    QHash<QString, QList<HabitCheckin>> records;
    QHash<QString, QList<HabitDaySummary>> history;
    QHash<QString, QList<HabitReminder>> reminders;
    QList<HabitCall> calls;
    std::deque<std::exception_ptr> failures;
    // Used up one per successful create, update, check-in, skip, undo or check-in deletion; a
    // write that fails leaves the queue alone.
    std::deque<Habit> answers;
    // Affects the list and history reads and lasts until cleared; getHabit(), records and
    // reminders have failures of their own.
    std::exception_ptr readFailure;
    std::exception_ptr getFailure;
    std::exception_ptr recordsFailure;
    std::exception_ptr remindersFailure;
    // The list the first load falls back on when the server fails and the caller allows the cache.
    std::optional<QList<Habit>> cached;
    // The fake's own calendar day, independent of the clock. Check-ins and undos compare their
    // date with it to decide whether the habit's current values change.
    Date today = Date::fromYmd(2026, 3, 10);
    bool holdWrites = false;
    bool holdReads = false;
    std::deque<std::shared_ptr<PendingResult<void>>> held;
    std::deque<std::shared_ptr<PendingResult<void>>> heldReads;
    // Shared by check-in records and reminders: a check-in followed by a reminder gives c1 and r2.
    int nextId = 1;

    bool awaitHeld(std::size_t count) {
        for (int i = 0; i < 400 && held.size() < count; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return held.size() >= count;
    }
    void releaseOne() {
        auto next = held.front();
        held.pop_front();
        next->resolve();
    }
    void releaseRead() {
        auto next = heldReads.front();
        heldReads.pop_front();
        next->resolve();
    }
    QStringList ops() const {
        QStringList out;
        for (const HabitCall& call : calls)
            out << call.op;
        return out;
    }
    // Counts attempts, including writes that failed or are still held, because calls are logged
    // before either happens.
    int count(const QString& op) const {
        int n = 0;
        for (const HabitCall& call : calls)
            n += call.op == op ? 1 : 0;
        return n;
    }
    std::optional<HabitCall> last(const QString& op) const {
        // The signed index lets an empty list skip the loop, since it then starts at -1.
        for (qsizetype i = calls.size() - 1; i >= 0; --i)
            if (calls[i].op == op)
                return calls[i];
        return std::nullopt;
    }
    std::optional<Habit> find(const QString& id) const {
        for (const Habit& habit : habits)
            if (habit.id() == id)
                return habit;
        return std::nullopt;
    }

    QCoro::Task<CachedListRead<Habit>> readHabits(bool includeArchived, bool allowCacheFallback,
                                                  std::shared_ptr<CancelToken>) override {
        HabitCall call{QStringLiteral("list")};
        call.allowCacheFallback = allowCacheFallback;
        // The flag is recorded but filters nothing: the answer holds archived habits either way.
        call.value = includeArchived ? 1.0 : 0.0;
        calls.append(call);
        if (holdReads) {
            auto pending = std::make_shared<PendingResult<void>>();
            heldReads.push_back(pending);
            auto waiting = pending->wait();
            co_await waiting;
        }
        // Checked after the wait, so a failure set while the read is held still applies to it.
        if (readFailure) {
            // An empty cached list still counts as a cache; only nullopt makes the failure come
            // through. The false in the result marks the list as not coming from the server,
            // against true below.
            if (allowCacheFallback && cached)
                co_return CachedListRead<Habit>{*cached, false};
            std::rethrow_exception(readFailure);
        }
        co_return CachedListRead<Habit>{habits, true};
    }
    QCoro::Task<Habit> getHabit(QString habitId, std::shared_ptr<CancelToken>) override {
        calls.append({QStringLiteral("get"), habitId});
        if (getFailure)
            std::rethrow_exception(getFailure);
        const std::optional<Habit> habit = find(habitId);
        if (!habit)
            throw habitApiError(404);
        co_return *habit;
    }
    QCoro::Task<Habit> createHabit(CreateHabitRequest request, std::shared_ptr<CancelToken>,
                                   std::optional<QString>) override {
        HabitCall call{QStringLiteral("create"), request.id().value_or(QString())};
        call.create = request;
        auto waiting = beginWrite(call);
        co_await waiting;
        Habit::Fields f;
        f.id = request.id().value_or(QStringLiteral("server-id"));
        f.userId = QStringLiteral("u1");
        f.title = request.title().value_or(QString());
        f.habitKind = request.habitKind().value_or(QStringLiteral("boolean"));
        f.periodTarget = request.periodTarget();
        f.sortOrder = habits.size();
        f.createdAt = DateTime::utc(2026, 3, 10, 9);
        f.updatedAt = f.createdAt;
        f.todayValue = 0.0;
        f.periodValue = 0.0;
        f.periodComplete = false;
        f.isExpectedToday = true;
        const Habit created = answerOr(Habit(std::move(f)));
        habits.append(created);
        co_return created;
    }
    QCoro::Task<Habit> updateHabit(QString habitId, UpdateHabitRequest request, std::shared_ptr<CancelToken>) override {
        HabitCall call{QStringLiteral("update"), habitId};
        call.update = request;
        auto waiting = beginWrite(call);
        co_await waiting;
        Habit::Fields f = stored(habitId).fields();
        // The stored habit is read after the wait, so an update held while a check-in raises the
        // version from 3 to 4 gets a 409 if it expects 3.
        if (request.expectedVersion() != f.version)
            throw habitApiError(409);
        if (request.title())
            f.title = *request.title();
        // Zero or less keeps the stored target. Request fields other than title and target are
        // visible only in the logged call.
        if (request.periodTarget() > 0)
            f.periodTarget = request.periodTarget();
        co_return put(answerOr(Habit(std::move(f))));
    }
    QCoro::Task<> deleteHabit(QString habitId, std::shared_ptr<CancelToken>) override {
        auto waiting = beginWrite({QStringLiteral("delete"), habitId});
        co_await waiting;
        habits.removeIf([&habitId](const Habit& habit) { return habit.id() == habitId; });
    }
    QCoro::Task<> archiveHabit(QString habitId, std::shared_ptr<CancelToken>) override {
        auto waiting = beginWrite({QStringLiteral("archive"), habitId});
        co_await waiting;
        // The habit stays in `habits` with archivedAt set; an unknown id is a 404.
        put(stored(habitId).copyWith({.archivedAt = DateTime::utc(2026, 3, 10, 9)}));
    }
    QCoro::Task<> reorderHabits(QStringList habitIds, std::shared_ptr<CancelToken>) override {
        HabitCall call{QStringLiteral("reorder")};
        call.ids = habitIds;
        auto waiting = beginWrite(call);
        co_await waiting;
        // Unknown ids are skipped but still use up a position: for b, x, a with x unknown, b gets
        // 0 and a gets 2. The list itself is not rearranged.
        for (qsizetype i = 0; i < habitIds.size(); ++i)
            if (find(habitIds[i]))
                put(stored(habitIds[i]).copyWith({.sortOrder = i}));
    }
    QCoro::Task<CheckinResponse> checkIn(QString habitId, CheckinRequest request, Date date,
                                         std::shared_ptr<CancelToken>) override {
        HabitCall call{QStringLiteral("checkin"), habitId, date, request.value()};
        auto waiting = beginWrite(call);
        co_await waiting;
        const Habit before = stored(habitId);
        // A check-in for another day leaves the habit's values alone and only raises the version.
        // A missing value counts as 1.
        Habit after = date == today ? applyOptimisticCheckin(before, request.value().value_or(1.0)) : before;
        after = answerOr(after.copyWith({.version = before.version() + 1}));
        const HabitCheckin record = makeRecord(habitId, request.value().value_or(1.0), false, date);
        // Prepending keeps the newest record first, by order of arrival rather than by day.
        records[habitId].prepend(record);
        co_return CheckinResponse(CheckinResponse::Fields{.checkin = record, .habit = put(after)});
    }
    QCoro::Task<CheckinResponse> skip(QString habitId, Date date, std::shared_ptr<CancelToken>) override {
        auto waiting = beginWrite({QStringLiteral("skip"), habitId, date});
        co_await waiting;
        const Habit before = stored(habitId);
        // The raised version is part of the computed habit, so a prepared answer replaces it too.
        const Habit after = answerOr(applyOptimisticSkip(before).copyWith({.version = before.version() + 1}));
        const HabitCheckin record = makeRecord(habitId, 0.0, true, date);
        records[habitId].prepend(record);
        co_return CheckinResponse(CheckinResponse::Fields{.checkin = record, .habit = put(after)});
    }
    QCoro::Task<Habit> undoCheckIn(QString habitId, Date date, std::shared_ptr<CancelToken>) override {
        auto waiting = beginWrite({QStringLiteral("undo"), habitId, date});
        co_await waiting;
        records[habitId].removeIf([date](const HabitCheckin& c) { return habitCalendarDay(c.localDate()) == date; });
        const Habit before = stored(habitId);
        // Undoing another day removes that day's records but leaves the habit's current values as
        // they are.
        const Habit after = date == today ? applyOptimisticUndo(before, today) : before;
        co_return put(answerOr(after.copyWith({.version = before.version() + 1})));
    }
    QCoro::Task<Habit> deleteCheckin(QString habitId, QString checkinId, std::shared_ptr<CancelToken>) override {
        HabitCall call{QStringLiteral("deleteCheckin"), habitId};
        call.otherId = checkinId;
        auto waiting = beginWrite(call);
        co_await waiting;
        // Copied out during removal, because the record is gone when the habit is recalculated. An
        // id that matches nothing leaves amount at 0, and the version still rises.
        bool wasSkip = false;
        double amount = 0;
        records[habitId].removeIf([&](const HabitCheckin& c) {
            if (c.id() != checkinId)
                return false;
            wasSkip = c.skipped();
            amount = c.value();
            return true;
        });
        const Habit before = stored(habitId);
        // Deleting a check-in worth 2 from a today value of 3 leaves 1; a missing today value
        // counts as 0. A skip is recorded with the value 0, so subtracting would change nothing
        // and the unskip rule is used instead.
        Habit after = wasSkip ? applyOptimisticUnskip(before, today)
                              : before.copyWith({.todayValue = before.todayValue().value_or(0) - amount});
        co_return put(answerOr(after.copyWith({.version = before.version() + 1})));
    }
    QCoro::Task<QList<HabitCheckin>> getCheckinRecords(QString habitId, Date from, Date to,
                                                       std::shared_ptr<CancelToken>) override {
        HabitCall call{QStringLiteral("records"), habitId, from};
        call.to = to;
        calls.append(call);
        if (recordsFailure)
            std::rethrow_exception(recordsFailure);
        QList<HabitCheckin> out;
        for (const HabitCheckin& c : records.value(habitId)) {
            const Date day = habitCalendarDay(c.localDate());
            // Both ends are included: a range from the 1st to the 10th keeps records of the 1st
            // and of the 10th.
            if (from.daysTo(day) >= 0 && day.daysTo(to) >= 0)
                out.append(c);
        }
        co_return out;
    }
    QCoro::Task<HabitHistoryResponse> getHistory(QString habitId, Date from, Date to,
                                                 std::shared_ptr<CancelToken>) override {
        HabitCall call{QStringLiteral("history"), habitId, from};
        call.to = to;
        calls.append(call);
        if (readFailure)
            std::rethrow_exception(readFailure);
        // The range is only logged; the days set for the habit are returned whole.
        co_return HabitHistoryResponse(HabitHistoryResponse::Fields{.days = history.value(habitId)});
    }
    QCoro::Task<QList<HabitReminder>> getReminders(QString habitId, std::shared_ptr<CancelToken>) override {
        calls.append({QStringLiteral("reminders"), habitId});
        if (remindersFailure)
            std::rethrow_exception(remindersFailure);
        co_return reminders.value(habitId);
    }
    QCoro::Task<HabitReminder> addReminder(QString habitId, QString remindAt, std::shared_ptr<CancelToken>) override {
        HabitCall call{QStringLiteral("addReminder"), habitId};
        call.otherId = remindAt;
        auto waiting = beginWrite(call);
        co_await waiting;
        const HabitReminder reminder(
            HabitReminder::Fields{.id = QStringLiteral("r%1").arg(nextId++), .habitId = habitId, .remindAt = remindAt});
        // The habit need not exist: the reminder list for an unknown id is created on first use.
        reminders[habitId].append(reminder);
        co_return reminder;
    }
    QCoro::Task<> deleteReminder(QString habitId, QString reminderId, std::shared_ptr<CancelToken>) override {
        HabitCall call{QStringLiteral("deleteReminder"), habitId};
        call.otherId = reminderId;
        auto waiting = beginWrite(call);
        co_await waiting;
        reminders[habitId].removeIf([&reminderId](const HabitReminder& r) { return r.id() == reminderId; });
    }

private:
    QCoro::Task<> beginWrite(HabitCall call) {
        calls.append(std::move(call));
        std::exception_ptr failure;
        if (!failures.empty()) {
            // Taken before the wait, so with two held writes the first one made gets the first
            // failure.
            failure = failures.front();
            failures.pop_front();
        }
        if (holdWrites) {
            auto pending = std::make_shared<PendingResult<void>>();
            held.push_back(pending);
            auto waiting = pending->wait();
            co_await waiting;
        }
        // Reaches the calling write through its co_await, before it has touched habits, records or
        // reminders.
        if (failure)
            std::rethrow_exception(failure);
    }
    // A queued habit is returned unaltered, with its own id and version, even where those differ
    // from the computed ones.
    Habit answerOr(Habit computed) {
        if (answers.empty())
            return computed;
        Habit next = answers.front();
        answers.pop_front();
        return next;
    }
    Habit stored(const QString& id) const {
        const std::optional<Habit> habit = find(id);
        if (!habit)
            throw habitApiError(404);
        return *habit;
    }
    // Stores the habit as given, so a raised version must already be in it. A habit whose id
    // matches no entry is returned without being stored.
    Habit put(const Habit& habit) {
        for (Habit& entry : habits)
            if (entry.id() == habit.id())
                entry = habit;
        return habit;
    }
    // The local date is midnight of the given day, while checkedAt is a fixed instant that does
    // not follow `today`.
    HabitCheckin makeRecord(const QString& habitId, double value, bool skipped, Date date) {
        return HabitCheckin(HabitCheckin::Fields{
            .id = QStringLiteral("c%1").arg(nextId++),
            .habitId = habitId,
            .value = value,
            .skipped = skipped,
            .localDate = DateTime::localMidnight(date),
            .checkedAt = DateTime::utc(2026, 3, 10, 9),
        });
    }
};

} // namespace korvella::test
