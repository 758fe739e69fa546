/*
 * Wires a provider container to fakes for the server, clock, timers, reminders and sound, and
 * attaches it to a window for the widgets under test. A test normally fills the lists through
 * load, acts on widgets in the window, calls settle and then inspects the recorded writes, the
 * active ids or the toast. Reads and writes both pass through serve, which looks at the fixture's
 * lists and flags at the time of each request, so a test can change them between steps.
 */
#pragma once
// A task row in a shown window over a scripted task server, with manual frame time and timers.

#include "core/services/service_providers.h"
#include "core/state/provider_container.h"
#include "features/tasks/completed_tasks.h"
#include "features/tasks/task_mutations.h"
#include "features/tasks/task_providers.h"
#include "features/tasks/task_reminder_planner.h"
#include "features/tasks/tasks_notifier.h"
#include "shared/components/hooks/scheduling_hooks.h"
#include "shared/components/overlay/toast_controller.h"
#include "shared/components/scope/provider_scope.h"
#include "shared/utils/motion_settings.h"
#include "support/manual_frame_time.h"
#include "support/manual_timers.h"
#include "support/run_sync.h"
#include "support/task_fixtures.h"

#include <QApplication>
#include <QTest>

namespace korvella::test {

// Counts the completion sounds.
class FakeAudio final : public AudioService {
public:
    QCoro::Task<> initialize() override { co_return; }
    void playBubble() override { ++plays; }
    int plays = 0;
};

// Both calls finish at once and do nothing, so changing a task schedules no reminders.
class QuietPlanner final : public TaskReminderPlanner {
public:
    QCoro::Task<> scheduleReminders(Task, QList<qint64>, bool) override { co_return; }
    QCoro::Task<> cancelReminders(QString) override { co_return; }
};

// GET /tasks lists `active` (and `subtasks`), GET /tasks/<id> answers the task, writes are recorded and answered
// by `answerFor` (200 with the task by default) or 500 while `failing`.
class TaskRowRig : public testing::ManualFrameTime {
protected:
    TaskRowRig() {
        // The handler captures this and uses members declared after the rig. It is installed in
        // the constructor body, when all of them exist.
        rig.transport->setHandler([this](const HttpRequest& request) { return serve(request); });
    }

    void SetUp() override {
        testing::ManualFrameTime::SetUp();
        setProviderScope(&window, container);
        window.resize(720, 480);
        window.show();
        QApplication::setActiveWindow(&window);
    }

    void TearDown() override {
        // The motion settings are a shared instance, so a test that turns animations off would
        // otherwise affect the tests after it.
        MotionSettings::instance().setDisableAnimations(false);
        testing::ManualFrameTime::TearDown();
    }

    // The request is taken by value, so the coroutine owns its copy for as long as it runs.
    QCoro::Task<HttpResponse> serve(HttpRequest request) {
        const QString path = request.pathPart();
        if (request.method == QLatin1String("GET")) {
            if (path == QLatin1String("/tasks")) {
                // The word "completed" anywhere in the path or query selects the finished tasks;
                // any other GET on this path gets the active ones.
                if (request.pathWithQuery().contains(QStringLiteral("completed")))
                    co_return FakeTransport::answer(200,
                                                    Json{{"tasks", completed}, {"total", qint64(completed.size())}});
                co_return FakeTransport::answer(200, Json{{"tasks", active}});
            }
            // The counts are fixed at zero and do not follow the loaded lists.
            if (path == QLatin1String("/tasks/count"))
                co_return FakeTransport::answer(200, Json{{"completed", 0}, {"total", 0}});
            // Every other GET ends here, whatever its path.
            co_return FakeTransport::answer(404, Json{{"message", "Not found"}});
        }
        // Recorded before the failure check, so rejected writes are listed too. Entries look like
        // "PATCH /tasks/t", without the query, and bodies has an entry at the same index, a null
        // Json if the request carried no data.
        writes << request.method + QLatin1Char(' ') + path;
        bodies << (request.data ? *request.data : Json());
        // Failure wins over answerFor and touches writes only; reads keep working.
        if (failing)
            co_return FakeTransport::answer(500, Json{{"message", "Server error"}});
        if (answerFor)
            co_return FakeTransport::answer(200, answerFor(request));
        // Without answerFor, a write that succeeds gets an empty object.
        co_return FakeTransport::answer(200, Json::object());
    }

    // Replaces both lists, so leaving out the second argument empties the completed one. They are
    // filled before the futures run because serve reads them when the request arrives.
    void load(std::initializer_list<Task> tasks, std::initializer_list<Task> done = {}) {
        active = Json::array();
        for (const Task& t : tasks)
            active.push_back(t.toJson());
        completed = Json::array();
        for (const Task& t : done)
            completed.push_back(t.toJson());
        runSync(container.future(tasksProvider));
        runSync(container.future(completedTasksProvider));
    }

    // Pointers and shared pointers are handed over, so the container and the test see the same
    // fakes. Change the hooks object in place: assigning a new pointer to the member later would
    // not reach the container.
    std::vector<ProviderOverride> overrides() {
        return {taskRepositoryProvider.overrideWithValue(rig.repository),
                taskClockProvider.overrideWithValue(&clock),
                taskTimersProvider.overrideWithValue(&timers),
                taskReminderPlannerProvider.overrideWithValue(std::shared_ptr<TaskReminderPlanner>(planner)),
                audioServiceProvider.overrideWithValue(std::shared_ptr<AudioService>(audio)),
                schedulingHooksProvider.overrideWithValue(hooks)};
    }

    // Lets detached flows and queued calls run.
    static void settle() {
        // One pass may queue work for the next, hence several passes; the fixed number keeps the
        // wait bounded. The manual clock is not advanced here.
        for (int i = 0; i < 6; ++i)
            QCoreApplication::processEvents();
    }

    QStringList activeIds() { return taskIds(container.read(tasksProvider.notifier()).currentList()); }
    std::optional<Toast> toast() { return container.read(toastProvider); }
    QString toastText() { return toast() ? toast()->message() : QString(); }

    TaskRepositoryRig rig;
    ManualClock clock{DateTime::utc(2026, 3, 9, 12)};
    ManualTimers timers;
    std::shared_ptr<QuietPlanner> planner = std::make_shared<QuietPlanner>();
    std::shared_ptr<FakeAudio> audio = std::make_shared<FakeAudio>();
    // Tests put their fakes of the schedule popover and the Move-to picker in.
    std::shared_ptr<SchedulingHooks> hooks = std::make_shared<SchedulingHooks>();
    // Members are initialized in declaration order and overrides() reads the rig, clock, timers,
    // planner, audio and hooks, so those must stay above this line. The window comes after it and
    // is therefore destroyed first, while the container still exists.
    ProviderContainer container{overrides()};
    QWidget window;
    Json active = Json::array();
    Json completed = Json::array();
    bool failing = false;
    std::function<Json(const HttpRequest&)> answerFor;
    QStringList writes;
    QList<Json> bodies;
};

} // namespace korvella::test
