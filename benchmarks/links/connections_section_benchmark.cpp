// An item's Connections section, expanded, over 100 links, 20 incoming links and 50 possible connections already
// loaded: making it and painting it offscreen, goal 16 ms (one frame). Beside it, 170 plain painted rows in a
// VirtualListView built and painted in the same window, the same run.
#include "features/connections/connection_groups.h"
#include "features/connections/connections_section.h"
#include "shared/components/list/virtual_list_model.h"
#include "shared/components/list/virtual_list_view.h"
#include "shared/components/theme/bundled_fonts.h"
#include "shared/components/theme/theme_metrics.h"
#include "support/connections_view_rig.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace korvella;

namespace {

// Times how long it takes to make a widget, lay it out and paint it into an image, once for the
// Connections section and once for a plain list. Both are built by one SectionStand in the same
// window and painted onto the same image, and each is handed to the caller, who deletes it off the
// clock. The stand loads its data once, for the item key declared here, and serves both the
// benchmarks and the final summary. main must create it before either of them runs.
const EntityKey kBenchItem{QStringLiteral("person"), QStringLiteral("p1")};

// A row that costs little more than one filled square and one short text, to give the section a
// low mark to be compared with.
class SectionBenchRow : public QWidget {
public:
    using QWidget::QWidget;
    int row = 0;
    QSize sizeHint() const override { return {300, int(tokens::size.listRowHeight)}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(QRect(16, 14, 20, 20), Qt::gray);
        p.drawText(rect().adjusted(48, 0, 0, 0), Qt::AlignVCenter, QString::number(row));
    }
};

class SectionBenchModel : public VirtualListModel {
public:
    // 100 links + 20 incoming + 50 possible; change it together with the loops in SectionStand.
    int rowCount() const override { return 170; }
    QWidget* createRow(int, QWidget* parent) override { return new SectionBenchRow(parent); }
    // The cast relies on createRow making nothing but SectionBenchRow.
    void bindRow(QWidget* w, int row) override { static_cast<SectionBenchRow*>(w)->row = row; }
};

// The rig with its lists loaded and held loaded (a listener on each) while the benchmark makes sections.
struct SectionStand {
    test::ConnectionsViewRig rig{QSize(480, 800)};
    // Declared after rig, so the subscriptions are released before the container they came from.
    std::vector<Subscription> keep;
    // The same size as the geometry given to both widgets, so each is painted in full.
    QImage canvas{480, 800, QImage::Format_ARGB32_Premultiplied};

    SectionStand() {
        auto& r = *rig.repository;
        // Gives 40 manual links, 45 system ones and 15 structural ones. Link 41 is a system link
        // to a note with the relation "references", as 41 is odd; link 90 is structural,
        // "in_project", and leads to a project.
        for (int i = 0; i < 100; ++i) {
            const char* kind = i < 40 ? "manual" : i < 85 ? "system" : "structural";
            const QString relation = i < 85 ? (i % 2 ? QStringLiteral("references") : QStringLiteral("similar_to"))
                                            : QStringLiteral("in_project");
            r.links.append(test::connectionsLink(QStringLiteral("l%1").arg(i), QStringLiteral("Linked item %1").arg(i),
                                                 QString::fromLatin1(kind), relation,
                                                 i < 85 ? QStringLiteral("note") : QStringLiteral("project")));
        }
        for (int i = 0; i < 20; ++i)
            r.backlinks.append(test::connectionsBacklink(
                QStringLiteral("b%1").arg(i), QStringLiteral("Incoming note %1").arg(i), QStringLiteral("references"),
                QStringLiteral("system"), QStringLiteral("established"),
                QStringLiteral("…a line of the note around the mention…")));
        for (int i = 0; i < 50; ++i)
            r.suggestions.append(test::connectionsLink(QStringLiteral("s%1").arg(i),
                                                       QStringLiteral("Possible item %1").arg(i), "system",
                                                       QStringLiteral("references"), QStringLiteral("task")));
        // Kept equal to the number of suggestions added above.
        r.count = 50;
        // Takes any argument types, so one empty callback serves all four providers. Only the act
        // of listening matters here.
        const auto ignore = [](const auto&) {};
        keep.push_back(rig.container->listen(entityLinksProvider(kBenchItem), ignore));
        keep.push_back(rig.container->listen(entityBacklinksProvider(kBenchItem), ignore));
        keep.push_back(rig.container->listen(entitySuggestionsProvider(kBenchItem), ignore));
        keep.push_back(rig.container->listen(suggestionsCountProvider(kBenchItem), ignore));
        rig.show();
        // Loading finishes here, before any section is made, so waiting for data is not part of
        // the measurement.
        rig.settle();
    }

    // Made, expanded with its groups open, laid out and painted once; the caller deletes it (not timed).
    QWidget* buildAndPaintSection() {
        auto* section = new ConnectionsSection(*rig.container, &rig.navigator, kBenchItem, rig.window.get());
        section->setExpanded(true);
        // The groups are reached through the panel, so the section is expanded first. The panel
        // and both groups may be null, and one that is missing is simply passed over.
        if (ConnectionsPanel* panel = section->panel()) {
            if (StructureSection* structure = panel->structureSection())
                structure->setExpandedNow(true);
            if (PossiblyRelatedSection* possible = panel->possiblyRelatedSection())
                possible->setExpandedNow(true);
        }
        section->setGeometry(0, 0, 480, 800);
        section->show();
        // No event loop runs between these steps, so the posted layout requests are delivered by
        // hand and their cost stays inside the timing.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // The image is reused, so what the previous widget painted has to be cleared first.
        canvas.fill(Qt::transparent);
        section->render(&canvas);
        benchmark::DoNotOptimize(canvas.bits());
        return section;
    }

    // Follows the same steps as the section above, with a new model each time, so that the two
    // times can be compared.
    QWidget* buildAndPaintList() {
        auto* model = new SectionBenchModel;
        auto* list = new VirtualListView(rig.window.get());
        list->setSmoothScrolling(false);
        list->setGeometry(0, 0, 480, 800);
        list->setModel(model);
        list->show();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        canvas.fill(Qt::transparent);
        list->render(&canvas);
        benchmark::DoNotOptimize(canvas.bits());
        // The model goes with the list.
        model->setParent(list);
        return list;
    }
};

// A pointer rather than a static object, which would be built before main has made the
// QApplication that its widgets need.
SectionStand* stand = nullptr;

void BM_ExpandedSection(benchmark::State& state) {
    for (auto _ : state) {
        QWidget* section = stand->buildAndPaintSection();
        // Deleting the widget tree is kept off the clock, which then runs again for the next
        // build.
        state.PauseTiming();
        delete section;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ExpandedSection)->Unit(benchmark::kMillisecond);

void BM_PlainListOf170(benchmark::State& state) {
    for (auto _ : state) {
        QWidget* list = stand->buildAndPaintList();
        state.PauseTiming();
        delete list;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PlainListOf170)->Unit(benchmark::kMillisecond);

// Takes a copy, so sorting leaves the caller's order alone. With 41 runs it returns index 20,
// which has 20 values on either side. The list must not be empty.
double medianMs(std::vector<double> runs) {
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

// The figure the goal is stated in: interleaved runs, so a busy machine slows both alike.
void printSectionSummary() {
    std::vector<double> section, list;
    for (int i = 0; i < 41; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        QWidget* built = stand->buildAndPaintSection();
        // The time is taken before the delete below, in line with the paused timing in the
        // benchmarks.
        section.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        delete built;
        t0 = std::chrono::steady_clock::now();
        built = stand->buildAndPaintList();
        list.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        delete built;
        // Deleted views go at the next turn; do not let them pile up.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    const double s = medianMs(section);
    const double l = medianMs(list);
    // The ratio is section over list, so 8 ms against 2 ms prints 4.00; it prints 0.00 if the list
    // time is zero.
    std::printf("\nexpanded section (100 links, 20 incoming, 50 possible), build and paint: %.2f ms median (goal "
                "<= 16 ms)\n170 plain rows in a VirtualListView, build and paint: %.2f ms median; ratio %.2f\n",
                s, l, l > 0 ? s / l : 0.0);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    registerBundledFonts();
    // Made after the application and the fonts, since it shows a window, and before the
    // benchmarks, which use the pointer without checking it.
    stand = new SectionStand();
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    // Runs whatever benchmarks the command line selected, as it does its own timing.
    printSectionSummary();
    return 0;
}
