#pragma once

#include "shared/components/overlay/overlay.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>

class QWidget;

namespace korvella {

class ToastLayer;

// Shows every overlay of one window inside it (the same on X11, Wayland and offscreen): modal dialogs and bottom
// sheets over the barrier, popups anchored to a point or a widget, hover cards and the toast layer. Keyboard focus
// moves into an overlay when it opens and returns where it was when it closes.
class OverlayHost : public QObject {
    Q_OBJECT
public:
    // The host of `context`'s window, made on first use.
    static OverlayHost* of(QWidget* context);

    QWidget* window() const { return m_window; }

    // The overlay takes ownership of `content` and deletes it when it closes.
    Overlay* showDialog(QWidget* content, OverlayOptions options = {});
    Overlay* showBottomSheet(QWidget* content, OverlayOptions options = {});
    // Popups close on a click outside by default and draw no barrier. `point` is in window coordinates.
    Overlay* showPopup(QWidget* content, QPoint point, OverlayOptions options = popupDefaults());
    Overlay* showPopup(QWidget* content, const QWidget* anchor, OverlayOptions options = popupDefaults());

    // A hover card at `topLeft` (window coordinates): no barrier, takes no focus, replaces the previous one.
    void showHoverCard(QWidget* card, QPoint topLeft);
    void hideHoverCard();
    QWidget* hoverCard() const { return m_hoverCard; }

    ToastLayer* toastLayer();

    QList<Overlay*> openOverlays() const;
    Overlay* topOverlay() const;

    static OverlayOptions popupDefaults();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit OverlayHost(QWidget* window);
    Overlay* open(OverlayKind kind, QWidget* content, const OverlayOptions& options, QRect anchor);
    void relayout();
    void keepToastsOnTop();

    QWidget* m_window;
    QList<QPointer<Overlay>> m_overlays;
    QPointer<QWidget> m_hoverCard;
    ToastLayer* m_toasts = nullptr;
};

} // namespace korvella
