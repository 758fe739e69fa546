#pragma once

#include <QColor>
#include <QList>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>

#include <numbers>

namespace korvella::painting {

inline constexpr double kPi = std::numbers::pi;

// The fixed colours of the decorative figures.
inline const QColor kGold{0xB5, 0x8A, 0x4C};
inline const QColor kCoral{0xEF, 0x9A, 0x8A};
inline const QColor kRust{0xC4, 0x5A, 0x47};
inline const QColor kCream{0xFD, 0xFB, 0xF6};
inline const QColor kOlive{0x7A, 0x85, 0x60};
inline const QColor kTan{0xC7, 0x94, 0x72};
inline const QColor kLid{0xFB, 0xEA, 0xCC};
inline const QColor kLash{0x2C, 0x2A, 0x27};
inline const QColor kPupil{0x1A, 0x1A, 0x1A};

// Repaint tests compare lists by identity: a rebuilt list is a change even with equal contents.
template <typename T> bool sameListObject(const QList<T>& a, const QList<T>& b) {
    return a.constData() == b.constData() && a.size() == b.size();
}

// Moves the origin to the box's top-left corner for the lifetime of the guard.
class BoxScope {
public:
    BoxScope(QPainter& painter, const QRectF& box)
        : m_painter(painter) {
        m_painter.save();
        m_painter.translate(box.topLeft());
        m_painter.setRenderHint(QPainter::Antialiasing, true);
    }
    ~BoxScope() { m_painter.restore(); }
    BoxScope(const BoxScope&) = delete;
    BoxScope& operator=(const BoxScope&) = delete;

private:
    QPainter& m_painter;
};

inline QRectF circleRect(const QPointF& centre, double radius) {
    return {centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius};
}

inline void fillDisc(QPainter& p, const QPointF& centre, double radius, const QBrush& brush) {
    p.setPen(Qt::NoPen);
    p.setBrush(brush);
    p.drawEllipse(centre, radius, radius);
}

inline QPen strokePen(const QColor& color, double width, Qt::PenCapStyle cap = Qt::FlatCap,
                      Qt::PenJoinStyle join = Qt::MiterJoin) {
    QPen pen(color, width, Qt::SolidLine, cap, join);
    return pen;
}

inline void strokeCircle(QPainter& p, const QPointF& centre, double radius, const QPen& pen) {
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(centre, radius, radius);
}

// An arc starting at `start` radians and running clockwise through `sweep` radians (0 = right, y down).
inline QPainterPath clockwiseArc(const QPointF& centre, double radius, double start, double sweep) {
    QPainterPath path;
    const QRectF rect = circleRect(centre, radius);
    // Qt counts degrees counter-clockwise on screen.
    const double startDeg = -start * 180.0 / kPi;
    const double sweepDeg = -sweep * 180.0 / kPi;
    path.arcMoveTo(rect, startDeg);
    path.arcTo(rect, startDeg, sweepDeg);
    return path;
}

} // namespace korvella::painting
