#pragma once

#include <QColor>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <functional>

namespace korvella {

// The item a hover card previews: its lower-case wire kind ("task", "person", …) and its title.
struct HoverCardEntity {
    QString kind;
    QString title;
};

// Where the 200-pixel card goes, in window coordinates: centred over the anchor and kept 8 pixels inside the
// window's sides (the right side wins in a window too narrow for both), above the anchor with an 8-pixel gap,
// or below it when that would start less than 8 pixels from the top.
QPointF entityHoverCardPosition(double windowWidth, const QPointF& anchorPosition, const QSizeF& anchorSize);

// A floating card previewing a mentioned item: its kind's glyph on a tint of the kind's colour, its title on one
// line and its kind's name. Meant for the window's overlay layer (OverlayHost::showHoverCard at
// widgetPosition); it calls onDismiss when the pointer leaves it and takes no taps of its own.
class EntityHoverCard : public QWidget {
    Q_OBJECT
public:
    static constexpr double kCardWidth = 200;
    // Room around the card for its shadow; less than the card's gap to its chip, so the widget never covers the
    // chip (which would take the pointer off the chip and close the card at once).
    static constexpr int kShadowMargin = 7;

    EntityHoverCard(HoverCardEntity entity, QColor color, QPointF anchorPosition, QSizeF anchorSize,
                    QWidget* parent = nullptr);

    void setOnDismiss(std::function<void()> onDismiss) { m_onDismiss = std::move(onDismiss); }
    const HoverCardEntity& entity() const { return m_entity; }
    // The card's top-left in window coordinates, and where this widget (card plus shadow room) goes for it.
    QPointF cardPosition(double windowWidth) const;
    QPoint widgetPosition(int windowWidth) const;
    // The card inside this widget.
    QRectF cardRect() const;
    // The title as drawn: well formed, cut to one line.
    QString shownTitle() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void dismiss();
    double cardHeight() const;
    QRectF titleRect() const;

    HoverCardEntity m_entity;
    QColor m_color;
    QPointF m_anchorPosition;
    QSizeF m_anchorSize;
    std::function<void()> m_onDismiss;
    bool m_dismissed = false;
};

} // namespace korvella
