#pragma once
// Mentions in the block editor: where a typed "@" starts a query, the inline mention embed a pick inserts, and the
// Backspace that deletes a mention as one piece. No Gui: the popup and its search live with the view.

#include "data/text/mention_markup.h"
#include "data/text/mention_reference.h"
#include "features/editor/engine/editor_state.h"

#include <QString>

#include <optional>
#include <utility>

namespace korvella {

class UnifiedEditorController;

// The offset of the "@" that starts a query before `caret` in a block's text: scanning back from the caret, the
// first "@" at the text's start or after a space or newline; an "@" inside a word is passed over. A space or a
// newline before any such "@" means none (a tab does not stop the scan).
std::optional<int> findMentionTrigger(const QString& text, int caret);

// The "@" word the caret of `state` stands in.
struct MentionQuery {
    BlockPath path;
    int triggerOffset = 0;
    QString query; // the text between the "@" and the caret
    friend bool operator==(const MentionQuery&, const MentionQuery&) = default;
};

// The trigger check: a collapsed caret after the start of a text block, inside an "@" word. None means the popup
// resets.
std::optional<MentionQuery> mentionQueryAt(const EditorState& state);

// Replaces the "@" at `triggerOffset` and what follows it up to the caret (or the query's length when the caret
// is not in that block) with the mention embed and a plain space, the caret after the space, in one transaction.
// Adds the mention to the controller's list (offsets in the block) and returns it; none when the block is gone
// or the editor is read-only.
std::optional<MentionToken> insertMention(UnifiedEditorController& controller, const BlockPath& path, int triggerOffset,
                                          int queryLength, const MentionReference& mention);

// The range [start, end) one Backspace deletes at `caret` as a mention: a mention run the caret is inside or
// right after, with the plain space after it; or a mention and its space when the caret follows the space.
std::optional<std::pair<int, int>> atomicMentionRange(const Delta& text, int caret);

// Backspace (or Shift+Backspace) at a mention: deletes it as one piece in one transaction and refreshes the
// controller's mention list from the document. False when the caret is not at a mention (ordinary Backspace).
bool deleteMentionAtomically(UnifiedEditorController& controller);

} // namespace korvella
