/*
 * Sends habit requests to the server and keeps the entity cache in step with the answers. List
 * reads build a request description and hand it to the shared cached-list reader, with a second
 * path for lists without archived habits. Writes answered with a habit pass through one helper,
 * check-ins and skips through another; both send, decode, then store. In every write the cache is
 * touched only after the request has succeeded, so a failed one leaves the cached entry as it was.
 * Single-habit reads, history, reminders and reordering leave the cache alone.
 */
#include "data/repositories/habit_repository.h"

namespace korvella {
namespace {

// List reads, stores and removals must all use this same kind, or a write would update entries
// that the offline list never reads.
const QString kHabitCacheKind = QStringLiteral("habit");
const QString kHabitRepositorySource = QStringLiteral("[HabitRepository]");

// The kind is set only for a list that includes archived habits; otherwise it is empty, so a
// partial list has no kind to be stored under. The query always spells out include_archived, as
// "true" or "false", rather than leaving it to a server default.
CachedListSpec habitListSpec(bool includeArchived, bool allowCacheFallback) {
    CachedListSpec spec{
        includeArchived ? kHabitCacheKind : QString(),
        QStringLiteral("/habits"),
        {{QStringLiteral("include_archived"), includeArchived ? QStringLiteral("true") : QStringLiteral("false")},
         {QStringLiteral("limit"), QStringLiteral("10000")}},
        "habits",
        QStringLiteral("HabitRepository.getHabits"),
        kHabitRepositorySource,
        QStringLiteral("Cache read failed"),
        true};
    spec.cacheFallback = allowCacheFallback;
    return spec;
}

QString habitPath(const QString& id) {
    return pathWithId(QStringLiteral("/habits"), id);
}

QString habitPath(const QString& id, const QString& tail) {
    return pathWithId(QStringLiteral("/habits"), id, tail);
}

// Builds the label handed to the response readers, for example "HabitRepository.getHabit".
QString habitLabel(const char* operation) {
    return QStringLiteral("HabitRepository.") + QString::fromLatin1(operation);
}

// A named function rather than a lambda, because the list read, the single read, the writes and
// the cached fallback all decode a habit the same way.
Habit readHabit(const Json& json) {
    return Habit::fromJson(json);
}

// Both ends go out as date keys, for example from=2025-03-01 and to=2025-03-07. The order of the
// two dates is not checked here.
RequestQuery spanQuery(Date from, Date to) {
    return {{QStringLiteral("from"), formatHabitDateKey(from)}, {QStringLiteral("to"), formatHabitDateKey(to)}};
}

} // namespace

QString formatHabitDateKey(Date date) {
    const std::int64_t year = date.year();
    // The sign is split off before padding: year -45 becomes "-0045", whereas padding "-45" to
    // four characters would give "0-45". Padding never shortens, so a five-digit year keeps all
    // its digits.
    QString text = year < 0 ? QStringLiteral("-") + QString::number(-year).rightJustified(4, QLatin1Char('0'))
                            : QString::number(year).rightJustified(4, QLatin1Char('0'));
    text += QLatin1Char('-') + QString::number(date.month()).rightJustified(2, QLatin1Char('0'));
    text += QLatin1Char('-') + QString::number(date.day()).rightJustified(2, QLatin1Char('0'));
    return text;
}

// A list with archived habits goes entirely through the shared reader with the real cache. A list
// without them asks the server with no cache attached and, failing that, filters the cached full
// list itself. The parameters are taken by value so that the coroutine owns them while it is
// suspended.
QCoro::Task<CachedListRead<Habit>> HabitRepository::readHabits(bool includeArchived, bool allowCacheFallback,
                                                               std::shared_ptr<CancelToken> cancel) {
    CachedListSpec spec = habitListSpec(includeArchived, allowCacheFallback);
    if (includeArchived) {
        auto reading =
            readCachedList<Habit>(m_client, m_cache, m_connectivity, std::move(spec), &readHabit, std::move(cancel));
        CachedListRead<Habit> read = co_await reading;
        co_return read;
    }
    // Without archived habits the list never replaces the cached kind; its fallback is the cached habits that
    // are not archived.
    CachedListRead<Habit> read;
    try {
        // The null cache, together with the empty kind in the spec, keeps this shorter list from
        // overwriting the full cached one.
        auto reading =
            readCachedList<Habit>(m_client, nullptr, m_connectivity, std::move(spec), &readHabit, std::move(cancel));
        read = co_await reading;
    } catch (const ApiError& error) {
        // An answer that arrived but could not be parsed is an error to report, not a reason to
        // show older data. Other API errors are dropped here when a fallback is allowed and a
        // cache exists; `read` then still holds its default value, and the next check relies on
        // that not counting as a server answer.
        if (error.isParseError() || !allowCacheFallback || !m_cache)
            throw;
    }
    if (read.fromServer || !m_cache)
        co_return read;
    try {
        auto raw = m_cache->read(kHabitCacheKind);
        // Entries come back as raw JSON and are decoded one by one below.
        std::vector<Json> entries = co_await raw;
        for (const Json& entry : entries) {
            Habit habit = readHabit(entry);
            // The cached kind may hold archived habits, so they are filtered out here: of three
            // cached habits with one archived, two are returned.
            if (!habit.archivedAt())
                read.items.append(std::move(habit));
        }
    } catch (const CancelledError&) {
        // This handler stands before the general one so that a cancellation reaches the caller
        // instead of being logged as a cache failure.
        throw;
    } catch (const std::exception& error) {
        // A failing cache does not fail the call. Habits appended before the failure stay in the
        // result, which may also be empty.
        logError(kHabitRepositorySource, QStringLiteral("Cache read failed"), error);
    }
    co_return read;
}

// Always allows the cache fallback and drops the information whether the server answered; a caller
// that needs either calls readHabits.
QCoro::Task<QList<Habit>> HabitRepository::getHabits(bool includeArchived, std::shared_ptr<CancelToken> cancel) {
    auto reading = readHabits(includeArchived, true, std::move(cancel));
    CachedListRead<Habit> read = co_await reading;
    co_return std::move(read.items);
}

QCoro::Task<Habit> HabitRepository::getHabit(QString habitId, std::shared_ptr<CancelToken> cancel) {
    auto get = sendApiRequest(m_client, QStringLiteral("GET"), habitPath(habitId), {}, std::nullopt, std::move(cancel));
    HttpResponse response = co_await get;
    co_return readResponseObject(response.data, &readHabit, habitLabel("getHabit"));
}

// Shared path of the writes whose answer is the habit itself. Decoding comes before storing, so an
// answer that throws while being read never reaches the cache.
QCoro::Task<Habit> HabitRepository::sendHabitWrite(QString method, QString path, std::optional<Json> body,
                                                   QString cacheId, QString label, std::shared_ptr<CancelToken> cancel,
                                                   HttpHeaders headers) {
    auto send = sendApiRequest(m_client, std::move(method), std::move(path), {}, std::move(body), std::move(cancel),
                               std::move(headers));
    HttpResponse response = co_await send;
    Habit habit = readResponseObject(response.data, &readHabit, label);
    if (m_cache) {
        // The raw answer is stored, not the decoded habit, because the cached list decodes entries
        // from JSON. An empty `cacheId` means the id is known only from the answer, as for a new
        // habit.
        auto storing = m_cache->put(kHabitCacheKind, cacheId.isEmpty() ? habit.id() : cacheId, response.data);
        co_await storing;
    }
    co_return habit;
}

QCoro::Task<Habit> HabitRepository::createHabit(CreateHabitRequest request, std::shared_ptr<CancelToken> cancel,
                                                std::optional<QString> idempotencyKey) {
    // The empty cache id files the new habit under the id the server returned.
    auto writing = sendHabitWrite(QStringLiteral("POST"), QStringLiteral("/habits"), request.toJson(), QString(),
                                  habitLabel("createHabit"), std::move(cancel), idempotencyHeaders(idempotencyKey));
    Habit habit = co_await writing;
    co_return habit;
}

QCoro::Task<Habit> HabitRepository::updateHabit(QString habitId, UpdateHabitRequest request,
                                                std::shared_ptr<CancelToken> cancel) {
    auto writing = sendHabitWrite(QStringLiteral("PUT"), habitPath(habitId), request.toJson(), habitId,
                                  habitLabel("updateHabit"), std::move(cancel));
    Habit habit = co_await writing;
    co_return habit;
}

QCoro::Task<> HabitRepository::deleteHabit(QString habitId, std::shared_ptr<CancelToken> cancel) {
    auto del =
        sendApiRequest(m_client, QStringLiteral("DELETE"), habitPath(habitId), {}, std::nullopt, std::move(cancel));
    // A failed delete throws here, before the cached entry is removed.
    co_await del;
    if (m_cache) {
        auto removing = m_cache->remove(kHabitCacheKind, habitId);
        co_await removing;
    }
}

// The answer is not read for a habit, so the cached entry is removed rather than replaced.
QCoro::Task<> HabitRepository::archiveHabit(QString habitId, std::shared_ptr<CancelToken> cancel) {
    auto post = sendApiRequest(m_client, QStringLiteral("POST"), habitPath(habitId, QStringLiteral("archive")), {},
                               std::nullopt, std::move(cancel));
    co_await post;
    if (m_cache) {
        auto removing = m_cache->remove(kHabitCacheKind, habitId);
        co_await removing;
    }
}

QCoro::Task<> HabitRepository::reorderHabits(QStringList habitIds, std::shared_ptr<CancelToken> cancel) {
    Json body = Json::object();
    body["habit_ids"] = idListJson(habitIds);
    auto post = sendApiRequest(m_client, QStringLiteral("POST"), QStringLiteral("/habits/reorder"), {}, std::move(body),
                               std::move(cancel));
    co_await post;
}

// Shared path of check-ins and skips, whose answer wraps the updated habit together with the rest
// of the check-in result.
QCoro::Task<CheckinResponse> HabitRepository::sendCheckinWrite(QString path, Json body, QString habitId, QString label,
                                                               std::shared_ptr<CancelToken> cancel) {
    auto post =
        sendApiRequest(m_client, QStringLiteral("POST"), std::move(path), {}, std::move(body), std::move(cancel));
    HttpResponse response = co_await post;
    CheckinResponse answer = readResponseObject(
        response.data, [](const Json& json) { return CheckinResponse::fromJson(json); }, label);
    if (m_cache) {
        // Only the "habit" member is stored: the whole answer has another shape and would not
        // decode as a habit in the cached list. The decoding above runs first, so an unreadable
        // answer throws before this member is taken.
        auto storing = m_cache->put(kHabitCacheKind, habitId, response.data["habit"]);
        co_await storing;
    }
    co_return answer;
}

QCoro::Task<CheckinResponse> HabitRepository::checkIn(QString habitId, CheckinRequest request, Date date,
                                                      std::shared_ptr<CancelToken> cancel) {
    Json body = request.toJson();
    // Set after the request is serialized, so the `date` argument decides the day whatever the
    // request wrote under that key.
    body["date"] = formatHabitDateKey(date).toStdString();
    QString path = habitPath(habitId, QStringLiteral("checkin"));
    auto writing =
        sendCheckinWrite(std::move(path), std::move(body), habitId, habitLabel("checkIn"), std::move(cancel));
    CheckinResponse answer = co_await writing;
    co_return answer;
}

QCoro::Task<CheckinResponse> HabitRepository::skip(QString habitId, Date date, std::shared_ptr<CancelToken> cancel) {
    Json body = Json::object();
    body["date"] = formatHabitDateKey(date).toStdString();
    QString path = habitPath(habitId, QStringLiteral("skip"));
    auto writing = sendCheckinWrite(std::move(path), std::move(body), habitId, habitLabel("skip"), std::move(cancel));
    CheckinResponse answer = co_await writing;
    co_return answer;
}

QCoro::Task<Habit> HabitRepository::undoCheckIn(QString habitId, Date date, std::shared_ptr<CancelToken> cancel) {
    // The write helper takes no separate query, so the date is appended to the path. A date key
    // holds only digits and hyphens and needs no escaping: ?date=2025-03-07.
    QString path = habitPath(habitId, QStringLiteral("checkin")) + QStringLiteral("?date=") + formatHabitDateKey(date);
    auto writing = sendHabitWrite(QStringLiteral("DELETE"), std::move(path), std::nullopt, habitId,
                                  habitLabel("undoCheckIn"), std::move(cancel));
    Habit habit = co_await writing;
    co_return habit;
}

QCoro::Task<Habit> HabitRepository::deleteCheckin(QString habitId, QString checkinId,
                                                  std::shared_ptr<CancelToken> cancel) {
    // The empty base makes the helper yield just the part for the second id, which is appended to
    // the habit's "checkins" path.
    QString path = habitPath(habitId, QStringLiteral("checkins")) + pathWithId(QString(), checkinId);
    auto writing = sendHabitWrite(QStringLiteral("DELETE"), std::move(path), std::nullopt, habitId,
                                  habitLabel("deleteCheckin"), std::move(cancel));
    Habit habit = co_await writing;
    co_return habit;
}

QCoro::Task<QList<HabitCheckin>> HabitRepository::getCheckinRecords(QString habitId, Date from, Date to,
                                                                    std::shared_ptr<CancelToken> cancel) {
    auto get = sendApiRequest(m_client, QStringLiteral("GET"), habitPath(habitId, QStringLiteral("checkins/records")),
                              spanQuery(from, to), std::nullopt, std::move(cancel));
    HttpResponse response = co_await get;
    HabitCheckinRecordsResponse records = readResponseObject(
        response.data, [](const Json& json) { return HabitCheckinRecordsResponse::fromJson(json); },
        habitLabel("getCheckinRecords"));
    // Unwraps the list in the order of the answer; nothing is sorted here.
    co_return records.checkins();
}

// Takes the same span as getCheckinRecords but uses the plain "checkins" route and returns the
// whole decoded answer.
QCoro::Task<HabitHistoryResponse> HabitRepository::getHistory(QString habitId, Date from, Date to,
                                                              std::shared_ptr<CancelToken> cancel) {
    auto get = sendApiRequest(m_client, QStringLiteral("GET"), habitPath(habitId, QStringLiteral("checkins")),
                              spanQuery(from, to), std::nullopt, std::move(cancel));
    HttpResponse response = co_await get;
    co_return readResponseObject(
        response.data, [](const Json& json) { return HabitHistoryResponse::fromJson(json); }, habitLabel("getHistory"));
}

QCoro::Task<QList<HabitReminder>> HabitRepository::getReminders(QString habitId, std::shared_ptr<CancelToken> cancel) {
    auto get = sendApiRequest(m_client, QStringLiteral("GET"), habitPath(habitId, QStringLiteral("reminders")), {},
                              std::nullopt, std::move(cancel));
    HttpResponse response = co_await get;
    co_return readResponseList(
        response.data, [](const Json& json) { return HabitReminder::fromJson(json); }, habitLabel("getReminders"));
}

QCoro::Task<HabitReminder> HabitRepository::addReminder(QString habitId, QString remindAt,
                                                        std::shared_ptr<CancelToken> cancel) {
    Json body = Json::object();
    // Sent exactly as given; the caller must already have it in the form the route expects.
    body["remind_at"] = remindAt.toStdString();
    auto post = sendApiRequest(m_client, QStringLiteral("POST"), habitPath(habitId, QStringLiteral("reminders")), {},
                               std::move(body), std::move(cancel));
    HttpResponse response = co_await post;
    co_return readResponseObject(
        response.data, [](const Json& json) { return HabitReminder::fromJson(json); }, habitLabel("addReminder"));
}

QCoro::Task<> HabitRepository::deleteReminder(QString habitId, QString reminderId,
                                              std::shared_ptr<CancelToken> cancel) {
    QString path = habitPath(habitId, QStringLiteral("reminders")) + pathWithId(QString(), reminderId);
    auto del = sendApiRequest(m_client, QStringLiteral("DELETE"), std::move(path), {}, std::nullopt, std::move(cancel));
    co_await del;
}

} // namespace korvella
