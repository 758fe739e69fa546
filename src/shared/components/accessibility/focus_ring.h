#pragma once

#include <QRectF>
#include <Qt>

class QFocusEvent;
class QPainter;

namespace korvella {

// Whether focus arrived from the keyboard (Tab / Backtab); pointer clicks never show a ring.
bool isKeyboardFocusReason(Qt::FocusReason reason);

// Keeps a painted control's "show the focus ring" flag: set on keyboard focus-in, cleared on focus-out.
class FocusRingState {
public:
    // Returns true when the flag changed (the caller repaints).
    bool focusIn(const QFocusEvent* event);
    bool focusOut();
    bool visible() const { return m_visible; }

private:
    bool m_visible = false;
};

// Draws the keyboard focus ring: 2 pixels of accent just inside `rect`.
void paintFocusRing(QPainter& painter, const QRectF& rect, qreal radius);

} // namespace korvella
