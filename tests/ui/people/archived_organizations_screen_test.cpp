/*
 * Runs the archived organizations page against the people rig's fake server and checks rows,
 * toasts and the log of write requests. The fixture seeds and loads the data, builds the page on
 * it, and empties the log last, so each test starts with no recorded writes. Actions go through
 * the rows or the dialog they open, and settle then lets the pending work finish before anything
 * is read. Some tests change organizations through the mutations notifier instead, which shows
 * that the page follows shared state and not just its own buttons.
 */
#include "features/people/archived_organizations_screen.h"
#include "features/people/organization_mutations.h"
#include "features/people/organization_tree.h"
#include "shared/components/archive/archived_items_view.h"
#include "shared/components/overlay/choice_dialog.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "support/people_view_rig.h"
#include "support/qt_printers.h"

#include <QTest>

#include <gtest/gtest.h>

namespace korvella {
namespace {

// Extends the rig's plain organization with an archive time, which is what puts it on this page.
// Without a domain the key is still written, as null.
Json archivedOrganizationJson(const char* id, const char* name, const char* archivedAt,
                              std::optional<const char*> domain = std::nullopt, const char* parent = nullptr) {
    Json json = test::organizationJson(QString::fromLatin1(id), QString::fromLatin1(name),
                                       parent ? std::optional<QString>(QString::fromLatin1(parent)) : std::nullopt);
    json["archived_at"] = archivedAt;
    json["domain"] = domain ? Json(*domain) : Json(nullptr);
    return json;
}

// The archive page over the people rig: "a1" Old Co (with a website) archived last, "a2" Gone Ltd (none) before,
// and "live" still active.
class ArchivedOrganizationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The later archived "a1" is listed after "a2", so the newest-first test cannot pass on
        // server order alone. "a1" also has "live" as its parent, which the restore test relies
        // on.
        rig.server.organizations = {
            test::organizationJson(QStringLiteral("live"), QStringLiteral("Live")),
            archivedOrganizationJson("a2", "Gone Ltd", "2026-02-01T10:00:00.000Z"),
            archivedOrganizationJson("a1", "Old Co", "2026-03-01T10:00:00.000Z", "old.example", "live"),
        };
        // Loads after the seeding and before the page is built, so the page starts with data.
        rig.load();
        screen = new ArchivedOrganizationsScreen(*rig.container, &rig.navigator, rig.window.get());
        screen->resize(720, 600);
        rig.window->show();
        rig.settle();
        rig.server.writes.clear();
    }
    ArchivedItemsView& view() { return *screen->view(); }
    // Gives null for an index out of range, for a row already deleted and for a widget of another
    // type, since value() falls back to an empty pointer and the cast passes null through.
    ArchivedItemRow* row(int i) { return qobject_cast<ArchivedItemRow*>(view().rows().value(i).data()); }
    // Also finds hidden rows, unlike rowNames, which lists what the user can see.
    ArchivedItemRow* rowNamed(const char* name) {
        for (const QPointer<QWidget>& r : view().rows())
            if (auto* item = qobject_cast<ArchivedItemRow*>(r.data()); item && item->spec().name == QLatin1String(name))
                return item;
        return nullptr;
    }
    QStringList rowNames() {
        QStringList names;
        for (const QPointer<QWidget>& r : view().rows())
            if (auto* item = qobject_cast<ArchivedItemRow*>(r.data()); item && !item->isHidden())
                names << item->spec().name;
        return names;
    }
    // Null when no overlay is open or when the top one holds something other than a choice dialog.
    ChoiceDialog* question() {
        Overlay* top = OverlayHost::of(rig.window.get())->topOverlay();
        return top ? qobject_cast<ChoiceDialog*>(top->content()) : nullptr;
    }

    test::PeopleViewRig rig;
    ArchivedOrganizationsScreen* screen = nullptr;
};

TEST_F(ArchivedOrganizationsTest, ListsTheArchivedNewestFirstWithTheirWebsites) {
    EXPECT_EQ(view().title(), QStringLiteral("Archived Organizations"));
    EXPECT_EQ(rowNames(), (QStringList{"Old Co", "Gone Ltd"}));
    EXPECT_EQ(view().countText(), QStringLiteral("2 items"));
    EXPECT_EQ(row(0)->spec().secondLine, QStringLiteral("old.example"));
    EXPECT_EQ(row(1)->spec().secondLine, std::nullopt) << "no website, no second line";
    ASSERT_TRUE(row(0)->leading());
    EXPECT_EQ(row(0)->leading()->sizeHint(), QSize(32, 32));
}

TEST_F(ArchivedOrganizationsTest, RestoreBringsItBackAtTheTopLevelAndSaysSo) {
    // Its parent is archived meanwhile, so it comes back to the top level.
    runSync(rig.container->read(organizationMutationsProvider.notifier()).archive(QStringLiteral("live")));
    rig.settle();
    // Drops the archive request made for the setup, so that the check below sees the restore
    // alone.
    rig.server.writes.clear();
    ASSERT_TRUE(rowNamed("Old Co"));
    // Found by name because archiving "Live" can shift the row positions.
    rowNamed("Old Co")->unarchive();
    rig.settle();
    EXPECT_EQ(rig.server.writes, QStringList{"POST /organizations/a1/unarchive"});
    EXPECT_EQ(rig.toastText(), QStringLiteral("Restored Old Co"));
    EXPECT_FALSE(rowNames().contains(QStringLiteral("Old Co")));
    const QList<OrganizationTreeEntry> tree = organizationTreeEntries(rig.container->read(activeOrganizationsProvider));
    // One entry: "live" and "a2" are archived, which leaves the restored "a1" as the only active
    // organization.
    ASSERT_EQ(tree.size(), 1);
    EXPECT_EQ(tree[0].organization.id(), QStringLiteral("a1"));
    EXPECT_EQ(tree[0].depth, 0) << "its parent is still archived";
}

TEST_F(ArchivedOrganizationsTest, DeleteAsksOnceThenDeletesForGoodWithoutUndo) {
    row(1)->askDelete();
    ChoiceDialog* asked = question();
    ASSERT_NE(asked, nullptr);
    EXPECT_EQ(asked->title(), QStringLiteral("Delete Organization?"));
    EXPECT_EQ(asked->text(), QStringLiteral("This will permanently delete this organization."));
    // The choices are picked by id, and here the ids are the words "false" for Cancel and "true"
    // for Delete.
    asked->choose(QStringLiteral("false"));
    rig.settle();
    EXPECT_TRUE(rig.server.writes.isEmpty()) << "Cancel";

    row(1)->askDelete();
    // Asks for the dialog again, because the earlier pointer belongs to the question that was
    // already answered.
    question()->choose(QStringLiteral("true"));
    rig.settle();
    // The rig's timers are not advanced, so a delayed delete would leave this log empty.
    EXPECT_EQ(rig.server.writes, QStringList{"DELETE /organizations/a2"}) << "sent at once: no Undo window here";
    EXPECT_EQ(rowNames(), QStringList{"Old Co"});
    EXPECT_FALSE(rig.toastText()) << "no toast after a delete for good";
}

TEST_F(ArchivedOrganizationsTest, FailuresShowAnErrorAndKeepTheRow) {
    // Applies to writes from here on; the page has already loaded its rows.
    rig.server.failWritesWith = 500;
    row(0)->unarchive();
    rig.settle();
    ASSERT_TRUE(rig.container->read(toastProvider));
    EXPECT_EQ(rig.container->read(toastProvider)->tone(), ToastTone::error);
    // Read after settle, so it holds for the final state, in the original order.
    EXPECT_EQ(rowNames(), (QStringList{"Old Co", "Gone Ltd"}));
}

TEST_F(ArchivedOrganizationsTest, NoArchivedOrganizationsShowsTheEmptyPage) {
    // Restores both behind the page's back. The page must notice that its list ran empty without
    // any of its own rows being used.
    for (const char* id : {"a1", "a2"})
        runSync(rig.container->read(organizationMutationsProvider.notifier()).unarchive(QString::fromLatin1(id)));
    rig.settle();
    EXPECT_TRUE(view().showsEmpty());
    EXPECT_EQ(view().countText(), QStringLiteral("0 items"));
}

} // namespace
} // namespace korvella
