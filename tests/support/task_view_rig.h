#pragma once
// A container for task views: the given active and completed tasks served by a scripted transport, a fixed
// clock and manual timers; attachments (none unless a test adds some) kept in memory. Set the local zone
// (ScopedLocalZone) before making one.

#include "core/state/provider_container.h"
#include "core/time/clock.h"
#include "features/tasks/completed_tasks.h"
#include "features/tasks/task_providers.h"
#include "features/tasks/tasks_notifier.h"
#include "support/fake_attachment_repository.h"
#include "support/manual_timers.h"
#include "support/run_sync.h"
#include "support/task_fixtures.h"

#include <QHash>
#include <QList>

#include <utility>
#include <vector>

namespace korvella::test {

struct TaskViewRig {
    explicit TaskViewRig(QList<Task> active, QList<Task> completed = {}, DateTime now = DateTime::utc(2026, 3, 9, 12),
                         std::vector<ProviderOverride> more = {})
        : clock(now)
        , container(overrides(std::move(more))) {
        serve(std::move(active), std::move(completed));
        runSync(container.future(tasksProvider));
        runSync(container.future(completedTasksProvider));
    }

    // The server's (completed, total) count of a parent's subtasks; {0, 0} for any other.
    QHash<QString, std::pair<qint64, qint64>> subtaskCounts;
    // When set, answers every request but a GET (a test that holds or scripts the writes).
    FakeTransport::Handler writes;

    // What the server lists from now on.
    void serve(QList<Task> active, QList<Task> completed) {
        m_active = std::move(active);
        m_completed = std::move(completed);
        rig.transport->setHandler([this](const HttpRequest& request) { return answer(request); });
    }

    TaskRepositoryRig rig;
    std::shared_ptr<FakeAttachmentRepository> attachments = std::make_shared<FakeAttachmentRepository>();
    ManualClock clock;
    ManualTimers timers;
    ProviderContainer container;

private:
    QCoro::Task<HttpResponse> answer(HttpRequest request) {
        if (writes && request.method != QLatin1String("GET"))
            co_return co_await writes(request);
        const auto query = [&request](const char* key) {
            for (const auto& [k, v] : request.queryParameters)
                if (k == QLatin1String(key))
                    return v;
            return QString();
        };
        if (request.pathPart() == QLatin1String("/tasks/count")) {
            const auto counts = subtaskCounts.value(query("parent_id"));
            co_return FakeTransport::answer(200, Json{{"completed", counts.first}, {"total", counts.second}});
        }
        const bool done = query("status") == QLatin1String("completed");
        Json list = Json::array();
        for (const Task& t : done ? m_completed : m_active)
            list.push_back(t.toJson());
        if (done)
            co_return FakeTransport::answer(200, Json{{"tasks", list}, {"total", list.size()}});
        co_return FakeTransport::answer(200, Json{{"tasks", list}});
    }

    QList<Task> m_active;
    QList<Task> m_completed;

    std::vector<ProviderOverride> overrides(std::vector<ProviderOverride> more) {
        // First, so a test's own attachment store wins.
        more.insert(more.begin(), attachmentRepositoryProvider.overrideWithValue(
                                      std::static_pointer_cast<AttachmentRepository>(attachments)));
        more.push_back(taskRepositoryProvider.overrideWithValue(rig.repository));
        more.push_back(taskClockProvider.overrideWithValue(&clock));
        more.push_back(taskTimersProvider.overrideWithValue(&timers));
        return more;
    }
};

} // namespace korvella::test
