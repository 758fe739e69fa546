/*
 * Works out how far a user is through the current level and draws it as a card: name, total XP and
 * level on one line, a progress bar with a caption below. The free functions turn the progress
 * data into a fraction and a caption, which the card hands to its child bar when it is built. Each
 * widget states its height from fixed row sizes, and its painting uses the same numbers, so they
 * must change together.
 */
#include "features/statistics/xp_level_card.h"

#include "features/statistics/stats_number_forms.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/text_painting.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace korvella {

const std::array<const char*, 8> levelNameTable{"Novice", "Apprentice", "Achiever",    "Specialist",
                                                "Expert", "Master",     "Grandmaster", "Legend"};

// The table starts at level 1, so level n is at index n - 1: at level 1 the next is 2, index 1,
// "Apprentice". Level 7 gives "Legend"; level 8 and up, or a level below 0, gives no name.
std::optional<QString> nextLevelName(const GamificationProgress& progress) {
    const qint64 next = progress.level() + 1;
    if (progress.level() > 7 || next < 1 || next > qint64(levelNameTable.size()))
        return std::nullopt;
    return QString::fromLatin1(levelNameTable[std::size_t(next - 1)]);
}

// For a level running from 100 to 250 XP with 60 gained in it, the span is 150 and the fraction 60
// / 150 = 0.4. Without a next threshold the bar is full; a span of 0 or less also counts as full,
// which avoids dividing by zero.
double levelProgressFraction(const GamificationProgress& progress) {
    if (!progress.xpForNextLevel())
        return 1;
    const qint64 span = *progress.xpForNextLevel() - progress.xpForCurrentLevel();
    if (span <= 0)
        return 1;
    return std::clamp(double(progress.xpProgressInLevel()) / double(span), 0.0, 1.0);
}

// With the next level at 250 and a total of 160, the remaining amount is 90. A missing threshold
// counts as 0 remaining.
QString levelProgressCaption(const GamificationProgress& progress) {
    const auto next = nextLevelName(progress);
    if (progress.level() >= maxXpLevel || !next)
        return QStringLiteral("Max level reached");
    // Counted from the total; a total already past the next level's start (answers out of step) reads 0, not a
    // negative amount.
    const qint64 remaining =
        progress.xpForNextLevel() ? std::max<qint64>(0, *progress.xpForNextLevel() - progress.totalXp()) : 0;
    return statsWhole(remaining) + QStringLiteral(" XP to ") + *next;
}

// ---- XpProgressBar -----------------------------------------------------------------------------------------

XpProgressBar::XpProgressBar(double value, QString caption, QWidget* parent)
    : StatsBlock(parent)
    , m_value(std::clamp(std::isfinite(value) ? value : 0.0, 0.0, 1.0))
    , m_caption(std::move(caption)) {
    setObjectName(QStringLiteral("xpProgressBar"));
    // Uses the member because `caption` has been moved from.
    setAccessibleName(m_caption + QStringLiteral(", ") + percentText());
}

QString XpProgressBar::percentText() const {
    return statsPercent(m_value);
}

// Bar, gap and text row, 36 in all; the row is therefore painted from y = 18.
int XpProgressBar::heightFor(int) const {
    return 10 + 8 + 18;
}

void XpProgressBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const bool rtl = isRightToLeft();
    paintStatsBar(p, QRectF(0, 0, width(), 10), m_value, colors.surfaceSunken, accentColor, rtl);
    const QRectF row(0, 18, width(), 18);
    const QString percent = percentText();
    // The percentage is measured first and keeps its full width; the caption gets the rest, less a
    // gap of 8. In a row 300 wide with `pw` 40, the caption takes 0 to 252 and the percentage 260
    // to 300, mirrored for right-to-left.
    const double pw = statsFiguresWidth(statsCaptionStyle().withWeight(700), percent) + 2;
    const QRectF percentBox =
        rtl ? QRectF(row.left(), row.top(), pw, row.height()) : QRectF(row.right() - pw, row.top(), pw, row.height());
    paintStatsFigures(p, percentBox, statsCaptionStyle().withWeight(700), percent, colors.textPrimary);
    const QRectF captionBox = rtl ? QRectF(percentBox.right() + 8, row.top(), row.width() - pw - 8, row.height())
                                  : QRectF(row.left(), row.top(), row.width() - pw - 8, row.height());
    const TextBlock caption{.style = statsCaptionStyle(),
                            .text = m_caption,
                            .alignment = rtl ? Qt::AlignRight : Qt::AlignLeft,
                            .maxLines = 1};
    caption.paint(p, captionBox.adjusted(0, 1, 0, 0), colors.textSecondary);
}

// ---- XpLevelCard -------------------------------------------------------------------------------------------

XpLevelCard::XpLevelCard(const GamificationProgress& progress, QWidget* parent)
    : StatsBlock(parent)
    , m_progress(progress)
    , m_bar(new XpProgressBar(levelProgressFraction(progress), levelProgressCaption(progress), this)) {
    setObjectName(QStringLiteral("xpLevelCard"));
    setAccessibleName(m_progress.levelName() + QStringLiteral(", ") + xpText() + QStringLiteral(", ") + levelText() +
                      QStringLiteral(", ") + m_bar->caption() + QStringLiteral(", ") + m_bar->percentText());
}

QString XpLevelCard::xpText() const {
    return statsWhole(m_progress.totalXp()) + QStringLiteral(" XP");
}

QString XpLevelCard::levelText() const {
    return QStringLiteral("Level ") + statsWhole(m_progress.level()) + QStringLiteral(" of 8");
}

// The 28 is the text line and the 14 the gap above the bar; `resizeEvent` places the bar by the
// same sums, and `paintEvent` uses the same 28.
int XpLevelCard::heightFor(int width) const {
    return statsMetrics::cardPadding * 2 + 28 + 14 + m_bar->heightFor(width);
}

void XpLevelCard::resizeEvent(QResizeEvent*) {
    const int pad = statsMetrics::cardPadding;
    m_bar->setGeometry(pad, pad + 28 + 14, width() - 2 * pad, m_bar->heightFor(width() - 2 * pad));
}

void XpLevelCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    paintStatsCard(p, rect(), colors);
    const double pad = statsMetrics::cardPadding;
    const bool rtl = isRightToLeft();
    const QRectF line(pad, pad, width() - 2 * pad, 28);
    // One baseline for the three texts.
    const TextStyle nameStyle = TextStyle::make(20, 800);
    const TextStyle xpStyle = TextStyle::make(14, 700);
    const TextStyle levelStyle = TextStyle::make(13, 500);
    const QFontMetricsF nameMetrics(nameStyle.font());
    // Centres the name's ascent and descent in the line: with 19 and 5 the baseline is (28 + 14) /
    // 2 = 21 below the top, leaving 2 free above and below.
    const double baseline = line.top() + (line.height() + nameMetrics.ascent() - nameMetrics.descent()) / 2;
    const QString level = levelText();
    const QString xp = xpText();
    // The level and the XP are placed first from the outer edge, and the name gets what is left.
    // On a line from 0 to 300 with widths 80 and 60, the level starts at 220, the XP at 220 - 12 -
    // 60 = 148, and the name ends at 136.
    const double levelW = QFontMetricsF(levelStyle.font()).horizontalAdvance(level) + 1;
    const double xpW = statsFiguresWidth(xpStyle, xp) + 1;
    p.setPen(colors.textSecondary);
    p.setFont(levelStyle.font());
    const double levelX = rtl ? line.left() : line.right() - levelW;
    p.drawText(QPointF(levelX, baseline), level);
    const double xpX = rtl ? levelX + levelW + 12 : levelX - 12 - xpW;
    p.setPen(accentColor);
    drawTabularFigures(p, QPointF(xpX, baseline), xpStyle.font(), xp);
    const double nameLeft = rtl ? xpX + xpW + 12 : line.left();
    const double nameRight = rtl ? line.right() : xpX - 12;
    // On a very narrow card the space left can be negative, so it is held at 0 before eliding.
    const QString name =
        nameMetrics.elidedText(m_progress.levelName(), Qt::ElideRight, std::max(0.0, nameRight - nameLeft));
    p.setPen(colors.textPrimary);
    p.setFont(nameStyle.font());
    // The elided text is measured, not the full name, so that in right-to-left it ends exactly at
    // the right edge.
    const double nameW = nameMetrics.horizontalAdvance(name);
    p.drawText(QPointF(rtl ? nameRight - nameW : nameLeft, baseline), name);
}

} // namespace korvella
