#pragma once

#include "shared/components/overlay/overlay_placement.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QVariant>

#include <functional>
#include <optional>

class QWidget;

namespace korvella {

class OverlayLayer;

enum class OverlayKind { dialog, bottomSheet, popup };

// How an overlay sits and closes; the defaults are those of a modal dialog.
struct OverlayOptions {
    // A click on the barrier outside the content closes the overlay (dismissed, no result).
    bool barrierDismissible = true;
    bool escapeDismissible = true;
    // Colour drawn over the window behind the overlay; invalid means the modal barrier (black, alpha 138).
    QColor barrierColor;
    // Bottom sheets: the widest the sheet may be (0: the window's width).
    int maxWidth = 0;
    // Paint the surface card (fill, corners, shadow) behind the content.
    bool decorated = true;
    // Popups: how the content sits beside its anchor (side, gap, alignment); it is cut to the window and kept
    // inside it.
    AnchoredPopupRule rule;
    // Popups: where the content goes, given its preferred size and the window's rectangle, instead of the
    // placement beside the anchor; the rectangle is still held inside the window.
    std::function<QRect(QSize preferred, QRect bounds)> place;
    // Move the keyboard focus into the content (and back when it closes). Off for a list under a field that
    // keeps taking the keys.
    bool takesFocus = true;
    // Presses beside the card reach the window below: no barrier at all (the card draws no shadow then).
    bool passesClicksOutside = false;
    // Bottom sheets: a height given as fractions of the window's height, dragged by the sheet's handle between
    // `min` and `max`; it opens at `initial`. Without it the sheet takes its content's height.
    struct SheetHeights {
        double min = 0.3;
        double initial = 0.55;
        double max = 0.85;
    };
    std::optional<SheetHeights> sheetHeights;
};

// One open overlay. It owns its content widget and finishes exactly once, with a result or dismissed.
// Await it in a coroutine with `co_await qCoro(overlay, &Overlay::finished)`.
class Overlay : public QObject {
    Q_OBJECT
public:
    QWidget* content() const;
    OverlayKind kind() const { return m_kind; }
    bool isOpen() const { return !m_finished; }
    bool wasDismissed() const { return m_dismissed; }
    QVariant result() const { return m_result; }
    // The content's rectangle in window coordinates.
    QRect contentGeometry() const;

    void close(const QVariant& result = {});
    void dismiss();
    // Popups: places the content next to another rectangle (window coordinates), as when opened there.
    void setAnchor(const QRect& anchor);
    // Bottom sheets opened with heights: the share of the window's height the sheet takes, and the drag that
    // changes it (held between the sheet's min and max). Other overlays answer nothing and ignore it.
    std::optional<OverlayOptions::SheetHeights> sheetHeights() const;
    double sheetFraction() const;
    void setSheetFraction(double fraction);

    // The open overlay whose content holds `widget`, or none.
    static Overlay* containing(const QWidget* widget);

signals:
    void finished(const QVariant& result, bool dismissed);

private:
    friend class OverlayHost;
    friend class OverlayLayer;
    Overlay(OverlayKind kind, QObject* parent)
        : QObject(parent)
        , m_kind(kind) {}
    void finish(const QVariant& result, bool dismissed);

    OverlayKind m_kind;
    QPointer<OverlayLayer> m_layer;
    QPointer<QWidget> m_returnFocus;
    bool m_finished = false;
    bool m_dismissed = false;
    QVariant m_result;
};

} // namespace korvella
