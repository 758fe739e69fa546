#pragma once

#include "shared/components/theme/box_shadow.h"

#include <QColor>
#include <QList>
#include <QRectF>
#include <QWidget>

#include <chrono>
#include <functional>

class QPainter;
class QScrollArea;

namespace korvella {

class AnimationController;

// The location views' card: shadow, fill and a border of `borderWidth` around a rounded rectangle.
void paintLocationCard(QPainter& painter, const QRectF& card, qreal radius, const QColor& fill, const QColor& border,
                       qreal borderWidth, const QList<BoxShadow>& shadows);

// A shadow of a material elevation in black at `opacity`.
QList<BoxShadow> elevationShadow(qreal elevation, qreal opacity);

// A frameless, transparent scroll area with the app's thin scroll bar, for the location lists.
QScrollArea* makeLocationScrollArea(QWidget* body, QWidget* parent);

// A painted row that a pointer taps: the click cursor, a hover flag and a fade of `duration` towards it.
class LocationTapRow : public QWidget {
    Q_OBJECT
public:
    LocationTapRow(std::chrono::milliseconds duration, std::function<void()> onTap, QWidget* parent = nullptr);

    bool hovered() const { return m_hovered; }
    // How far the hover fade has gone, 0 to 1.
    double hoverAmount() const;
    void tap();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> m_onTap;
    AnimationController* m_hover;
    bool m_hovered = false;
    bool m_pressed = false;
};

} // namespace korvella
