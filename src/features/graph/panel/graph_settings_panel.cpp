#include "features/graph/panel/graph_settings_panel.h"

#include <QPaintEvent>

namespace korvella {

GraphSettingsPanel::GraphSettingsPanel(ProviderContainer& container, std::function<void()> onClose, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_onClose(std::move(onClose)) {}

GraphSettingsPanel::~GraphSettingsPanel() = default;

QSize GraphSettingsPanel::sizeHint() const {
    return {420, 560};
}
void GraphSettingsPanel::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
}
void GraphSettingsPanel::refresh() {}

Overlay* showGraphSettingsPanel(QWidget*, ProviderContainer&) {
    return nullptr;
}

} // namespace korvella
