// The people screen offscreen over 10,000 people in 200 organizations, grouped by organization: the time of one
// search keystroke (the filter, the grouping and the rows rebuilt, then the list painted), p50 and p99, over a
// script of typing and deleting. Beside it in the same run, the same keystroke done the plain way: the pure rules
// (filterPeople, groupPeopleByOrganization) over the whole list and a bare VirtualListView of as many plain rows
// reset and painted. Goal (release build): the screen's p99 at most 8 ms, one frame.
#include "core/state/provider_container.h"
#include "data/session/session_providers.h"
#include "features/people/people_providers.h"
#include "features/people/people_screen.h"
#include "shared/components/list/virtual_list_model.h"
#include "shared/components/list/virtual_list_view.h"
#include "shared/components/search/search_field.h"
#include "shared/components/theme/bundled_fonts.h"
#include "shared/components/theme/theme.h"
#include "support/bench_percentiles.h"
#include "support/fake_secure_store.h"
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

// Both rigs build their own list with makePeople, so this one number sets the size of the screen's
// list and of the plain one.
constexpr int kPeople = 10000;
constexpr int kOrganizations = 200;

using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// People as a long-used account has them: ordinary names, most in one of 200 organizations, one in twelve in
// none, most with an e-mail, some with a role, added over a year.
QList<PersonWithOrg> makePeople() {
    // The tables hold 24 first and 20 last names; std::size follows their length, so names can be
    // added without touching the loop.
    static const char* const firsts[] = {"Ann",   "Bob",   "Carla", "Dmitri", "Elena", "Farid",  "Grace", "Hiro",
                                         "Ines",  "Jonas", "Kemal", "Lena",   "Marco", "Nadia",  "Omar",  "Priya",
                                         "Quinn", "Rosa",  "Sven",  "Tomas",  "Uma",   "Victor", "Wen",   "Yara"};
    static const char* const lasts[] = {"Lee",    "Novak",  "Okafor", "Silva",  "Berg", "Tanaka",  "Moreau",
                                        "Kowal",  "Haddad", "Jensen", "Rossi",  "Park", "Schmidt", "Dubois",
                                        "Nguyen", "Costa",  "Meyer",  "Larsen", "Sato", "Reyes"};
    QList<PersonWithOrg> people;
    people.reserve(kPeople);
    for (int i = 0; i < kPeople; ++i) {
        const QString first = QString::fromLatin1(firsts[i % std::size(firsts)]);
        // The last name moves on once in seven people while the first name changes with each,
        // which mixes the pairs: person 0 is Ann Lee, person 7 Hiro Novak, person 24 Ann Silva.
        const QString last = QString::fromLatin1(lasts[(i / 7) % std::size(lasts)]);
        PersonWithOrg::Fields f;
        f.id = QStringLiteral("person-%1").arg(i);
        f.name = first + QLatin1Char(' ') + last;
        // First names repeat every 24 people, so the ones left without an organization are exactly
        // the Anns and the Marcos.
        if (i % 12 != 0) {
            // 37 shares no factor with 200, so neighbours land far apart and each organization
            // gets members: person 1 is in 37, person 2 in 74, person 6 in 22. Organizations whose
            // number divides by 4 have 33 or 34 people, as those without one are missing there;
            // the others have 50.
            const int org = (i * 37) % kOrganizations;
            f.organizationId = QStringLiteral("org-%1").arg(org);
            // Padding to three digits makes the order by text equal the order by number: 7 becomes
            // 007 and sorts before 037.
            f.organizationName = QStringLiteral("Organization %1 Holdings").arg(org, 3, 10, QLatin1Char('0'));
        }
        if (i % 5 != 0)
            f.email = first.toLower() + QLatin1Char('.') + last.toLower() + QStringLiteral("%1@example.com").arg(i);
        if (i % 3 == 0)
            f.role = QStringLiteral("Engineer");
        // Steps of 3,000 seconds put the last person about 347 days after the first, each with a
        // time of its own.
        f.createdAt = DateTime::utc(2025, 1, 1).addSeconds(std::int64_t(i) * 3000);
        f.updatedAt = f.createdAt;
        people.append(PersonWithOrg(std::move(f)));
    }
    return people;
}

class FixedPeople : public PeopleNotifier {
public:
    explicit FixedPeople(QList<PersonWithOrg> people)
        : m_people(std::move(people)) {}
    QCoro::Task<QList<PersonWithOrg>> build(Ref&) override {
        // The member keeps its list, so a repeated build gives the same people.
        QList<PersonWithOrg> people = m_people;
        co_return people;
    }

private:
    QList<PersonWithOrg> m_people;
};

// What the user types and deletes, one keystroke a step; "" is where a word has been deleted again.
const QStringList& keystrokeScript() {
    // Neighbouring entries differ by one character at the end, which PeopleRig::keystroke relies
    // on, and the last entry is empty, so the script can be replayed from where it ended. The part
    // "org" occurs in each organization's name, while "zz" occurs in none of the generated texts.
    static const QStringList script{QStringLiteral("a"),     QStringLiteral("an"),
                                    QStringLiteral("ann"),   QStringLiteral("ann "),
                                    QStringLiteral("ann l"), QStringLiteral("ann "),
                                    QStringLiteral("ann"),   QStringLiteral("an"),
                                    QStringLiteral("a"),     QString(),
                                    QStringLiteral("o"),     QStringLiteral("or"),
                                    QStringLiteral("org"),   QStringLiteral("orga"),
                                    QStringLiteral("organ"), QStringLiteral("orga"),
                                    QStringLiteral("org"),   QStringLiteral("or"),
                                    QStringLiteral("o"),     QString(),
                                    QStringLiteral("z"),     QStringLiteral("zz"),
                                    QStringLiteral("z"),     QString()};
    return script;
}

struct PeopleRig {
    // The factory captures this and reads people later, so the list has to be filled before the
    // container is made and the rig must stay at its address.
    PeopleRig()
        : people(makePeople())
        , container({peopleProvider.overrideWith([this] { return std::make_shared<FixedPeople>(people); }),
                     secureStorageProvider.overrideWithValue(std::make_shared<test::FakeSecureStore>())}) {
        window.resize(720, 900);
        Theme::install(&window, Theme::light());
        keep = container.listen(peopleProvider, [](const auto&) {});
        // Loading ends here, before the screen exists, so no keystroke is charged for it.
        while (!container.read(peopleProvider).hasValue())
            QCoreApplication::processEvents();
        // Made before the window is shown, so it becomes visible together with it and needs no
        // show() of its own.
        screen = new PeopleScreen(container, nullptr, &window);
        screen->setGeometry(window.rect());
        window.show();
        while (screen->bodyState() != PeopleScreen::BodyState::data || screen->model()->rowCount() == 0)
            QCoreApplication::processEvents();
        // The search is opened, laid out and painted once before the first measurement; otherwise
        // the first keystroke would carry that cost.
        screen->toggleSearch();
        QCoreApplication::processEvents();
        window.repaint();
        input = screen->searchField()->input();
        input->setFocus();
    }
    // One keystroke from the field's text to `next` (a typed character or a backspace), then the paint.
    double keystroke(const QString& next) {
        // Only the lengths are compared: a longer text types its last character, anything else
        // sends one backspace. Going from "ann" to "ann " presses space, going on to "ann l"
        // presses Key_A + 11, which is Key_L. The key arithmetic holds for lower-case a to z, so a
        // new script entry has to keep to those letters and the space.
        const QString now = input->text();
        const auto t0 = Clock::now();
        if (next.size() > now.size()) {
            const QChar c = next.back();
            const int key = c == QLatin1Char(' ') ? int(Qt::Key_Space) : int(Qt::Key_A) + (c.unicode() - 'a');
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
            QApplication::sendEvent(input, &press);
        } else {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
            QApplication::sendEvent(input, &press);
        }
        // Paints at once, so the rows drawn after the key are inside the returned time.
        screen->list()->viewport()->repaint();
        return msSince(t0);
    }
    // Expects an empty field at the start and leaves it empty, because the script ends with the
    // last character deleted.
    std::vector<double> typeScript() {
        std::vector<double> steps;
        for (const QString& next : keystrokeScript())
            steps.push_back(keystroke(next));
        return steps;
    }
    // The same script with the rebuild and the paint timed apart.
    void typeScriptApart(std::vector<double>& rebuilds, std::vector<double>& paints) {
        for (const QString& next : keystrokeScript()) {
            auto t0 = Clock::now();
            // The query is set directly, without a key event, so the line edit's own work is in
            // neither of the two figures.
            screen->setQuery(next);
            rebuilds.push_back(msSince(t0));
            t0 = Clock::now();
            screen->list()->viewport()->repaint();
            paints.push_back(msSince(t0));
        }
    }

    // The container's factory reads this list, and the screen uses the container, so the
    // declaration order keeps each alive longer than its user: the window with the screen is
    // destroyed first and the list last.
    QList<PersonWithOrg> people;
    ProviderContainer container;
    Subscription keep;
    QWidget window;
    PeopleScreen* screen = nullptr;
    QLineEdit* input = nullptr;
};

// The plain way: the pure rules over everyone at every keystroke, and a bare list of as many rows made anew.
struct PlainRig {
    PlainRig()
        : people(makePeople()) {
        window.resize(720, 900);
        Theme::install(&window, Theme::light());
        list = new VirtualListView(&window);
        list->setGeometry(window.rect());
        list->setModel(&model);
        // The model is filled with everyone first, matching the screen's state before its first
        // keystroke.
        model.reset(people);
        window.show();
        QCoreApplication::processEvents();
        window.repaint();
    }
    double keystroke(const QString& query) {
        const auto t0 = Clock::now();
        // Filters the full list again for each query instead of narrowing the previous result. The
        // groups are then joined into one list, which keeps their order but has no rows for the
        // headings.
        QList<PersonWithOrg> rows;
        for (const PeopleGroup& group : groupPeopleByOrganization(filterPeople(people, query)))
            rows += group.people;
        model.reset(std::move(rows));
        list->viewport()->repaint();
        return msSince(t0);
    }
    std::vector<double> typeScript() {
        std::vector<double> steps;
        for (const QString& next : keystrokeScript())
            steps.push_back(keystroke(next));
        return steps;
    }
    QList<PersonWithOrg> people;
    // Has to stand before the window: the list keeps its address and is deleted together with the
    // window.
    bench::PlainBenchModel<PersonWithOrg> model{{300, 60}, [](const PersonWithOrg& p) { return p.name(); }};
    QWidget window;
    VirtualListView* list = nullptr;
};

void BM_SearchKeystrokeBesideThePlainWay(benchmark::State& state) {
    PeopleRig rig;
    PlainRig plain;
    std::vector<double> screen, reference;
    // The two ways take turns, so a slow phase of the machine touches both. Building the rigs lies
    // before the loop and is not timed.
    for (auto _ : state) {
        const std::vector<double> a = rig.typeScript();
        screen.insert(screen.end(), a.begin(), a.end());
        const std::vector<double> b = plain.typeScript();
        reference.insert(reference.end(), b.begin(), b.end());
    }
    bench::reportBeside(state, "people_keystroke", screen, "plain_keystroke", reference);
    // Read after the last script, when the query is empty again and the whole list is back.
    state.counters["row_widgets"] = rig.screen->list()->rowWidgetCount();
}
// Twenty rounds of 24 keystrokes give 480 values a side, so the p99 rests on about the five
// slowest.
BENCHMARK(BM_SearchKeystrokeBesideThePlainWay)->Iterations(20)->Unit(benchmark::kMillisecond);

// The figures the goal is stated in.
void printSummary() {
    PeopleRig rig;
    PlainRig plain;
    std::vector<double> screen, reference;
    // Measures afresh with rigs of its own, so the summary does not depend on which benchmarks
    // were run.
    for (int round = 0; round < 20; ++round) {
        const std::vector<double> a = rig.typeScript();
        screen.insert(screen.end(), a.begin(), a.end());
        const std::vector<double> b = plain.typeScript();
        reference.insert(reference.end(), b.begin(), b.end());
    }
    std::printf("\nsearch keystroke over %d people in %d organizations, %zu keystrokes:\n", kPeople, kOrganizations,
                screen.size());
    std::printf("  people screen p50 %.2f ms, p99 %.2f ms (goal p99 <= 8 ms)\n", bench::percentile(screen, 0.5),
                bench::percentile(screen, 0.99));
    std::printf("  plain way     p50 %.2f ms, p99 %.2f ms\n", bench::percentile(reference, 0.5),
                bench::percentile(reference, 0.99));
    // These are separate runs after the ones above, so rebuild and paint need not add up to the
    // keystroke figures.
    std::vector<double> rebuilds, paints;
    for (int round = 0; round < 20; ++round)
        rig.typeScriptApart(rebuilds, paints);
    std::printf("  of which the rows rebuilt p50 %.2f ms, p99 %.2f ms; the list painted p50 %.2f ms, p99 %.2f ms\n",
                bench::percentile(rebuilds, 0.5), bench::percentile(rebuilds, 0.99), bench::percentile(paints, 0.5),
                bench::percentile(paints, 0.99));
    std::printf("  row widgets in existence: %d\n", rig.screen->list()->rowWidgetCount());
}

} // namespace
} // namespace korvella

int main(int argc, char** argv) {
    // Has to come before the application object, whose constructor chooses the platform plugin;
    // the fonts in turn are registered after it, as Qt's font database needs a running
    // application.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    korvella::registerBundledFonts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    korvella::printSummary();
    return 0;
}
