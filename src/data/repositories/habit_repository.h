#pragma once

#include "core/async/cancel_token.h"
#include "core/time/date.h"
#include "data/models/habit.h"
#include "data/repositories/repository_calls.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace korvella {

class ApiClient;
class ConnectivityService;
class EntityCache;

// A calendar date as the habit routes take it: 2025-03-07, the year padded to four digits (0987-01-05).
QString formatHabitDateKey(Date date);

// Habits on the server. The list read answers from the entity cache ("habit") while offline or when the server
// cannot be reached, unless the caller refreshes and must see the failure; only a list that includes archived
// habits replaces the cached kind, so a read without them never drops archived habits from the offline copy.
// Writes keep the cached entries in step. Every call takes its owner's cancel token, throws ApiError (an
// offline-queued one for a write that waits in the queue; 409 for an update with a stale expected_version; one
// with its parse flag set for a check-in or skip whose answer does not read) and ends with a CancelledError once
// cancelled.
class HabitRepository {
public:
    HabitRepository(std::shared_ptr<ApiClient> client, EntityCache* cache = nullptr,
                    std::shared_ptr<ConnectivityService> connectivity = nullptr)
        : m_client(std::move(client))
        , m_cache(cache)
        , m_connectivity(std::move(connectivity)) {}
    virtual ~HabitRepository() = default;

    // GET /habits?include_archived=…&limit=10000: {"habits": [...]} or a bare list, saying whether the server
    // answered. Without `allowCacheFallback` a failed GET, or being offline, throws even when habits are cached.
    virtual QCoro::Task<CachedListRead<Habit>> readHabits(bool includeArchived, bool allowCacheFallback,
                                                          std::shared_ptr<CancelToken> cancel = nullptr);
    QCoro::Task<QList<Habit>> getHabits(bool includeArchived = false, std::shared_ptr<CancelToken> cancel = nullptr);
    virtual QCoro::Task<Habit> getHabit(QString habitId, std::shared_ptr<CancelToken> cancel = nullptr);
    // POST /habits with all fifteen keys, the request's own id included.
    virtual QCoro::Task<Habit> createHabit(CreateHabitRequest request, std::shared_ptr<CancelToken> cancel = nullptr,
                                           std::optional<QString> idempotencyKey = std::nullopt);
    // PUT /habits/<id> with all sixteen keys; the server leaves a null member as it is.
    virtual QCoro::Task<Habit> updateHabit(QString habitId, UpdateHabitRequest request,
                                           std::shared_ptr<CancelToken> cancel = nullptr);
    virtual QCoro::Task<> deleteHabit(QString habitId, std::shared_ptr<CancelToken> cancel = nullptr);
    virtual QCoro::Task<> archiveHabit(QString habitId, std::shared_ptr<CancelToken> cancel = nullptr);
    // POST /habits/reorder with {"habit_ids": [...]}; the cache is left alone.
    virtual QCoro::Task<> reorderHabits(QStringList habitIds, std::shared_ptr<CancelToken> cancel = nullptr);
    // POST /habits/<id>/checkin with {"value", "note", "date"}; the caller passes today for a check-in of today.
    virtual QCoro::Task<CheckinResponse> checkIn(QString habitId, CheckinRequest request, Date date,
                                                 std::shared_ptr<CancelToken> cancel = nullptr);
    // POST /habits/<id>/skip with {"date"}.
    virtual QCoro::Task<CheckinResponse> skip(QString habitId, Date date,
                                              std::shared_ptr<CancelToken> cancel = nullptr);
    // DELETE /habits/<id>/checkin?date=…: the day's check-ins and its skip.
    virtual QCoro::Task<Habit> undoCheckIn(QString habitId, Date date, std::shared_ptr<CancelToken> cancel = nullptr);
    // DELETE /habits/<id>/checkins/<checkinId>: one check-in or one skip.
    virtual QCoro::Task<Habit> deleteCheckin(QString habitId, QString checkinId,
                                             std::shared_ptr<CancelToken> cancel = nullptr);
    // The check-ins of the dates from … to, newest first as the server sends them.
    virtual QCoro::Task<QList<HabitCheckin>> getCheckinRecords(QString habitId, Date from, Date to,
                                                               std::shared_ptr<CancelToken> cancel = nullptr);
    virtual QCoro::Task<HabitHistoryResponse> getHistory(QString habitId, Date from, Date to,
                                                         std::shared_ptr<CancelToken> cancel = nullptr);
    virtual QCoro::Task<QList<HabitReminder>> getReminders(QString habitId,
                                                           std::shared_ptr<CancelToken> cancel = nullptr);
    // POST /habits/<id>/reminders with {"remind_at": "HH:MM:00"}.
    virtual QCoro::Task<HabitReminder> addReminder(QString habitId, QString remindAt,
                                                   std::shared_ptr<CancelToken> cancel = nullptr);
    virtual QCoro::Task<> deleteReminder(QString habitId, QString reminderId,
                                         std::shared_ptr<CancelToken> cancel = nullptr);

private:
    QCoro::Task<CheckinResponse> sendCheckinWrite(QString path, Json body, QString habitId, QString label,
                                                  std::shared_ptr<CancelToken> cancel);
    QCoro::Task<Habit> sendHabitWrite(QString method, QString path, std::optional<Json> body, QString cacheId,
                                      QString label, std::shared_ptr<CancelToken> cancel,
                                      HttpHeaders headers = HttpHeaders());

    std::shared_ptr<ApiClient> m_client;
    EntityCache* m_cache;
    std::shared_ptr<ConnectivityService> m_connectivity;
};

} // namespace korvella
