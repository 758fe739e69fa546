#pragma once
// The texts and small rules of the note page that need no widget: the status line's parts, the copied text, the
// delete question, the text column's inset and the block a mention reveals.

#include "core/time/date_time.h"
#include "features/editor/engine/block_document.h"

#include <QString>

#include <optional>

namespace korvella {

// The number of runs of non-space characters ("\S+") in a body's plain text.
int noteWordCount(const QString& plainText);
// "1 word", "2 words"; empty for none.
QString noteWordCountText(int count);
// A daily note's date as the status line shows it: the English three-letter month, a space, the day ("Mar 5").
QString noteDailyDateText(const DateTime& date);

// The note as markdown for the clipboard: "# " and the title, then a blank line and the body; either alone when the
// other is empty; empty when both are. Both are trimmed first.
QString noteCopyText(const QString& title, const QString& markdownBody);

// The delete confirmation's message for a note with this title (trimmed; an empty one is "this untitled note").
QString noteDeleteQuestion(const QString& title);

// The text column's inset on each side: at least 16 (compact) or 24, more once the width leaves over 720.
int noteDetailTextInset(int availableWidth, bool compact);

// The top-level block a mention reveals: the first holding a mention of `mentionId` or whose text contains it;
// otherwise, when `mentionName` is given, the first whose text, or a mention's or tag's name, contains the name
// (case-insensitive). None when nothing matches or no id is given.
std::optional<int> noteMentionBlock(const BlockDocument& document, const QString& mentionId,
                                    const std::optional<QString>& mentionName);

// The first and the last text place of a top-level block and the nodes inside it (the whole text selected), or
// none for a block without any text node (a picture, a divider).
struct NoteBlockText {
    TextPosition start;
    TextPosition end;
};
std::optional<NoteBlockText> noteBlockText(const BlockDocument& document, int index);

} // namespace korvella
