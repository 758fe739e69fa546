#include "features/graph/panel/graph_item_finder.h"

#include "features/graph/panel/graph_item_connections.h"

#include <QPaintEvent>

namespace korvella {

GraphItemFinder::GraphItemFinder(QList<GraphNode> nodes, std::optional<QString> selectedKey,
                                 std::function<void(std::optional<QString>)> onClose, QWidget* parent)
    : QWidget(parent)
    , m_order(graphFinderOrder(std::move(nodes), selectedKey))
    , m_selected(std::move(selectedKey))
    , m_onClose(std::move(onClose)) {}

void GraphItemFinder::setQuery(const QString& query) {
    m_query = query;
}
void GraphItemFinder::submit() {}
void GraphItemFinder::choose(const QString&) {}
void GraphItemFinder::closeWithoutChoice() {}
QStringList GraphItemFinder::shownKeys() const {
    return {};
}
bool GraphItemFinder::showsNoMatches() const {
    return false;
}
QSize GraphItemFinder::sizeHint() const {
    return {520, 480};
}
void GraphItemFinder::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
}
void GraphItemFinder::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
}
void GraphItemFinder::rebuildRows() {}

Overlay* showGraphItemFinder(QWidget*, QList<GraphNode>, std::optional<QString>,
                             std::function<void(std::optional<QString>)>) {
    return nullptr;
}

} // namespace korvella
