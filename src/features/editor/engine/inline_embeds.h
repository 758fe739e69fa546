#pragma once
// What the editor draws for a text run: a mention, tag or priority chip for an inline embed, tappable link text
// for a run with a target, or the run as styled. No Gui: the chips are painted by features/editor/menus.

#include "data/text/mention_markup.h"
#include "features/editor/engine/block_document.h"

#include <QString>

#include <optional>
#include <variant>

namespace korvella {

struct MentionChipData {
    QString name; // "unknown" when missing
    QString type; // "person" when missing
    // What a tap reports: id, type and name as stored ("" for missing ones), offsets 0, kind at.
    MentionToken tapToken;
    friend bool operator==(const MentionChipData&, const MentionChipData&) = default;
};

struct TagChipData {
    QString name; // "unknown" when missing
    // The colour as stored (a number is written in decimal); none when missing or null.
    std::optional<QString> color;
    friend bool operator==(const TagChipData&, const TagChipData&) = default;
};

struct PriorityChipData {
    QString priority; // "none" when missing
    friend bool operator==(const PriorityChipData&, const PriorityChipData&) = default;
};

struct LinkSpanData {
    QString target;
    friend bool operator==(const LinkSpanData&, const LinkSpanData&) = default;
};

using InlineChipData = std::variant<MentionChipData, TagChipData, PriorityChipData>;
// Nothing special (std::monostate), a chip, or a link.
using InlineDecoration = std::variant<std::monostate, MentionChipData, TagChipData, PriorityChipData, LinkSpanData>;

// The first that applies: no attributes, "mention", "tag", "priority", an "href" with text, else nothing.
InlineDecoration inlineDecorationFor(const TextRun& run);

// The chip of a decoration, none for plain text and links.
std::optional<InlineChipData> inlineChipOf(const InlineDecoration& decoration);

// A tag colour as a 32-bit ARGB value: an integer in decimal or after "0x" (alpha in the top byte), or "#RRGGBB"
// (opaque) as the tag records store it. None for anything else; the chip then takes the accent.
std::optional<quint32> tagChipArgb(const std::optional<QString>& color);

} // namespace korvella
