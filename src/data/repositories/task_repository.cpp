/*
 * Turns task operations into HTTP requests, reads the JSON answers into typed values and keeps the
 * local entity cache in step with them. Calls that answer with a single changed task share
 * readTaskAnswer, which decodes the body and then stores its raw JSON. The active list takes a
 * path of its own: concurrent readers join one paged fetch, its records are stored for the user
 * who asked, and the cached copy stands in when the server gives no answer. The repository may be
 * destroyed while such a read is suspended, so the active-list and changed-task reads work on
 * copied handles instead of members.
 */
#include "data/repositories/task_repository.h"

#include "core/async/cancelled_error.h"
#include "core/async/map_in_slices.h"
#include "core/json/read_error.h"
#include "core/log/log.h"
#include "core/network/api_client.h"
#include "core/network/api_error.h"
#include "core/network/response_readers.h"
#include "core/network/transport_failure.h"
#include "core/services/connectivity_service.h"
#include "core/storage/entity_cache.h"
#include "data/repositories/due_date_wire.h"
#include "data/repositories/repository_calls.h"

#include <QPointer>

#include <cmath>
#include <unordered_set>

namespace korvella {
namespace {

// The kind under which this repository files its records. Reads, writes and removals must agree on
// it, or a record stored by one method is not found by another.
const QString kTaskRepositoryKind = QStringLiteral("task");

Task readTask(const Json& json) {
    return Task::fromJson(json);
}

// A task from the compact text of one list element; its read errors become the unreadable-answer error.
Task taskOfText(std::string_view text, const QString& context) {
    return readResponseText(
        text, [](std::string_view json) { return Task::fromJsonText(json); }, context);
}

EntityVersion readTaskVersionRow(const Json& json) {
    return EntityVersion::fromJson(json);
}

TaskVersionDetail readTaskVersionDetail(const Json& json) {
    return TaskVersionDetail::fromJson(json);
}

// The base of the three version calls. For one version the result goes through pathWithId again,
// which adds the version id and, for a restore, a last segment.
QString taskVersionsPath(const QString& taskId) {
    return pathWithId(QStringLiteral("/tasks"), taskId, QStringLiteral("versions"));
}

// Converted to UTC first, so the text names the same instant whatever zone the value carries.
std::string iso(const DateTime& value) {
    return value.toUtc().toIso8601().toStdString();
}

std::string text(const QString& value) {
    return value.toStdString();
}

// Serves weekdays and reminder offsets as well as ids. Starting from an explicit array matters for
// an empty list: it is sent as [], where a default-built Json would go out as null.
Json idList(const QList<qint64>& values) {
    Json out = Json::array();
    for (qint64 v : values)
        out.push_back(static_cast<std::int64_t>(v));
    return out;
}

using Query = QList<QPair<QString, QString>>;

// Built outside the coroutines: GCC 12 cannot put QStringLiteral arrays into a coroutine frame.
Query activeQuery(std::optional<qsizetype> offset) {
    Query query{{QStringLiteral("status"), QStringLiteral("active")},
                {QStringLiteral("limit"), QString::number(TaskRepository::kActiveLimit)}};
    // The first page leaves the parameter out altogether instead of sending 0.
    if (offset)
        query.append({QStringLiteral("offset"), QString::number(*offset)});
    return query;
}

// Sorted by completion time, newest first, so offset 0 is the latest completed task and a larger
// offset reaches further back. The optional bound is sent in UTC, like the other instants.
Query completedQuery(qint64 offset, const std::optional<DateTime>& completedBefore) {
    Query query{{QStringLiteral("status"), QStringLiteral("completed")},
                {QStringLiteral("sort"), QStringLiteral("completed_at")},
                {QStringLiteral("order"), QStringLiteral("desc")},
                {QStringLiteral("offset"), QString::number(offset)},
                {QStringLiteral("limit"), QString::number(TaskRepository::kCompletedPageSize)}};
    if (completedBefore)
        query.append({QStringLiteral("completed_before"), completedBefore->toUtc().toIso8601()});
    return query;
}

// At most one filter is sent. When both ids are given the project wins and the parent is ignored;
// with neither, the query is empty and the count is not narrowed.
Query countQuery(const std::optional<QString>& projectId, const std::optional<QString>& parentId) {
    Query query;
    if (projectId)
        query.append({QStringLiteral("project_id"), *projectId});
    else if (parentId)
        query.append({QStringLiteral("parent_id"), *parentId});
    return query;
}

Json expectedDueBody(const DateTime& due) {
    Json body = Json::object();
    body["expected_due_date"] = iso(due);
    return body;
}

} // namespace

// The cache and the zone are plain pointers that stay owned by the caller. The cache and the
// connectivity service may be null, and their uses check for it; the zone is dereferenced by
// updateTask and setRecurrence, so those two need a real one. The single flight is held by shared
// pointer so that a suspended readActiveTasks can keep it alive after the repository is gone.
TaskRepository::TaskRepository(std::shared_ptr<ApiClient> client, EntityCache* cache,
                               std::shared_ptr<ConnectivityService> connectivity, const TimezoneService* zone)
    : m_client(std::move(client))
    , m_cache(cache)
    , m_connectivity(std::move(connectivity))
    , m_zone(zone)
    , m_activeRead(std::make_shared<KeyedSingleFlight<QString, QList<Task>>>()) {}

// Not a coroutine itself: it hands back the task of sendOn, whose frame holds its own share of the
// client and the arguments by value. A request under way therefore does not reach back into the
// repository.
QCoro::Task<HttpResponse> TaskRepository::send(QString method, QString path, QList<QPair<QString, QString>> query,
                                               std::optional<Json> body, std::shared_ptr<CancelToken> cancel,
                                               HttpHeaders headers) {
    return sendOn(m_client, std::move(method), std::move(path), std::move(query), std::move(body), std::move(cancel),
                  std::move(headers));
}

// Picks the client call from the method name. The query goes out only with GET and the body only
// with the other methods, so a query passed along with a POST would be dropped.
QCoro::Task<HttpResponse> TaskRepository::sendOn(std::shared_ptr<ApiClient> client, QString method, QString path,
                                                 QList<QPair<QString, QString>> query, std::optional<Json> body,
                                                 std::shared_ptr<CancelToken> cancel, HttpHeaders headers) {
    RequestOptions options;
    options.cancelToken = std::move(cancel);
    options.headers = std::move(headers);
    // The awaits must stay inside this block. Handing back the client's task without awaiting it
    // here would let a transport failure surface outside the handler, untranslated.
    try {
        if (method == QLatin1String("GET"))
            co_return co_await client->get(std::move(path), std::move(query), std::move(options));
        if (method == QLatin1String("POST"))
            co_return co_await client->post(std::move(path), std::move(body), std::move(options));
        if (method == QLatin1String("PUT"))
            co_return co_await client->put(std::move(path), std::move(body), std::move(options));
        // Whatever is not GET, POST or PUT ends up here as a DELETE, so a new method needs its own
        // branch above this line.
        co_return co_await client->del(std::move(path), std::move(body), std::move(options));
    } catch (const TransportFailure& failure) {
        // Callers such as readChangedTasks catch ApiError, so a connection that failed has to
        // reach them as that type too.
        throw ApiError::fromTransportFailure(failure);
    }
}

// The common path for calls that answer with one task. The body is decoded before the cache is
// touched, so an unreadable answer throws and leaves the stored copy as it was. The record is
// filed under the id in the answer, which can differ from the id in the path; uncompleteTask
// depends on that.
QCoro::Task<Task> TaskRepository::readTaskAnswer(QString method, QString path, QString label, std::optional<Json> body,
                                                 std::shared_ptr<CancelToken> cancel, HttpHeaders headers) {
    HttpResponse response =
        co_await send(std::move(method), std::move(path), {}, std::move(body), std::move(cancel), std::move(headers));
    Task task = readResponseObject(response.data, readTask, label);
    if (m_cache)
        co_await m_cache->put(kTaskRepositoryKind, task.id(), response.data);
    co_return task;
}

QList<Task> TaskRepository::decodeTaskList(const Json& list, const QString& label) {
    return readResponseList(list, readTask, label);
}

// Takes the client and the cache as arguments because the shared request may outlive both the
// repository and the caller that started it. Pages are gathered as raw records, then decoded, then
// stored, in that order: an error thrown while fetching or decoding leaves the cache unwritten.
QCoro::Task<QList<Task>> TaskRepository::fetchAndStoreActiveList(std::shared_ptr<ApiClient> client,
                                                                 QPointer<EntityCache> cache) {
    // Remembered before the first await, so that the store at the end can tell whether another
    // user has signed in meanwhile.
    const std::optional<QString> user = cache ? cache->userId() : std::nullopt;
    const QString label = QStringLiteral("TaskRepository.getActiveTasks");
    std::vector<EntityCache::Record> taken;
    // Ids already taken. The list can shift on the server between two page requests, and the same
    // task then arrives twice.
    std::unordered_set<std::string> seen;
    for (int page = 0; page < kMaxActivePages; ++page) {
        // The offset is the number of records kept so far, not page times limit. With a limit of
        // 100, a full first page gives offset 100; if the second page brings 100 records of which
        // 3 are known, 197 are kept and the third request starts at 197.
        const std::optional<qsizetype> offset =
            page == 0 ? std::nullopt : std::optional<qsizetype>(static_cast<qsizetype>(taken.size()));
        // The page's body is read straight into the cache's records, on a worker for a long one: no tree of it.
        QCoro::Task<HttpResponse> get =
            sendApiRequest(client, QStringLiteral("GET"), QStringLiteral("/tasks"), activeQuery(offset), std::nullopt,
                           nullptr, HttpHeaders(), ResponseKind::raw);
        HttpResponse answer = co_await get;
        const auto firstIndex = static_cast<qsizetype>(taken.size());
        QCoro::Task<ListAnswer> splitting = listAnswerRecordsSoon(std::move(answer), "tasks", ListMember::orAnswer,
                                                                  label, firstIndex, kWorkerAnswerBytes);
        ListAnswer listed = co_await splitting;
        // Only the first page can fail the read this way. On a later page the same answer ends the
        // paging, and the tasks gathered so far are used.
        if (!listed.notAList.isEmpty()) {
            if (page > 0)
                break;
            // An object without a task list is an answer we cannot read, not a crash on the UI path.
            throw ApiError::unreadableResponse(label + QStringLiteral(": expected a list, got ") + listed.notAList);
        }
        std::vector<EntityCache::Record> records = std::move(listed.records);
        // Counted before the records are moved away below. It includes duplicates, unlike the
        // count of added ones: a page full of partly known tasks is still a full page, and more
        // may follow it.
        const auto received = static_cast<qsizetype>(records.size());
        qsizetype added = 0;
        if (page == 0) {
            // The first page stands as answered; later ones bring only what it lacks.
            for (const EntityCache::Record& record : records)
                seen.insert(record.id);
            added = received;
            taken = std::move(records);
        } else {
            for (EntityCache::Record& record : records) {
                // The insertion fails for an id already seen, so the copy from the earlier page is
                // kept and the later one is skipped.
                if (!seen.insert(record.id).second)
                    continue;
                taken.push_back(std::move(record));
                ++added;
            }
        }
        // A full answer may not be all: the next page is asked for until one brings nothing new.
        if (added == 0 || received < kActiveLimit)
            break;
        // Reached only when the last permitted page was full and still brought something new. The
        // list is then cut, which is logged and not treated as an error.
        if (page + 1 == kMaxActivePages)
            logLine(QStringLiteral("[TaskRepository] Active list holds more than %1 tasks; only the first %2 are shown")
                        .arg(kActiveLimit)
                        .arg(taken.size()));
    }

    // Each task is read from the text the cache keeps: one writing and one reading of each, and no second tree.
    const auto decode = [label](const EntityCache::Record& record, qsizetype index) -> std::optional<Task> {
        return taskOfText(record.text, label + QStringLiteral("[%1]").arg(index));
    };
    QCoro::Task<std::pair<QList<Task>, std::vector<EntityCache::Record>>> decoding =
        mapInSlicesKeeping<Task>(std::move(taken), decode, static_cast<std::size_t>(kWorkerDecodeThreshold));
    // Gives back both the tasks and the records they were read from, so the records can move on
    // into the cache without being written out again.
    std::pair<QList<Task>, std::vector<EntityCache::Record>> read = co_await decoding;
    // Stored only for the user it was asked for: a sign-out meanwhile leaves the next user's cache alone.
    if (cache && cache->userId() == user)
        co_await cache->putAllRecords(kTaskRepositoryKind, std::move(read.second));
    co_return std::move(read.first);
}

// Drops the flag that tells a server answer from a cached one. A caller that must know the
// difference, or wants the cached copy shown first, uses readActiveTasks.
QCoro::Task<QList<Task>> TaskRepository::getActiveTasks(std::shared_ptr<CancelToken> cancel) {
    ActiveTasksRead read = co_await readActiveTasks(std::move(cancel));
    co_return std::move(read.tasks);
}

// An empty optional means there is nothing to stand in for the server: no cache, no stored tasks,
// or a read that failed. Failures are logged and not thrown, because this is itself a fallback.
// Having no records is not reported as an empty list, since readActiveTasks would then return that
// list in place of the server's error.
QCoro::Task<std::optional<QList<Task>>> TaskRepository::readCachedActiveTasks(QPointer<EntityCache> cache) {
    std::optional<QList<Task>> cached;
    if (!cache)
        co_return cached;
    try {
        EntityCache::SharedKindMap records = co_await cache->readRecords(kTaskRepositoryKind);
        if (!records->empty()) {
            // Each record is read straight from its text, so the list is never held as trees.
            const auto decode = [](const EntityCache::Record& record, qsizetype index) -> std::optional<Task> {
                return taskOfText(record.text, QStringLiteral("TaskRepository.getActiveTasks(cache)[%1]").arg(index));
            };
            QCoro::Task<QList<Task>> decoding =
                mapInSlices<Task>(std::move(records), decode, static_cast<std::size_t>(kWorkerDecodeThreshold));
            cached = co_await decoding;
        }
    } catch (const std::exception& error) {
        logError(QStringLiteral("[TaskRepository]"), QStringLiteral("Cache read failed"), error);
        cached.reset();
    }
    co_return cached;
}

// The flag in the result is true for tasks from the server and false for the cached copy. The
// callback, when given, runs at most once, before the server is asked, and is not called for an
// empty or missing copy.
QCoro::Task<ActiveTasksRead> TaskRepository::readActiveTasks(std::shared_ptr<CancelToken> cancel,
                                                             std::function<void(const QList<Task>&)> onCached) {
    // The cached copy is read first only for a caller that shows it; a refresh reads it only when the server
    // does not answer, since decoding a long list is most of a refresh's work. The repository may be gone by the
    // time an await ends: only what is copied here is used after one.
    const QPointer<EntityCache> cache(m_cache);
    const std::shared_ptr<ConnectivityService> connectivity = m_connectivity;
    const std::shared_ptr<ApiClient> client = m_client;
    const std::shared_ptr<KeyedSingleFlight<QString, QList<Task>>> activeRead = m_activeRead;
    // A fallback read after an await stands in only for the user the read was asked for.
    const std::optional<QString> user = cache ? cache->userId() : std::nullopt;
    // Also false once the cache object has been destroyed, since the guarded pointer is null by
    // then.
    const auto sameUser = [cache, user] { return cache && cache->userId() == user; };
    std::optional<QList<Task>> cached;
    // Kept apart from the optional above, which is empty both before a read and after a read that
    // found nothing. Without this flag the fallbacks below would read the cache a second time.
    bool cacheRead = false;
    if (onCached) {
        cached = co_await readCachedActiveTasks(cache);
        cacheRead = true;
        if (cached && !cached->isEmpty())
            onCached(*cached);
    }

    // Only a known offline state skips the server; before the first check we still try it.
    if (connectivity && connectivity->status() == ConnectivityStatus::offline) {
        if (!cacheRead)
            cached = co_await readCachedActiveTasks(cache);
        // Being offline is not an error: with nothing cached the caller gets an empty list, marked
        // as not from the server. A request that was tried and failed is treated differently
        // below, where a missing copy rethrows the failure.
        co_return ActiveTasksRead{cached.value_or(QList<Task>{}), false};
    }

    QList<Task> tasks;
    std::exception_ptr unanswered; // a failure the cached copy may stand in for
    // The flight is keyed by the cache's user id, so a caller does not join a request started for
    // somebody else.
    try {
        // Every caller meanwhile (a screen's refresh during the first build, a sync) shares one request. It goes on
        // without any one caller's token, so a caller that gave up leaves it to the others.
        QCoro::Task<QList<Task>> joined =
            activeRead->run(cache ? cache->userId().value_or(QString()) : QString(),
                            [client, cache] { return fetchAndStoreActiveList(client, cache); });
        tasks = co_await joined;
    } catch (const ApiError& error) {
        // The server did answer, only unreadably. That is passed on, because showing the cached
        // copy would hide it.
        if (error.isParseError())
            throw;
        unanswered = std::current_exception();
    }
    // Handled after the catch block because C++ does not allow co_await inside a handler, and the
    // fallback has to await the cache.
    if (unanswered) {
        // The user is compared again after the failed request, so a sign-in meanwhile cannot put
        // the next user's tasks into this answer. A copy already read for the callback is reused.
        if (!cacheRead && sameUser())
            cached = co_await readCachedActiveTasks(cache);
        if (!cached)
            std::rethrow_exception(unanswered);
        co_return ActiveTasksRead{std::move(*cached), false};
    }
    // The caller's own token is looked at only now, since the shared request runs without it. The
    // fetched tasks are stored by then, so a cancelled caller loses its result but not the
    // refreshed cache.
    if (cancel && cancel->isCancelled())
        throw CancelledError(cancel->reason().toStdString());
    co_return ActiveTasksRead{std::move(tasks), true};
}

// Sorts the changed ids into tasks still open and tasks gone from the active list. A task counts
// as gone when the server reports it completed, answers 404 for it, or when it is named in the
// deletes.
QCoro::Task<TaskRepository::ChangedTasks> TaskRepository::readChangedTasks(QStringList ids, QStringList deletes) {
    // Only copies are used after an await: the repository may go meanwhile.
    const std::shared_ptr<ApiClient> client = m_client;
    const QPointer<EntityCache> cache(m_cache);
    const std::optional<QString> user = cache ? cache->userId() : std::nullopt;
    // Asked all at once; the answers are taken in order.
    std::vector<QCoro::Task<HttpResponse>> asked;
    asked.reserve(static_cast<std::size_t>(ids.size()));
    for (const QString& id : ids)
        asked.push_back(
            sendOn(client, QStringLiteral("GET"), pathWithId(QStringLiteral("/tasks"), id), {}, std::nullopt, nullptr));
    ChangedTasks changed;
    // One slot for each request, filled only when its task is still open. Completed and missing
    // tasks leave their slot empty.
    std::vector<std::optional<Json>> records(asked.size());
    std::exception_ptr failure;
    // The loop goes on after a failure, so each request is awaited to its end before the first
    // failure is thrown.
    for (std::size_t i = 0; i < asked.size(); ++i) {
        try {
            HttpResponse response = co_await asked[i];
            Task task = readResponseObject(response.data, readTask, QStringLiteral("TaskRepository.readChangedTasks"));
            if (task.completedAt()) {
                changed.gone.append(task.id());
            } else {
                records[i] = std::move(response.data);
                changed.open.append(std::move(task));
            }
        } catch (const ApiError& error) {
            // A 404 carries no task to take the id from, so the id that was asked for is used. Of
            // other errors only the first is kept.
            if (error.statusCode() == 404)
                changed.gone.append(ids[static_cast<qsizetype>(i)]);
            else if (!failure)
                failure = std::current_exception();
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    // Thrown before the cache is touched: one failed request means that no part of the change is
    // stored or reported.
    if (failure)
        std::rethrow_exception(failure);
    // An id can be both found gone above and named here, and is listed once. If a answered 404 and
    // the deletes are a and c, gone ends as a, c.
    for (const QString& id : deletes)
        if (!changed.gone.contains(id))
            changed.gone.append(id);
    if (cache && cache->userId() == user) {
        // Walks two lists of different length: the slots have gaps, the open tasks have none. For
        // ids A, B, C with B completed, slots 0 and 2 are filled; slot 0 pairs with open task 0
        // and slot 2 with open task 1, so the second counter moves only on a filled slot.
        for (std::size_t i = 0, open = 0; i < records.size(); ++i) {
            if (records[i]) {
                co_await cache->put(kTaskRepositoryKind, changed.open[static_cast<qsizetype>(open)].id(),
                                    std::move(*records[i]));
                ++open;
            }
        }
        // Removals run after the writes, so an id that was answered as open but is also in the
        // deletes ends up absent from the cache.
        for (const QString& id : changed.gone)
            co_await cache->remove(kTaskRepositoryKind, id);
    }
    co_return changed;
}

// Reads a page without storing it; the cached records serve the active list. Missing members are
// tolerated: a body with no tasks gives an empty page, and one with three tasks but no total gives
// a total of 3 and no further page.
QCoro::Task<CompletedTasksPage> TaskRepository::getCompletedTasks(qint64 offset,
                                                                  std::optional<DateTime> completedBefore,
                                                                  std::shared_ptr<CancelToken> cancel) {
    HttpResponse response = co_await send(QStringLiteral("GET"), QStringLiteral("/tasks"),
                                          completedQuery(offset, completedBefore), std::nullopt, std::move(cancel));
    const QString label = QStringLiteral("TaskRepository.getCompletedTasks");
    co_return readResponseObject(
        response.data,
        [&label](const Json& body) {
            CompletedTasksPage page;
            const auto tasks = body.find("tasks");
            if (tasks != body.end() && !tasks->is_null())
                page.tasks = decodeTaskList(*tasks, label);
            const auto total = body.find("total");
            page.total = total != body.end() && total->is_number() ? static_cast<qint64>(total->get<double>())
                                                                   : page.tasks.size();
            const auto more = body.find("has_more");
            page.hasMore = more != body.end() && more->is_boolean() && more->get<bool>();
            return page;
        },
        label);
}

// Only reads: unlike the calls built on readTaskAnswer, this one leaves the cache as it is.
QCoro::Task<Task> TaskRepository::getTask(QString id, std::shared_ptr<CancelToken> cancel) {
    HttpResponse response =
        co_await send(QStringLiteral("GET"), QStringLiteral("/tasks/") + id, {}, std::nullopt, std::move(cancel));
    co_return readResponseObject(response.data, readTask, QStringLiteral("TaskRepository.getTask"));
}

// The key travels in the headers and not in the body. The new task is cached under the id the
// server gave it.
QCoro::Task<Task> TaskRepository::createTask(CreateTaskRequest request, std::shared_ptr<CancelToken> cancel,
                                             std::optional<QString> idempotencyKey) {
    co_return co_await readTaskAnswer(QStringLiteral("POST"), QStringLiteral("/tasks"),
                                      QStringLiteral("TaskRepository.createTask"), request.toJson(), std::move(cancel),
                                      idempotencyHeaders(idempotencyKey));
}

// The body holds only the fields being changed, while the cache receives the whole task from the
// answer, so a partial record is not stored.
QCoro::Task<Task> TaskRepository::updateTask(QString id, UpdateTaskRequest request,
                                             std::shared_ptr<CancelToken> cancel) {
    co_return co_await readTaskAnswer(QStringLiteral("PUT"), QStringLiteral("/tasks/") + id,
                                      QStringLiteral("TaskRepository.updateTask"), buildUpdateBody(request, *m_zone),
                                      std::move(cancel));
}

// The server goes first. If it refuses, the exception leaves the cached task in place.
QCoro::Task<> TaskRepository::deleteTask(QString id, std::shared_ptr<CancelToken> cancel) {
    co_await send(QStringLiteral("DELETE"), QStringLiteral("/tasks/") + id, {}, std::nullopt, std::move(cancel));
    if (m_cache)
        co_await m_cache->remove(kTaskRepositoryKind, id);
}

// The answer may hold three parts: the task, the completed instance and the award. Only the task
// is required. Without an expected due date the request has no body at all.
QCoro::Task<TaskCompletionResult> TaskRepository::completeTask(QString id, std::optional<DateTime> expectedDueDate,
                                                               std::shared_ptr<CancelToken> cancel) {
    std::optional<Json> body;
    if (expectedDueDate)
        body = expectedDueBody(*expectedDueDate);
    HttpResponse response =
        co_await send(QStringLiteral("POST"), QStringLiteral("/tasks/") + id + QStringLiteral("/complete"), {},
                      std::move(body), std::move(cancel));
    const Json& data = response.data;
    if (!data.is_object())
        throw ApiError::unreadableResponse(QStringLiteral("TaskRepository.completeTask: expected an object, got ") +
                                           detail::jsonTypeName(data));
    const auto taskIt = data.find("task");
    // A missing task becomes a JSON null, so the reader below meets absent and null in the same
    // form.
    const Json taskJson = taskIt != data.end() ? *taskIt : Json();
    TaskCompletionResult result{
        readResponseObject(taskJson, readTask, QStringLiteral("TaskRepository.completeTask.task")), std::nullopt,
        std::nullopt};
    // Holds the raw instance until the cache write below. It is set together with the decoded
    // instance, which is why a filled value here allows that one to be dereferenced later.
    std::optional<Json> instanceJson;
    const auto instanceIt = data.find("completed_instance");
    if (instanceIt != data.end() && !instanceIt->is_null()) {
        instanceJson = *instanceIt;
        result.completedInstance = readResponseObject(*instanceJson, readTask,
                                                      QStringLiteral("TaskRepository.completeTask.completedInstance"));
    }
    const auto award = data.find("gamification");
    if (award != data.end())
        result.award = xpAwardOfCompletion(*award, "TaskRepository.completeTask");
    // Written only after all parts have been read, so an unreadable instance or award leaves both
    // records untouched.
    if (m_cache) {
        co_await m_cache->put(kTaskRepositoryKind, result.task.id(), taskJson);
        if (instanceJson)
            co_await m_cache->put(kTaskRepositoryKind, result.completedInstance->id(), *instanceJson);
    }
    co_return result;
}

// readTaskAnswer has already stored the answer under its own id. If undoing o1 answers with s1,
// then s1 is cached and only the stale record o1 is left to remove; when the ids match, nothing is
// removed.
QCoro::Task<Task> TaskRepository::uncompleteTask(QString id, std::shared_ptr<CancelToken> cancel) {
    auto reading =
        readTaskAnswer(QStringLiteral("POST"), QStringLiteral("/tasks/") + id + QStringLiteral("/uncomplete"),
                       QStringLiteral("TaskRepository.uncompleteTask"), std::nullopt, std::move(cancel));
    Task task = co_await reading;
    // A series' last done occurrence is taken back into the series: the answer is the series, the occurrence gone.
    if (m_cache && task.id() != id)
        co_await m_cache->remove(kTaskRepositoryKind, id);
    co_return task;
}

// Sends no body. The answer holds a task, which takes the place of the cached record with its id;
// unAdvanceTask works the same way.
QCoro::Task<Task> TaskRepository::skipOccurrence(QString id, std::shared_ptr<CancelToken> cancel) {
    co_return co_await readTaskAnswer(QStringLiteral("POST"), QStringLiteral("/tasks/") + id + QStringLiteral("/skip"),
                                      QStringLiteral("TaskRepository.skipOccurrence"), std::nullopt, std::move(cancel));
}

QCoro::Task<Task> TaskRepository::unAdvanceTask(QString id, std::shared_ptr<CancelToken> cancel) {
    co_return co_await readTaskAnswer(QStringLiteral("POST"),
                                      QStringLiteral("/tasks/") + id + QStringLiteral("/un-advance"),
                                      QStringLiteral("TaskRepository.unAdvanceTask"), std::nullopt, std::move(cancel));
}

QCoro::Task<Task> TaskRepository::setRecurrence(QString id, SetRecurrenceRequest rule,
                                                std::shared_ptr<CancelToken> cancel) {
    co_return co_await readTaskAnswer(
        QStringLiteral("PUT"), QStringLiteral("/tasks/") + id + QStringLiteral("/recurrence"),
        QStringLiteral("TaskRepository.setRecurrence"), buildRecurrenceBody(rule, *m_zone), std::move(cancel));
}

// A DELETE that answers with a task, unlike deleteTask: only the rule is addressed by the path, so
// the task is read and cached again instead of being removed.
QCoro::Task<Task> TaskRepository::clearRecurrence(QString id, std::shared_ptr<CancelToken> cancel) {
    co_return co_await readTaskAnswer(
        QStringLiteral("DELETE"), QStringLiteral("/tasks/") + id + QStringLiteral("/recurrence"),
        QStringLiteral("TaskRepository.clearRecurrence"), std::nullopt, std::move(cancel));
}

// Sends the new order first and touches the cached copies only once the server has accepted it.
// The cache is patched by hand because the answer's body is not read.
QCoro::Task<> TaskRepository::reorderTasks(QStringList taskIds, std::optional<QString> project,
                                           std::shared_ptr<CancelToken> cancel) {
    Json body = Json::object();
    Json ids = Json::array();
    for (const QString& id : taskIds)
        ids.push_back(text(id));
    body["task_ids"] = std::move(ids);
    // The project has three states: not given leaves the key out and the tasks where they are,
    // empty sends null to take them out of a project, and an id moves them into that project.
    if (project)
        body["project_id"] = project->isEmpty() ? Json() : Json(text(*project));
    co_await send(QStringLiteral("POST"), QStringLiteral("/tasks/reorder"), {}, std::move(body), std::move(cancel));
    if (!m_cache)
        co_return;
    for (qsizetype i = 0; i < taskIds.size(); ++i) {
        std::optional<Json> entry = co_await m_cache->get(kTaskRepositoryKind, taskIds[i]);
        // A task that is not cached is skipped and not created, since only its id is known here.
        // Its place still counts: for a, b, c with b missing, a gets 0 and c gets 2000.
        if (!entry || !entry->is_object())
            continue;
        // The same scale as the list in memory, so an offline start from the cache keeps the order shown.
        (*entry)["sort_order"] = static_cast<std::int64_t>(i) * 1000;
        if (project) {
            const Json newProject = project->isEmpty() ? Json() : Json(text(*project));
            // Compared before the project is overwritten, because a section is kept only while the
            // project stays the same. Reading a missing key this way yields null, so a record
            // without a project that is sent to no project counts as unchanged and keeps its
            // section.
            if ((*entry)["project_id"] != newProject)
                (*entry)["section_id"] = nullptr;
            (*entry)["project_id"] = newProject;
            (*entry)["area_id"] = nullptr;
        }
        co_await m_cache->put(kTaskRepositoryKind, taskIds[i], std::move(*entry));
    }
}

// Stores the JSON as given, under the id the caller names, without decoding it or comparing that
// id with the one inside. Does nothing when there is no cache.
QCoro::Task<> TaskRepository::cacheTaskJson(QString id, Json raw) {
    if (m_cache)
        co_await m_cache->put(kTaskRepositoryKind, std::move(id), std::move(raw));
}

// Here the body itself is the list, not an object with a list inside as for completed tasks.
QCoro::Task<QList<EntityVersion>> TaskRepository::getTaskVersions(QString taskId, std::shared_ptr<CancelToken> cancel) {
    HttpResponse response =
        co_await send(QStringLiteral("GET"), taskVersionsPath(taskId), {}, std::nullopt, std::move(cancel));
    co_return readResponseList(response.data, readTaskVersionRow, QStringLiteral("TaskRepository.getTaskVersions"));
}

QCoro::Task<TaskVersionDetail> TaskRepository::getTaskVersion(QString taskId, QString versionId,
                                                              std::shared_ptr<CancelToken> cancel) {
    HttpResponse response = co_await send(QStringLiteral("GET"), pathWithId(taskVersionsPath(taskId), versionId), {},
                                          std::nullopt, std::move(cancel));
    co_return readResponseObject(response.data, readTaskVersionDetail, QStringLiteral("TaskRepository.getTaskVersion"));
}

QCoro::Task<Task> TaskRepository::restoreTaskVersion(QString taskId, QString versionId,
                                                     std::shared_ptr<CancelToken> cancel) {
    HttpResponse response = co_await send(QStringLiteral("POST"),
                                          pathWithId(taskVersionsPath(taskId), versionId, QStringLiteral("restore")),
                                          {}, std::nullopt, std::move(cancel));
    // Decoded before the raw JSON is moved into the cache below. An unreadable answer still fails
    // the call; only a failed cache write is forgiven.
    Task task = readResponseObject(response.data, readTask, QStringLiteral("TaskRepository.restoreTaskVersion"));
    // Under the id asked for, whatever id the answer carries: that is the record the caller shows. The server
    // took the restore, so a cache that refuses the copy is only logged.
    try {
        co_await cacheTaskJson(std::move(taskId), std::move(response.data));
    } catch (const CancelledError&) {
        // Has its own handler ahead of the general one, so that a cancellation reaches the caller
        // and is not logged as a failed write.
        throw;
    } catch (const std::exception& error) {
        logError(QStringLiteral("[TaskRepository]"), QStringLiteral("Cache write failed"), error);
    }
    co_return task;
}

// Lenient: a count that is missing or not a number is read as 0, so a body without the two members
// gives zero counts and no error.
QCoro::Task<TaskCounts> TaskRepository::getTaskCounts(std::optional<QString> projectId, std::optional<QString> parentId,
                                                      std::shared_ptr<CancelToken> cancel) {
    HttpResponse response = co_await send(QStringLiteral("GET"), QStringLiteral("/tasks/count"),
                                          countQuery(projectId, parentId), std::nullopt, std::move(cancel));
    co_return readResponseObject(
        response.data,
        [](const Json& body) {
            const auto number = [&body](const char* key) -> qint64 {
                const auto it = body.find(key);
                return it != body.end() && it->is_number() ? static_cast<qint64>(it->get<double>()) : 0;
            };
            return TaskCounts{number("completed"), number("total")};
        },
        QStringLiteral("TaskRepository.getTaskCounts"));
}

// Stricter than getTaskCounts: a missing counts object or a value that is not a number throws a
// TypeError. An empty counts object is accepted and gives an empty result.
QCoro::Task<CompletionCounts> TaskRepository::getCompletionCounts(int year, std::shared_ptr<CancelToken> cancel) {
    auto sending = send(QStringLiteral("GET"), QStringLiteral("/tasks/completion-counts"),
                        {{QStringLiteral("year"), QString::number(year)}}, std::nullopt, std::move(cancel));
    HttpResponse response = co_await sending;
    const Json& body = response.data;
    const auto member = body.is_object() ? body.find("counts") : body.end();
    if (!body.is_object() || member == body.end() || !member->is_object())
        throw TypeError("expected an object \"counts\"");
    CompletionCounts counts;
    for (auto it = member->begin(); it != member->end(); ++it) {
        const Json& value = it.value();
        qint64 count = 0;
        // Integers are taken directly, since a detour through double loses exactness above 2^53.
        // Floats are cut toward zero, 3.9 to 3, and must be finite and below 9.2e18 in size: that
        // lies just under 2^63, beyond which the cast to a 64-bit integer is undefined.
        if (value.is_number_integer()) {
            count = value.get<qint64>();
        } else if (value.is_number_float() && std::isfinite(value.get<double>()) &&
                   std::fabs(value.get<double>()) < 9.2e18) {
            count = static_cast<qint64>(std::trunc(value.get<double>()));
        } else {
            TypeError error("expected number");
            // The path is built from the inside out, so the inner key goes first. A bad value
            // under x is reported at counts, then x.
            error.prependKey(it.key());
            error.prependKey("counts");
            throw error;
        }
        counts.insert(QString::fromStdString(it.key()), count);
    }
    co_return counts;
}

// A key appears only when the request sets or clears that field, and null stands for clearing.
// When a clear flag and a value are both given, the flag wins. A request with nothing set gives an
// empty object.
Json TaskRepository::buildUpdateBody(const UpdateTaskRequest& r, const TimezoneService& zone) {
    Json body = Json::object();
    if (r.title())
        body["title"] = text(*r.title());
    if (r.clearDescription())
        body["description"] = nullptr;
    else if (r.description())
        body["description"] = text(*r.description());
    // The editors read the delta first, so it must travel with the plain description.
    if (r.clearDescriptionDelta())
        body["description_delta"] = nullptr;
    else if (r.descriptionDelta())
        body["description_delta"] = text(*r.descriptionDelta());
    // Clearing the date takes its time flag and the duration with it. The duration block comes
    // later and can still replace that null if the request also sets a duration.
    if (r.clearDueDate()) {
        body["due_date"] = nullptr;
        body["has_due_time"] = false;
        body["duration_minutes"] = nullptr;
    } else if (r.dueDate()) {
        // When the request does not say whether the date has a time, the date is converted as if
        // it had one, but the flag itself is left out of the body.
        body["due_date"] = iso(toDueDateWire(*r.dueDate(), r.hasDueTime().value_or(true), zone));
        if (r.hasDueTime())
            body["has_due_time"] = *r.hasDueTime();
    }
    if (r.clearDuration())
        body["duration_minutes"] = nullptr;
    else if (r.durationMinutes())
        body["duration_minutes"] = static_cast<std::int64_t>(*r.durationMinutes());
    // Start date, sort order and parent are sent too: a caller that sets them must not get a
    // success while nothing changes.
    if (r.clearStartDate())
        body["start_date"] = nullptr;
    else if (r.startDate())
        body["start_date"] = iso(*r.startDate());
    // The enum value is the index into the wire table, so the table must list its strings in the
    // order of the enumerators.
    if (r.priority())
        body["priority"] = std::string(EnumTraits<TaskPriority>::wire[static_cast<std::size_t>(*r.priority())]);
    if (r.clearAreaId())
        body["area_id"] = nullptr;
    else if (r.areaId())
        body["area_id"] = text(*r.areaId());
    // A change of project drops the section, which belonged to the old one. This must stay ahead
    // of the section block: moving to project P with section S first writes null and then S, while
    // the reverse order would lose S.
    if (r.clearProjectId()) {
        body["project_id"] = nullptr;
        body["section_id"] = nullptr;
    } else if (r.projectId()) {
        body["project_id"] = text(*r.projectId());
        body["section_id"] = nullptr;
    }
    if (r.clearSectionId())
        body["section_id"] = nullptr;
    else if (r.sectionId())
        body["section_id"] = text(*r.sectionId());
    if (r.sortOrder())
        body["sort_order"] = static_cast<std::int64_t>(*r.sortOrder());
    if (r.reminderOffsets())
        body["reminder_offsets"] = idList(*r.reminderOffsets());
    // Converted without a zone, unlike the due date: a deadline is sent as a calendar date.
    if (r.clearDeadline())
        body["deadline"] = nullptr;
    else if (r.deadline())
        body["deadline"] = iso(toCalendarDateWire(*r.deadline()));
    if (r.clearParentId())
        body["parent_id"] = nullptr;
    else if (r.parentId())
        body["parent_id"] = text(*r.parentId());
    if (r.clearGoalId())
        body["goal_id"] = nullptr;
    else if (r.goalId())
        body["goal_id"] = text(*r.goalId());
    // Sent only when the caller gives the version it worked from; otherwise the key is absent.
    if (r.expectedVersion())
        body["expected_version"] = static_cast<std::int64_t>(*r.expectedVersion());
    return body;
}

// Frequency, interval and schedule type are sent each time; the remaining parts are left out when
// unset. As with the priority, the enum values index their wire tables, so both orders must match.
Json TaskRepository::buildRecurrenceBody(const SetRecurrenceRequest& rule, const TimezoneService& zone) {
    Json body = Json::object();
    body["frequency"] = std::string(EnumTraits<RecurrenceFrequency>::wire[static_cast<std::size_t>(rule.frequency())]);
    body["interval"] = static_cast<std::int64_t>(rule.interval());
    body["schedule_type"] =
        std::string(EnumTraits<RecurrenceScheduleType>::wire[static_cast<std::size_t>(rule.scheduleType())]);
    // Unset and empty differ: an unset list leaves the key out, an empty one is sent as an empty
    // array.
    if (rule.weekdays())
        body["weekdays"] = idList(*rule.weekdays());
    if (rule.monthDay())
        body["month_day"] = static_cast<std::int64_t>(*rule.monthDay());
    // Goes through the user's zone before it is written in UTC, so the day in the text can differ
    // from the day chosen: midnight on 1 June at UTC+2 is sent as 22:00 on 31 May.
    if (rule.endDate())
        body["end_date"] = iso(userZoneToUtc(*rule.endDate(), zone));
    if (rule.endCount())
        body["end_count"] = static_cast<std::int64_t>(*rule.endCount());
    return body;
}

} // namespace korvella
