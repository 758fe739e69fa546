// Gallery pages of the connections views: the panel loaded with incoming links, links, structure and
// suggestions, while loading, after failures and empty; the section collapsed with its count and expanded.
#include "features/connections/connection_groups.h"
#include "features/connections/connections_panel.h"
#include "features/connections/connections_section.h"
#include "support/connections_view_rig.h"
#include "ui/gallery.h"

#include <QVBoxLayout>

using namespace korvella;

namespace {

const EntityKey kGalleryPerson{QStringLiteral("person"), QStringLiteral("p1")};

// Selects both the data and the behaviour of the reads. The first three values fill the repository
// and differ only in the hold and fail flags; the last one leaves it unfilled and lets the reads
// answer normally.
enum class GalleryLists { loaded, loading, failed, empty };

// Scripts every list the panel can ask for. The entries vary in origin, relation, target kind and
// optional texts, so that one loaded page covers many row forms.
void fillConnectionsGallery(test::ScriptedLinkRepository& r) {
    using test::connectionsBacklink;
    using test::connectionsLink;
    // The two differ in their optional texts: the first quotes an excerpt of the source, while the
    // second passes no excerpt and gives a reason instead.
    r.backlinks = {
        connectionsBacklink(QStringLiteral("b1"), QStringLiteral("Weekly standup"), QStringLiteral("mentioned_in"),
                            QStringLiteral("system"), QStringLiteral("established"),
                            QStringLiteral("…asked @Ana Ruiz to review the hiring plan before Friday…")),
        connectionsBacklink(QStringLiteral("b2"), QStringLiteral("Offsite ideas"), QStringLiteral("references"),
                            QStringLiteral("system"), QStringLiteral("established"), std::nullopt,
                            QStringLiteral("Found \"Ana\" in this note")),
    };
    // The origins cover manual, system and structural. Of the two system links, one carries a
    // confirmed status and the other has none.
    r.links = {
        connectionsLink(QStringLiteral("l1"), QStringLiteral("Quarterly budget review"), "manual"),
        connectionsLink(QStringLiteral("l2"), QStringLiteral("Roadmap 2027"), "system", QStringLiteral("references"),
                        QStringLiteral("note"), QStringLiteral("confirmed")),
        connectionsLink(QStringLiteral("l3"), QStringLiteral("Team sync"), "system", QStringLiteral("similar_to"),
                        QStringLiteral("task"), std::nullopt, 4),
        connectionsLink(QStringLiteral("l4"), QStringLiteral("Acme Corp"), "structural", QStringLiteral("works_at"),
                        QStringLiteral("organization")),
    };
    // One suggestion comes with a reason and one without, so both row forms are on the page.
    r.suggestions = {
        connectionsLink(QStringLiteral("s1"), QStringLiteral("Hiring plan draft"), "system",
                        QStringLiteral("references"), QStringLiteral("note"), std::nullopt, 1,
                        QStringLiteral("Mentions \"Ana\" twice")),
        connectionsLink(QStringLiteral("s2"), QStringLiteral("Design review"), "system", QStringLiteral("similar_to"),
                        QStringLiteral("task"), std::nullopt, 3),
    };
    // A scripted number, not derived from the lists above: adding a link leaves it at 2, so it has
    // to be changed by hand where the two should agree.
    r.count = 2;
}

// One rig per page and theme, kept for the run: the page's views go with its window after the builder returns.
test::ConnectionsViewRig& connectionsGalleryRig(GalleryLists lists) {
    // Never deleted. Each call makes a new rig, so the held or failing reads set for one page
    // can't reach another.
    auto* rig = new test::ConnectionsViewRig();
    // The loading and failed pages have data behind them too; what they show comes from the flags
    // below and not from missing entries.
    if (lists != GalleryLists::empty)
        fillConnectionsGallery(*rig->repository);
    // Both flags are assigned for all three reads, so loaded and empty end with both false. For
    // loading, each read has hold true and fail false; for failed it is the other way round. The
    // count has no entry here.
    for (test::ScriptedLinkRead* read :
         {&rig->repository->linksRead, &rig->repository->backlinksRead, &rig->repository->suggestionsRead}) {
        read->hold = lists == GalleryLists::loading;
        read->fail = lists == GalleryLists::failed;
    }
    return *rig;
}

// The order matters: scope on the canvas, then the panel, then a settle so that the scripted
// answers arrive, and only then the opening of groups, which looks up sections built from those
// answers.
void showConnectionsPanelPage(gallery::Page& page, GalleryLists lists, bool openGroups) {
    test::ConnectionsViewRig& rig = connectionsGalleryRig(lists);
    setProviderScope(page.canvas, *rig.container);
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(20, 16, 20, 16);
    // Made without a parent; adding it to the canvas's layout makes the canvas its parent and
    // owner.
    auto* panel = new ConnectionsPanel(*rig.container, &rig.navigator, kGalleryPerson);
    column->addWidget(panel);
    column->addStretch(1);
    rig.settle();
    // toggle() flips the state rather than setting it, so this opens the groups only as long as
    // they start closed. The null checks cover a panel that has no such section.
    if (openGroups) {
        if (StructureSection* structure = panel->structureSection())
            structure->header()->toggle();
        if (PossiblyRelatedSection* possible = panel->possiblyRelatedSection())
            possible->header()->toggle();
    }
    // The time after the toggles keeps the picture from catching a group halfway open, and the
    // second settle delivers whatever came due in that time.
    page.advance(std::chrono::milliseconds(400));
    rig.settle();
}

} // namespace

// The one panel page that opens the groups; it is also the tallest, as both groups add their rows
// to the column.
KORVELLA_GALLERY_PAGE(connections_panel_loaded, QSize(480, 900),
                      [](gallery::Page& page) { showConnectionsPanelPage(page, GalleryLists::loaded, true); });
KORVELLA_GALLERY_PAGE(connections_panel_loading, QSize(480, 240),
                      [](gallery::Page& page) { showConnectionsPanelPage(page, GalleryLists::loading, false); });
KORVELLA_GALLERY_PAGE(connections_panel_error, QSize(480, 260),
                      [](gallery::Page& page) { showConnectionsPanelPage(page, GalleryLists::failed, false); });
KORVELLA_GALLERY_PAGE(connections_panel_empty, QSize(480, 240),
                      [](gallery::Page& page) { showConnectionsPanelPage(page, GalleryLists::empty, false); });

// Both sections share one rig and one person, so they show the same data and differ only in being
// expanded. The first is left as it comes up.
KORVELLA_GALLERY_PAGE(connections_section, QSize(480, 560), [](gallery::Page& page) {
    test::ConnectionsViewRig& rig = connectionsGalleryRig(GalleryLists::loaded);
    setProviderScope(page.canvas, *rig.container);
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(0, 16, 0, 16);
    column->setSpacing(24);
    column->addWidget(new ConnectionsSection(*rig.container, &rig.navigator, kGalleryPerson));
    auto* expanded = new ConnectionsSection(*rig.container, &rig.navigator, kGalleryPerson);
    column->addWidget(expanded);
    column->addStretch(1);
    // The first settle brings in the count and the lists before the second section is expanded, so
    // it opens over data that is already there.
    rig.settle();
    expanded->setExpanded(true);
    page.advance(std::chrono::milliseconds(400));
    rig.settle();
});
