#include "shared/components/painters/goal_orb_painter.h"

#include "shared/components/painters/painter_support.h"
#include "shared/utils/color_utils.h"

#include <QImage>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace korvella {

using namespace painting;

namespace {

// A disc blurred with a normal blur of the given sigma, as a radial gradient of the blurred edge profile.
void blurredDisc(QPainter& p, const QPointF& centre, double radius, double sigma, const QColor& color) {
    const double outer = radius + 3 * sigma;
    QRadialGradient gradient(centre, outer);
    constexpr int kStops = 24;
    for (int i = 0; i <= kStops; ++i) {
        const double d = outer * i / kStops;
        const double coverage = 0.5 * std::erfc((d - radius) / (sigma * std::sqrt(2.0)));
        gradient.setColorAt(double(i) / kStops, withOpacity(color, color.alphaF() * std::clamp(coverage, 0.0, 1.0)));
    }
    fillDisc(p, centre, outer, gradient);
}

constexpr double kShadowSigma = 10;

// The landing shadow's share: none below 90 % of full size.
double shadowShare(double scale) {
    return std::clamp((scale - 0.9) / 0.1, 0.0, 1.0);
}

// How far from the centre the orb of radius r paints: its body, or its blurred shadow below it.
double orbReach(double r, double scale) {
    return shadowShare(scale) > 0 ? std::max(r, 0.1 * r + 0.98 * r + 3 * kShadowSigma) : r;
}

void drawOrb(QPainter& p, const QPointF& c, double r, double scale) {
    const double k = shadowShare(scale);
    if (k > 0)
        blurredDisc(p, c + QPointF(0, 0.1 * r), 0.98 * r, kShadowSigma, withOpacity(Qt::black, 0.16 * k));

    QRadialGradient body(c + QPointF(-0.3 * r, -0.4 * r), r);
    body.setColorAt(0.0, blendColors(kGold, kCoral, 0.25));
    body.setColorAt(0.6, kGold);
    body.setColorAt(1.0, kRust);
    body.setSpread(QGradient::PadSpread);
    fillDisc(p, c, r, body);

    strokeCircle(p, c, 0.8 * r, strokePen(withOpacity(kRust, 0.5), 0.07 * r));

    QPainterPath check(c + QPointF(-0.34 * r, 0.02 * r));
    check.lineTo(c + QPointF(-0.06 * r, 0.28 * r));
    check.lineTo(c + QPointF(0.38 * r, -0.26 * r));
    p.setPen(strokePen(withOpacity(kCream, 0.95), 0.14 * r, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(check);
}

} // namespace

void GoalOrbPainter::paint(QPainter& p, const QRectF& box) const {
    if (opacity <= 0)
        return;
    BoxScope scope(p, box);
    const double w = box.width(), h = box.height();
    const QPointF c(w / 2, h / 2);
    const double R = 0.82 * std::min(w, h) / 2;

    if (pulse > 0 && pulse < 1) {
        strokeCircle(p, c, (1 + 1.3 * pulse) * R,
                     strokePen(withOpacity(kGold, (1 - pulse) * 0.45 * opacity), 2.5 * (1 - pulse)));
    }
    const double r = R * scale;
    if (r <= 0)
        return;
    if (opacity >= 1) {
        drawOrb(p, c, r, scale);
        return;
    }
    // Below full opacity the orb is composited as one layer, so its overlapping parts do not show through. The
    // layer holds only what the orb paints (it is filled and blended on every frame of the stamp), on whole pixels.
    const QRectF layer = circleRect(c, orbReach(r, scale) + 1).toAlignedRect();
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    QImage image((layer.size() * dpr).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    {
        QPainter lp(&image);
        lp.setRenderHint(QPainter::Antialiasing, true);
        lp.translate(-layer.topLeft());
        drawOrb(lp, c, r, scale);
    }
    p.setOpacity(p.opacity() * opacity);
    p.drawImage(layer.topLeft(), image);
}

bool GoalOrbPainter::shouldRepaint(const GoalOrbPainter& old) const {
    return scale != old.scale || opacity != old.opacity || pulse != old.pulse;
}

} // namespace korvella
