#include "shared/components/overlay/overlay.h"

#include "shared/components/overlay/overlay_layer.h"

#include <QApplication>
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

std::optional<OverlayOptions::SheetHeights> Overlay::sheetHeights() const {
    return m_layer ? m_layer->sheetHeights() : std::nullopt;
}

double Overlay::sheetFraction() const {
    return m_layer ? m_layer->sheetFraction() : 0.0;
}

void Overlay::setSheetFraction(double fraction) {
    if (m_layer)
        m_layer->setSheetFraction(fraction);
}

Overlay* Overlay::containing(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (const auto* layer = qobject_cast<const OverlayLayer*>(w))
            return layer->overlay();
    }
    return nullptr;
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
    // The control it was opened from may have gone meanwhile (a row's hover-only button hides once the pointer
    // left it): the focus goes back to the nearest part of the page around it that takes focus, so the keyboard
    // (the shortcuts, typing) goes on where it was rather than nowhere.
    QWidget* returnTo = m_returnFocus;
    if (returnTo && !(returnTo->isVisible() && returnTo->isEnabled())) {
        const QWidget* window = m_layer ? m_layer->parentWidget() : nullptr;
        do
            returnTo = returnTo->parentWidget();
        while (returnTo && returnTo != window &&
               !(returnTo->isVisible() && returnTo->isEnabled() && returnTo->focusPolicy() != Qt::NoFocus));
        if (returnTo == window)
            returnTo = nullptr;
    }
    const bool canReturnFocus = returnTo && returnTo->isVisible() && returnTo->isEnabled();
    if (m_layer) {
        // Opened from a control that takes no focus: park the focus on the layer's parent, so hiding the layer
        // does not hand it (and a focus ring) to whichever control comes next in the chain.
        if (!canReturnFocus && m_layer->parentWidget() && m_layer->isAncestorOf(QApplication::focusWidget()))
            m_layer->parentWidget()->setFocus(Qt::OtherFocusReason);
        m_layer->hide();
        m_layer->deleteLater();
    }
    // Give focus back before anyone reacts to the result, so a follow-up overlay records the right widget.
    if (canReturnFocus)
        returnTo->setFocus(Qt::OtherFocusReason);
    emit finished(m_result, m_dismissed);
    deleteLater();
}

} // namespace korvella
