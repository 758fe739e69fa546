#pragma once

#include "core/async/cancel_token.h"
#include "core/async/keyed_single_flight.h"
#include "core/json/json.h"
#include "core/network/http_headers.h"
#include "core/network/http_response.h"
#include "data/models/entity_version.h"
#include "data/models/task.h"
#include "data/models/xp_award.h"

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace korvella {

class TimezoneService;

class ApiClient;
class ConnectivityService;
class EntityCache;

// What completing a task answered: the task (advanced, for a recurring one), the record of
// the occurrence that was done (recurring tasks only) and the experience award.
struct TaskCompletionResult {
    Task task;
    std::optional<Task> completedInstance;
    std::optional<XpAwardResult> award;
};

// One page of completed tasks, newest completion first.
struct CompletedTasksPage {
    bool hasMore = false;
    QList<Task> tasks;
    qint64 total = 0;
};

// The active list and whether the server answered it (false: it came from the cache).
struct ActiveTasksRead {
    QList<Task> tasks;
    bool fromServer = false;
};

// Completed and total tasks of a project or a parent task, as the server counts them.
struct TaskCounts {
    qint64 completed = 0;
    qint64 total = 0;
    friend bool operator==(const TaskCounts&, const TaskCounts&) = default;
};

// Tasks completed per local day of one year, by day key ("2026-03-05"), exactly as the server counted them.
using CompletionCounts = QMap<QString, qint64>;

// The one road of tasks to the server; keeps the entity cache's kind "task" in step with
// what the server answered.
class TaskRepository {
public:
    static constexpr int kActiveLimit = 10000;
    static constexpr int kCompletedPageSize = 50;
    static constexpr int kWorkerDecodeThreshold = 500;
    static constexpr int kMaxActivePages = 10;

    // Due times are sent as instants of their wall time in `zone`, the user's zone.
    TaskRepository(std::shared_ptr<ApiClient> client, EntityCache* cache,
                   std::shared_ptr<ConnectivityService> connectivity, const TimezoneService* zone);

    // Every call takes the cancel token of its owner (a provider build's or a notifier's); cancelling it
    // aborts the request and the call ends with a CancelledError.
    QCoro::Task<QList<Task>> getActiveTasks(std::shared_ptr<CancelToken> cancel = nullptr);
    // The same read, saying whether the server answered. `onCached`, when given, is called with the cached
    // list as soon as it is decoded, before the server is asked; only when the cache holds tasks.
    // Without `onCached` the cache is read only when the server does not answer.
    QCoro::Task<ActiveTasksRead> readActiveTasks(std::shared_ptr<CancelToken> cancel = nullptr,
                                                 std::function<void(const QList<Task>&)> onCached = nullptr);
    // The server's copy of tasks the change feed named, each asked for alone: an open one is put into the cache
    // and returned; a completed one, one the server no longer has and each of `deletes` are taken out of the
    // cache and listed in `gone`. Any other failure propagates and changes nothing.
    struct ChangedTasks {
        QList<Task> open;
        QStringList gone;
    };
    QCoro::Task<ChangedTasks> readChangedTasks(QStringList ids, QStringList deletes = {});
    QCoro::Task<CompletedTasksPage> getCompletedTasks(qint64 offset, std::optional<DateTime> completedBefore,
                                                      std::shared_ptr<CancelToken> cancel = nullptr);
    QCoro::Task<Task> getTask(QString id, std::shared_ptr<CancelToken> cancel = nullptr);
    QCoro::Task<Task> createTask(CreateTaskRequest request, std::shared_ptr<CancelToken> cancel = nullptr,
                                 std::optional<QString> idempotencyKey = std::nullopt);
    QCoro::Task<Task> updateTask(QString id, UpdateTaskRequest request, std::shared_ptr<CancelToken> cancel = nullptr);
    QCoro::Task<> deleteTask(QString id, std::shared_ptr<CancelToken> cancel = nullptr);
    QCoro::Task<TaskCompletionResult> completeTask(QString id, std::optional<DateTime> expectedDueDate,
                                                   std::shared_ptr<CancelToken> cancel = nullptr);
    QCoro::Task<Task> uncompleteTask(QString id, std::shared_ptr<CancelToken> cancel = nullptr);
    QCoro::Task<Task> skipOccurrence(QString id, std::shared_ptr<CancelToken> cancel = nullptr);
    QCoro::Task<Task> unAdvanceTask(QString id, std::shared_ptr<CancelToken> cancel = nullptr);
    QCoro::Task<Task> setRecurrence(QString id, SetRecurrenceRequest rule,
                                    std::shared_ptr<CancelToken> cancel = nullptr);
    QCoro::Task<Task> clearRecurrence(QString id, std::shared_ptr<CancelToken> cancel = nullptr);
    // `project`: none leaves the project alone; the empty text moves the tasks to the Inbox.
    QCoro::Task<> reorderTasks(QStringList taskIds, std::optional<QString> project,
                               std::shared_ptr<CancelToken> cancel = nullptr);
    QCoro::Task<> cacheTaskJson(QString id, Json raw);

    // The task's earlier states, in the server's order (newest first), and one of them with its content. Neither
    // reads nor writes the cache: without a connection they fail.
    QCoro::Task<QList<EntityVersion>> getTaskVersions(QString taskId, std::shared_ptr<CancelToken> cancel = nullptr);
    QCoro::Task<TaskVersionDetail> getTaskVersion(QString taskId, QString versionId,
                                                  std::shared_ptr<CancelToken> cancel = nullptr);
    // Takes the task back to that state (the server first keeps the current one as a further version). The
    // answer is cached under `taskId` once it has been read; never queued offline.
    QCoro::Task<Task> restoreTaskVersion(QString taskId, QString versionId,
                                         std::shared_ptr<CancelToken> cancel = nullptr);
    // Exactly one of the two ids.
    QCoro::Task<TaskCounts> getTaskCounts(std::optional<QString> projectId, std::optional<QString> parentId,
                                          std::shared_ptr<CancelToken> cancel = nullptr);
    // GET /tasks/completion-counts?year=<year>: the answer's "counts" object, each value truncated toward zero.
    // An answer without that object, or with a count that is not a number, throws its read error unchanged.
    QCoro::Task<CompletionCounts> getCompletionCounts(int year, std::shared_ptr<CancelToken> cancel = nullptr);

    // The PUT body of an update, key by key.
    static Json buildUpdateBody(const UpdateTaskRequest& request, const TimezoneService& zone);
    static Json buildRecurrenceBody(const SetRecurrenceRequest& rule, const TimezoneService& zone);
    // Reads a list of task objects; an item that is not a task fails the whole list with the
    // unreadable-answer error naming the item ("label[3]: ...").
    static QList<Task> decodeTaskList(const Json& list, const QString& label);

private:
    QCoro::Task<HttpResponse> send(QString method, QString path, QList<QPair<QString, QString>> query,
                                   std::optional<Json> body, std::shared_ptr<CancelToken> cancel,
                                   HttpHeaders headers = HttpHeaders());
    QCoro::Task<Task> readTaskAnswer(QString method, QString path, QString label, std::optional<Json> body,
                                     std::shared_ptr<CancelToken> cancel, HttpHeaders headers = HttpHeaders());
    static QCoro::Task<HttpResponse> sendOn(std::shared_ptr<ApiClient> client, QString method, QString path,
                                            QList<QPair<QString, QString>> query, std::optional<Json> body,
                                            std::shared_ptr<CancelToken> cancel, HttpHeaders headers = HttpHeaders());
    // The cached active list; none when the cache holds no tasks or cannot be read.
    static QCoro::Task<std::optional<QList<Task>>> readCachedActiveTasks(QPointer<EntityCache> cache);
    // The server's active list, decoded and put into `cache` (when it still holds the same user). Each page is
    // turned into the cache's texts on a worker as it arrives, so no page is held as a tree while the next is asked
    // for, and each task is read from its text.
    static QCoro::Task<QList<Task>> fetchAndStoreActiveList(std::shared_ptr<ApiClient> client,
                                                            QPointer<EntityCache> cache);

    std::shared_ptr<ApiClient> m_client;
    EntityCache* m_cache;
    std::shared_ptr<ConnectivityService> m_connectivity;
    const TimezoneService* m_zone;
    // By the cache's user: a read after a change of user never joins the previous user's. Shared by copies of this
    // repository.
    std::shared_ptr<KeyedSingleFlight<QString, QList<Task>>> m_activeRead;
};

} // namespace korvella
