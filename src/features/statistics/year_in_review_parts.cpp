/*
 * Paints the pieces of the year in review: the hero, the stat tiles, the two kinds of row and the
 * card that frames rows. The hero, tiles and rows draw themselves from strings fixed at
 * construction, with a height taken from their size hint and a width left to the layout. The card
 * is the only one with children: it adopts the rows it is given, lays them out, and paints its
 * frame and hairlines from their geometry. Measuring and drawing share the same style helpers, so
 * a text's box and its font stay in step.
 */
#include "features/statistics/year_in_review_parts.h"

#include "shared/components/icon/icon_painter.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/text_painting.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace korvella {
namespace {

// Tiles and cards use this radius as it is; the hero adds 6 for a rounder corner of 20.
constexpr double kReviewRadius = 14;

TextStyle reviewHeroStyle() {
    return TextStyle::make(64, 800, -1.0);
}
TextStyle reviewBodyStyle() {
    return TextStyle::make(15, 500);
}
TextStyle reviewValueStyle() {
    return TextStyle::make(26, 700);
}
TextStyle reviewLabelStyle() {
    return TextStyle::make(12, 500);
}
TextStyle reviewCaptionStyle() {
    return TextStyle::make(11, 700, 1.4);
}

// A text that fits comes back unchanged. The font must be the one the painter draws with, or the
// cut falls in the wrong place.
QString reviewElided(const QString& text, const QFont& font, double width) {
    return QFontMetricsF(font).elidedText(text, Qt::ElideRight, width);
}

} // namespace

QColor reviewRankColor(int rank) {
    switch (rank) {
    case 1:
        return QColor(0xFF, 0xD7, 0x00);
    case 2:
        return QColor(0xC0, 0xC0, 0xC0);
    case 3:
        return QColor(0xCD, 0x7F, 0x32);
    // Ranks from 4 on land here, and so would 0 or a negative one.
    default:
        return accentColor;
    }
}

// ---- YearInReviewHero -------------------------------------------------------------------------------------

YearInReviewHero::YearInReviewHero(QString completedText, QString rateText, QWidget* parent)
    : QWidget(parent)
    , m_completed(std::move(completedText))
    , m_rate(std::move(rateText)) {
    setObjectName(QStringLiteral("yearInReviewHero"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Inside a constructor the virtual sizeHint resolves to this class's own version, so a
    // subclass overriding it would not change this height.
    setFixedHeight(sizeHint().height());
    setAccessibleName(m_completed + QStringLiteral(" tasks completed, ") + m_rate);
}

void YearInReviewHero::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    QLinearGradient gradient(box.topLeft(), box.bottomRight());
    gradient.setColorAt(0, accentColor.lighter(112));
    gradient.setColorAt(1, accentColor.darker(118));
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawRoundedRect(box, kReviewRadius + 6, kReviewRadius + 6);

    const double heroH = reviewHeroStyle().lineHeight();
    const double bodyH = reviewBodyStyle().lineHeight();
    const QFontMetricsF pillMetrics(reviewLabelStyle().withWeight(700).font());
    const double pillH = reviewLabelStyle().lineHeight() + 12;
    // The number, the caption and the pill are centred as one block: the gaps of 2 and 14 count
    // towards its height, and the steps of y below must use the same gaps. A block 156 tall in the
    // 196 box starts at y = 20.
    const double contentH = heroH + 2 + bodyH + 14 + pillH;
    double y = (box.height() - contentH) / 2;
    p.setPen(Qt::white);
    TextBlock hero{.style = reviewHeroStyle(),
                   .text = m_completed,
                   .alignment = Qt::AlignHCenter,
                   .maxLines = 1,
                   .tabularFigures = true};
    hero.paint(p, QRectF(0, y, box.width(), heroH), Qt::white);
    y += heroH + 2;
    p.setFont(reviewBodyStyle().font());
    p.drawText(QRectF(0, y, box.width(), bodyH), Qt::AlignCenter, QStringLiteral("tasks completed"));
    y += bodyH + 14;
    // The text is measured at weight 700, the weight it is drawn with, plus 14 of padding on each
    // side: a rate 120 wide gives a pill 148 wide. A radius of half the height makes the ends
    // fully round.
    const double pillW = pillMetrics.horizontalAdvance(m_rate) + 28;
    const QRectF pill((box.width() - pillW) / 2, y, pillW, pillH);
    p.setBrush(QColor(255, 255, 255, 56));
    p.drawRoundedRect(pill, pillH / 2, pillH / 2);
    p.setPen(Qt::white);
    p.setFont(reviewLabelStyle().withWeight(700).font());
    p.drawText(pill, Qt::AlignCenter, m_rate);
}

// ---- ReviewStatTile ---------------------------------------------------------------------------------------

ReviewStatTile::ReviewStatTile(char32_t glyph, QString value, QString label, std::optional<QColor> color,
                               QWidget* parent)
    : QWidget(parent)
    , m_glyph(glyph)
    , m_value(std::move(value))
    , m_label(std::move(label))
    , m_color(color) {
    setObjectName(QStringLiteral("reviewStatTile"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(sizeHint().height());
    // A zero glyph marks the placeholder tile, which gets no accessible name and paints nothing.
    if (m_glyph)
        setAccessibleName(m_label + QStringLiteral(": ") + m_value);
}

void ReviewStatTile::paintEvent(QPaintEvent*) {
    if (!m_glyph)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    // A 1 px pen is centred on its path, so the half-pixel inset keeps the border sharp and inside
    // the widget: 200 wide runs from 0.5 to 199.5.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(colors.border, 1));
    p.setBrush(colors.surface);
    p.drawRoundedRect(box, kReviewRadius, kReviewRadius);
    const QRectF inner = box.adjusted(16, 14, -16, -14);
    // The tile's own colour reaches the glyph and the value but not the label. Without one, the
    // glyph falls back to the secondary text colour and the value to the primary.
    IconPainter::paint(p, QRectF(inner.left(), inner.top(), 20, 20), m_glyph, 20,
                       m_color.value_or(colors.textSecondary));
    // 20 for the glyph and 6 of gap.
    const double valueTop = inner.top() + 26;
    TextBlock value{.style = reviewValueStyle(), .text = m_value, .maxLines = 1, .tabularFigures = true};
    value.paint(p, QRectF(inner.left(), valueTop, inner.width(), reviewValueStyle().lineHeight()),
                m_color.value_or(colors.textPrimary));
    p.setFont(reviewLabelStyle().font());
    p.setPen(colors.textSecondary);
    const double labelTop = valueTop + reviewValueStyle().lineHeight();
    p.drawText(QRectF(inner.left(), labelTop, inner.width(), reviewLabelStyle().lineHeight()),
               Qt::AlignLeft | Qt::AlignVCenter, reviewElided(m_label, reviewLabelStyle().font(), inner.width()));
}

// ---- ReviewHighlightRow -----------------------------------------------------------------------------------

ReviewHighlightRow::ReviewHighlightRow(char32_t glyph, QString label, QString text, QWidget* parent)
    : QWidget(parent)
    , m_glyph(glyph)
    , m_label(std::move(label))
    , m_text(std::move(text)) {
    setObjectName(QStringLiteral("reviewHighlightRow"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFixedHeight(sizeHint().height());
    setAccessibleName(m_label + QStringLiteral(": ") + m_text);
}

void ReviewHighlightRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const QRectF inner = QRectF(rect()).adjusted(16, 0, -16, 0);
    IconPainter::paint(p, QRectF(inner.left(), inner.center().y() - 10, 20, 20), m_glyph, 20, accentColor);
    const QFont valueFont = reviewBodyStyle().withWeight(700).font();
    // The text may take at most 55 % of the inner width, so a long one cannot push the label out.
    // In a row 400 wide the inner width is 368 and the limit about 202. The extra 1 is slack for
    // rounding, so a text that fits is not cut.
    const double textW = std::min(QFontMetricsF(valueFont).horizontalAdvance(m_text) + 1, inner.width() * 0.55);
    p.setFont(reviewBodyStyle().font());
    p.setPen(colors.textSecondary);
    // The label gets what is left after the glyph with its gap (32), the text and another gap of
    // 12: 368 - 32 - 100 - 12 = 224 for a text 100 wide.
    const QRectF labelBox(inner.left() + 32, 0, inner.width() - 32 - textW - 12, height());
    p.drawText(labelBox, Qt::AlignLeft | Qt::AlignVCenter,
               reviewElided(m_label, reviewBodyStyle().font(), labelBox.width()));
    p.setFont(valueFont);
    p.setPen(colors.textPrimary);
    p.drawText(QRectF(inner.right() - textW, 0, textW, height()), Qt::AlignRight | Qt::AlignVCenter,
               reviewElided(m_text, valueFont, textW));
}

// ---- ReviewTopProjectRow ----------------------------------------------------------------------------------

ReviewTopProjectRow::ReviewTopProjectRow(int rank, QString name, QString count, QWidget* parent)
    : QWidget(parent)
    , m_rank(rank)
    , m_name(std::move(name))
    , m_count(std::move(count)) {
    setObjectName(QStringLiteral("reviewTopProjectRow"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFixedHeight(sizeHint().height());
    setAccessibleName(QString::number(m_rank) + QStringLiteral(". ") + m_name + QStringLiteral(": ") + m_count);
}

void ReviewTopProjectRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const QRectF inner = QRectF(rect()).adjusted(16, 0, -16, 0);
    const QColor rankColor = reviewRankColor(m_rank);
    const QRectF circle(inner.left(), inner.center().y() - 14, 28, 28);
    // A copy is made translucent, so the number in the circle keeps the full colour.
    QColor fill = rankColor;
    fill.setAlphaF(0.18f);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(circle);
    p.setFont(reviewLabelStyle().withWeight(800).font());
    // On a light card the gold and silver need more weight to read; on a dark one they read as they are.
    const bool lightCard = colors.surface.lightness() > 128;
    // Bronze is darkened as well; the accent of rank 4 and later stays as it is. darker(130)
    // divides the brightness by 1.3, so gold goes from 255 to about 196.
    p.setPen(lightCard && m_rank <= 3 ? rankColor.darker(130) : rankColor);
    p.drawText(circle, Qt::AlignCenter, QString::number(m_rank));
    const QFont countFont = reviewBodyStyle().withWeight(700).font();
    // The count is drawn in full at its measured width, and the name gives way to it.
    const double countW = QFontMetricsF(countFont).horizontalAdvance(m_count) + 1;
    p.setFont(reviewBodyStyle().font());
    p.setPen(colors.textPrimary);
    // One gap of 12 on each side of the name. In a row 400 wide with a count 31 wide, the circle
    // ends at 44, the name runs from 56 to 341 and the count starts at 353.
    const QRectF nameBox(circle.right() + 12, 0, inner.right() - countW - 12 - circle.right() - 12, height());
    p.drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter,
               reviewElided(m_name, reviewBodyStyle().font(), nameBox.width()));
    p.setFont(countFont);
    p.drawText(QRectF(inner.right() - countW, 0, countW, height()), Qt::AlignRight | Qt::AlignVCenter, m_count);
}

// ---- ReviewCard -------------------------------------------------------------------------------------------

ReviewCard::ReviewCard(const QString& caption, const QList<QWidget*>& rows, QWidget* parent)
    : QWidget(parent) {
    setAccessibleName(caption);
    m_caption = caption;
    auto* column = new QVBoxLayout(this);
    // The top margin keeps room for the caption, which paintEvent draws directly on this widget.
    // Rounding up stops the card from touching it: a line height of 13.2 gives 14 + 8 = 22.
    column->setContentsMargins(0, int(std::ceil(reviewCaptionStyle().lineHeight())) + 8, 0, 0);
    column->setSpacing(0);
    m_card = new QWidget(this);
    auto* list = new QVBoxLayout(m_card);
    list->setContentsMargins(0, 4, 0, 4);
    list->setSpacing(0);
    for (QWidget* row : rows) {
        // The card becomes the rows' owner. They are added in list order, which paintEvent relies
        // on when it draws the lines between them.
        row->setParent(m_card);
        list->addWidget(row);
    }
    column->addWidget(m_card);
}

void ReviewCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    p.setFont(reviewCaptionStyle().font());
    p.setPen(colors.textTertiary);
    p.drawText(QRectF(4, 0, width() - 8, reviewCaptionStyle().lineHeight()), Qt::AlignLeft | Qt::AlignVCenter,
               m_caption);
    // The frame is painted here, not by m_card: a parent paints before its children, so the rows
    // appear on top of it.
    const QRectF box = QRectF(m_card->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(colors.border, 1));
    p.setBrush(colors.surface);
    p.drawRoundedRect(box, kReviewRadius, kReviewRadius);
    // Direct children only, since widgets nested inside a row must not get a line of their own.
    const QList<QWidget*> rows = m_card->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (qsizetype i = 1; i < rows.size(); ++i) {
        // The row's top is relative to m_card, so the card's top is added. The half pixel in
        // box.top() is taken off again below: with the card at 22 and a row at 52, y is 74.5 and
        // the line fills exactly the pixel row at 74. Starting at index 1 leaves no line above the
        // first row, and none at all for a single row.
        const double y = box.top() + rows[i]->geometry().top();
        p.fillRect(QRectF(box.left() + 16, y - 0.5, box.width() - 32, 1), colors.border);
    }
}

} // namespace korvella
