// The notes screen offscreen over 10,000 notes, beside the bare VirtualListView with 10,000 plain rows in the same
// run: (a) the open to the first paint, at 10,000 and at 1,000 notes; (b) the time of each of 200 wheel steps
// (the step and the paint of the rows it brings in), p50 and p99. Goals (release build): (a) 10,000 notes within
// 1.5x of 1,000; (b) p99 at most 8 ms. The notes are loaded before the screen opens, as at start-up.
#include "core/state/provider_container.h"
#include "data/session/session_providers.h"
#include "features/notes/note_mutations.h"
#include "features/notes/notes_notifier.h"
#include "features/notes/notes_screen.h"
#include "shared/components/list/virtual_list_model.h"
#include "shared/components/list/virtual_list_view.h"
#include "shared/components/theme/bundled_fonts.h"
#include "shared/components/theme/theme.h"
#include "support/bench_percentiles.h"
#include "support/fake_secure_store.h"
#include "support/project_overrides.h"

#include <QApplication>
#include <QPainter>
#include <QWheelEvent>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace korvella {
namespace {

// The bare list's rowCount returns this too, so changing it keeps both lists of the wheel
// comparison at the same length.
constexpr int kManyNotes = 10000;
constexpr int kFewNotes = 1000;
constexpr int kWheelSteps = 200;
// The notes' change times and the clock handed to the screen both start from this fixed moment, so
// the data does not depend on the day of the run.
const DateTime kNow = DateTime::utc(2026, 3, 9, 12);

using Clock = std::chrono::steady_clock;
// The steady clock does not jump when the system time is adjusted, so a measured step cannot come
// out negative.
double msSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Notes as a long-used account has them: one in 50 pinned, a third in a project or an area, most with a preview,
// changed over the last year.
QList<Note> makeNotes(int count) {
    // Everything is derived from the index, with no random source, so two runs get equal notes and
    // the shorter list equals the start of the longer one.
    QList<Note> notes;
    notes.reserve(count);
    for (int i = 0; i < count; ++i) {
        Note::Fields f;
        f.id = QStringLiteral("note-%1").arg(i);
        f.title = QStringLiteral("Note number %1 with a title of ordinary length").arg(i);
        if (i % 4 != 0)
            f.content = QStringLiteral("The first line of note %1, long enough to fill the preview of its row\n"
                                       "and a second line that stays inside")
                            .arg(i);
        f.isPinned = i % 50 == 0;
        // The remainders decide the place: note 1 goes into p1, note 2 into a1, while notes 0, 3
        // and 5 stay in neither. Both ids are the ones benchAreas defines.
        if (i % 3 == 1)
            f.projectId = QStringLiteral("p1");
        else if (i % 3 == 2 && i % 2 == 0)
            f.areaId = QStringLiteral("a1");
        f.sortOrder = i;
        f.createdAt = DateTime::utc(2025, 1, 1);
        // Goes back i % 365 days and then i more seconds, so no two of the 10,000 notes share a
        // change time: note 1 lies a day and a second before kNow, note 365 on the same day as
        // note 0 but 365 seconds earlier.
        f.updatedAt = kNow.addSeconds(-std::int64_t(i % 365) * 86400 - i);
        notes.append(Note(std::move(f)));
    }
    return notes;
}

QList<AreaWithProjects> benchAreas() {
    AreaWithProjects::Fields home;
    home.id = QStringLiteral("a1");
    home.name = QStringLiteral("Home");
    home.color = QStringLiteral("#6B9DAE");
    ProjectWithSubprojects::Fields work;
    work.id = QStringLiteral("p1");
    work.name = QStringLiteral("Work");
    work.color = QStringLiteral("#C79472");
    work.areaId = QStringLiteral("a1");
    // The project sits inside the area that its own areaId names; the two have to agree when
    // either id is changed.
    home.projects = {ProjectWithSubprojects(std::move(work))};
    return {AreaWithProjects(std::move(home))};
}

class FixedNotes : public NotesNotifier {
public:
    explicit FixedNotes(QList<Note> notes)
        : m_notes(std::move(notes)) {}
    QCoro::Task<QList<Note>> build(Ref&) override {
        // Hands out a copy and leaves the member as it was, so a repeated build yields the same
        // notes.
        QList<Note> notes = m_notes;
        co_return notes;
    }

private:
    QList<Note> m_notes;
};

struct NotesRig {
    // The notes are made inside the provider's factory and the constructor returns only once they
    // are loaded, so that work stays out of the timed parts.
    explicit NotesRig(int count)
        : container({notesProvider.overrideWith([count] { return std::make_shared<FixedNotes>(makeNotes(count)); }),
                     noteClockProvider.overrideWithValue(&clock), test::areasWithProjectsOverride(benchAreas()),
                     secureStorageProvider.overrideWithValue(std::make_shared<test::FakeSecureStore>())}) {
        window.resize(720, 900);
        Theme::install(&window, Theme::light());
        keep = container.listen(notesProvider, [](const auto&) {});
        // The list comes from a coroutine, so the event loop is turned until a value is there. The
        // wait has no time limit.
        while (!container.read(notesProvider).hasValue())
            QCoreApplication::processEvents();
    }
    // Expects no screen to be open, since the pointer is overwritten. The window stays visible
    // after the first call, and a child added to a visible window is not shown by itself, hence
    // the separate show() of the screen.
    void open() {
        screen = new NotesScreen(container, nullptr, &window);
        screen->setGeometry(window.rect());
        screen->show();
        window.show();
        // Waits for real rows as well as for the data state, so that a loading or still empty body
        // is not what gets timed. With a count of 0 it would not end.
        while (screen->bodyState() != NotesScreen::BodyState::data || screen->model()->rowCount() == 0)
            QCoreApplication::processEvents();
        // repaint() paints before it returns, whereas update() would only queue the paint and
        // leave it outside the caller's timing.
        window.repaint();
    }
    // Events left over from the deleted screen are handled here, where the callers do not measure,
    // so they do not fall into the next open.
    void close() {
        delete screen;
        screen = nullptr;
        QCoreApplication::processEvents();
    }

    // The order of the members matters. The container is given the clock's address, and the
    // screen, a child of the window, uses the container; destruction runs from the bottom up, so
    // window and screen go first, then the subscription, the container and the clock.
    ManualClock clock{kNow};
    ProviderContainer container;
    Subscription keep;
    QWidget window;
    NotesScreen* screen = nullptr;
};

// The bare list: 10,000 painted rows of a fixed height.
class PlainNoteBenchRow : public QWidget {
public:
    using QWidget::QWidget;
    int row = 0;
    QSize sizeHint() const override { return {300, 72}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.drawText(rect().adjusted(20, 0, 0, 0), Qt::AlignVCenter, QString::number(row));
    }
};
class PlainNoteBenchModel : public VirtualListModel {
public:
    int rowCount() const override { return kManyNotes; }
    QWidget* createRow(int, QWidget* parent) override { return new PlainNoteBenchRow(parent); }
    void bindRow(QWidget* w, int row) override {
        // The cast holds because createRow makes no other type. Setting the plain field does not
        // repaint anything, so a reused row needs the update() to show its new number.
        static_cast<PlainNoteBenchRow*>(w)->row = row;
        w->update();
    }
};
struct BareRig {
    // Window size and theme match those of NotesRig, so that the two lists differ in their rows
    // and not in the area painted.
    BareRig() {
        window.resize(720, 900);
        Theme::install(&window, Theme::light());
        list = new VirtualListView(&window);
        list->setGeometry(window.rect());
        list->setModel(&model);
        window.show();
        QCoreApplication::processEvents();
        window.repaint();
    }
    // Declared before the window so that it outlives the list, which holds its address and is
    // deleted with the window.
    PlainNoteBenchModel model;
    QWidget window;
    VirtualListView* list = nullptr;
};

// An angle of -120 is one notch of an ordinary wheel, downwards. Both sendEvent() and repaint()
// work synchronously, so the scroll and its paint lie between the two clock readings.
double wheelStep(VirtualListView* list) {
    const auto t0 = Clock::now();
    QWheelEvent wheel(QPointF(100, 100), QPointF(100, 100), {}, QPoint(0, -120), Qt::NoButton, {}, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(list->viewport(), &wheel);
    list->viewport()->repaint();
    return msSince(t0);
}

std::vector<double> scrollSteps(VirtualListView* list) {
    // Smooth scrolling would spread one step's movement over later moments, outside its
    // measurement. Starting from the top makes each round cover the same rows.
    list->setSmoothScrolling(false);
    list->scrollTo(0);
    QCoreApplication::processEvents();
    std::vector<double> steps;
    for (int i = 0; i < kWheelSteps; ++i)
        steps.push_back(wheelStep(list));
    return steps;
}

void BM_OpenNotesScreen(benchmark::State& state) {
    NotesRig rig(int(state.range(0)));
    for (auto _ : state) {
        rig.open();
        // Closing is needed for the next open() but is not part of the figure.
        state.PauseTiming();
        rig.close();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenNotesScreen)->Arg(kFewNotes)->Arg(kManyNotes)->Unit(benchmark::kMillisecond);

// A rebuild that finds nothing changed (the selection starting, the tabs' providers): the rows are compared, not
// made again.
void BM_RebuildUnchanged(benchmark::State& state) {
    NotesRig rig(int(state.range(0)));
    rig.open();
    for (auto _ : state)
        rig.screen->rebuildNow();
}
BENCHMARK(BM_RebuildUnchanged)->Arg(kFewNotes)->Arg(kManyNotes)->Unit(benchmark::kMillisecond);

// The 200 steps of the screen and of the bare list, each round interleaved.
void BM_WheelStepsBesideTheBareList(benchmark::State& state) {
    NotesRig rig(kManyNotes);
    rig.open();
    BareRig bare;
    std::vector<double> notes, plain;
    // Taking turns spreads a slow phase of the machine over both lists. Five iterations of 200
    // steps give 1,000 values a side.
    for (auto _ : state) {
        const std::vector<double> a = scrollSteps(rig.screen->list());
        notes.insert(notes.end(), a.begin(), a.end());
        const std::vector<double> b = scrollSteps(bare.list);
        plain.insert(plain.end(), b.begin(), b.end());
    }
    bench::reportBeside(state, "notes_screen_step", notes, "bare_list_step", plain);
}
// The count is fixed because the library would otherwise choose it by itself, and with it the
// number of samples behind the percentiles.
BENCHMARK(BM_WheelStepsBesideTheBareList)->Iterations(5)->Unit(benchmark::kMillisecond);

// The figures the goals are stated in, measured side by side.
void printSummary() {
    NotesRig few(kFewNotes);
    NotesRig many(kManyNotes);
    std::vector<double> openFew, openMany;
    // Of 21 values the 11th is the middle one, so the median shrugs off the first open, which also
    // has to show the window.
    for (int i = 0; i < 21; ++i) {
        auto t0 = Clock::now();
        few.open();
        openFew.push_back(msSince(t0));
        few.close();
        t0 = Clock::now();
        many.open();
        openMany.push_back(msSince(t0));
        many.close();
    }

    // The loop above left both rigs closed, and the wheel steps and the widget count below need a
    // live screen.
    many.open();
    BareRig bare;
    std::vector<double> notesSteps, bareSteps;
    for (int round = 0; round < 5; ++round) {
        const std::vector<double> a = scrollSteps(many.screen->list());
        notesSteps.insert(notesSteps.end(), a.begin(), a.end());
        const std::vector<double> b = scrollSteps(bare.list);
        bareSteps.insert(bareSteps.end(), b.begin(), b.end());
    }
    const double fewMs = bench::percentile(openFew, 0.5);
    const double manyMs = bench::percentile(openMany, 0.5);
    std::printf("\n(a) open to first paint: %d notes %.2f ms, %d notes %.2f ms, ratio %.2f (goal <= 1.5)\n", kManyNotes,
                manyMs, kFewNotes, fewMs, manyMs / fewMs);
    std::printf("(b) per wheel step over %d steps x 5: notes screen p50 %.2f ms, p99 %.2f ms; bare list p50 %.2f ms, "
                "p99 %.2f ms (goal p99 <= 8 ms)\n",
                kWheelSteps, bench::percentile(notesSteps, 0.5), bench::percentile(notesSteps, 0.99),
                bench::percentile(bareSteps, 0.5), bench::percentile(bareSteps, 0.99));
    std::printf("    row widgets in existence after scrolling: %d\n", many.screen->list()->rowWidgetCount());
}

} // namespace
} // namespace korvella

int main(int argc, char** argv) {
    // Qt picks its platform plugin while the application object is constructed, so the variable
    // has to be set before that.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    korvella::registerBundledFonts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    korvella::printSummary();
    return 0;
}
