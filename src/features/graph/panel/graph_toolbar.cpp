#include "features/graph/panel/graph_toolbar.h"

#include "features/graph/panel/graph_item_connections.h"

#include <QPaintEvent>

namespace korvella {

GraphHeaderIconButton::GraphHeaderIconButton(char32_t glyph, const QString& tooltip, std::function<void()> onPressed,
                                             QWidget* parent)
    : PressableControl(std::move(onPressed), parent)
    , m_glyph(glyph) {
    setToolTip(tooltip);
    setAccessibleName(tooltip);
}

void GraphHeaderIconButton::setActive(bool active) {
    m_active = active;
    update();
}

void GraphHeaderIconButton::paintEvent(QPaintEvent*) {}

GraphToolbar::GraphToolbar(ProviderContainer& container, GraphData graph, std::optional<QString> selectedKey,
                           Callbacks callbacks, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_graph(std::move(graph))
    , m_selected(std::move(selectedKey))
    , m_callbacks(std::move(callbacks)) {}

GraphToolbar::~GraphToolbar() = default;

void GraphToolbar::setGraph(GraphData graph) {
    m_graph = std::move(graph);
}
void GraphToolbar::setSelectedKey(std::optional<QString> key) {
    m_selected = std::move(key);
}
void GraphToolbar::pickEntity() {}
Overlay* GraphToolbar::openSettings() {
    return nullptr;
}
QString GraphToolbar::subtitleText() const {
    return graphToolbarSubtitle(m_graph);
}
bool GraphToolbar::filtersActiveShown() const {
    return false;
}
QSize GraphToolbar::sizeHint() const {
    return {480, 96};
}
void GraphToolbar::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
}
void GraphToolbar::refreshFilters() {}

GraphLegend::GraphLegend(QStringList kinds, bool hasPossible, QWidget* parent)
    : QWidget(parent)
    , m_kinds(std::move(kinds))
    , m_hasPossible(hasPossible) {}

void GraphLegend::setKinds(QStringList kinds, bool hasPossible) {
    m_kinds = std::move(kinds);
    m_hasPossible = hasPossible;
}
void GraphLegend::setExpanded(bool expanded) {
    m_expanded = expanded;
}
QStringList GraphLegend::rowTexts() const {
    return {};
}
QSize GraphLegend::sizeHint() const {
    return {220, 44};
}
void GraphLegend::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
}
void GraphLegend::rebuildBody() {}

} // namespace korvella
