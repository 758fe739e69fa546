#pragma once

#include "core/async/shared_completion.h"
#include "core/state/notifier.h"
#include "core/state/provider.h"
#include "core/time/date.h"
#include "data/models/habit.h"
#include "data/writes/create_attempt.h"

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <variant>

namespace korvella {

class HabitsNotifier;

// The answer of a skip: the habit as it then stands and the skip record's id (none when the skip waits in the
// offline queue or its answer did not read), which its Undo deletes.
struct HabitSkipResult {
    std::optional<Habit> habit;
    std::optional<QString> skipCheckinId;
};

// The one place habits are written. Each write changes the habit list (or a day of the history) at once, then
// tells the server, then puts the server's copy in. A write queued offline keeps its change, as does one whose
// answer does not read; any other failure puts back what the write found and reaches the caller, which decides
// what the user sees (nothing here shows a message).
class HabitMutations : public Notifier<std::monostate> {
public:
    std::monostate build(Ref&) override { return {}; }

    // A date other than today goes to checkInOnDate. None, with nothing sent, for a habit the list lacks or a
    // yes/no habit already ticked today.
    QCoro::Task<std::optional<Habit>> checkIn(QString habitId, std::optional<Date> date = std::nullopt,
                                              std::optional<double> value = std::nullopt);
    QCoro::Task<std::optional<Habit>> checkInOnDate(QString habitId, Date date,
                                                    std::optional<double> value = std::nullopt);
    // Today's check-ins and skip ("Reset today").
    QCoro::Task<std::optional<Habit>> undoCheckIn(QString habitId);
    QCoro::Task<std::optional<Habit>> undoCheckInOnDate(QString habitId, Date date);
    QCoro::Task<HabitSkipResult> skip(QString habitId);
    // Takes back only today's skip, never the amounts logged today: the skip record named, else the one the
    // day's records hold.
    QCoro::Task<std::optional<Habit>> undoSkip(QString habitId, std::optional<QString> skipCheckinId = std::nullopt);
    QCoro::Task<std::optional<Habit>> deleteCheckin(QString habitId, QString checkinId);
    QCoro::Task<> archive(QString habitId);
    QCoro::Task<> deleteHabit(QString habitId);
    QCoro::Task<> reorder(QStringList habitIds);
    // Under a new id; the optimistic habit (sort order 999) shows at once at the end.
    QCoro::Task<Habit> create(CreateHabitRequest request, std::shared_ptr<CreateAttempt> attempt = nullptr);
    QCoro::Task<std::optional<Habit>> update(QString habitId, UpdateHabitRequest request);

private:
    std::shared_ptr<HabitMutations> keepAlive();
    std::shared_ptr<HabitsNotifier> habits() const;
    Date today() const;
    DateTime now() const;
    // Marks the habit's skip as on its way; the returned guard's end lets a waiting Undo go on.
    std::shared_ptr<SharedCompletion> beginSkip(const QString& habitId);
    void endSkip(const QString& habitId, const std::shared_ptr<SharedCompletion>& skip);

    // The record an answered skip made, and its day: an Undo on a later day must not take it.
    struct AnsweredSkip {
        QString checkinId;
        Date day;
    };

    // The skip of each habit still waiting for its answer, and the record the last answered one made.
    QHash<QString, std::shared_ptr<SharedCompletion>> m_skipsInFlight;
    QHash<QString, AnsweredSkip> m_lastSkips;
};

extern const NotifierProvider<HabitMutations> habitMutationsProvider;

} // namespace korvella
