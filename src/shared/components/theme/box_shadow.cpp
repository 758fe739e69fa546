/*
 * Blends colours and shadows for animated theme changes: lists go through lerpShadows, which pairs
 * entries and hands each pair to lerpShadow.
 */
#include "shared/components/theme/box_shadow.h"

#include <algorithm>

namespace korvella {

namespace {
// Does not clamp t; callers do so first.
qreal mix(qreal a, qreal b, qreal t) {
    return a + (b - a) * t;
}
} // namespace

QColor lerpColor(const QColor& a, const QColor& b, qreal t) {
    t = std::clamp<qreal>(t, 0, 1);
    const QColor ra = a.toRgb();
    const QColor rb = b.toRgb();
    return QColor::fromRgbF(float(mix(ra.redF(), rb.redF(), t)), float(mix(ra.greenF(), rb.greenF(), t)),
                            float(mix(ra.blueF(), rb.blueF(), t)), float(mix(ra.alphaF(), rb.alphaF(), t)));
}

BoxShadow lerpShadow(const BoxShadow& a, const BoxShadow& b, qreal t) {
    return BoxShadow{
        .color = lerpColor(a.color, b.color, t),
        .offset = a.offset + (b.offset - a.offset) * std::clamp<qreal>(t, 0, 1),
        .blurRadius = mix(a.blurRadius, b.blurRadius, std::clamp<qreal>(t, 0, 1)),
        .spreadRadius = mix(a.spreadRadius, b.spreadRadius, std::clamp<qreal>(t, 0, 1)),
    };
}

QList<BoxShadow> lerpShadows(const QList<BoxShadow>& a, const QList<BoxShadow>& b, qreal t) {
    QList<BoxShadow> out;
    const auto n = std::max(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        // A missing partner is replaced by a copy of the present shadow at alpha 0, so only its
        // opacity changes while offset, blur and spread stay put. The result keeps the longer
        // length even at t = 1, with the unmatched entries fully transparent.
        BoxShadow from = i < a.size() ? a[i] : b[i];
        BoxShadow to = i < b.size() ? b[i] : a[i];
        if (i >= a.size())
            from.color.setAlpha(0);
        if (i >= b.size())
            to.color.setAlpha(0);
        out.append(lerpShadow(from, to, t));
    }
    return out;
}

} // namespace korvella
