// The knowledge screen offscreen over 2,000 entries: the time of one search keystroke in "What I Know" (the
// filter and the rows rebuilt, then the list painted), p50 and p99, over a script of typing and deleting. Beside
// it in the same run, the same keystroke the plain way: the same filter over the whole list and a bare
// VirtualListView of as many plain rows reset and painted. Goal (release build): the screen's p99 at most 8.3 ms.
#include "core/state/provider_container.h"
#include "data/session/session_providers.h"
#include "features/knowledge/knowledge_providers.h"
#include "features/knowledge/knowledge_screen.h"
#include "features/knowledge/knowledge_screen_rules.h"
#include "shared/components/list/virtual_list_model.h"
#include "shared/components/list/virtual_list_view.h"
#include "shared/components/search/search_field.h"
#include "shared/components/theme/bundled_fonts.h"
#include "shared/components/theme/theme.h"
#include "support/bench_percentiles.h"
#include "support/fake_secure_store.h"
#include "support/knowledge_view_rig.h"
#include "support/plain_bench_list.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace korvella {
namespace {

// Replays a fixed script of search texts against two windows filled with the same entries, the
// real screen and a bare list, and times each step. KnowledgeRig sends key events to the search
// field, while PlainRig calls the filter and resets its model directly. Both return one time per
// step, and the benchmark and the printed summary pool those times over 20 rounds before taking
// percentiles. The script starts from an empty field and ends with one, so it can be replayed on
// the same rig.
constexpr int kEntries = 2000;

using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point t0) {
    // Keeps the fraction of a millisecond, which steps this short need. The steady clock is not
    // moved by changes to the system time.
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Entries as a long chat history leaves them: every category, short subjects, a sentence or two of content.
QList<KnowledgeEntity> makeEntries() {
    static const char* const subjects[] = {"Coffee",  "Meetings", "Sister", "Gym",     "Standup", "Travel",
                                           "Reading", "Diet",     "Client", "Project", "Focus",   "Music"};
    static const char* const contents[] = {"Prefers a flat white in the morning, no sugar.",
                                           "Keeps afternoons free for focused work and avoids calls after four.",
                                           "Talks to Ana on Sundays; her birthday is in May.",
                                           "Goes to the gym on Tuesdays and Thursdays before work.",
                                           "Runs the team standup at half past nine.",
                                           "Travels to Lisbon twice a year for the studio's clients."};
    static const char* const categories[] = {"personal", "preferences", "work",     "people",
                                             "projects", "interests",   "schedule", "context"};
    QList<KnowledgeEntity> entries;
    entries.reserve(kEntries);
    // The lists have different lengths, so their combinations vary. Entry 13 is in category 5,
    // "interests", has the subject "Meetings 13" and takes content (13 / 3) % 6 = 4, the standup
    // line; its last two values are 0.43 and 5. The number in each subject gives the digit
    // searches something to match.
    for (int i = 0; i < kEntries; ++i)
        entries << test::knowledgeViewEntry(
            QStringLiteral("k%1").arg(i), categories[i % std::size(categories)],
            QString::fromLatin1(subjects[i % std::size(subjects)]) + QStringLiteral(" %1").arg(i),
            QString::fromLatin1(contents[(i / 3) % std::size(contents)]), 0.3 + (i % 70) / 100.0, 1 + i % 9);
    return entries;
}

// What the user types and deletes, one keystroke a step; "" is where a word has been deleted again.
const QStringList& keystrokeScript() {
    // Each text differs from the one before by a single character at its end, because keystroke()
    // sends only one key. There are 26 steps. None of the subjects or contents above has a "z", so
    // those steps search for something these texts lack.
    static const QStringList script{QStringLiteral("c"),   QStringLiteral("co"),
                                    QStringLiteral("cof"), QStringLiteral("coff"),
                                    QStringLiteral("cof"), QStringLiteral("co"),
                                    QStringLiteral("c"),   QString(),
                                    QStringLiteral("s"),   QStringLiteral("su"),
                                    QStringLiteral("sun"), QStringLiteral("sund"),
                                    QStringLiteral("sun"), QStringLiteral("su"),
                                    QStringLiteral("s"),   QString(),
                                    QStringLiteral("z"),   QStringLiteral("zz"),
                                    QStringLiteral("z"),   QString(),
                                    QStringLiteral("1"),   QStringLiteral("19"),
                                    QStringLiteral("199"), QStringLiteral("19"),
                                    QStringLiteral("1"),   QString()};
    return script;
}

// Expects a digit, a space or a lower-case letter from a to z, which is all the script uses: 'c'
// becomes Key_A + 2, that is Key_C. Other characters would give an unrelated key code.
int keyOf(QChar c) {
    if (c.isDigit())
        return int(Qt::Key_0) + (c.unicode() - '0');
    if (c == QLatin1Char(' '))
        return int(Qt::Key_Space);
    return int(Qt::Key_A) + (c.unicode() - 'a');
}

struct KnowledgeRig {
    KnowledgeRig() {
        // The repository is filled before start() and openScreen(), so the screen opens with all
        // its entries available.
        rig.repository->entities = makeEntries();
        rig.repository->summary = ProfileSummaryResponse({.summary = QStringLiteral("Works in design.")});
        rig.start();
        rig.window->resize(720, 900);
        Theme::install(rig.window.get(), Theme::light());
        rig.openScreen();
        tab = rig.screen->whatIKnow();
        // The first paint happens here, so its one-time costs do not fall on the first timed
        // keystroke.
        rig.window->repaint();
        input = tab->searchField()->input();
        input->setFocus();
    }
    // One keystroke from the field's text to `next` (a typed character or a backspace), then the paint.
    double keystroke(const QString& next) {
        const QString now = input->text();
        const auto t0 = Clock::now();
        // Only the lengths are compared: from "co" to "cof" it types an f, and from "cof" to "co"
        // it sends a backspace. A text of equal length would also send a backspace, so the steps
        // must follow the script's rule.
        if (next.size() > now.size()) {
            const QChar c = next.back();
            QKeyEvent press(QEvent::KeyPress, keyOf(c), Qt::NoModifier, QString(c));
            // sendEvent returns only after the field has handled the key, so that work falls
            // within the measured time.
            QApplication::sendEvent(input, &press);
        } else {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
            QApplication::sendEvent(input, &press);
        }
        repaintShown();
        return msSince(t0);
    }
    // repaint() paints before it returns, where update() would only queue the paint and leave it
    // out of the timing. When the tab shows something other than the list, the whole tab is
    // painted instead.
    void repaintShown() {
        if (tab->body() == KnowledgeWhatIKnowTab::Body::list)
            tab->list()->viewport()->repaint();
        else
            tab->repaint();
    }
    std::vector<double> typeScript() {
        std::vector<double> steps;
        for (const QString& next : keystrokeScript())
            steps.push_back(keystroke(next));
        return steps;
    }
    // Splits a step into its two halves by setting the query on the tab directly. No key event is
    // sent and the field is not involved, so the two halves need not add up to a keystroke() time.
    // The times are appended to the caller's vectors, so rounds accumulate.
    void typeScriptApart(std::vector<double>& rebuilds, std::vector<double>& paints) {
        for (const QString& next : keystrokeScript()) {
            auto t0 = Clock::now();
            tab->setQuery(next);
            rebuilds.push_back(msSince(t0));
            t0 = Clock::now();
            repaintShown();
            paints.push_back(msSince(t0));
        }
        tab->setQuery(QString());
    }

    // tab and input point into the screen that this rig opened; they are not owned here.
    test::KnowledgeViewRig rig;
    KnowledgeWhatIKnowTab* tab = nullptr;
    QLineEdit* input = nullptr;
};

// The plain way: the same filter over every entry at every keystroke, and a bare list of as many rows made anew.
struct PlainRig {
    PlainRig()
        : entries(makeEntries()) {
        window.resize(720, 900);
        Theme::install(&window, Theme::light());
        list = new VirtualListView(&window);
        list->setGeometry(window.rect());
        list->setModel(&model);
        model.reset(entries);
        // Shown, laid out and painted once before any timing, as the screen is in the other rig.
        window.show();
        QCoreApplication::processEvents();
        window.repaint();
    }
    double keystroke(const QString& query) {
        const auto t0 = Clock::now();
        // Filters the full list each time, never the previous result, so a longer query costs
        // another pass over all 2,000 entries.
        model.reset(visibleKnowledgeEntries(entries, std::nullopt, query));
        list->viewport()->repaint();
        return msSince(t0);
    }
    std::vector<double> typeScript() {
        std::vector<double> steps;
        for (const QString& next : keystrokeScript())
            steps.push_back(keystroke(next));
        return steps;
    }
    QList<KnowledgeEntity> entries;
    bench::PlainBenchModel<KnowledgeEntity> model{{300, 150}, [](const KnowledgeEntity& e) { return e.subject(); }};
    // Declared after model, so it is destroyed first and takes its child list with it; the list is
    // gone before the model it reads.
    QWidget window;
    VirtualListView* list = nullptr;
};

void BM_KnowledgeSearchKeystrokeBesideThePlainWay(benchmark::State& state) {
    KnowledgeRig rig;
    PlainRig plain;
    std::vector<double> screen, reference;
    // Both scripts run within one iteration, so a slow spell on the machine touches both. The
    // iteration time the library prints therefore covers the two together, and the separate
    // figures come from reportBeside.
    for (auto _ : state) {
        const std::vector<double> a = rig.typeScript();
        screen.insert(screen.end(), a.begin(), a.end());
        const std::vector<double> b = plain.typeScript();
        reference.insert(reference.end(), b.begin(), b.end());
    }
    bench::reportBeside(state, "knowledge_keystroke", screen, "plain_keystroke", reference);
    // Shows whether the list keeps its widgets few: a count near 2,000 would mean about one for
    // each entry.
    state.counters["row_widgets"] = rig.tab->list()->rowWidgetCount();
}
// A fixed count, so each side always gets 20 x 26 = 520 samples.
BENCHMARK(BM_KnowledgeSearchKeystrokeBesideThePlainWay)->Iterations(20)->Unit(benchmark::kMillisecond);

// The figures the goal is stated in.
void printSummary() {
    // Makes its own rigs, so it does not depend on the benchmark above having run. Of 520 samples
    // about five lie above the p99, so a few slow steps can move it.
    KnowledgeRig rig;
    PlainRig plain;
    std::vector<double> screen, reference;
    for (int round = 0; round < 20; ++round) {
        const std::vector<double> a = rig.typeScript();
        screen.insert(screen.end(), a.begin(), a.end());
        const std::vector<double> b = plain.typeScript();
        reference.insert(reference.end(), b.begin(), b.end());
    }
    std::printf("\nsearch keystroke over %d knowledge entries, %zu keystrokes:\n", kEntries, screen.size());
    std::printf("  knowledge screen p50 %.2f ms, p99 %.2f ms (goal p99 <= 8.3 ms)\n", bench::percentile(screen, 0.5),
                bench::percentile(screen, 0.99));
    std::printf("  plain way        p50 %.2f ms, p99 %.2f ms\n", bench::percentile(reference, 0.5),
                bench::percentile(reference, 0.99));
    std::vector<double> rebuilds, paints;
    // A separate set of rounds after the main one, so that splitting the steps does not disturb
    // the figures printed above.
    for (int round = 0; round < 20; ++round)
        rig.typeScriptApart(rebuilds, paints);
    std::printf("  of which the rows rebuilt p50 %.2f ms, p99 %.2f ms; the list painted p50 %.2f ms, p99 %.2f ms\n",
                bench::percentile(rebuilds, 0.5), bench::percentile(rebuilds, 0.99), bench::percentile(paints, 0.5),
                bench::percentile(paints, 0.99));
    std::printf("  row widgets in existence: %d\n", rig.tab->list()->rowWidgetCount());
}

} // namespace
} // namespace korvella

int main(int argc, char** argv) {
    // Must come before QApplication, which picks its platform plugin when it is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Fonts can be added only once the application exists, and they must be there before a rig
    // lays out any text.
    korvella::registerBundledFonts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    korvella::printSummary();
    return 0;
}
