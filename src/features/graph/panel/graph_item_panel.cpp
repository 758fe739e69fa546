#include "features/graph/panel/graph_item_panel.h"

#include "shared/components/overlay/overlay.h"

#include <QPaintEvent>

namespace korvella {

GraphItemPanelHeader::GraphItemPanelHeader(GraphNode node, std::function<void()> onOpen, std::function<void()> onClose,
                                           QWidget* parent)
    : QWidget(parent)
    , m_node(std::move(node))
    , m_onOpen(std::move(onOpen))
    , m_onClose(std::move(onClose)) {}

void GraphItemPanelHeader::setNode(GraphNode node) {
    m_node = std::move(node);
}

QString GraphItemPanelHeader::titleText() const {
    return m_node.title;
}

QString GraphItemPanelHeader::subtitleText() const {
    return graphItemPanelSubtitle(m_node);
}

void GraphItemPanelHeader::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
}

void GraphItemPanelHeader::rebuild() {}

GraphNodeDetailPanel::GraphNodeDetailPanel(ProviderContainer& container, RouteNavigator* navigator, GraphNode node,
                                           GraphData graph, Callbacks callbacks, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_navigator(navigator)
    , m_node(std::move(node))
    , m_graph(std::move(graph))
    , m_callbacks(std::move(callbacks)) {
    m_connections = graphItemConnections(m_graph, m_node.key(), m_hidden);
}

GraphNodeDetailPanel::~GraphNodeDetailPanel() = default;

void GraphNodeDetailPanel::setNode(GraphNode node) {
    m_node = std::move(node);
    rebuild();
}

void GraphNodeDetailPanel::setGraph(GraphData graph) {
    m_graph = std::move(graph);
    rebuild();
}

QColor GraphNodeDetailPanel::accentColor() const {
    return QColor();
}

void GraphNodeDetailPanel::openItem() {}
void GraphNodeDetailPanel::setDensity(GraphDensity) {}
void GraphNodeDetailPanel::goToNode(const QString& nodeKey) {
    if (m_callbacks.goToNode)
        m_callbacks.goToNode(nodeKey);
}
QStringList GraphNodeDetailPanel::bodyTexts() const {
    return {};
}
QStringList GraphNodeDetailPanel::possibleRowIds() const {
    return {};
}
bool GraphNodeDetailPanel::confirmPossible(const QString&) {
    return false;
}
bool GraphNodeDetailPanel::dismissPossible(const QString&) {
    return false;
}
void GraphNodeDetailPanel::showAllPossible() {}

void GraphNodeDetailPanel::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
}

void GraphNodeDetailPanel::rebuild() {
    m_connections = graphItemConnections(m_graph, m_node.key(), m_hidden);
}

void GraphNodeDetailPanel::judge(const QString&, bool) {}

Overlay* showGraphItemPanelSheet(QWidget*, ProviderContainer&, RouteNavigator*, GraphNode, GraphData,
                                 std::function<void(std::optional<QString>)>) {
    return nullptr;
}

} // namespace korvella
