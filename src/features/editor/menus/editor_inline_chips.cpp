/*
 * Turns the data of an inline chip into its text, colours and accessible strings, then measures
 * and paints the result. Painting asks the measuring function for the box and uses the same font
 * and padding, so the room reserved in the line and the drawn chip cannot drift apart.
 */
#include "features/editor/menus/editor_inline_chips.h"

#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/entity_kinds.h"
#include "shared/utils/text_utils.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace korvella {

namespace {

constexpr qreal kChipPadH = 6;
constexpr qreal kChipPadV = 2;
constexpr qreal kChipOutside = 1;
constexpr qreal kChipRadius = 4;

QFont inlineChipFont() {
    return TextStyle::make(13, 500).font();
}

} // namespace

QColor tagChipColor(const std::optional<QString>& color) {
    // fromRgba keeps the alpha of the stored value, which the plain QColor constructor for a QRgb
    // would ignore.
    if (const auto argb = tagChipArgb(color))
        return QColor::fromRgba(*argb);
    return accentColor;
}

QColor priorityChipColor(const QString& priority, const AppColors& colors) {
    if (priority == QLatin1String("high"))
        return QColor(0xB0, 0x43, 0x2A);
    if (priority == QLatin1String("medium"))
        return QColor(0xD9, 0x9C, 0x3B);
    if (priority == QLatin1String("low"))
        return QColor(0x3E, 0x57, 0x66);
    return colors.textTertiary;
}

// Exact, case-sensitive matching: "High" or "urgent" both end as "! None", though the accessible
// name still carries the raw word, as in "Priority: urgent".
QString priorityChipLabel(const QString& priority) {
    if (priority == QLatin1String("high"))
        return QStringLiteral("! High");
    if (priority == QLatin1String("medium"))
        return QStringLiteral("! Medium");
    if (priority == QLatin1String("low"))
        return QStringLiteral("! Low");
    return QStringLiteral("! None");
}

// Fields that a kind of chip does not set keep their defaults, so tags and priorities have no
// tooltip and are not tappable.
InlineChipLook inlineChipLook(const InlineChipData& chip, const AppColors& colors, bool mentionTappable) {
    InlineChipLook look;
    if (const auto* mention = std::get_if<MentionChipData>(&chip)) {
        look.color = entityKindColor(mention->type);
        look.label = toWellFormedText(QLatin1Char('@') + mention->name);
        look.toolTip = toWellFormedText(mention->type + QStringLiteral(": ") + mention->name);
        look.accessibleName = look.toolTip;
        look.tappable = mentionTappable;
    } else if (const auto* tag = std::get_if<TagChipData>(&chip)) {
        look.color = tagChipColor(tag->color);
        look.label = toWellFormedText(QLatin1Char('#') + tag->name);
        look.accessibleName = toWellFormedText(QStringLiteral("Tag: ") + tag->name);
    } else if (const auto* priority = std::get_if<PriorityChipData>(&chip)) {
        look.color = priorityChipColor(priority->priority, colors);
        look.label = priorityChipLabel(priority->priority);
        look.accessibleName = toWellFormedText(QStringLiteral("Priority: ") + priority->priority);
    }
    return look;
}

QSizeF inlineChipSize(const InlineChipLook& look) {
    const QFontMetricsF metrics(inlineChipFont());
    // The advance is rounded up so that a fractional width does not cut the label. An advance of
    // 40.3 gives 41 + 12 + 2 = 55; a font height of 15.6 gives 16 + 4 = 20.
    const qreal width = std::ceil(metrics.horizontalAdvance(look.label)) + 2 * kChipPadH + 2 * kChipOutside;
    const qreal height = std::ceil(metrics.height()) + 2 * kChipPadV;
    return {width, height};
}

void paintInlineChip(QPainter& painter, const QRectF& rect, const InlineChipLook& look) {
    const QSizeF size = inlineChipSize(look);
    // Width comes from the measured size, not from the rect, so a wider rect leaves its extra room
    // on the right. A chip 20 high in a line box of 24 starts 2 below its top.
    const QRectF box(rect.left() + kChipOutside, rect.top() + (rect.height() - size.height()) / 2,
                     size.width() - 2 * kChipOutside, size.height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Scaled by the colour's own alpha: a tag colour at 0.5 is filled at 0.06, so a translucent
    // colour stays fainter than an opaque one.
    painter.setBrush(withOpacity(look.color, 0.12 * look.color.alphaF()));
    painter.drawRoundedRect(box, kChipRadius, kChipRadius);
    painter.setFont(inlineChipFont());
    painter.setPen(look.color);
    painter.drawText(box.adjusted(kChipPadH, 0, -kChipPadH, 0), Qt::AlignCenter | Qt::TextSingleLine, look.label);
    painter.restore();
}

} // namespace korvella
