#pragma once
// How the editor draws an inline embed: the mention, tag and priority chips in the text line. The view lays a
// chip out as one object of `inlineChipSize` and paints it with `paintInlineChip`, so chips look the same
// however the view draws its text.

#include "features/editor/engine/inline_embeds.h"

#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

class QPainter;

namespace korvella {

struct AppColors;

// Everything a chip shows and says.
struct InlineChipLook {
    QString label;   // "@Ada", "#work", "! High"
    QColor color;    // the text; the fill is this at 12 %
    QString toolTip; // mentions only
    QString accessibleName;
    bool tappable = false; // a mention of a host that follows taps: announced as a button
    friend bool operator==(const InlineChipLook&, const InlineChipLook&) = default;
};

// `mentionTappable`: the host gave a mention-tap callback.
InlineChipLook inlineChipLook(const InlineChipData& chip, const AppColors& colors, bool mentionTappable = false);

// A tag's stored colour ("#RRGGBB", or an ARGB integer in decimal or "0x" hexadecimal); the accent otherwise.
QColor tagChipColor(const std::optional<QString>& color);
// "high", "medium" and "low" (exactly) have their colours; anything else the palette's tertiary text colour.
QColor priorityChipColor(const QString& priority, const AppColors& colors);
QString priorityChipLabel(const QString& priority);

// The room a chip takes in the line: the box (text 13/500, padding 6 and 2) and 1 of space on either side.
QSizeF inlineChipSize(const InlineChipLook& look);
// Paints the chip's box centred vertically in `rect` (the size above, or a taller line box).
void paintInlineChip(QPainter& painter, const QRectF& rect, const InlineChipLook& look);

} // namespace korvella
