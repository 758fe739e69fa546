/*
 * Paints a full-window celebration: a backdrop with confetti, a centred card, and a seal that
 * stamps down over the card. One reveal value from 0 to 1 times the entrance; the backdrop, seal,
 * headline and details each read their own span of it, and onRevealChanged() fires the seal
 * landing at 0.4 and the details at 0.6. New data, a new size and the details reveal go through
 * updateCard(), which lays the card out and then places the seal by it. Because frames repeat
 * while confetti falls, the card and seal keep painted pixmaps and redraw them only when their
 * inputs change. dismiss() runs the fade down, and its end calls onDismissed once.
 */
#include "features/goals/goal_achievement_overlay.h"

#include "features/statistics/goal_completion_figures.h"
#include "features/statistics/xp_award_badge.h"
#include "shared/components/animation/animation_controller.h"
#include "shared/components/animation/curves.h"
#include "shared/components/animation/deferred_actions.h"
#include "shared/components/painters/goal_orb_painter.h"
#include "shared/components/search/pressable_control.h"
#include "shared/components/shadow/shadow_painter.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/motion_settings.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace korvella {

namespace {

using namespace std::chrono_literals;

const QColor kAchievementGold{0xB5, 0x8A, 0x4C};
const QList<QColor> kConfettiColors{QColor(0xE2, 0x72, 0x5B), QColor(0xB5, 0x8A, 0x4C), QColor(0x7A, 0x85, 0x60),
                                    QColor(0xC7, 0x94, 0x72), QColor(0xEF, 0x9A, 0x8A)};

constexpr double kCardMaxWidth = 380;
constexpr double kCardMargin = 20;
constexpr double kPadSide = 20;
constexpr double kPadTop = 20;
constexpr double kPadBottom = 32;
constexpr double kSealSize = 116;
constexpr double kFigureWidth = 96;
constexpr double kFigureGap = 20;
constexpr double kFigureLineGap = 16;
constexpr double kCardRadius = 12;

TextStyle eyebrowStyle() {
    return TextStyle::make(11, 700, 1.8);
}
TextStyle achievementTitleStyle() {
    return TextStyle::make(24, 500, 0, 1.33);
}
TextStyle valueStyle() {
    return TextStyle::make(28, 700, 0, 1.29);
}
TextStyle figureLabelStyle() {
    return TextStyle::make(11, 500);
}
TextStyle dateStyle() {
    return TextStyle::make(11, 500);
}
TextStyle buttonStyle() {
    return TextStyle::make(14, 700, 0.1);
}

double revealSpan(double m, double a, double b) {
    return std::clamp((m - a) / (b - a), 0.0, 1.0);
}
double achievementEaseOut(double x) {
    return Curves::easeOut()(x);
}
double achievementEaseIn(double x) {
    static const CubicBezierCurve curve(0.42, 0, 1, 1);
    return curve(x);
}

// Wrapped, centred lines of `text` in `width`, each `lineHeight` apart; the layout's height.
double layoutCentred(QTextLayout& layout, double width, double lineHeight) {
    QTextOption option(Qt::AlignHCenter);
    // Breaks inside a word when it alone is wider than the line, so a long unbroken title cannot
    // run out of the card.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width comes first: it is what breaks the line, and the height read next depends on
        // it.
        line.setLineWidth(width);
        // Centres the font's own line in the style's line height: a 28 px line in a 32 px slot
        // starts 2 px down.
        const double lead = (lineHeight - line.height()) / 2;
        line.setPosition(QPointF(0, y + lead));
        y += lineHeight;
    }
    layout.endLayout();
    return y;
}

// Measures with the same layout routine drawCentred() paints with, so the room reserved for a text
// matches the lines it breaks into.
double textHeight(const QString& text, const TextStyle& style, double width) {
    QTextLayout layout(text, style.font());
    return layoutCentred(layout, width, style.lineHeight());
}

void drawCentred(QPainter& p, const QString& text, const TextStyle& style, const QRectF& box, const QColor& color) {
    QTextLayout layout(text, style.font());
    layoutCentred(layout, box.width(), style.lineHeight());
    p.setPen(color);
    layout.draw(&p, box.topLeft());
}

// One value line, a 2 px gap, then the label wrapped to the figure's width; a long label therefore
// makes its cell taller.
double figureHeight(const QString& label) {
    return valueStyle().lineHeight() + 2 + textHeight(label, figureLabelStyle(), kFigureWidth);
}

QString achievementWholeNumber(double value) {
    return QString::number(roundHalfAway(value));
}

QString achievementDayWord(std::int64_t n) {
    return n == 1 ? QStringLiteral("day") : QStringLiteral("days");
}

} // namespace

// "Nice.": gold, white bold text, focused when the overlay shows; it fades and slides with the figures.
class GoalAchievementButton final : public PressableControl {
public:
    GoalAchievementButton(std::function<void()> onPressed, QWidget* parent)
        : PressableControl(std::move(onPressed), parent) {
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(QStringLiteral("Nice."));
        setCursor(Qt::PointingHandCursor);
    }
    static QSizeF preferredSize() {
        // The 64 and 24 added to the text are padding, 32 px on each side and 12 px above and
        // below; rounding up first keeps the text from being cut.
        const QFontMetricsF metrics(buttonStyle().font());
        return {std::ceil(metrics.horizontalAdvance(QStringLiteral("Nice."))) + 64,
                std::ceil(buttonStyle().lineHeight()) + 24};
    }
    // Set by the card's follow() as entrance progress times fade, since the button paints itself
    // and does not inherit the card's painter opacity.
    double opacity = 1;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setOpacity(opacity);
        QColor fill = kAchievementGold;
        // Pressed wins over hover and focus, so a press stays visible while the pointer rests on
        // the button.
        if (pressed())
            fill = fill.darker(112);
        else if (hovered() || keyboardFocus())
            fill = fill.lighter(106);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        const QRectF box = QRectF(rect());
        p.drawRoundedRect(box, 8, 8);
        if (keyboardFocus()) {
            p.setPen(QPen(withAlpha(fill, 0.45), 2));
            p.setBrush(Qt::NoBrush);
            // Drawn 1 px inside the edge so the whole 2 px stroke stays within the widget.
            p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 7, 7);
        }
        p.setFont(buttonStyle().font());
        p.setPen(Qt::white);
        p.drawText(box, Qt::AlignCenter, QStringLiteral("Nice."));
    }

private:
    static QColor withAlpha(QColor c, double a) {
        c.setAlphaF(float(a));
        return c;
    }
};

// The card: one accessibility region over the painted seal, texts and figures, and the button.
class GoalAchievementCard final : public QWidget {
public:
    explicit GoalAchievementCard(GoalAchievementOverlay* overlay)
        : QWidget(overlay)
        , m_overlay(overlay) {
        setAccessibleDescription(QString());
        // The raw overlay pointer stays valid in the callback, because the button is a child of
        // the card and the card a child of the overlay.
        m_button = new GoalAchievementButton([overlay] { overlay->dismiss(); }, this);
    }

    GoalAchievementButton* button() const { return m_button; }
    QRectF sealRect() const { return m_layout.seal; }

    struct Layout {
        QRectF seal, eyebrow, title, date, xpBox, button;
        QList<QRectF> figures;
        QList<GoalAchievementOverlay::Figure> figureList;
        // What the painted blocks read besides the rects.
        QString titleText, dateText;
        std::optional<qint64> xp;
        bool leveledUp = false;
        double height = 0;
        // relayout() keeps the painted layers as long as two layouts compare equal, so anything
        // new that the layers paint must become a field here or they would go stale.
        friend bool operator==(const Layout&, const Layout&) = default;
    };

    // Stacks the blocks downwards with y as the running top edge and changes nothing on the card.
    // That lets updateCard() ask for the height at a width before the widget has it; relayout()
    // then computes the layout that is kept.
    Layout layoutFor(double width) const {
        Layout l;
        const GoalCelebration& c = m_overlay->m_celebration;
        const double inner = width - 2 * kPadSide;
        double y = kPadTop;
        l.seal = QRectF((width - kSealSize) / 2, y, kSealSize, kSealSize);
        y += kSealSize + 16;
        const double eyebrowH = eyebrowStyle().lineHeight();
        l.eyebrow = QRectF(kPadSide, y, inner, eyebrowH);
        y += eyebrowH + 8;
        const double titleH = textHeight(c.goalTitle(), achievementTitleStyle(), inner);
        l.title = QRectF(kPadSide, y, inner, titleH);
        y += titleH + 20;

        const auto figures = m_overlay->figures();
        l.figureList = figures;
        // n figures need n * 96 + (n - 1) * 20 px, hence the extra gap added to the width before
        // dividing. A 380 px card has 340 px inside, and 360 / 116 gives 3 per line. At least one
        // is placed however narrow the card, which also keeps the loop advancing.
        const int perLine = std::max(1, int((inner + kFigureGap) / (kFigureWidth + kFigureGap)));
        for (qsizetype start = 0; start < figures.size(); start += perLine) {
            const qsizetype count = std::min<qsizetype>(perLine, figures.size() - start);
            const double lineWidth = double(count) * kFigureWidth + double(count - 1) * kFigureGap;
            // Each line is centred by its own count, so a short last line sits in the middle: two
            // figures take 212 px and start at 20 + 64 = 84 on a 380 px card.
            double x = kPadSide + (inner - lineWidth) / 2;
            double lineHeight = 0;
            for (qsizetype i = start; i < start + count; ++i) {
                const double h = figureHeight(figures[i].label);
                l.figures.append(QRectF(x, y, kFigureWidth, h));
                // Labels may wrap differently, so the tallest cell sets how far the next line
                // moves down.
                lineHeight = std::max(lineHeight, h);
                x += kFigureWidth + kFigureGap;
            }
            // The gap goes between lines only; the last one is followed by the fixed space before
            // the date.
            y += lineHeight + (start + count < figures.size() ? kFigureLineGap : 0);
        }
        y += 12;
        l.titleText = c.goalTitle();
        l.dateText = dateText();
        l.xp = c.xpEarned();
        l.leveledUp = c.leveledUp();
        const double dateH = textHeight(l.dateText, dateStyle(), inner);
        l.date = QRectF(kPadSide, y, inner, dateH);
        y += dateH;
        // Without points xpBox stays an empty rect and takes no height, so the button moves up.
        if (c.xpEarned()) {
            y += 16;
            const QSizeF badge = XpAwardBadge::contentSize(*c.xpEarned(), c.leveledUp());
            l.xpBox = QRectF(kPadSide, y, inner, badge.height());
            y += badge.height();
        }
        y += 32;
        const QSizeF buttonSize = GoalAchievementButton::preferredSize();
        l.button = QRectF((width - buttonSize.width()) / 2, y, buttonSize.width(), buttonSize.height());
        y += buttonSize.height() + kPadBottom;
        l.height = y;
        return l;
    }

    QString dateText() const {
        const GoalCelebration& c = m_overlay->m_celebration;
        // Both dates are formatted in this one zone, the same one the day counts in figures() use.
        const TimezoneService& zone = *m_overlay->m_options.zone;
        return QStringLiteral("Set ") + formatMonthDay(c.startDate(), zone) + QStringLiteral(" · Achieved ") +
               formatMonthDay(c.completedAt(), zone);
    }

    // The entering blocks: opacity and downward shift for a span of m.
    std::pair<double, double> entering(double a, double b) const {
        if (m_overlay->reducedMotion())
            return {1.0, 0.0};
        const double t = achievementEaseOut(revealSpan(m_overlay->revealProgress(), a, b));
        // A block starts 10 px low and transparent and ends in place and opaque: an eased t of 0.8
        // gives opacity 0.8 and a 2 px shift.
        return {t, (1 - t) * 10};
    }

    // A new width or new figures: the layout, and the painted blocks where it changed (revealing the details
    // changes only what the card reads out).
    void relayout() {
        // Reads the widget's current width, so the geometry must be set before this is called.
        Layout next = layoutFor(width());
        if (!(next == m_layout)) {
            m_layout = std::move(next);
            m_layers.blocksValid = false;
            // The settled picture contains the same blocks, so it is dropped together with them.
            m_settled = QPixmap();
        }
        follow();
    }

    // A frame of the entrance or the fade: only the button moves, the rest is painted.
    void follow() {
        // The same span as the details block in paintCard(); if one changes without the other, the
        // button no longer rises with the figures.
        const auto [t, shift] = entering(0.60, 0.92);
        m_button->setGeometry(m_layout.button.translated(0, shift).toAlignedRect());
        m_button->opacity = t * m_overlay->fade();
        m_button->update();
        update();
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        // The settled picture has the size of the widget, so any resize drops it, even one that
        // leaves the layout equal.
        m_settled = QPixmap();
        relayout();
    }
    void mousePressEvent(QMouseEvent* event) override { event->accept(); } // a tap on the card is not the backdrop

    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // Nothing on the card moves any more: no fade under way, the details shown, the figures at
        // their targets, and the last entrance span, which ends at 0.92, over. Anything that
        // animates the card later has to be part of this test, or it would be frozen in the
        // pixmap.
        const bool settled = m_overlay->fade() >= 1 && m_overlay->detailsRevealed() && m_overlay->countUp() >= 1 &&
                             (m_overlay->reducedMotion() || m_overlay->revealProgress() >= 0.92);
        if (!settled) {
            paintCard(p);
            return;
        }
        // Settled, the card stays the same while the confetti falls behind it: one pixmap.
        const AppColors& colors = AppColors::of(this);
        const qreal dpr = devicePixelRatioF();
        // Only the screen scale and the theme are checked here; changes of content or size have
        // already cleared the pixmap in relayout() and resizeEvent().
        if (m_settled.isNull() || m_settled.devicePixelRatio() != dpr || m_settledColors != colors) {
            m_settled = QPixmap(size() * dpr);
            m_settled.setDevicePixelRatio(dpr);
            m_settled.fill(Qt::transparent);
            m_settledColors = colors;
            QPainter cache(&m_settled);
            // Painted at full opacity, as the settled test above requires a fade of 1.
            paintCard(cache);
        }
        p.drawPixmap(0, 0, m_settled);
    }

private:
    // What stays the same while the card enters, painted once per layout and theme: only the opacity and the
    // shift of each block change from frame to frame, and the figures' values while they count.
    struct Layer {
        QPixmap pixmap;
        QPointF at; // the pixmap's top left in the card, unshifted
    };
    // The cached pieces with what each depends on: colors and dpr cover all three, frameSize the
    // frame alone, and blocksValid the headline and details, which relayout() marks stale.
    struct Layers {
        Layer frame, headline, details;
        AppColors colors;
        qreal dpr = 0;
        QSize frameSize;
        bool blocksValid = false;
    };

    template <typename Paint> Layer paintLayer(const QRectF& area, qreal dpr, Paint&& paint) const {
        // Rounded outwards to whole pixels, so the layer's origin is an integer and its text is
        // not resampled when drawn back.
        const QRect bounds = area.toAlignedRect();
        Layer layer;
        layer.at = bounds.topLeft();
        // At least one pixel each way, because a painter cannot open on an empty pixmap.
        layer.pixmap = QPixmap((QSizeF(bounds.size()) * dpr).toSize().expandedTo(QSize(1, 1)));
        layer.pixmap.setDevicePixelRatio(dpr);
        layer.pixmap.fill(Qt::transparent);
        QPainter lp(&layer.pixmap);
        lp.setRenderHint(QPainter::Antialiasing, true);
        // Lets the paint callback use card coordinates, the same rects the layout holds.
        lp.translate(-layer.at);
        paint(lp);
        return layer;
    }

    const Layers& layers() {
        const AppColors& colors = AppColors::of(this);
        const qreal dpr = devicePixelRatioF();
        if (m_layers.colors != colors || m_layers.dpr != dpr) {
            // The reset also leaves frameSize invalid and blocksValid false, so both checks below
            // repaint their part.
            m_layers = {};
            m_layers.colors = colors;
            m_layers.dpr = dpr;
        }
        // Kept apart from the blocks, so new texts at an unchanged size do not paint the shadow
        // again.
        if (m_layers.frameSize != size()) {
            m_layers.frameSize = size();
            m_layers.frame = paintLayer(QRectF(rect()), dpr, [&](QPainter& p) {
                ShadowPainter::paint(p, QRectF(rect()), kCardRadius, colors.cardShadow);
                p.setPen(QPen(colors.border, 1));
                p.setBrush(colors.surface);
                // The half-pixel inset puts the 1 px border on whole pixels instead of smearing it
                // over two.
                p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCardRadius, kCardRadius);
            });
        }
        if (m_layers.blocksValid)
            return m_layers;
        m_layers.blocksValid = true;
        // Room for glyphs reaching past their line boxes.
        constexpr double kInk = 8;
        m_layers.headline = paintLayer(
            m_layout.eyebrow.united(m_layout.title).adjusted(-kInk, -kInk, kInk, kInk), dpr, [&](QPainter& p) {
                drawCentred(p, QStringLiteral("GOAL ACHIEVED"), eyebrowStyle(), m_layout.eyebrow, kAchievementGold);
                drawCentred(p, m_layout.titleText, achievementTitleStyle(), m_layout.title, colors.textPrimary);
            });
        // The date, the figures and the badge enter over one span, so a single layer covering all
        // of them is enough.
        QRectF details = m_layout.date;
        for (const QRectF& cell : m_layout.figures)
            details = details.united(cell);
        if (m_layout.xp)
            details = details.united(m_layout.xpBox);
        m_layers.details = paintLayer(details.adjusted(-kInk, -kInk, kInk, kInk), dpr, [&](QPainter& p) {
            // Labels only: the values above them change while counting and are drawn fresh by
            // paintCard().
            for (qsizetype i = 0; i < m_layout.figureList.size() && i < m_layout.figures.size(); ++i)
                CountUpFigure::paintLabel(p, m_layout.figures[i], m_layout.figureList[i].label, colors.textTertiary);
            drawCentred(p, m_layout.dateText, dateStyle(), m_layout.date, colors.textTertiary);
            if (m_layout.xp)
                XpAwardBadge::paint(p, m_layout.xpBox, *m_layout.xp, m_layout.leveledUp);
        });
        return m_layers;
    }

    // A layer moved down by `shift`, on whole pixels so its text stays as sharp as when painted.
    static void drawLayer(QPainter& p, const Layer& layer, double shift) {
        p.drawPixmap(layer.at + QPointF(0, std::round(shift)), layer.pixmap);
    }

    void paintCard(QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setOpacity(m_overlay->fade());
        const Layers& cached = layers();
        drawLayer(p, cached.frame, 0);

        // The fade is the base that each block's own entrance opacity multiplies, so a dismissal
        // halfway through the entrance dims everything alike: a fade of 0.5 and t of 0.8 give 0.4.
        const double base = p.opacity();
        if (const auto [t, shift] = entering(0.45, 0.70); t > 0) {
            p.setOpacity(base * t);
            drawLayer(p, cached.headline, shift);
        }
        if (const auto [t, shift] = entering(0.60, 0.92); t > 0) {
            p.setOpacity(base * t);
            drawLayer(p, cached.details, shift);
            // One share for all figures, so they reach their targets together: at 0.5 a target of
            // 12 shows 6.
            const double shown = m_overlay->countUp();
            for (qsizetype i = 0; i < m_layout.figureList.size() && i < m_layout.figures.size(); ++i) {
                const auto& figure = m_layout.figureList[i];
                // Shifted by the same rounded amount as the details layer, which keeps each value
                // locked to its label while they rise.
                CountUpFigure::paintValue(p, m_layout.figures[i].translated(0, std::round(shift)),
                                          m_overlay->figureText(figure, figure.target * shown),
                                          cached.colors.textPrimary);
            }
        }
    }

    GoalAchievementOverlay* m_overlay;
    GoalAchievementButton* m_button = nullptr;
    // Written by relayout() alone; the painting, the button's place and the seal's place all read
    // this copy.
    Layout m_layout;
    Layers m_layers;
    QPixmap m_settled;
    AppColors m_settledColors;
};

// The seal stamps down from 2.4 times its size, so it is drawn above the card and may reach past its edges.
class GoalAchievementSealView final : public QWidget {
public:
    explicit GoalAchievementSealView(GoalAchievementOverlay* overlay)
        : QWidget(overlay)
        , m_overlay(overlay) {
        // The view spreads far past the seal and lies above the card, so presses must pass through
        // it to reach the button and the backdrop.
        setAttribute(Qt::WA_TransparentForMouseEvents, true);
        setAttribute(Qt::WA_NoSystemBackground, true);
    }
    // Room around the 116 px square for the largest stamp and the ripple.
    static constexpr double kReach = 1.5 * kSealSize;

    // Takes the seal's square in the overlay's coordinates. With 174 px of room on each side the
    // view is 464 px across; at 2.4 times its size the seal needs 0.7 * 116, about 81 px, of that.
    void place(const QRectF& seal) {
        setGeometry(seal.adjusted(-kReach, -kReach, kReach, kReach).toAlignedRect());
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setOpacity(m_overlay->fade());
        const GoalOrbPainter seal = sealPainter();
        const QRectF box(kReach, kReach, kSealSize, kSealSize);
        // Still stamping or fading in, the seal differs from frame to frame, so it is painted
        // directly and not cached.
        if (seal.scale != 1 || seal.opacity != 1) {
            seal.paint(p, box);
            return;
        }
        // Landed, the orb is the same every frame while the ring spreads and the confetti falls: it and its blurred
        // shadow are painted once. The ring goes under it, as the painter draws it.
        if (seal.pulse > 0 && seal.pulse < 1)
            GoalOrbPainter{.scale = 0, .opacity = 1, .pulse = seal.pulse}.paint(p, box);
        const qreal dpr = devicePixelRatioF();
        const QRectF area = box.adjusted(-kShadowRoom, -kShadowRoom, kShadowRoom, kShadowRoom);
        // Depends on the screen scale alone: the landed orb is painted with default settings and
        // its size never changes.
        if (m_landed.isNull() || m_landed.devicePixelRatio() != dpr) {
            // The square plus 32 px on each side is 180 px across, or 360 device pixels at a scale
            // of 2.
            m_landed = QPixmap((area.size() * dpr).toSize());
            m_landed.setDevicePixelRatio(dpr);
            m_landed.fill(Qt::transparent);
            QPainter cache(&m_landed);
            cache.setRenderHint(QPainter::Antialiasing, true);
            cache.translate(-area.topLeft());
            GoalOrbPainter{}.paint(cache, box);
        }
        p.drawPixmap(area.topLeft(), m_landed);
    }

private:
    GoalOrbPainter sealPainter() const {
        // The default painter stands for the landed seal with no stamp, fade or ripple.
        if (m_overlay->reducedMotion())
            return {};
        const double m = m_overlay->revealProgress();
        const double x = revealSpan(m, 0.10, 0.42);
        // The first 70% of the span shrinks the seal from 2.4 to 0.9, a little under its final
        // size, and the rest springs it back to 1. Both formulas give 0.9 at x 0.7, which is m
        // 0.324, so there is no jump.
        const double s =
            x < 0.7 ? 2.4 - 1.5 * achievementEaseIn(x / 0.7) : 0.9 + 0.1 * achievementEaseOut((x - 0.7) / 0.3);
        // The seal is opaque by 0.22, well before it lands, and the ripple starts at 0.40, where
        // onRevealChanged() reports the landing.
        return {s, revealSpan(m, 0.10, 0.22), revealSpan(m, 0.40, 0.74)};
    }

    // The landed orb's blurred shadow reaches 24 px past its square.
    static constexpr double kShadowRoom = 32;

    GoalAchievementOverlay* m_overlay;
    QPixmap m_landed;
};

GoalAchievementOverlay::GoalAchievementOverlay(GoalCelebration celebration, Options options, QWidget* parent)
    : QWidget(parent)
    , m_celebration(std::move(celebration))
    , m_options(std::move(options)) {
    // Required: the date text, the figures and the accessible label dereference the zone without a
    // check.
    Q_ASSERT(m_options.zone);
    if (!m_options.random) {
        // The fallback owns its engine inside the callable and yields values from 0 up to but not
        // including 1, the range ensureParticles() scales from.
        m_options.random = [engine = std::mt19937(std::random_device{}())]() mutable {
            return std::uniform_real_distribution<double>(0.0, 1.0)(engine);
        };
    }
    setAttribute(Qt::WA_NoSystemBackground, true);
    setFocusPolicy(Qt::NoFocus);
    m_reveal = new AnimationController(this, 1500ms);
    m_ambient = new AnimationController(this, 6000ms);
    m_countUp = new AnimationController(this, 900ms);
    // Starts at 1, fully shown, so dismiss() only has to run it backwards.
    m_fade = new AnimationController(this, 260ms, std::nullopt, 1.0);
    m_card = new GoalAchievementCard(this);
    // Created after the card, which stacks it above as a later sibling.
    m_seal = new GoalAchievementSealView(this);
    connect(m_reveal, &AnimationController::valueChanged, this, [this] { onRevealChanged(); });
    connect(m_ambient, &AnimationController::valueChanged, this, [this] { update(); });
    connect(m_countUp, &AnimationController::valueChanged, m_card, [this] { m_card->update(); });
    connect(m_fade, &AnimationController::valueChanged, this, [this] {
        update();
        m_card->follow();
        m_seal->update();
    });
    connect(m_fade, &AnimationController::statusChanged, this, [this](AnimationStatus status) {
        // Reports only a fade that dismiss() began, and only once. The flag is set before the
        // callback, which may lead to this overlay being closed.
        if (status == AnimationStatus::Dismissed && m_dismissing && !m_dismissedCalled) {
            m_dismissedCalled = true;
            if (m_options.onDismissed)
                m_options.onDismissed();
        }
    });
    // Gives the card a layout, a place and an accessible name before the first show or resize.
    updateCard();
}

GoalAchievementOverlay::~GoalAchievementOverlay() = default;

void GoalAchievementOverlay::setCelebration(GoalCelebration celebration) {
    // The controllers are left alone, so points that arrive late appear without restarting the
    // entrance.
    m_celebration = std::move(celebration);
    updateCard();
}

void GoalAchievementOverlay::setContext(AchievementContext context) {
    m_context = std::move(context);
    updateCard();
}

void GoalAchievementOverlay::start() {
    if (m_started)
        return;
    m_started = true;
    if (reducedMotion()) {
        // Jumps to the end state. The two calls below do nothing if onRevealChanged() has already
        // made them, as each is guarded by its own flag.
        m_reveal->setValue(1.0);
        landSeal();
        revealDetails();
        return;
    }
    m_reveal->forward();
    // Confetti runs only while the overlay can be seen; showEvent() starts it when this was
    // skipped.
    if (isVisible())
        m_ambient->repeat();
}

void GoalAchievementOverlay::setRevealProgress(double m) {
    m_started = true; // the caller drives the entrance from now on
    m_reveal->setValue(m);
    // Applies the thresholds even when the value did not change. Setting 0.5 lands the seal but
    // leaves the details hidden, while 0.6 does both.
    onRevealChanged();
}

void GoalAchievementOverlay::setAmbientProgress(double c) {
    m_ambient->setValue(c);
    update();
}

double GoalAchievementOverlay::revealProgress() const {
    return m_reveal->value();
}
double GoalAchievementOverlay::ambientProgress() const {
    return m_ambient->value();
}
bool GoalAchievementOverlay::ambientRunning() const {
    return m_ambient->isAnimating();
}

void GoalAchievementOverlay::dismiss() {
    // Further clicks or Escape presses during the fade are ignored.
    if (m_dismissing)
        return;
    m_dismissing = true;
    m_fade->reverse();
}

double GoalAchievementOverlay::fade() const {
    return m_fade->value();
}

bool GoalAchievementOverlay::reducedMotion() const {
    return reduceMotionOf(this);
}

QWidget* GoalAchievementOverlay::card() const {
    return m_card;
}
QWidget* GoalAchievementOverlay::niceButton() const {
    return m_card->button();
}

QString GoalAchievementOverlay::accessibleLabel() const {
    return achievementAccessibleLabel(m_celebration, m_context, m_detailsRevealed, *m_options.zone);
}

// Builds the figures in display order, leaving out those with nothing to say: no tasks, no
// sub-goals, or a goal not reached early. The days in the making are always added, so the list is
// never empty.
QList<GoalAchievementOverlay::Figure> GoalAchievementOverlay::figures() const {
    QList<Figure> out;
    const TimezoneService& zone = *m_options.zone;
    if (showsAchievementTarget(m_celebration))
        out.append({achievementTargetValue(m_celebration), true, achievementTargetWord(m_celebration)});
    if (m_context.tasks && m_context.tasks->total() > 0) {
        out.append(
            {double(m_context.tasks->completed()), false, QStringLiteral("of %1 tasks").arg(m_context.tasks->total())});
    }
    if (m_context.subGoals > 0) {
        out.append(
            {double(m_context.completedSubGoals), false, QStringLiteral("of %1 milestones").arg(m_context.subGoals)});
    }
    // Both a missing value and a count of zero or less drop this figure.
    if (const auto early = daysEarly(m_celebration, zone); early && *early > 0)
        out.append({double(*early), false, *early == 1 ? QStringLiteral("day early") : QStringLiteral("days early")});
    std::int64_t making = daysInTheMaking(m_celebration, zone);
    // A goal reached on the day it was set counts as 1 day, so the card does not say 0 days.
    if (making == 0)
        making = 1;
    out.append({double(making), false, achievementDayWord(making)});
    return out;
}

QString GoalAchievementOverlay::figureText(const Figure& figure, double shown) const {
    // The flag is set for the target figure, whose format depends on the goal; the other figures
    // are plain counts, rounded so that no fraction shows while counting.
    return figure.currency ? formatAchievementValue(m_celebration, shown) : achievementWholeNumber(shown);
}

double GoalAchievementOverlay::countUp() const {
    // Counts towards 1.0, making the result a share that callers multiply by each figure's own
    // target.
    return CountUpFigure::countUpValue(1.0, m_detailsRevealed, reducedMotion(), m_countUp->value());
}

QList<QString> GoalAchievementOverlay::figureTexts() const {
    QList<QString> out;
    const double shown = countUp();
    for (const Figure& figure : figures())
        out.append(figureText(figure, figure.target * shown));
    return out;
}

void GoalAchievementOverlay::onRevealChanged() {
    // The seal is checked first, so a frame that skips past both thresholds still lands it before
    // revealing the details.
    if (!m_sealLanded && revealProgress() >= 0.4)
        landSeal();
    if (!m_detailsRevealed && revealProgress() >= 0.6)
        revealDetails();
    update();
    m_card->follow();
    m_seal->update();
}

void GoalAchievementOverlay::landSeal() {
    if (m_sealLanded)
        return;
    // Set before the callback, so a call back into this overlay cannot report a second landing.
    m_sealLanded = true;
    if (m_options.onSealLanded)
        m_options.onSealLanded();
}

void GoalAchievementOverlay::revealDetails() {
    if (m_detailsRevealed)
        return;
    m_detailsRevealed = true;
    // With reduced motion the count-up is not started; countUp() passes that setting on instead of
    // relying on the controller.
    if (!reducedMotion())
        m_countUp->forward();
    // The accessible label depends on whether the details are revealed, so it has to be built
    // again here.
    updateCard();
}

void GoalAchievementOverlay::ensureParticles() {
    // Drawn once and then kept, so each piece holds its color and path from frame to frame; with
    // reduced motion paintEvent() returns before this is ever called.
    if (!m_particles.isEmpty())
        return;
    // Scales a draw to a range: 0.5 between 0.7 and 1.3 gives 1.0. The calls below consume the
    // source in a fixed order, so reordering them changes the confetti a given random function
    // produces.
    auto draw = [this](double low, double high) { return low + (high - low) * m_options.random(); };
    m_particles.reserve(kConfettiCount);
    for (int i = 0; i < kConfettiCount; ++i) {
        ConfettiParticle particle;
        particle.x = draw(0, 1);
        // Cycles through the five colors, so they appear in nearly equal numbers whatever the
        // random source gives.
        particle.color = kConfettiColors[i % kConfettiColors.size()];
        particle.width = draw(5, 10);
        particle.height = draw(9, 16);
        particle.phase = draw(0, 1);
        particle.speed = draw(0.7, 1.3);
        particle.sway = draw(8, 30);
        particle.swayPhase = draw(0, 2 * std::numbers::pi);
        const double spin = draw(1, 3);
        // The size and the direction of the spin are drawn apart, which keeps slow spins under 1
        // out in both directions.
        particle.spin = m_options.random() < 0.5 ? -spin : spin;
        m_particles.append(particle);
    }
}

void GoalAchievementOverlay::updateCard() {
    m_card->setAccessibleName(accessibleLabel());
    // An overlay 500 px wide gives the full 380 px card; one of 300 px leaves 260 after the
    // margins.
    const double width = std::min(kCardMaxWidth, double(this->width()) - 2 * kCardMargin);
    // Never below 156 px, the seal plus its side padding, so the inner width used for wrapping
    // stays positive even before the overlay has a real size.
    const double cardWidth = std::max(width, kSealSize + 2 * kPadSide);
    const double height = m_card->layoutFor(cardWidth).height;
    m_card->setGeometry(
        QRectF((this->width() - cardWidth) / 2, (this->height() - height) / 2, cardWidth, height).toAlignedRect());
    // Called outright because setting an unchanged size sends no resize event, yet the texts may
    // be new.
    m_card->relayout();
    // Has to follow relayout(), which updates the seal's rect; that rect is in card coordinates
    // and is moved into the overlay's.
    m_seal->place(m_card->sealRect().translated(m_card->pos()));
}

void GoalAchievementOverlay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setOpacity(fade());
    const bool still = reducedMotion();
    // The backdrop darkens in over the first 0.18 of the entrance and is simply there with reduced
    // motion.
    const double a = still ? 1.0 : achievementEaseOut(revealSpan(revealProgress(), 0, 0.18));
    QColor backdrop = AppColors::of(this).background;
    // At full strength 4% of the page still shows through.
    backdrop.setAlphaF(0.96f * float(a));
    p.fillRect(rect(), backdrop);
    // Reduced motion gets no confetti at all, and before the backdrop begins to show there is
    // nothing to draw it on.
    if (still || a <= 0)
        return;
    ensureParticles();
    ConfettiPainter confetti;
    confetti.t = ambientProgress();
    confetti.particles = m_particles;
    confetti.opacity = a;
    confetti.paint(p, QRectF(rect()));
}

void GoalAchievementOverlay::resizeEvent(QResizeEvent*) {
    updateCard();
}

void GoalAchievementOverlay::mousePressEvent(QMouseEvent* event) {
    // The card takes its own presses; anything reaching here is the backdrop.
    event->accept();
    dismiss();
}

void GoalAchievementOverlay::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        dismiss();
        return;
    }
    // Other keys go to the base class, which leaves them to the parent.
    QWidget::keyPressEvent(event);
}

void GoalAchievementOverlay::showEvent(QShowEvent*) {
    niceButton()->setFocus(Qt::OtherFocusReason);
    // Picks the confetti up again when an overlay that was hidden after its start is shown once
    // more.
    if (m_started && !reducedMotion() && !m_ambient->isAnimating())
        m_ambient->repeat();
    // Deferred through afterFrame rather than run inside the show event; if two shows queue it
    // twice, start() ignores the second.
    if (!m_started)
        afterFrame(this, [this] { start(); });
}

void GoalAchievementOverlay::hideEvent(QHideEvent*) {
    // Only the endless confetti is stopped here; an entrance or fade under way is not touched.
    m_ambient->stop();
}

} // namespace korvella
