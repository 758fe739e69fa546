/*
 * Exercises the organizations page in a shown window: counts, empty and failed loads, search,
 * sort, adding, and changing parents by drag. Most tests call start(), which fills the server,
 * loads, builds the page and empties both request logs. Rows are then found by model key, such as
 * "page:header", "slot:add" or "tree:" plus an id, with the bare id in the flat list. The page
 * moves between flat list and hierarchy as parents and the query change. A drag is started on a
 * row, settled, then moved and dropped through the window's active session, and its outcome is
 * read from the PUT bodies and the drawn tree.
 */
#include "features/people/organization_mutations.h"
#include "features/people/organization_row.h"
#include "features/people/organization_tree.h"
#include "features/people/organizations_screen.h"
#include "shared/components/drag/drag_controller.h"
#include "shared/components/list/virtual_list_view.h"
#include "shared/components/menus/sort_menu_button.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/page_states/empty_state.h"
#include "shared/components/page_states/error_state_view.h"
#include "shared/components/rows/add_entity_row.h"
#include "shared/components/search/search_field.h"
#include "shared/components/search/search_toggle_button.h"
#include "support/people_view_rig.h"
#include "support/qt_printers.h"

#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace korvella {
namespace {

// An organization as the server holds it; `created` is its day in March 2026.
Json screenOrganizationJson(const char* id, const char* name, const char* parent = nullptr, int created = 1,
                            const char* domain = nullptr) {
    Json json = test::organizationJson(QString::fromLatin1(id), QString::fromUtf8(name),
                                       parent ? std::optional<QString>(QString::fromLatin1(parent)) : std::nullopt);
    // The day is padded to two digits, so 3 becomes "2026-03-03T09:00:00.000Z". The month is
    // fixed, so `created` has to be a valid day of March.
    json["created_at"] = QStringLiteral("2026-03-%1T09:00:00.000Z").arg(created, 2, 10, QLatin1Char('0')).toStdString();
    if (domain)
        json["domain"] = domain;
    return json;
}

// The organizations page in a shown window over the people rig.
class OrganizationsScreenTest : public ::testing::Test {
protected:
    // Not a SetUp(), because each test brings its own organizations. The list has to be on the
    // server before load().
    void start(std::vector<Json> organizations) {
        rig.server.organizations = std::move(organizations);
        rig.load();
        screen = new OrganizationsScreen(*rig.container, &rig.navigator, rig.window.get());
        screen->setGeometry(rig.window->rect());
        rig.window->show();
        rig.settle();
        rig.server.writes.clear();
        // A second log beside `writes`: that one holds lines such as "PUT /organizations/T", this
        // one whole requests, whose bodies sentUpdates() reads.
        rig.repos.transport->sent.clear();
    }
    // Goes from key to row index to widget, and gives null when the widget there is not a W. The
    // lookup runs on every call, so header() or treeRow() used after a change reads the widget
    // that stands for the row at that moment.
    template <class W> W* rowWidget(const QString& key) const {
        return qobject_cast<W*>(screen->list()->widgetForRow(screen->model()->indexOfKey(key)));
    }
    OrganizationsHeaderRow* header() const { return rowWidget<OrganizationsHeaderRow>(QStringLiteral("page:header")); }
    OrganizationTreeRow* treeRow(const char* id) const {
        return rowWidget<OrganizationTreeRow>(QStringLiteral("tree:") + QString::fromLatin1(id));
    }
    OrganizationTreeRootDropZone* rootZone() const {
        return rowWidget<OrganizationTreeRootDropZone>(QStringLiteral("tree:root"));
    }
    // Asks the screen for its organizations, not the widgets, so the names come in page order
    // whether or not a row is scrolled into view.
    QStringList shown() const {
        QStringList names;
        for (const Organization& o : screen->shownOrganizations())
            names << o.name();
        return names;
    }
    // The hierarchy as drawn: "P A(1) b(1)".
    QStringList treeShown() const {
        // Skips the header, search, add and other rows by kind. The depth is written only when it
        // is not 0, so a plain name means top level.
        QStringList out;
        for (const auto& item : screen->model()->items())
            if (item.kind == OrganizationsScreenRowKind::treeRow)
                out << (item.depth ? item.organization->name() + QStringLiteral("(%1)").arg(item.depth)
                                   : item.organization->name());
        return out;
    }
    // A failed ASSERT in here leaves only this helper; the calling test runs on.
    void type(const QString& text) {
        ASSERT_TRUE(screen->searchField());
        QLineEdit* input = screen->searchField()->input();
        // With everything selected, typing replaces the old text, and for an empty `text` a single
        // Backspace removes it all.
        input->selectAll();
        if (text.isEmpty())
            QTest::keyClick(input, Qt::Key_Backspace);
        else
            QTest::keyClicks(input, text);
        rig.settle();
    }
    DragSession* activeDrag() const { return DragController::of(rig.window.get())->active(); }
    // In global coordinates, the form in which startDrag(), moveTo() and dropAt() are given their
    // points here.
    static QPoint centre(QWidget* w) { return w->mapToGlobal(w->rect().center()); }
    // Lifts `id`'s row as its long press does and lets the page open its drop zone.
    DragSession* lift(const char* id) {
        // Finds hierarchy rows only, as treeRow() puts "tree:" before the id. Null means there is
        // no such row or no drag began, so callers assert on the result.
        OrganizationTreeRow* row = treeRow(id);
        if (!row)
            return nullptr;
        row->startDrag(centre(row));
        // Settles before returning because the opening drop zone takes up room; drop points are
        // measured after this.
        rig.settle();
        return activeDrag();
    }
    // The bodies of the organization updates sent, in order.
    std::vector<Json> sentUpdates() const {
        std::vector<Json> bodies;
        for (const HttpRequest& request : rig.repos.transport->sent)
            if (request.method == QStringLiteral("PUT"))
                bodies.push_back(request.data.value_or(Json::object()));
        // Requests of other methods are left out. One without a body counts as an empty object, so
        // value() can still be called on it.
        return bodies;
    }

    test::PeopleViewRig rig;
    OrganizationsScreen* screen = nullptr;
};

// ---- counts, empty page, loading ------------------------------------------------------------------------

TEST_F(OrganizationsScreenTest, TheCountNamesEveryActiveOrganization) {
    // Sent by the server like any other organization but not counted, which is why the count says
    // 1 and uses the singular.
    Json archived = screenOrganizationJson("x", "Old");
    archived["archived_at"] = "2026-03-05T09:00:00.000Z";
    start({screenOrganizationJson("a", "Acme"), archived});
    EXPECT_EQ(screen->countText(), QStringLiteral("1 organization"));
    ASSERT_TRUE(header());
    EXPECT_EQ(header()->state().subtitle, QStringLiteral("1 organization"));
    ASSERT_TRUE(header()->searchToggle());
    ASSERT_TRUE(header()->sortButton());
    EXPECT_EQ(header()->sortButton()->toolTip(), QStringLiteral("Sort organizations"));
    EXPECT_FALSE(header()->sortButton()->highlighted());

    // Created through the provider and not through the page, so the header has to follow the data
    // by itself. The second organization also turns the wording plural.
    runSync(rig.container->read(organizationMutationsProvider.notifier())
                .create(CreateOrganizationRequest({.name = QStringLiteral("Beta")})));
    rig.settle();
    EXPECT_EQ(header()->state().subtitle, QStringLiteral("2 organizations"));
}

TEST_F(OrganizationsScreenTest, NoOrganizationShowsTheEmptyPageWithTheAddRow) {
    start({});
    EXPECT_TRUE(screen->showsEmptyPage());
    ASSERT_TRUE(header());
    EXPECT_EQ(header()->state().subtitle, QStringLiteral("No organizations yet"));
    EXPECT_FALSE(header()->searchToggle()) << "nothing to search or sort";
    auto* empty = rowWidget<EmptyState>(QStringLiteral("page:empty"));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->content().title, QStringLiteral("No organizations yet"));
    EXPECT_EQ(empty->content().subtitle, QStringLiteral("Add companies and teams"));
    EXPECT_EQ(empty->content().iconSize, 64);
    // The add row has a slot of its own, so it stays although the search and sort buttons are
    // gone.
    EXPECT_TRUE(rowWidget<AddEntityRow>(QStringLiteral("slot:add")));
}

TEST_F(OrganizationsScreenTest, AFailedFirstLoadOffersARetryThatLoadsAgain) {
    // start() is not used here: reads must already be failing when the page is built and its first
    // load runs.
    rig.server.failReadsWith = 503;
    rig.server.organizations = {screenOrganizationJson("a", "Acme")};
    screen = new OrganizationsScreen(*rig.container, &rig.navigator, rig.window.get());
    screen->setGeometry(rig.window->rect());
    rig.window->show();
    // The callback does nothing; the subscription is stored in the rig so that it outlives this
    // statement.
    rig.organizationsSub = rig.container->listen(organizationsProvider, [](const auto&) {});
    // A load may need several rounds. The limit of 20 makes a stuck one fail at the assertion
    // below and not hang the run.
    for (int i = 0; i < 20 && screen->bodyState() != PageBodyState::error; ++i)
        rig.settle();
    ASSERT_EQ(screen->bodyState(), PageBodyState::error);
    auto* error = qobject_cast<ErrorStateView*>(screen->bodyWidget());
    ASSERT_TRUE(error);
    // Reads have to work again before the click, or the retry would meet the same 503.
    rig.server.failReadsWith.reset();
    auto* retry = error->findChild<QWidget*>(QStringLiteral("retry"));
    ASSERT_TRUE(retry && retry->isVisible());
    QTest::mouseClick(retry, Qt::LeftButton);
    for (int i = 0; i < 20 && screen->bodyState() != PageBodyState::data; ++i)
        rig.settle();
    EXPECT_EQ(screen->bodyState(), PageBodyState::data);
    EXPECT_EQ(shown(), QStringList{"Acme"});
}

// ---- search -------------------------------------------------------------------------------------------

TEST_F(OrganizationsScreenTest, SearchMatchesNamesAndWebsitesAndKeepsTheFullCount) {
    // "ACME Corp" matches "acme" by name whatever the case, "Roadrunner" only by its website, and
    // "Zeta" by neither.
    start({screenOrganizationJson("a", "ACME Corp"),
           screenOrganizationJson("b", "Roadrunner", nullptr, 1, "acme.example"), screenOrganizationJson("c", "Zeta")});
    header()->searchToggle()->press();
    rig.settle();
    EXPECT_TRUE(screen->searchShown());
    EXPECT_TRUE(header()->searchToggle()->searchShown());
    ASSERT_TRUE(screen->searchField());
    EXPECT_EQ(screen->searchField()->input()->placeholderText(), QStringLiteral("Search organizations…"));

    type(QStringLiteral("acme"));
    EXPECT_EQ(shown(), (QStringList{"ACME Corp", "Roadrunner"}));
    EXPECT_EQ(header()->state().subtitle, QStringLiteral("3 organizations")) << "the count is not the matches'";
    EXPECT_TRUE(screen->searchField()->clearButtonShown());

    type(QStringLiteral("  nothing here "));
    auto* none = screen->list()->widgetForRow(screen->model()->indexOfKey(QStringLiteral("page:noMatch")));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->accessibleName(), QStringLiteral("No organizations matching \"  nothing here \""))
        << "the query as typed";
    EXPECT_TRUE(rowWidget<AddEntityRow>(QStringLiteral("slot:add"))) << "adding stays offered";
    EXPECT_EQ(header()->state().subtitle, QStringLiteral("3 organizations"));

    // Clearing the field must empty the page's own query as well, which brings all three rows
    // back.
    screen->searchField()->clear();
    rig.settle();
    EXPECT_EQ(screen->query(), QString());
    EXPECT_EQ(shown().size(), 3);
}

// Spaces alone filter nothing out but leave the hierarchy for the flat list; hiding the search brings it back.
TEST_F(OrganizationsScreenTest, AQueryOfSpacesShowsTheFlatListAndHidingTheSearchClearsIt) {
    start({screenOrganizationJson("p", "Parent"), screenOrganizationJson("c", "Child", "p"),
           screenOrganizationJson("o", "Other")});
    EXPECT_TRUE(screen->showsHierarchy());
    // Here "Child" follows its parent; the flat list below sorts the same three by name alone and
    // puts "Child" first.
    EXPECT_EQ(treeShown(), (QStringList{"Other", "Parent", "Child(1)"}));

    screen->toggleSearch();
    rig.settle();
    type(QStringLiteral("   "));
    EXPECT_FALSE(screen->showsHierarchy());
    EXPECT_EQ(shown(), (QStringList{"Child", "Other", "Parent"}));
    // During a search the bare id leads to a plain OrganizationRow. With the search hidden, the
    // same kind of key leads to an OrganizationTreeRow, which can be dragged.
    EXPECT_TRUE(rowWidget<OrganizationRow>(QStringLiteral("c")));

    header()->searchToggle()->press();
    rig.settle();
    EXPECT_FALSE(screen->searchShown());
    EXPECT_EQ(screen->query(), QString());
    EXPECT_TRUE(screen->showsHierarchy());
    // A negative index means that the model has no row with this key, so the search slot is gone
    // and not merely hidden.
    EXPECT_FALSE(screen->model()->indexOfKey(QStringLiteral("slot:search")) >= 0);

    screen->toggleSearch();
    rig.settle();
    ASSERT_TRUE(screen->searchField());
    EXPECT_EQ(screen->searchField()->input()->text(), QString()) << "shown again, empty";
}

TEST_F(OrganizationsScreenTest, TheSearchFieldTakesTheFocusShortlyAfterItShows) {
    start({screenOrganizationJson("a", "Acme")});
    // Qt reports keyboard focus only for a widget in the active window, so hasFocus() would stay
    // false without this.
    rig.window->activateWindow();
    screen->toggleSearch();
    rig.settle();
    ASSERT_TRUE(screen->searchField());
    // Waits in real time, 100 ms longer than the page's own delay.
    QTest::qWait(OrganizationsScreen::searchFocusDelayMs + 100);
    EXPECT_TRUE(screen->searchField()->input()->hasFocus());
}

// ---- order --------------------------------------------------------------------------------------------

TEST_F(OrganizationsScreenTest, TheFlatListFollowsTheSortAndEntersRowByRow) {
    // The days are chosen to disagree with the names: by name the order is Alpha, beta, gamma, by
    // newest day Alpha (3), gamma (2), beta (1).
    start({screenOrganizationJson("a", "beta", nullptr, 1), screenOrganizationJson("b", "Alpha", nullptr, 3),
           screenOrganizationJson("c", "gamma", nullptr, 2)});
    EXPECT_FALSE(screen->showsHierarchy());
    EXPECT_EQ(shown(), (QStringList{"Alpha", "beta", "gamma"}));
    const QList<SortMenuOption> options = header()->sortButton()->options();
    ASSERT_EQ(options.size(), 2);
    header()->sortButton()->open();
    rig.settle();
    auto* list = OverlayHost::of(rig.window.get())->topOverlay()->content()->findChild<SortMenuList*>();
    // findChild() does not consider the content widget itself, so it is tried separately.
    if (!list)
        list = qobject_cast<SortMenuList*>(OverlayHost::of(rig.window.get())->topOverlay()->content());
    ASSERT_TRUE(list);
    ASSERT_TRUE(list->choose(1)); // date added
    rig.settle();
    EXPECT_EQ(rig.container->read(organizationSortProvider), OrgSortOption::dateAdded);
    EXPECT_EQ(shown(), (QStringList{"Alpha", "gamma", "beta"})) << "newest first";

    // The flat rows wait 50 ms a place before they enter.
    const auto& items = screen->model()->items();
    const auto at = std::find_if(items.cbegin(), items.cend(),
                                 [](const OrganizationsScreenRow& r) { return r.key == QLatin1String("a"); });
    ASSERT_NE(at, items.cend());
    // "beta" is last of three when sorted by date, so its place is 2, which at 50 ms a place means
    // a wait of 100 ms.
    EXPECT_EQ(at->index, 2);

    // Once an organization has a parent the hierarchy orders by name whatever the sort.
    runSync(rig.container->read(organizationMutationsProvider.notifier())
                .update(QStringLiteral("a"), UpdateOrganizationRequest({.parentOrganizationId = QStringLiteral("c")})));
    rig.settle();
    // A single parent link is enough to replace the flat list, even though the sort is still set
    // to date added.
    EXPECT_TRUE(screen->showsHierarchy());
    EXPECT_EQ(treeShown(), (QStringList{"Alpha", "gamma", "beta(1)"}));
}

// ---- add ----------------------------------------------------------------------------------------------

TEST_F(OrganizationsScreenTest, AddOpensTheEditorAndThenTheCreatedOrganization) {
    start({screenOrganizationJson("a", "Acme")});
    auto* add = rowWidget<AddEntityRow>(QStringLiteral("slot:add"));
    ASSERT_TRUE(add);
    EXPECT_EQ(add->label(), QStringLiteral("Add organization"));
    add->click();
    rig.settle();
    // The scripted editor has no answer yet, so this first click records that it was opened and
    // returns without an organization.
    EXPECT_EQ(rig.scripted.opened, QStringList{"organizationEditor"});
    EXPECT_TRUE(rig.navigator.went.isEmpty()) << "closed without a new organization";

    // From now on the editor answers with this organization. It is never put on the server; the
    // page needs only its id to build the path.
    rig.scripted.organizationEditorAnswer = Organization::fromJson(screenOrganizationJson("new", "New Co"));
    add->click();
    rig.settle();
    EXPECT_EQ(rig.navigator.went, QStringList{"push /organizations/new"});
}

TEST_F(OrganizationsScreenTest, ARowOpensItsOrganization) {
    start({screenOrganizationJson("a", "Acme")});
    auto* flat = rowWidget<OrganizationTreeRow>(QStringLiteral("a"));
    ASSERT_TRUE(flat) << "without a search the flat rows can be dragged";
    OrganizationRow* row = flat->row();
    // The click goes to the inner row, halfway down its height, because that is the widget that
    // opens the organization.
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(100, row->height() / 2));
    EXPECT_EQ(rig.navigator.went, QStringList{"push /organizations/a"});
}

TEST_F(OrganizationsScreenTest, DroppingOneFlatRowOnAnotherMakesTheFirstSubOrganization) {
    start({screenOrganizationJson("a", "Acme"), screenOrganizationJson("l", "Labs")});
    ASSERT_FALSE(screen->showsHierarchy());
    auto* labs = rowWidget<OrganizationTreeRow>(QStringLiteral("l"));
    auto* acme = rowWidget<OrganizationTreeRow>(QStringLiteral("a"));
    ASSERT_TRUE(labs && acme);
    // Started directly because lift() looks for "tree:" keys, while the flat rows are kept under
    // bare ids.
    labs->startDrag(centre(labs));
    rig.settle();
    DragSession* drag = activeDrag();
    ASSERT_TRUE(drag);
    // The hover state is set by the move alone; nothing is sent before the drop.
    drag->moveTo(centre(acme));
    EXPECT_TRUE(acme->isHovering());
    drag->dropAt(centre(acme));
    rig.settle();
    const std::vector<Json> updates = sentUpdates();
    ASSERT_EQ(updates.size(), 1u);
    // value() falls back to a null Json when the key is missing, so an absent field fails the
    // comparison and does not throw.
    EXPECT_EQ(updates[0].value("parent_organization_id", Json()), Json("a"));
    EXPECT_TRUE(screen->showsHierarchy()) << "the hierarchy shows once the server answered";
}

// ---- the hierarchy and its drags ------------------------------------------------------------------------

// P ⊃ c ⊃ g, and T beside them at the top; an archived parent leaves "orphan" at the top too.
class OrganizationsHierarchyTest : public OrganizationsScreenTest {
protected:
    void SetUp() override {
        Json archived = screenOrganizationJson("gone", "Gone");
        archived["archived_at"] = "2026-03-05T09:00:00.000Z";
        start({screenOrganizationJson("P", "Parent"), screenOrganizationJson("c", "child", "P"),
               screenOrganizationJson("g", "grandchild", "c"), screenOrganizationJson("T", "Top"), archived,
               screenOrganizationJson("o", "orphan", "gone")});
    }
};

TEST_F(OrganizationsHierarchyTest, ShowsEveryActiveOrganizationUnderItsParent) {
    EXPECT_TRUE(screen->showsHierarchy());
    // Siblings are ordered without regard to case: "orphan" comes before "Parent", though capitals
    // would sort first in a plain character comparison.
    EXPECT_EQ(treeShown(), (QStringList{"orphan", "Parent", "child(1)", "grandchild(2)", "Top"}));
    ASSERT_TRUE(treeRow("g"));
    // For depth 2 this comes to 50. A top-level row starts at 0, so the extra 10 belongs to
    // indented rows only.
    EXPECT_EQ(treeRow("g")->targetLeft(), 2 * 20 + 2 + 8);
    EXPECT_EQ(treeRow("P")->targetLeft(), 0);
    EXPECT_EQ(treeRow("g")->row()->accessibleName(), QStringLiteral("Organization: grandchild"));
    ASSERT_TRUE(rootZone());
    EXPECT_FALSE(rootZone()->isOpen());
    EXPECT_EQ(rootZone()->height(), 0) << "no room while nothing is dragged";
}

TEST_F(OrganizationsHierarchyTest, ALongPressLiftsTheRowWhichStaysBehindAtFortyPercent) {
    OrganizationTreeRow* row = treeRow("T");
    ASSERT_TRUE(row);
    // Pressed on the inner row and never released, so the drag is still running during the checks
    // and ends through cancel().
    QTest::mousePress(row->row(), Qt::LeftButton, {}, QPoint(100, 20));
    QTest::qWait(int(OrganizationRow::kLongPress.count()) + 200);
    DragSession* drag = activeDrag();
    ASSERT_TRUE(drag);
    // as<Organization>() is checked before it is dereferenced, since it can come back empty.
    ASSERT_TRUE(drag->payload().as<Organization>());
    EXPECT_EQ(drag->payload().as<Organization>()->id(), QStringLiteral("T"));
    // Measured in device-independent pixels, so the limit holds at any screen scale.
    EXPECT_LE(drag->image().deviceIndependentSize().width(), OrganizationTreeRow::kCardMaxWidth + 2 * 16);
    rig.settle();
    EXPECT_TRUE(treeRow("T")->isDraggedAway());
    // The effect sits on the inner row and not on the tree row around it, so that is where the
    // opacity is read.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(treeRow("T")->row()->graphicsEffect());
    ASSERT_TRUE(effect);
    EXPECT_DOUBLE_EQ(effect->opacity(), 0.4);
    EXPECT_FALSE(rootZone()->isOpen()) << "a top-level organization has no parent to lose";
    drag->cancel();
    rig.settle();
    EXPECT_FALSE(treeRow("T")->isDraggedAway());
    EXPECT_TRUE(rig.navigator.went.isEmpty()) << "the press opened nothing";
    EXPECT_TRUE(rig.server.writes.isEmpty());
}

TEST_F(OrganizationsHierarchyTest, DroppingOnAnotherOrganizationMovesItThere) {
    DragSession* drag = lift("T");
    ASSERT_TRUE(drag);
    OrganizationTreeRow* target = treeRow("c");
    drag->moveTo(centre(target));
    EXPECT_TRUE(target->isHovering());
    drag->dropAt(centre(target));
    rig.settle();
    const std::vector<Json> updates = sentUpdates();
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].value("parent_organization_id", Json()), Json("c"));
    // The update carries both fields, and a real move has to say explicitly that the parent is not
    // being cleared.
    EXPECT_EQ(updates[0].value("clear_parent_organization", Json()), Json(false));
    // "child" is at depth 1, so "Top" lands at depth 2, after "grandchild" by name.
    EXPECT_EQ(treeShown(), (QStringList{"orphan", "Parent", "child(1)", "grandchild(2)", "Top(2)"}))
        << "under its new parent once the server answered";
}

TEST_F(OrganizationsHierarchyTest, DroppingAParentOnItsOwnGrandchildIsRefusedWithAWarning) {
    DragSession* drag = lift("P");
    ASSERT_TRUE(drag);
    // Two levels below the dragged row, so looking at direct children alone would not catch it.
    OrganizationTreeRow* target = treeRow("g");
    drag->moveTo(centre(target));
    EXPECT_TRUE(target->isHovering()) << "refused on the drop, not while hovering";
    drag->dropAt(centre(target));
    rig.settle();
    // The refusal happens on the page: no request goes out, and the warning does not come from the
    // server.
    EXPECT_TRUE(rig.server.writes.isEmpty());
    const std::optional<Toast> toast = rig.container->read(toastProvider);
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->message(), QStringLiteral("Cannot make a descendant the parent"));
    EXPECT_EQ(toast->tone(), ToastTone::warning);
}

TEST_F(OrganizationsHierarchyTest, ItsCurrentParentDoesNotTakeAChild) {
    DragSession* drag = lift("g");
    ASSERT_TRUE(drag);
    OrganizationTreeRow* parent = treeRow("c");
    // Unlike a descendant, the current parent already says no while the drag is above it, as the
    // move would change nothing.
    EXPECT_FALSE(parent->acceptsDrag(drag->payload()));
    drag->moveTo(centre(parent));
    EXPECT_FALSE(parent->isHovering()) << "no highlight";
    EXPECT_EQ(parent->highlight(), 0.0);
    // Dropping where nobody accepts must still end the session, or the row would stay marked as
    // dragged away.
    drag->dropAt(centre(parent));
    rig.settle();
    EXPECT_TRUE(rig.server.writes.isEmpty());
    EXPECT_FALSE(treeRow("g")->isDraggedAway()) << "the drag ended";
}

TEST_F(OrganizationsHierarchyTest, TheTopZoneOpensForAChildAndTakesItFromUnderItsParent) {
    DragSession* drag = lift("g");
    ASSERT_TRUE(drag);
    // Fetched after lift() has settled, so its centre is measured with the zone already open.
    OrganizationTreeRootDropZone* zone = rootZone();
    ASSERT_TRUE(zone);
    EXPECT_TRUE(zone->isOpen());
    EXPECT_GT(zone->height(), 0) << "room to drop on while a child is dragged";
    EXPECT_FALSE(zone->isHovering());
    drag->moveTo(centre(zone));
    EXPECT_TRUE(zone->isHovering());
    EXPECT_EQ(zone->text(), QStringLiteral("Drop here to remove parent"));
    drag->dropAt(centre(zone));
    rig.settle();
    const std::vector<Json> updates = sentUpdates();
    ASSERT_EQ(updates.size(), 1u);
    // Removing a parent is told by this flag, since the drop on the zone names no organization to
    // move under.
    EXPECT_EQ(updates[0].value("clear_parent_organization", Json()), Json(true));
    // "grandchild" leaves "child" and comes first at the top, because the top level is ordered by
    // name.
    EXPECT_EQ(treeShown(), (QStringList{"grandchild", "orphan", "Parent", "child(1)", "Top"}));
    EXPECT_FALSE(rootZone()->isOpen());
}

TEST_F(OrganizationsHierarchyTest, TheTopZoneRefusesATopLevelOrganization) {
    DragSession* drag = lift("T");
    ASSERT_TRUE(drag);
    // The zone is asked directly, as a closed one has no area to aim a drop at.
    EXPECT_FALSE(rootZone()->acceptsDrag(drag->payload()));
    EXPECT_FALSE(rootZone()->isOpen());
    EXPECT_EQ(rootZone()->height(), 0) << "it offers no room, so nothing can land there";
    drag->cancel();
    rig.settle();
    EXPECT_TRUE(rig.server.writes.isEmpty());
}

TEST_F(OrganizationsHierarchyTest, AFailedMoveLeavesItWhereItWasWithAnErrorToast) {
    rig.server.failWritesWith = 500;
    DragSession* drag = lift("T");
    ASSERT_TRUE(drag);
    // There is no moveTo() first: dropAt() finds its target from its own point.
    drag->dropAt(centre(treeRow("P")));
    rig.settle();
    // The attempt is logged although it fails, which shows that the move reached the server and
    // was turned down there.
    EXPECT_EQ(rig.server.writes, QStringList{"PUT /organizations/T"});
    ASSERT_TRUE(rig.container->read(toastProvider));
    EXPECT_EQ(rig.container->read(toastProvider)->tone(), ToastTone::error);
    EXPECT_EQ(treeShown(), (QStringList{"orphan", "Parent", "child(1)", "grandchild(2)", "Top"}));
}

// Parents naming each other: both still show, at the top, and the header counts them as before.
TEST_F(OrganizationsScreenTest, OrganizationsOnALoopStillShow) {
    // "Ant" and "Bee" name each other and "Self" names itself, so walking down from organizations
    // without a parent would reach "Zed" alone. All four are expected, each once and at depth 0.
    start({screenOrganizationJson("a", "Ant", "b"), screenOrganizationJson("b", "Bee", "a"),
           screenOrganizationJson("s", "Self", "s"), screenOrganizationJson("z", "Zed")});
    EXPECT_TRUE(screen->showsHierarchy());
    EXPECT_EQ(treeShown(), (QStringList{"Ant", "Bee", "Self", "Zed"}));
    EXPECT_EQ(header()->state().subtitle, QStringLiteral("4 organizations"));
}

} // namespace
} // namespace korvella
