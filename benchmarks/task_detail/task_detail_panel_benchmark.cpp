// The docked detail panel switching between tasks, offscreen: from the row click (the panel's item changes) until
// the new task's view is painted, while the previous task's typed title is still waiting for its save, which the
// switch sends. Each task has 20 subtasks and a 5,000-character description. Beside it the same switches of a bare
// panel that shows a label per task, over the same 100 switches.
#include "core/state/provider_container.h"
#include "core/state/watch.h"
#include "features/task_detail/task_detail_panel_session.h"
#include "features/task_detail/task_detail_view.h"
#include "features/tasks/completed_tasks.h"
#include "features/tasks/task_providers.h"
#include "features/tasks/tasks_notifier.h"
#include "shared/components/animation/frame_scheduler.h"
#include "shared/components/detail_panel/detail_panel_state.h"
#include "shared/components/scope/provider_scope.h"
#include "shared/components/theme/bundled_fonts.h"
#include "support/bench_percentiles.h"
#include "support/run_sync.h"
#include "support/task_fixtures.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <functional>
#include <vector>

using namespace korvella;

namespace {

constexpr int kParents = 10;
constexpr int kSubtasks = 20;
constexpr int kSwitches = 100;

QString fiveThousandCharacters(int seed) {
    QString text;
    const QString words = QStringLiteral("plan the trip book flights hotel near the old town ask about dates ");
    int i = seed;
    while (text.size() < 5000) {
        text += words.mid(i % 20, 40);
        if (++i % 12 == 0)
            text += QStringLiteral("\n\n");
    }
    return text.left(5000);
}

QList<Task> panelBenchTasks() {
    QList<Task> tasks;
    for (int p = 0; p < kParents; ++p) {
        const QString id = QStringLiteral("p%1").arg(p);
        tasks.append(test::makeTask(id).copyWith(
            {.title = QStringLiteral("Parent task %1").arg(p), .description = fiveThousandCharacters(p)}));
        for (int s = 0; s < kSubtasks; ++s)
            tasks.append(test::makeTask(QStringLiteral("p%1-s%2").arg(p).arg(s))
                             .copyWith({.title = QStringLiteral("Subtask %1").arg(s), .parentId = id}));
    }
    return tasks;
}

// The panel body as the shell builds it: a fresh view per item, the previous one dropped.
class PanelBenchHost : public QWidget {
public:
    PanelBenchHost(ProviderContainer& container, std::function<QWidget*(const QString&, QWidget*)> make,
                   QWidget* parent)
        : QWidget(parent)
        , m_make(std::move(make)) {
        new QVBoxLayout(this);
        layout()->setContentsMargins(0, 0, 0, 0);
        m_content = watch(container, detailPanelContentProvider, this, [this](const DetailPanelContent& content) {
            delete m_body;
            m_body = content.kind == DetailPanelContent::Kind::task ? m_make(content.id, this) : nullptr;
            if (m_body) {
                layout()->addWidget(m_body);
                m_body->show();
            }
        });
    }
    QWidget* body() const { return m_body; }

private:
    std::function<QWidget*(const QString&, QWidget*)> m_make;
    QWidget* m_body = nullptr;
    Subscription m_content;
};

// Switches `switches` times round the parents; each switch is timed from the item change to the new body painted.
std::vector<double> panelSwitches(ProviderContainer& container, PanelBenchHost& host, bool typeFirst) {
    std::vector<double> ms;
    QImage image(host.size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    for (int i = 0; i < kSwitches; ++i) {
        if (typeFirst) {
            if (auto* view = dynamic_cast<TaskDetailView*>(host.body()))
                view->session().titleController().setText(QStringLiteral("Typed %1").arg(i));
        }
        QElapsedTimer timer;
        timer.start();
        DetailPanel::openTask(container, QStringLiteral("p%1").arg(i % kParents));
        container.flush();
        QApplication::processEvents();
        host.render(&image);
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    return ms;
}

QCoro::Task<HttpResponse> panelBenchAnswer(HttpRequest request, QList<Task> tasks) {
    if (request.method == QLatin1String("GET") && request.pathPart() == QLatin1String("/tasks")) {
        Json list = Json::array();
        if (!request.pathWithQuery().contains(QStringLiteral("completed")))
            for (const Task& t : tasks)
                list.push_back(t.toJson());
        co_return test::FakeTransport::answer(200, Json{{"tasks", list}, {"total", qint64(list.size())}});
    }
    if (request.pathPart() == QLatin1String("/tasks/count"))
        co_return test::FakeTransport::answer(200, Json{{"completed", 0}, {"total", kSubtasks}});
    const QString id = request.pathPart().section(QLatin1Char('/'), 2, 2);
    for (const Task& t : tasks) {
        if (t.id() == id) {
            Json body = t.toJson();
            if (request.data)
                for (auto it = request.data->begin(); it != request.data->end(); ++it)
                    body[it.key()] = it.value();
            co_return test::FakeTransport::answer(200, body);
        }
    }
    co_return test::FakeTransport::answer(404, Json{{"message", "Not found"}});
}

void BM_TaskDetailPanelSwitch(benchmark::State& state) {
    const QList<Task> tasks = panelBenchTasks();
    test::TaskRepositoryRig rig;
    rig.transport->setHandler([tasks](const HttpRequest& request) { return panelBenchAnswer(request, tasks); });
    ProviderContainer container{{taskRepositoryProvider.overrideWithValue(rig.repository)}};
    runSync(container.future(tasksProvider));
    runSync(container.future(completedTasksProvider));

    QWidget window;
    setProviderScope(&window, container);
    window.resize(1400, 900);
    auto* panel = new PanelBenchHost(
        container,
        [&container](const QString& id, QWidget* parent) { return new TaskDetailView(container, id, parent); },
        &window);
    panel->setGeometry(1000, 0, 400, 900);
    window.show();
    QApplication::processEvents();
    // Once round, so every task's body is loaded the way a user who clicked through the list would find it.
    panelSwitches(container, *panel, false);

    std::vector<double> ours;
    std::vector<double> reference;
    for (auto _ : state) {
        ours = panelSwitches(container, *panel, true);
        // The panel goes (its last save sent) before the bare one takes the same switches.
        delete panel;
        panel = nullptr;
        QApplication::processEvents();
        auto* bare = new PanelBenchHost(
            container,
            [](const QString& id, QWidget* parent) { return new QLabel(QStringLiteral("Task ") + id, parent); },
            &window);
        bare->setGeometry(600, 0, 400, 900);
        bare->show();
        reference = panelSwitches(container, *bare, false);
        delete bare;
    }
    bench::reportBeside(state, "panel", ours, "bare", reference);
    state.counters["p99_under_33ms"] = bench::percentile(ours, 0.99) <= 33.0 ? 1 : 0;
}
BENCHMARK(BM_TaskDetailPanelSwitch)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    registerBundledFonts();
    FrameScheduler::instance().setManualTime(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
