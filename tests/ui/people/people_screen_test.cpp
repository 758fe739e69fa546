/*
 * Drives the real PeopleScreen widget against a fake server held by the view rig, and checks what
 * a user would see and do. Data goes from JSON put into the rig's server, through the container's
 * providers, into the screen's model, and the tests read it back as row texts, header labels and
 * visible widgets. The fixture opens screens and flattens their lists, and the parameterized
 * suites reuse it for sort orders and searches. Steps that go through providers are followed by a
 * settle before the result is read, while typing is checked without one, because filtering has to
 * happen within the keystroke itself.
 */
#include "features/people/people_screen.h"
#include "features/people/people_sort_options.h"
#include "features/people/person_row.h"
#include "shared/components/frames/page_header.h"
#include "shared/components/list/virtual_list_view.h"
#include "shared/components/menus/sort_menu_button.h"
#include "shared/components/overlay/choice_dialog.h"
#include "shared/components/page_states/empty_state.h"
#include "shared/components/page_states/error_state_view.h"
#include "shared/components/page_states/loading_placeholder.h"
#include "shared/components/rows/add_entity_row.h"
#include "shared/components/search/search_field.h"
#include "shared/components/search/search_toggle_button.h"
#include "support/people_view_rig.h"
#include "ui/people/people_overlays.h"

#include <QApplication>
#include <QCoroSignal>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>

namespace korvella {
namespace {

using namespace std::chrono_literals;

// A person of the list with the organization the server joins ("acme", "zeta", "annex" or none), an e-mail and a
// role, created `day` days into 2026 so the newest has the highest day.
Json listPersonJson(const QString& id, const QString& name, std::optional<QString> organizationId = std::nullopt,
                    std::optional<QString> email = std::nullopt, std::optional<QString> role = std::nullopt,
                    int day = 1) {
    // Members that are not given are not written at all, so the person keeps whatever personJson
    // puts there. That lets a test tell a person without an e-mail from one whose e-mail merely
    // fails to match.
    Json person = test::personJson(id, name, organizationId);
    if (email)
        person["email"] = email->toStdString();
    if (role)
        person["role"] = role->toStdString();
    // The day is padded to two digits: day 3 becomes "2026-01-03T00:00:00.000Z". All dates fall in
    // January, so `day` has to stay within 1 to 31.
    person["created_at"] = QStringLiteral("2026-01-%1T00:00:00.000Z").arg(day, 2, 10, QLatin1Char('0')).toStdString();
    return person;
}

// Each test gets a new fixture and with it a new rig, so people, preferences and timers do not
// carry over from one test or parameter to the next.
class PeopleScreens : public ::testing::Test {
protected:
    void SetUp() override {
        // The names mix upper and lower case on purpose: "Zeta" and "Annex Ltd" come before "acme"
        // in a case-sensitive order, while an order ignoring case would put "acme" first.
        rig.server.organizations = {test::organizationJson(QStringLiteral("acme"), QStringLiteral("acme")),
                                    test::organizationJson(QStringLiteral("zeta"), QStringLiteral("Zeta")),
                                    test::organizationJson(QStringLiteral("annex"), QStringLiteral("Annex Ltd"))};
        rig.window->show();
        // Qt gives keyboard focus to a widget only inside the active window, so without this the
        // hasFocus() checks further down would fail whatever the screen does.
        QApplication::setActiveWindow(rig.window.get());
    }
    // The server must hold the people before the rig loads, so tests that change them later
    // refresh the provider themselves instead of calling this again.
    PeopleScreen* open(std::vector<Json> people) {
        rig.server.people = std::move(people);
        rig.load();
        return openScreen();
    }
    PeopleScreen* openScreen() {
        // The window is the parent and owns the screen. A test may still delete the screen
        // earlier, since a deleted QObject takes itself off its parent's list.
        auto* screen = new PeopleScreen(*rig.container, &rig.navigator, rig.window.get());
        // No layout places the screen here, so it gets the window's whole area by hand; the list
        // needs a real size for its rows to be on screen.
        screen->setGeometry(rig.window->rect());
        screen->show();
        rig.settle();
        return screen;
    }
    // The list as read top to bottom: "[group]" headers, person names, the no-match text.
    static QStringList rowsOf(PeopleScreen* screen) {
        QStringList out;
        // This reads the model, not the widgets, so rows scrolled out of view count too. Kinds
        // other than the three below, such as the add row, are skipped. For a no-match row the
        // text is the query, which peopleNoMatchText turns into the sentence: zz gives No people
        // matching "zz".
        for (const PeopleScreenRow& row : screen->model()->items()) {
            if (row.kind == PeopleScreenRowKind::groupHeader)
                out << QLatin1Char('[') + row.looks().text + QLatin1Char(']');
            else if (row.kind == PeopleScreenRowKind::person)
                out << row.person().name();
            else if (row.kind == PeopleScreenRowKind::noMatch)
                out << peopleNoMatchText(row.looks().text);
        }
        return out;
    }
    static QStringList namesOf(const QList<PersonWithOrg>& people) {
        QStringList out;
        for (const PersonWithOrg& person : people)
            out << person.name();
        return out;
    }
    // The texts of the page header's labels as shown.
    static QStringList headerTexts(PeopleScreen* screen) {
        // Hidden headers and labels are left out, so a stale label kept around but not shown
        // cannot satisfy or break a comparison. The expected lists rely on the title being found
        // before the count.
        QStringList out;
        for (auto* header : screen->findChildren<PageHeader*>())
            if (header->isVisible())
                for (auto* label : header->findChildren<QLabel*>())
                    if (label->isVisible())
                        out << label->text();
        return out;
    }
    // Finds the first W that is really visible, which in Qt means its ancestors are visible too,
    // and gives null when there is none. Tests use the null to prove that a control is gone from
    // view, even if the object still exists.
    template <class W> static W* shown(PeopleScreen* screen) {
        for (W* w : screen->findChildren<W*>())
            if (w->isVisible())
                return w;
        return nullptr;
    }
    static void typeInto(PeopleScreen* screen, const QString& text) {
        SearchField* field = screen->searchField();
        // A failed ASSERT returns from this helper alone, and the calling test goes on. It also
        // requires the helper to return void.
        ASSERT_NE(field, nullptr);
        // keyClicks sends one key event per character, so "ann" filters three times and the checks
        // see the state after the last one.
        QTest::keyClicks(field->input(), text);
    }

    test::PeopleViewRig rig;
};

// ---- groups and orders ---------------------------------------------------------------------------------------

TEST_F(PeopleScreens, GroupsComeInCaseSensitiveOrderWithNoOrganizationLastAndKeepTheListOrderInside) {
    // The server order is Nobody, Bob, Zed, Ann. Bob staying ahead of Ann inside "acme" shows that
    // grouping does not sort the people within a group, and Nobody, first in the list, still ends
    // up last.
    PeopleScreen* screen = open({listPersonJson(QStringLiteral("p1"), QStringLiteral("Nobody")),
                                 listPersonJson(QStringLiteral("p2"), QStringLiteral("Bob"), QStringLiteral("acme")),
                                 listPersonJson(QStringLiteral("p3"), QStringLiteral("Zed"), QStringLiteral("zeta")),
                                 listPersonJson(QStringLiteral("p4"), QStringLiteral("Ann"), QStringLiteral("acme"))});
    EXPECT_EQ(screen->bodyState(), PeopleScreen::BodyState::data);
    EXPECT_EQ(rowsOf(screen), (QStringList{"[Zeta]", "Zed", "[acme]", "Bob", "Ann", "[No Organization]", "Nobody"}))
        << "upper case sorts before lower case";
    EXPECT_FALSE(shown<SortMenuButton>(screen)->highlighted()) << "by organization is the usual order";
    EXPECT_NE(shown<PersonRow>(screen), nullptr) << "rows are on screen";
}

// One choice in the sort menu and the rows it has to give; `what` serves as the failure message.
struct PeopleOrderCase {
    const char* what;
    PeopleSortOption sort;
    QStringList rows;
};

class PeopleOrders : public PeopleScreens, public ::testing::WithParamInterface<PeopleOrderCase> {};

TEST_P(PeopleOrders, ChosenInTheMenuAreRememberedInTheListPreferences) {
    // Name order and date order differ here. The days are 3, 1 and 2, so newest first gives Carl,
    // Ada, bob, while alphabetical gives Ada, bob, Carl. The lower-case "bob" would come last if
    // case counted.
    PeopleScreen* screen =
        open({listPersonJson(QStringLiteral("p1"), QStringLiteral("Carl"), QStringLiteral("zeta"), {}, {}, 3),
              listPersonJson(QStringLiteral("p2"), QStringLiteral("bob"), QStringLiteral("acme"), {}, {}, 1),
              listPersonJson(QStringLiteral("p3"), QStringLiteral("Ada"), std::nullopt, {}, {}, 2)});
    SortMenuButton* button = shown<SortMenuButton>(screen);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->toolTip(), QStringLiteral("Sort people"));
    button->open();
    // The menu opens in an overlay of the window and is not looked for under the screen, so it is
    // fetched through the window's overlay host.
    auto* menu = test::peopleTopContent<SortMenuList>(rig.window.get());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->options(), peopleSortMenuOptions());
    // The menu works with positions and the preferences with names, so each side of the check
    // converts the option with its own helper.
    menu->choose(peopleSortMenuIndex(GetParam().sort));
    rig.settle();

    EXPECT_EQ(rowsOf(screen), GetParam().rows) << GetParam().what;
    const auto stored = rig.container->read(listPreferencesProvider).value(QStringLiteral("people_sort"));
    EXPECT_EQ(std::get<QString>(stored), peopleSortOptionName(GetParam().sort));
    // The button is looked up again after the change, so these checks speak of the one now on
    // screen, whether or not it is the one that was pressed.
    EXPECT_EQ(shown<SortMenuButton>(screen)->highlighted(), GetParam().sort != PeopleSortOption::byOrganization);
    EXPECT_EQ(shown<SortMenuButton>(screen)->current(), peopleSortMenuIndex(GetParam().sort));

    // With the first screen gone, the second can learn the order only from the container, which
    // outlives both. That separates a remembered preference from state kept in a widget.
    delete screen;
    PeopleScreen* again = openScreen();
    EXPECT_EQ(rowsOf(again), GetParam().rows) << "a screen opened later keeps the order";
}

// Test names may hold letters and digits but no spaces, so the cases are named by index, Case0 to
// Case2, and the readable text stays in `what`.
INSTANTIATE_TEST_SUITE_P(People, PeopleOrders,
                         ::testing::Values(
                             PeopleOrderCase{
                                 "alphabetical, ignoring case", PeopleSortOption::alphabetical, {"Ada", "bob", "Carl"}},
                             PeopleOrderCase{"newest first", PeopleSortOption::dateAdded, {"Carl", "Ada", "bob"}},
                             PeopleOrderCase{"back to the groups",
                                             PeopleSortOption::byOrganization,
                                             {"[Zeta]", "Carl", "[acme]", "bob", "[No Organization]", "Ada"}}),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

// ---- search --------------------------------------------------------------------------------------------------

std::vector<Json> peopleSearchFixture() {
    // Each person carries "ann" in a different place: Joanne in the name, Bea in the organization
    // "Annex Ltd", Carl in the e-mail in another case, Dora in the role, and Eve Lee nowhere.
    // Dora's absence from a result therefore shows that roles are not searched.
    return {listPersonJson(QStringLiteral("p1"), QStringLiteral("Joanne")),
            listPersonJson(QStringLiteral("p2"), QStringLiteral("Bea"), QStringLiteral("annex")),
            listPersonJson(QStringLiteral("p3"), QStringLiteral("Carl"), std::nullopt, QStringLiteral("ANNa@x.org")),
            listPersonJson(QStringLiteral("p4"), QStringLiteral("Dora"), std::nullopt, std::nullopt,
                           QStringLiteral("Annual planner")),
            listPersonJson(QStringLiteral("p5"), QStringLiteral("Eve Lee"), QStringLiteral("acme"))};
}

struct PeopleSearchCase {
    const char* what;
    QString typed;
    QStringList rows;
};

// Every case starts from the same five people, so the expected rows differ by the typed text
// alone.
class PeopleSearches : public PeopleScreens, public ::testing::WithParamInterface<PeopleSearchCase> {};

TEST_P(PeopleSearches, FilterOnEveryKeystrokeWithTheQueryAsTyped) {
    PeopleScreen* screen = open(peopleSearchFixture());
    // The field does not exist until the switch is pressed and the screen has settled, and
    // typeInto needs it.
    shown<SearchToggleButton>(screen)->press();
    rig.settle();
    typeInto(screen, GetParam().typed);
    // No settle: the keystroke itself filters.
    EXPECT_EQ(rowsOf(screen), GetParam().rows) << GetParam().what;
    EXPECT_EQ(screen->query(), GetParam().typed);
    // The header keeps saying 5 although the first case lists three people: the count ignores the
    // search.
    EXPECT_EQ(headerTexts(screen), (QStringList{"People", "5 people"})) << "the count is of everyone active";
    EXPECT_NE(shown<AddEntityRow>(screen), nullptr);
}

// The single space finds Bea through "Annex Ltd" and Eve Lee through her name. Trimming would turn
// it into an empty query and list all five. Dora's role has a space as well, but she stays out.
INSTANTIATE_TEST_SUITE_P(
    People, PeopleSearches,
    ::testing::Values(
        PeopleSearchCase{"name, organization and e-mail, not the role",
                         QStringLiteral("ann"),
                         {"[Annex Ltd]", "Bea", "[No Organization]", "Joanne", "Carl"}},
        PeopleSearchCase{
            "ignoring case", QStringLiteral("ANN"), {"[Annex Ltd]", "Bea", "[No Organization]", "Joanne", "Carl"}},
        PeopleSearchCase{
            "a single space is not trimmed away", QStringLiteral(" "), {"[Annex Ltd]", "Bea", "[acme]", "Eve Lee"}},
        PeopleSearchCase{
            "nothing matches: the query quoted as typed", QStringLiteral(" zq "), {"No people matching \" zq \""}}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST_F(PeopleScreens, WhatTheListShowsIsTheSearchRuleThenTheOrderForEveryOrder) {
    PeopleScreen* screen = open(peopleSearchFixture());
    shown<SearchToggleButton>(screen)->press();
    rig.settle();
    // Read once, before the loops: only the order and the query change below, and the set of
    // active people stays the same.
    const QList<PersonWithOrg> active = rig.container->read(activePeopleProvider);
    for (const PeopleSortOption sort : peopleSortMenuOrder()) {
        setPeopleSort(*rig.container, sort);
        rig.settle();
        // The empty query keeps everyone, "e l" needs a match across the space in "Eve Lee", and
        // "X.ORG" finds Carl's e-mail in the other case.
        for (const QString& query : {QString(), QStringLiteral("a"), QStringLiteral("e l"), QStringLiteral("X.ORG")}) {
            screen->setQuery(query);
            QList<PersonWithOrg> expected;
            // The expectation is built from the same free functions that hold the rules. This test
            // is about the screen applying them in this sequence, filter first and order second;
            // the rules themselves are pinned by the literal rows in the suites above.
            const QList<PersonWithOrg> matches = filterPeople(active, query);
            // shownPeople() has no headers, so the groups are joined into one flat list before
            // comparing.
            if (sort == PeopleSortOption::byOrganization)
                for (const PeopleGroup& group : groupPeopleByOrganization(matches))
                    expected += group.people;
            else
                expected = sortPeople(matches, sort);
            EXPECT_EQ(namesOf(screen->shownPeople()), namesOf(expected))
                << peopleSortOptionName(sort).toStdString() << " / \"" << query.toStdString() << '"';
        }
    }
}

TEST_F(PeopleScreens, HidingTheSearchEmptiesItAndShowingItFocusesTheFieldAfterAMoment) {
    PeopleScreen* screen = open(peopleSearchFixture());
    EXPECT_EQ(screen->searchField(), nullptr) << "hidden at first";
    SearchToggleButton* toggle = shown<SearchToggleButton>(screen);
    // The switch gets the focus first, so the check after the press can tell that it was neither
    // rebuilt nor robbed of the focus.
    toggle->setFocus(Qt::TabFocusReason);
    toggle->press();
    rig.settle();
    EXPECT_EQ(shown<SearchToggleButton>(screen), toggle) << "the switch stays, and with it the keyboard's place";
    EXPECT_TRUE(toggle->hasFocus());
    SearchField* field = screen->searchField();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->input()->placeholderText(), QStringLiteral("Search people…"));
    EXPECT_TRUE(shown<SearchToggleButton>(screen)->searchShown());
    EXPECT_FALSE(field->input()->hasFocus());
    // The rig's timers are moved by hand, so the delay passes without real waiting. Right before
    // this line the field must still be unfocused, which shows that the delay exists.
    rig.timers.advance(PeopleScreen::searchFocusDelay);
    EXPECT_TRUE(field->input()->hasFocus());

    typeInto(screen, QStringLiteral("zz"));
    EXPECT_EQ(rowsOf(screen), QStringList{"No people matching \"zz\""});
    EXPECT_TRUE(field->clearButtonShown());
    // Pressing again with "zz" typed covers the risky case: a query left behind would keep
    // filtering with no field on screen to clear it.
    shown<SearchToggleButton>(screen)->press();
    rig.settle();
    EXPECT_EQ(screen->searchField(), nullptr);
    EXPECT_EQ(screen->query(), QString());
    EXPECT_EQ(screen->shownPeople().size(), 5) << "everyone is back";

    shown<SearchToggleButton>(screen)->press();
    rig.settle();
    ASSERT_NE(screen->searchField(), nullptr);
    EXPECT_EQ(screen->searchField()->input()->text(), QString()) << "shown again, it starts empty";
}

TEST_F(PeopleScreens, TheFieldKeepsTheFocusWhileKeystrokesChangeMostOfTheList) {
    // Every other person matches, so a keystroke changes the rows in more places than a diff follows.
    std::vector<Json> many;
    // Odd numbers become Anna and even ones Bob, 150 each and alternating. The letter n occurs in
    // "Anna 1" but not in "Bob 0", so one keystroke removes every second row.
    for (int i = 0; i < 300; ++i)
        many.push_back(listPersonJson(QStringLiteral("m%1").arg(i),
                                      (i % 2 ? QStringLiteral("Anna %1") : QStringLiteral("Bob %1")).arg(i)));
    PeopleScreen* screen = open(many);
    shown<SearchToggleButton>(screen)->press();
    rig.settle();
    rig.timers.advance(PeopleScreen::searchFocusDelay);
    // One pointer is kept across both keystrokes, so the focus checks are about the very widget
    // that was typed into first.
    QLineEdit* input = screen->searchField()->input();
    ASSERT_TRUE(input->hasFocus());
    QTest::keyClick(input, Qt::Key_N);
    EXPECT_EQ(screen->shownPeople().size(), 150);
    EXPECT_TRUE(input->hasFocus()) << "the next keystroke goes where the last one went";
    QTest::keyClick(input, Qt::Key_Backspace);
    EXPECT_EQ(screen->shownPeople().size(), 300);
    EXPECT_TRUE(input->hasFocus());
    EXPECT_EQ(screen->searchField(), screen->findChild<SearchField*>()) << "the same field, never made again";
}

TEST_F(PeopleScreens, ClearEmptiesTheFieldAndBringsEveryoneBack) {
    PeopleScreen* screen = open(peopleSearchFixture());
    shown<SearchToggleButton>(screen)->press();
    rig.settle();
    typeInto(screen, QStringLiteral("joan"));
    EXPECT_EQ(namesOf(screen->shownPeople()), QStringList{"Joanne"});
    // As with typing, no settle follows: clearing has to bring the list back within the call.
    screen->searchField()->clear();
    EXPECT_EQ(screen->shownPeople().size(), 5);
    EXPECT_EQ(screen->searchField()->input()->text(), QString());
}

// ---- counts, the empty page and the no-match block -----------------------------------------------------------

TEST_F(PeopleScreens, TheCountSaysOnePersonOrTheNumberOfPeople) {
    PeopleScreen* one = open({listPersonJson(QStringLiteral("p1"), QStringLiteral("Ann"))});
    EXPECT_EQ(headerTexts(one), (QStringList{"People", "1 person"}));
    // The first screen goes before the data changes, so that the second one is the only screen
    // reading the new list.
    delete one;

    std::vector<Json> twelve;
    for (int i = 0; i < 12; ++i)
        twelve.push_back(listPersonJson(QStringLiteral("q%1").arg(i),
                                        i < 3 ? QStringLiteral("Match %1").arg(i) : QStringLiteral("Other %1").arg(i)));
    // The container already holds the one-person list. Changing the server alone would not reach
    // it, so the provider is invalidated and its new load awaited before the next screen opens.
    rig.server.people = twelve;
    rig.container->invalidate(peopleProvider);
    runSync(rig.container->future(peopleProvider));
    PeopleScreen* many = openScreen();
    shown<SearchToggleButton>(many)->press();
    rig.settle();
    // Names 0 to 2 start with "Match" and the other nine with "Other", so three rows remain while
    // the header still counts twelve.
    typeInto(many, QStringLiteral("match"));
    EXPECT_EQ(many->shownPeople().size(), 3);
    EXPECT_EQ(headerTexts(many), (QStringList{"People", "12 people"}));
}

TEST_F(PeopleScreens, NoActivePeopleShowTheEmptyPageAndArchivingTheLastOneGoesThereAtOnce) {
    PeopleScreen* screen = open({listPersonJson(QStringLiteral("p1"), QStringLiteral("Ann"))});
    EXPECT_EQ(shown<EmptyState>(screen), nullptr);
    // The search is opened before the last person goes, so the test also covers a field that is on
    // screen when the empty page takes over and has to vanish with the sort and search buttons.
    shown<SearchToggleButton>(screen)->press();
    rig.settle();

    runSync(rig.container->read(personMutationsProvider.notifier()).archive(QStringLiteral("p1")));
    rig.settle();
    EmptyState* empty = shown<EmptyState>(screen);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->content().title, QStringLiteral("No people yet"));
    EXPECT_EQ(empty->content().subtitle, QStringLiteral("Add contacts and collaborators"));
    EXPECT_EQ(headerTexts(screen), (QStringList{"People", "No one yet"}));
    EXPECT_NE(shown<AddEntityRow>(screen), nullptr);
    EXPECT_EQ(shown<SearchToggleButton>(screen), nullptr) << "nothing to search or sort";
    EXPECT_EQ(shown<SortMenuButton>(screen), nullptr);
    EXPECT_EQ(screen->searchField(), nullptr);
}

TEST_F(PeopleScreens, ASearchWithoutResultsKeepsTheHeaderTheFieldAndAddPersonAndShowsNoEmptyPage) {
    PeopleScreen* screen = open(peopleSearchFixture());
    shown<SearchToggleButton>(screen)->press();
    rig.settle();
    typeInto(screen, QStringLiteral("qq"));
    rig.settle();
    EXPECT_EQ(shown<EmptyState>(screen), nullptr) << "\"No people yet\" is only for an empty list";
    EXPECT_NE(shown<SearchField>(screen), nullptr);
    EXPECT_NE(shown<AddEntityRow>(screen), nullptr);
    EXPECT_EQ(headerTexts(screen), (QStringList{"People", "5 people"}));
    QWidget* block = nullptr;
    // Several widgets may carry this object name, so the loop keeps one that is visible and
    // ignores hidden ones.
    for (auto* w : screen->findChildren<QWidget*>(QStringLiteral("peopleNoMatch")))
        if (w->isVisible())
            block = w;
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->accessibleName(), QStringLiteral("No people matching \"qq\""));
}

// ---- states and actions --------------------------------------------------------------------------------------

// Every request waits until `gate` fires, then gets the fake server's answer.
QCoro::Task<HttpResponse> peopleHeldAnswer(test::PeopleServerFake* server, QPointer<QTimer> gate, HttpRequest request) {
    // The "open" property is the lasting part of the gate. A single-shot timer fires once, so a
    // request arriving afterwards would wait forever on its signal without this test. The QPointer
    // becomes null when the timer is destroyed, and requests then pass as well.
    if (gate && !gate->property("open").toBool())
        co_await qCoro(gate.data(), &QTimer::timeout);
    // The request is a by-value parameter and so lives in the coroutine's frame during the wait; a
    // reference could dangle by now. The server is asked only after the gate, so its settings at
    // that moment decide the answer.
    auto answering = server->handle(std::move(request));
    co_return co_await answering;
}

TEST_F(PeopleScreens, LoadsThenShowsAndAFailedFirstLoadOffersTryAgain) {
    rig.server.people = {listPersonJson(QStringLiteral("p1"), QStringLiteral("Ann"))};
    QTimer gate;
    gate.setSingleShot(true);
    rig.repos.transport->setHandler([this, held = QPointer<QTimer>(&gate)](const HttpRequest& request) {
        return peopleHeldAnswer(&rig.server, held, request);
    });
    // Opened without a load before it, so the first request for people is still held at the gate
    // and the loading state can be observed.
    PeopleScreen* screen = openScreen();
    EXPECT_EQ(screen->bodyState(), PeopleScreen::BodyState::loading);
    auto* placeholder = qobject_cast<LoadingPlaceholder*>(screen->bodyWidget());
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->accessibleName(), QStringLiteral("Loading People"));
    EXPECT_EQ(placeholder->findChildren<QWidget*>(QStringLiteral("personRowSkeleton")).size(),
              PeopleScreen::loadingRows);

    // The held request has not reached the server yet, so setting the failure now still turns that
    // first answer into a 500.
    rig.server.failReadsWith = 500;
    // The property is set before the timer starts, so no request can slip in between and wait for
    // a timeout that has already passed.
    gate.setProperty("open", true);
    gate.start(0);
    rig.settle();
    ASSERT_EQ(screen->bodyState(), PeopleScreen::BodyState::error);
    EXPECT_NE(screen->findChild<ErrorStateView*>(QStringLiteral("peopleErrorView")), nullptr);

    rig.server.failReadsWith.reset();
    rig.container->invalidate(peopleProvider); // what "Try again" does
    rig.settle();
    EXPECT_EQ(screen->bodyState(), PeopleScreen::BodyState::data);
    EXPECT_EQ(rowsOf(screen), (QStringList{"[No Organization]", "Ann"}));
}

TEST_F(PeopleScreens, AddPersonOpensTheEditorWithoutAnOrganization) {
    PeopleScreen* screen = open({listPersonJson(QStringLiteral("p1"), QStringLiteral("Ann"))});
    AddEntityRow* add = shown<AddEntityRow>(screen);
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->label(), QStringLiteral("Add person"));
    add->click();
    // The empty parentheses mean that no organization was handed to the editor.
    EXPECT_EQ(rig.scripted.opened, QStringList{"personEditor()"});
}

TEST_F(PeopleScreens, ADeleteFromARowLeavesTheListAndUndoPutsTheSamePersonBack) {
    PeopleScreen* screen = open({listPersonJson(QStringLiteral("p1"), QStringLiteral("Ann"), QStringLiteral("acme")),
                                 listPersonJson(QStringLiteral("p2"), QStringLiteral("Bob"), QStringLiteral("acme"))});
    PersonRow* ann = nullptr;
    // The row is picked by person id among the visible ones, since a row widget's place among the
    // children says nothing about which person it shows.
    for (PersonRow* row : screen->findChildren<PersonRow*>())
        if (row->isVisible() && row->person().id() == QStringLiteral("p1"))
            ann = row;
    ASSERT_NE(ann, nullptr);
    ann->confirmDelete();
    test::peopleTopContent<ChoiceDialog>(rig.window.get())->choose(QStringLiteral("delete"));
    rig.settle();
    EXPECT_EQ(rowsOf(screen), (QStringList{"[acme]", "Bob"}));
    // The first call fetches the toast's callback and the second one runs it, just as a press on
    // Undo would.
    rig.container->read(toastProvider)->action().callback()();
    rig.settle();
    EXPECT_EQ(rowsOf(screen), (QStringList{"[acme]", "Ann", "Bob"}));
    // Going to twice the undo window would fire a delete that Undo had failed to cancel. No write
    // at the server shows that the person was kept, not deleted and created again.
    rig.timers.advance(PersonMutations::kUndoDeleteWindow * 2);
    rig.settle();
    EXPECT_TRUE(rig.server.writes.isEmpty());
}

} // namespace
} // namespace korvella
