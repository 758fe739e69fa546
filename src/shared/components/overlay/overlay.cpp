#include "shared/components/overlay/overlay.h"

#include "shared/components/overlay/overlay_layer.h"

#include <QWidget>

namespace korvella {

QWidget* Overlay::content() const {
    return m_layer ? m_layer->content() : nullptr;
}

QRect Overlay::contentGeometry() const {
    return m_layer ? m_layer->frameRect() : QRect();
}

void Overlay::close(const QVariant& result) {
    finish(result, false);
}

void Overlay::dismiss() {
    finish({}, true);
}

void Overlay::setAnchor(const QRect& anchor) {
    if (m_layer)
        m_layer->setAnchor(anchor);
}

void Overlay::finish(const QVariant& result, bool dismissed) {
    if (m_finished)
        return;
    m_finished = true;
    m_dismissed = dismissed;
    m_result = result;
    if (m_layer) {
        m_layer->hide();
        m_layer->deleteLater();
    }
    // Give focus back before anyone reacts to the result, so a follow-up overlay records the right widget.
    if (m_returnFocus && m_returnFocus->isVisible() && m_returnFocus->isEnabled())
        m_returnFocus->setFocus(Qt::OtherFocusReason);
    emit finished(m_result, m_dismissed);
    deleteLater();
}

} // namespace korvella
