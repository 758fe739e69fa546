// The command palette offscreen in search mode with 10,000 tasks and 2,000 notes of 1-5 KB loaded: the time of
// one keystroke from the key to the repainted rows of its answer (the debounce zeroed, the answer of 20 hits
// from a fake transport through the real client, repository and search state), p50 and p99, over a script of
// typing and deleting. Beside it in the same run, a command-mode keystroke (">…") of the same palette.
// Goal (release build): the search keystroke's p99 at most 8.3 ms, one frame at 120 Hz.
#include "app/shell/command_palette.h"
#include "core/network/api_client.h"
#include "data/repositories/search_repository.h"
#include "features/notes/notes_notifier.h"
#include "features/search/search_providers.h"
#include "features/tasks/tasks_notifier.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/scope/provider_scope.h"
#include "shared/components/search/search_field.h"
#include "shared/components/theme/bundled_fonts.h"
#include "shared/components/theme/theme.h"
#include "support/bench_percentiles.h"
#include "support/fake_secure_store.h"
#include "support/fake_transport.h"
#include "support/shell_fakes.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace korvella {
namespace {

using BenchClock = std::chrono::steady_clock;
double msSince(BenchClock::time_point t0) {
    return std::chrono::duration<double, std::milli>(BenchClock::now() - t0).count();
}

QList<Task> makePaletteBenchTasks() {
    QList<Task> tasks;
    tasks.reserve(10000);
    for (int i = 0; i < 10000; ++i) {
        Task::Fields f;
        f.id = QStringLiteral("task-%1").arg(i);
        f.title = QStringLiteral("Task number %1 about planning").arg(i);
        f.sortOrder = i;
        f.createdAt = DateTime::utc(2026, 1, 1);
        f.updatedAt = f.createdAt;
        tasks.append(Task(std::move(f)));
    }
    return tasks;
}

QList<Note> makePaletteBenchNotes() {
    QList<Note> notes;
    notes.reserve(2000);
    const QString paragraph = QStringLiteral("A line of an ordinary note, about plans, people and the week ahead. ");
    for (int i = 0; i < 2000; ++i) {
        Note::Fields f;
        f.id = QStringLiteral("note-%1").arg(i);
        f.title = QStringLiteral("Note %1").arg(i);
        f.content = paragraph.repeated(15 + (i % 60)); // about 1 to 5 KB
        f.sortOrder = i;
        f.createdAt = DateTime::utc(2025, 1, 1);
        f.updatedAt = f.createdAt;
        notes.append(Note(std::move(f)));
    }
    return notes;
}

class PaletteBenchTasks : public TasksNotifier {
public:
    QCoro::Task<QList<Task>> build(Ref&) override {
        QList<Task> tasks = makePaletteBenchTasks();
        co_return tasks;
    }
};

class PaletteBenchNotes : public NotesNotifier {
public:
    QCoro::Task<QList<Note>> build(Ref&) override {
        QList<Note> notes = makePaletteBenchNotes();
        co_return notes;
    }
};

// 20 hits of mixed kinds named after the query, in the shape of the path asked.
HttpResponse paletteBenchAnswer(const HttpRequest& request) {
    QString q;
    for (const auto& [key, value] : request.queryParameters)
        if (key == QLatin1String("q"))
            q = value;
    static const char* const kinds[] = {"task", "note", "project", "person", "goal"};
    const bool hybrid = request.pathPart() == QLatin1String("/search/hybrid");
    Json results = Json::array();
    for (int i = 0; i < 20; ++i) {
        Json hit{{"id", "hit-" + std::to_string(i)},
                 {"entity_type", kinds[i % 5]},
                 {hybrid ? "title" : "name", (q + QStringLiteral(" hit %1").arg(i)).toStdString()},
                 {"subtitle", i % 3 == 0 ? Json("Work \u00b7 Planning") : Json()},
                 {"priority", i % 5 == 0 ? Json("high") : Json()}};
        results.push_back(std::move(hit));
    }
    Json body{{"results", std::move(results)}, {"query", q.toStdString()}};
    if (hybrid) {
        body["strategy"] = "balanced";
        body["total_keyword_matches"] = 20;
        body["total_semantic_matches"] = 0;
    }
    return test::FakeTransport::answer(200, std::move(body));
}

QCoro::Task<HttpResponse> answerPaletteBench(const HttpRequest& request) {
    co_return paletteBenchAnswer(request);
}

struct PaletteRig {
    PaletteRig()
        : transport(std::make_shared<test::FakeTransport>())
        , shell(QStringLiteral("u1"),
                {tasksProvider.overrideWith([] { return std::make_shared<PaletteBenchTasks>(); }),
                 notesProvider.overrideWith([] { return std::make_shared<PaletteBenchNotes>(); }),
                 searchDebounceProvider.overrideWithValue(std::chrono::milliseconds(0)),
                 searchRepositoryProvider.overrideWithValue(std::make_shared<SearchRepository>(
                     std::make_shared<ApiClient>(ClientOptions{QStringLiteral("http://127.0.0.1:1")}, transport))),
                 secureStorageProvider.overrideWithValue(std::make_shared<test::FakeSecureStore>())}) {
        transport->setHandler([](const HttpRequest& request) { return answerPaletteBench(request); });
        ProviderContainer& container = *shell.container;
        keepTasks = container.listen(tasksProvider, [](const auto&) {});
        keepNotes = container.listen(notesProvider, [](const auto&) {});
        while (!container.read(tasksProvider).hasValue() || !container.read(notesProvider).hasValue())
            QCoreApplication::processEvents();
        window.resize(1000, 800);
        Theme::install(&window, Theme::light());
        setProviderScope(&window, container);
        window.show();
        openCommandPalette(&window);
        QCoreApplication::processEvents();
        modal = qobject_cast<QuickFindModal*>(OverlayHost::of(&window)->topOverlay()->content());
        input = modal->field()->input();
    }

    void key(const QString& next) {
        const QString now = input->text();
        if (next.size() > now.size()) {
            const QChar c = next.back();
            int code = int(Qt::Key_A) + (c.toLower().unicode() - 'a');
            if (c == QLatin1Char(' '))
                code = Qt::Key_Space;
            else if (c == QLatin1Char('>'))
                code = Qt::Key_Greater;
            QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, QString(c));
            QApplication::sendEvent(input, &press);
        } else {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
            QApplication::sendEvent(input, &press);
        }
    }
    // A search keystroke: the key, then the event loop until the rows show this query's answer, then the paint.
    double searchKeystroke(const QString& next) {
        const auto t0 = BenchClock::now();
        key(next);
        const QString first = next + QStringLiteral(" hit 0");
        while (next.trimmed().isEmpty() ? false : (modal->resultNames().value(0) != first))
            QCoreApplication::processEvents();
        modal->repaint();
        return msSince(t0);
    }
    double commandKeystroke(const QString& next) {
        const auto t0 = BenchClock::now();
        key(next);
        QCoreApplication::processEvents();
        modal->repaint();
        return msSince(t0);
    }
    void clearTo(const QString& text) {
        modal->setText(text);
        QCoreApplication::processEvents();
    }

    std::shared_ptr<test::FakeTransport> transport;
    test::ShellContainer shell;
    Subscription keepTasks;
    Subscription keepNotes;
    QWidget window;
    QuickFindModal* modal = nullptr;
    QLineEdit* input = nullptr;
};

const QStringList& searchScript() {
    static const QStringList script{QStringLiteral("p"),     QStringLiteral("pl"),    QStringLiteral("pla"),
                                    QStringLiteral("plan"),  QStringLiteral("plan "), QStringLiteral("plan w"),
                                    QStringLiteral("plan "), QStringLiteral("plan"),  QStringLiteral("pla"),
                                    QStringLiteral("pl"),    QStringLiteral("p")};
    return script;
}

const QStringList& commandScript() {
    static const QStringList script{QStringLiteral(">t"),     QStringLiteral(">to"),    QStringLiteral(">tog"),
                                    QStringLiteral(">togg"),  QStringLiteral(">toggl"), QStringLiteral(">toggle"),
                                    QStringLiteral(">toggl"), QStringLiteral(">togg"),  QStringLiteral(">tog"),
                                    QStringLiteral(">to"),    QStringLiteral(">t")};
    return script;
}

void BM_PaletteSearchKeystroke(benchmark::State& state) {
    PaletteRig rig;
    std::vector<double> search;
    std::vector<double> command;
    for (auto _ : state) {
        rig.clearTo(QString());
        for (const QString& next : searchScript())
            search.push_back(rig.searchKeystroke(next));
        rig.clearTo(QStringLiteral(">"));
        for (const QString& next : commandScript())
            command.push_back(rig.commandKeystroke(next));
    }
    bench::reportBeside(state, "search_keystroke", search, "command_keystroke", command);
    state.counters["requests"] = double(rig.transport->sent.size());
}
BENCHMARK(BM_PaletteSearchKeystroke)->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace korvella

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    korvella::registerBundledFonts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
