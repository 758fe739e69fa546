// The small figures that views draw themselves; every paint reads only the painter's own inputs.
#include "shared/components/animation/curves.h"
#include "shared/components/painters/check_in_ring_painter.h"
#include "shared/components/painters/check_mark_path.h"
#include "shared/components/painters/completion_burst_painter.h"
#include "shared/components/painters/completion_checkbox_painter.h"
#include "shared/components/painters/confetti_painter.h"
#include "shared/components/painters/countdown_ring_painter.h"
#include "shared/components/painters/goal_progress_chart_painter.h"
#include "shared/components/painters/logo_eyes_painter.h"
#include "shared/components/painters/painter_support.h"
#include "shared/components/painters/progress_fill_painter.h"
#include "shared/components/painters/small_checkbox_painter.h"
#include "shared/components/painters/strike_through_painter.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/color_utils.h"

#include <algorithm>
#include <cmath>

namespace korvella {

using namespace painting;

// ProgressFillPainter

void ProgressFillPainter::paint(QPainter& p, const QRectF& box) const {
    BoxScope scope(p, box);
    const double w = box.width(), h = box.height();
    const QPointF c(w / 2, h / 2);
    // The radius is reduced by half the stroke so that the ring stays inside the box: 9.25 for a
    // width of 20.
    strokeCircle(p, c, (w - 1.5) / 2, strokePen(withOpacity(color, 0.3), 1.5));
    if (progress > 0) {
        QPainterPath clip;
        // The clip ends at the ring's inner edge, radius 8.5 for a width of 20, so the fill never
        // covers the translucent ring.
        clip.addEllipse(c, (w - 3) / 2, (w - 3) / 2);
        p.setClipPath(clip);
        // The level rises from the bottom: progress 0.25 in a height of 20 fills from y = 15 to
        // 20, and the clip rounds it off.
        p.fillRect(QRectF(QPointF(0, h - progress * h), QPointF(w, h)), color);
        p.setClipping(false);
    }
}

bool ProgressFillPainter::shouldRepaint(const ProgressFillPainter& old) const {
    return progress != old.progress || color != old.color;
}

// ConfettiPainter

void ConfettiPainter::paint(QPainter& p, const QRectF& box) const {
    if (opacity <= 0)
        return;
    BoxScope scope(p, box);
    const double w = box.width(), h = box.height();
    p.setPen(Qt::NoPen);
    for (const ConfettiParticle& particle : particles) {
        // Only the fraction of the cycle counts, so a piece starts again at the top: speed 0.5, t
        // = 1 and phase 0.75 give 1.25, hence 0.25. fmod keeps the sign of its input, so the next
        // line lifts a negative result by 1.
        const double fall = std::fmod(particle.speed * t + particle.phase, 1.0);
        // The path runs from 30 above the box to 30 below it, so small pieces enter and leave out
        // of sight. A fall of 0.25 in a height of 100 gives 160 * 0.25 - 30 = 10.
        const double y = (fall < 0 ? fall + 1 : fall) * (h + 60) - 30;
        const double x = particle.x * w + std::sin(particle.swayPhase + t * 2 * kPi * 1.5) * particle.sway;
        const double angle = (particle.spin * t + particle.phase) * 2 * kPi;
        // Saved and restored for each piece, otherwise the moves and turns of earlier pieces would
        // add up.
        p.save();
        p.translate(x, y);
        p.rotate(angle * 180.0 / kPi);
        p.setBrush(withOpacity(particle.color, 0.9 * opacity));
        p.drawRoundedRect(QRectF(-particle.width / 2, -particle.height / 2, particle.width, particle.height), 1.5, 1.5);
        p.restore();
    }
}

bool ConfettiPainter::shouldRepaint(const ConfettiPainter& old) const {
    return t != old.t || opacity != old.opacity;
}

// GoalProgressChartPainter

QPointF sparklinePoint(qsizetype i, const QList<double>& values, double maximum, const QSizeF& size) {
    const qsizetype n = values.size();
    const double w = size.width(), h = size.height();
    // Spreads the points evenly from edge to edge: five values across 100 lie 25 apart. A single
    // value sits at the left and avoids a division by zero.
    const double x = n > 1 ? double(i) * w / double(n - 1) : 0.0;
    // A non-positive or non-finite maximum would give NaN points; such values lie on the bottom line.
    const bool usable = std::isfinite(maximum) && maximum > 0;
    double share = usable && i >= 0 && i < n ? values[i] / maximum : 0.0;
    // An infinite value counts as the full height; NaN and negative infinity fall to the bottom
    // line.
    if (!std::isfinite(share))
        share = share > 0 ? 1.0 : 0.0;
    // Turns the share upside down because y grows downwards: 30 of a maximum of 40 in a height of
    // 20 gives y = 5. The clamp keeps values below zero or above the maximum inside the chart.
    return {x, h - std::clamp(share, 0.0, 1.0) * h};
}

QList<QPointF> GoalProgressChartPainter::points(const QSizeF& size) const {
    QList<QPointF> out;
    const qsizetype n = values.size();
    // One value makes no line, so the list stays empty and paint draws nothing.
    if (n < 2)
        return out;
    out.reserve(n);
    for (qsizetype i = 0; i < n; ++i)
        out.append(sparklinePoint(i, values, maxValue, size));
    return out;
}

void GoalProgressChartPainter::paint(QPainter& p, const QRectF& box) const {
    const QList<QPointF> pts = points(box.size());
    if (pts.isEmpty())
        return;
    BoxScope scope(p, box);
    const double w = box.width(), h = box.height();
    QPainterPath line(pts.first());
    for (qsizetype i = 1; i < pts.size(); ++i)
        line.lineTo(pts[i]);
    // Copies the line and closes it through the two bottom corners. The area is filled first so
    // that the line and the end dot lie on top of it.
    QPainterPath area = line;
    area.lineTo(w, h);
    area.lineTo(0, h);
    area.closeSubpath();
    p.fillPath(area, withOpacity(color, 0.1));
    p.setPen(strokePen(color, 2.5, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(line);
    fillDisc(p, pts.last(), 3.5, color);
}

bool GoalProgressChartPainter::shouldRepaint(const GoalProgressChartPainter& old) const {
    return !sameListObject(values, old.values) || maxValue != old.maxValue || color != old.color;
}

GoalProgressSparkline::GoalProgressSparkline(QWidget* parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void GoalProgressSparkline::setChart(QList<double> points, double maximum, QColor color) {
    const GoalProgressChartPainter next{std::move(points), maximum, color};
    // The comparison needs the old chart, so it comes before the assignment; the new chart is
    // stored even when no repaint is due.
    const bool repaint = next.shouldRepaint(m_chart);
    m_chart = next;
    if (repaint)
        update();
}

void GoalProgressSparkline::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    m_chart.paint(p, QRectF(rect()));
}

// CheckInRingPainter

void CheckInRingPainter::paint(QPainter& p, const QRectF& box) const {
    BoxScope scope(p, box);
    const double w = box.width();
    const QPointF c(w / 2, box.height() / 2);
    // Out of ring mode progress and the track colour play no part.
    if (!ringMode) {
        fillDisc(p, c, w / 2, color);
        return;
    }
    const double radius = (w - strokeWidth) / 2;
    strokeCircle(p, c, radius, strokePen(trackColor, strokeWidth));
    if (progress > 0) {
        // Progress above 1 stops at one full turn. The arc starts at -pi / 2, twelve o'clock, so
        // 0.25 reaches three o'clock.
        const double sweep = std::clamp(progress, 0.0, 1.0) * 2 * kPi;
        p.setPen(strokePen(color, strokeWidth, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawPath(clockwiseArc(c, radius, -kPi / 2, sweep));
    }
}

bool CheckInRingPainter::shouldRepaint(const CheckInRingPainter& old) const {
    return progress != old.progress || color != old.color || trackColor != old.trackColor || ringMode != old.ringMode ||
           strokeWidth != old.strokeWidth;
}

// StrikeThroughPainter

void StrikeThroughPainter::paint(QPainter& p, const QRectF& box) const {
    if (progress <= 0)
        return;
    BoxScope scope(p, box);
    const double h = box.height();
    p.setPen(strokePen(color, 1));
    // The line grows from the left: progress 0.5 in a width of 80 ends at 40. Progress is not
    // clamped here, so a value above 1 makes the line longer than the box.
    p.drawLine(QPointF(0, h / 2), QPointF(box.width() * progress, h / 2));
}

bool StrikeThroughPainter::shouldRepaint(const StrikeThroughPainter& old) const {
    return progress != old.progress || color != old.color;
}

// Check mark shared by both check-boxes

QPainterPath checkMarkPath(double width, double fraction) {
    const double s = width / 24.0;
    const QPointF p1(6.5 * s, 12.5 * s), p2(10.5 * s, 16.5 * s), p3(17.5 * s, 8.5 * s);
    const double l1 = std::hypot(p2.x() - p1.x(), p2.y() - p1.y());
    const double l2 = std::hypot(p3.x() - p2.x(), p3.y() - p2.y());
    // Past 1 (an overshooting animation) the long leg runs on beyond its end in the same direction.
    const double u = (l1 + l2) * std::max(fraction, 0.0);
    QPainterPath path(p1);
    // The drawn length is shared between the legs in order. At width 24 they measure about 5.66
    // and 10.63, so fraction 0.5 gives 8.14: the short leg whole and 2.49 of the long one, ending
    // near (12.1, 14.6). The checks for zero length guard the divisions when the width is 0.
    if (u <= l1) {
        path.lineTo(p1 + (p2 - p1) * (l1 > 0 ? u / l1 : 0));
    } else {
        path.lineTo(p2);
        path.lineTo(p2 + (p3 - p2) * (l2 > 0 ? (u - l1) / l2 : 0));
    }
    return path;
}

namespace {
void strokeCheck(QPainter& p, double width, double fraction, const QColor& color, double strokeWidth) {
    p.setPen(strokePen(color, strokeWidth, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(checkMarkPath(width, fraction));
}
} // namespace

// CompletionCheckboxPainter

void CompletionCheckboxPainter::paint(QPainter& p, const QRectF& box) const {
    BoxScope scope(p, box);
    const double w = box.width();
    const QPointF c(w / 2, box.height() / 2);
    // The ring's colour moves from ringColor to fillColor as fill goes from 0 to 1, in step with
    // the disc.
    strokeCircle(p, c, w / 2 - strokeWidth / 2, strokePen(blendColors(ringColor, fillColor, fill), strokeWidth));
    // The disc grows from the centre to the ring's inner edge: for width 24 and stroke 1.5 its
    // radius is 5.25 at half fill and 10.5 when full.
    if (fill > 0)
        fillDisc(p, c, (w / 2 - strokeWidth) * fill, fillColor);
    // The preview is a whole tick and appears only while check is exactly 0, so it never lies
    // under the real one. Hover merely switches it on; its strength comes from the fixed 0.35.
    if (hover > 0 && check == 0)
        strokeCheck(p, w, 1.0, withOpacity(ringColor, 0.35), strokeWidth);
    else if (check > 0)
        strokeCheck(p, w, check, checkColor, strokeWidth);
}

bool CompletionCheckboxPainter::shouldRepaint(const CompletionCheckboxPainter& old) const {
    return fill != old.fill || check != old.check || ringColor != old.ringColor || fillColor != old.fillColor ||
           hover != old.hover || strokeWidth != old.strokeWidth || checkColor != old.checkColor;
}

// SmallCheckboxPainter

void SmallCheckboxPainter::paint(QPainter& p, const QRectF& box) const {
    BoxScope scope(p, box);
    const double w = box.width();
    const QPointF c(w / 2, box.height() / 2);
    strokeCircle(p, c, w / 2 - strokeWidth / 2, strokePen(blendColors(ringColor, fillColor, fill), strokeWidth));
    // Grows to the ring's inner edge as in the completion check-box, but this one has no hover
    // preview.
    if (fill > 0)
        fillDisc(p, c, (w / 2 - strokeWidth) * fill, fillColor);
    if (check > 0)
        strokeCheck(p, w, check, checkColor, strokeWidth);
}

bool SmallCheckboxPainter::shouldRepaint(const SmallCheckboxPainter& old) const {
    return fill != old.fill || check != old.check || ringColor != old.ringColor || fillColor != old.fillColor ||
           checkColor != old.checkColor;
}

// CompletionBurstPainter

void CompletionBurstPainter::paint(QPainter& p, const QRectF& box) const {
    // Both ends of the animation count as rest, so no dots remain after a burst has run out.
    if (progress == 0 || progress == 1 || angles.isEmpty())
        return;
    BoxScope scope(p, box);
    const QPointF c(box.width() / 2, box.height() / 2);
    // The eased value drives distance and colour, while fading and shrinking follow the plain
    // progress.
    const double e = Curves::easeOut()(progress);
    // Fully opaque up to progress 0.3, then fading evenly to nothing at 1: 0.65 gives 0.5. The
    // clamp holds the early values, which would exceed 1.
    const double alpha = std::clamp(1 - (progress - 0.3) / 0.7, 0.0, 1.0);
    const QColor dot = withOpacity(blendColors(color, kCoral, e), alpha);
    const double radius = 2.5 * (1 - 0.3 * progress);
    // Dots travel from 7 to 22 units from the centre while their radius shrinks from 2.5 to 1.75,
    // whatever the size of the box.
    const double distance = 7 + 15 * e;
    for (double a : angles)
        fillDisc(p, c + QPointF(std::cos(a), std::sin(a)) * distance, radius, dot);
}

bool CompletionBurstPainter::shouldRepaint(const CompletionBurstPainter& old) const {
    return progress != old.progress || !sameListObject(angles, old.angles);
}

// LogoEyesPainter

void LogoEyesPainter::paint(QPainter& p, const QRectF& box) const {
    BoxScope scope(p, box);
    const double w = box.width(), h = box.height();
    const double r = 0.05 * w;
    const double pupilRadius = 0.02 * w;
    // Eye positions and radii scale with the box, but the pupil offsets are added as given, so
    // they must already be in the box's units.
    const struct {
        QPointF centre;
        QPointF pupil;
    } eyes[] = {{QPointF(0.375 * w, 0.518 * h), leftPupil}, {QPointF(0.625 * w, 0.518 * h), rightPupil}};
    for (const auto& eye : eyes) {
        // An almost shut eye becomes a lid with a lash line, which also keeps the vertical scale
        // below from reaching zero.
        if (blink >= 0.98) {
            fillDisc(p, eye.centre, r, kLid);
            p.setPen(strokePen(kLash, 0.15 * r, Qt::RoundCap));
            p.drawLine(eye.centre - QPointF(0.7 * r, 0), eye.centre + QPointF(0.7 * r, 0));
            continue;
        }
        p.save();
        // Moving to the eye's centre, scaling and moving back squashes the eye about its own
        // middle; blink 0.5 halves its height in place.
        p.translate(eye.centre);
        p.scale(1, 1 - blink);
        p.translate(-eye.centre);
        QPainterPath clip;
        clip.addEllipse(eye.centre, r, r);
        // Set under the squashing transform, so the clip narrows with the eye and cuts off a pupil
        // that looks far to one side. The restore below removes both before the next eye.
        p.setClipPath(clip);
        fillDisc(p, eye.centre, r, Qt::white);
        fillDisc(p, eye.centre + eye.pupil, pupilRadius, kPupil);
        p.restore();
    }
}

bool LogoEyesPainter::shouldRepaint(const LogoEyesPainter& old) const {
    return leftPupil != old.leftPupil || rightPupil != old.rightPupil || blink != old.blink;
}

// CountdownRingPainter

void CountdownRingPainter::paint(QPainter& p, const QRectF& box) const {
    BoxScope scope(p, box);
    const double w = box.width();
    const QPointF c(w / 2, box.height() / 2);
    const double radius = (w - strokeWidth) / 2;
    strokeCircle(p, c, radius, strokePen(trackColor, strokeWidth, Qt::RoundCap));
    if (progress > 0) {
        p.setPen(strokePen(color, strokeWidth, Qt::RoundCap));
        // A quarter left sweeps 90 degrees clockwise from the top, and progress above 1 is held at
        // a full circle.
        p.drawPath(clockwiseArc(c, radius, -kPi / 2, std::min(progress, 1.0) * 2 * kPi));
    }
}

bool CountdownRingPainter::shouldRepaint(const CountdownRingPainter& old) const {
    return progress != old.progress || strokeWidth != old.strokeWidth;
}

} // namespace korvella
