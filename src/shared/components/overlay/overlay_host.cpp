/*
 * Keeps the stack of overlays, the single hover card and the toast layer of one window. All the
 * show calls for dialogs, sheets and popups go through open(), which records the focus, builds the
 * layer around the content, shows it and moves the focus in. Whenever something new is raised, the
 * toasts are raised again after it. An event filter on the window passes size and layout changes
 * on to each layer still there.
 */
#include "shared/components/overlay/overlay_host.h"

#include "shared/components/overlay/overlay_layer.h"
#include "shared/components/overlay/toast_layer.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace korvella {

OverlayHost::OverlayHost(QWidget* window)
    : QObject(window)
    , m_window(window) {
    setObjectName(QStringLiteral("korvella.overlayHost"));
    window->installEventFilter(this);
}

OverlayHost* OverlayHost::of(QWidget* context) {
    if (!context)
        return nullptr;
    QWidget* window = context->window();
    // The constructor makes the host a child of the window, which is how a later call finds it
    // here. Looking at direct children keeps a host that belongs to a window nested deeper from
    // being taken for this one.
    if (auto* existing = window->findChild<OverlayHost*>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new OverlayHost(window);
}

OverlayOptions OverlayHost::popupDefaults() {
    OverlayOptions o;
    o.barrierColor = Qt::transparent;
    return o;
}

Overlay* OverlayHost::showDialog(QWidget* content, OverlayOptions options) {
    return open(OverlayKind::dialog, content, options, {});
}

Overlay* OverlayHost::showBottomSheet(QWidget* content, OverlayOptions options) {
    return open(OverlayKind::bottomSheet, content, options, {});
}

Overlay* OverlayHost::showPopup(QWidget* content, QPoint point, OverlayOptions options) {
    // A point is an anchor of zero size, so both popup variants share the same placement.
    return open(OverlayKind::popup, content, options, QRect(point, QSize(0, 0)));
}

Overlay* OverlayHost::showPopup(QWidget* content, const QWidget* anchor, OverlayOptions options) {
    QRect r;
    // mapTo needs m_window to be an ancestor of the anchor. Without an anchor the rectangle stays
    // null.
    if (anchor)
        r = QRect(anchor->mapTo(m_window, QPoint(0, 0)), anchor->size());
    return open(OverlayKind::popup, content, options, r);
}

Overlay* OverlayHost::open(OverlayKind kind, QWidget* content, const OverlayOptions& options, QRect anchor) {
    hideHoverCard();
    auto* overlay = new Overlay(kind, this);
    // A content that took the focus while it was built inside the window cannot give it back to itself.
    QWidget* focused = QApplication::focusWidget();
    // Read before the layer is built, because reparenting the content can take the focus away from
    // it. With nothing focused, m_returnFocus stays null and closing has no widget to go back to.
    if (options.takesFocus && focused != content && !content->isAncestorOf(focused))
        overlay->m_returnFocus = focused;
    auto* layer = new OverlayLayer(overlay, m_window, content, options, anchor);
    overlay->m_layer = layer;
    m_overlays.append(overlay);
    // Overlay sets its finished flag before it emits, so the overlay that just closed already
    // fails isOpen() and drops out along with pointers that have become null.
    connect(overlay, &Overlay::finished, this,
            [this] { m_overlays.removeIf([](const QPointer<Overlay>& o) { return !o || !o->isOpen(); }); });
    layer->show();
    layer->raise();
    keepToastsOnTop();
    if (options.takesFocus)
        layer->focusContent();
    return overlay;
}

void OverlayHost::showHoverCard(QWidget* card, QPoint topLeft) {
    hideHoverCard();
    if (!card)
        return;
    card->setParent(m_window);
    card->setFocusPolicy(Qt::NoFocus);
    card->adjustSize();
    card->move(topLeft);
    card->show();
    card->raise();
    keepToastsOnTop();
    m_hoverCard = card;
}

void OverlayHost::hideHoverCard() {
    if (m_hoverCard) {
        // Hidden at once but deleted from the event loop, so a card may be closed from within one
        // of its own event handlers.
        m_hoverCard->hide();
        m_hoverCard->deleteLater();
    }
    m_hoverCard = nullptr;
}

ToastLayer* OverlayHost::toastLayer() {
    if (!m_toasts) {
        m_toasts = new ToastLayer(m_window);
        m_toasts->relayout();
    }
    m_toasts->raise();
    return m_toasts;
}

QList<Overlay*> OverlayHost::openOverlays() const {
    QList<Overlay*> out;
    for (const auto& o : m_overlays) {
        if (o && o->isOpen())
            out.append(o);
    }
    return out;
}

// Overlays are appended as they open, so the last open one is the newest.
Overlay* OverlayHost::topOverlay() const {
    const auto open = openOverlays();
    return open.isEmpty() ? nullptr : open.last();
}

bool OverlayHost::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        relayout();
    // The event is observed, not consumed: the window still handles its own resize.
    return QObject::eventFilter(watched, event);
}

void OverlayHost::relayout() {
    for (const auto& o : m_overlays) {
        if (o && o->m_layer)
            o->m_layer->relayout();
    }
    if (m_toasts)
        m_toasts->relayout();
}

void OverlayHost::keepToastsOnTop() {
    if (m_toasts)
        m_toasts->raise();
}

} // namespace korvella
