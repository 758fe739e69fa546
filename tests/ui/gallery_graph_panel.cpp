// Gallery pages of the graph's panel views: the item panel with grouped connections and possible matches, the
// toolbar with filters active, the legend open, and the item finder.
#include "features/graph/graph_view_state.h"
#include "features/graph/panel/graph_item_finder.h"
#include "features/graph/panel/graph_item_panel.h"
#include "features/graph/panel/graph_toolbar.h"
#include "support/connections_view_rig.h"
#include "ui/gallery.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace korvella;

namespace {

GraphNode galleryGraphNode(const char* type, const char* id, const char* title, qint64 connections, qint64 stack = 1) {
    GraphNode node;
    node.type = QString::fromLatin1(type);
    node.id = QString::fromLatin1(id);
    node.title = QString::fromUtf8(title);
    node.connectionCount = connections;
    node.stackCount = stack;
    return node;
}

GraphEdge galleryGraphEdge(const GraphNode& a, const GraphNode& b, const char* linkId, const char* relation,
                           bool inferred, const char* explanation = "") {
    GraphEdge edge;
    edge.linkId = QString::fromLatin1(linkId);
    edge.sourceType = a.type;
    edge.sourceId = edge.receivedSourceId = a.id;
    edge.targetType = b.type;
    edge.targetId = edge.receivedTargetId = b.id;
    edge.relationType = QString::fromLatin1(relation);
    edge.linkType = QStringLiteral("related");
    edge.sourceKind = inferred ? EdgeSourceKind::system : EdgeSourceKind::manual;
    edge.relationshipState = inferred ? EdgeRelationshipState::inferred : EdgeRelationshipState::established;
    edge.explanation = QString::fromUtf8(explanation);
    return edge;
}

GraphData galleryGraph() {
    const GraphNode ana = galleryGraphNode("person", "ana", "Ana Ruiz", 4);
    const GraphNode acme = galleryGraphNode("organization", "acme", "Acme Corp", 2);
    const GraphNode budget = galleryGraphNode("task", "budget", "Quarterly budget review", 1, 4);
    const GraphNode hiring = galleryGraphNode("note", "hiring", "Hiring plan", 2);
    const GraphNode offsite = galleryGraphNode("note", "offsite", "Offsite ideas", 1);
    const GraphNode design = galleryGraphNode("task", "design", "Design review", 0);
    GraphData graph;
    graph.nodes = {ana, acme, budget, hiring, offsite, design};
    graph.edges = {
        galleryGraphEdge(ana, acme, "l1", "works_at", false),
        galleryGraphEdge(ana, budget, "l2", "", false),
        galleryGraphEdge(hiring, ana, "l3", "mentioned_in", false, "Mentions \"Ana\" twice"),
        galleryGraphEdge(ana, offsite, "s1", "similar_to", true, "Both talk about the team offsite"),
        galleryGraphEdge(ana, design, "s2", "references", true),
    };
    return graph;
}

test::ConnectionsViewRig& graphGalleryRig() {
    return *new test::ConnectionsViewRig(QSize(1200, 900));
}

} // namespace

KORVELLA_GALLERY_PAGE(graph_item_panel, QSize(360, 900), [](gallery::Page& page) {
    test::ConnectionsViewRig& rig = graphGalleryRig();
    setProviderScope(page.canvas, *rig.container);
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(0, 0, 0, 0);
    const GraphData graph = galleryGraph();
    auto* panel = new GraphNodeDetailPanel(*rig.container, &rig.navigator, graph.nodes[0], graph, {});
    column->addWidget(panel);
    rig.settle();
    if (auto* section = panel->findChild<QWidget*>(QStringLiteral("graph-possible:person:ana")))
        if (auto* header = section->findChild<PressableControl*>())
            header->setFocus();
    page.advance(std::chrono::milliseconds(400));
    rig.settle();
});

KORVELLA_GALLERY_PAGE(graph_toolbar, QSize(520, 220), [](gallery::Page& page) {
    test::ConnectionsViewRig& rig = graphGalleryRig();
    setProviderScope(page.canvas, *rig.container);
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);
    column->addWidget(new GraphToolbar(*rig.container, galleryGraph(), std::nullopt, {}), 0, Qt::AlignLeft);
    // A second container, so one toolbar shows its filters active.
    auto& filtered = graphGalleryRig();
    toggleGraphKind(*filtered.container, QStringLiteral("habit"));
    column->addWidget(new GraphToolbar(*filtered.container, galleryGraph(), std::nullopt, {}), 0, Qt::AlignLeft);
    column->addStretch(1);
    rig.settle();
    filtered.settle();
});

KORVELLA_GALLERY_PAGE(graph_legend, QSize(480, 420), [](gallery::Page& page) {
    auto* row = new QHBoxLayout(page.canvas);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(16);
    const QStringList kinds{QStringLiteral("person"), QStringLiteral("organization"), QStringLiteral("task"),
                            QStringLiteral("note")};
    row->addWidget(new GraphLegend(kinds, true), 0, Qt::AlignTop);
    auto* open = new GraphLegend(kinds, true);
    row->addWidget(open, 0, Qt::AlignTop);
    row->addStretch(1);
    open->setExpanded(true);
    page.advance(std::chrono::milliseconds(400));
});

KORVELLA_GALLERY_PAGE(graph_item_finder, QSize(520, 560), [](gallery::Page& page) {
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new GraphItemFinder(galleryGraph().nodes, QStringLiteral("task:budget"), {}));
});
