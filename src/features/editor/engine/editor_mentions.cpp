/*
 * Finds the "@" word at the caret, replaces it with a mention embed and deletes such an embed as a
 * unit. mentionQueryAt supplies the trigger offset and query that insertMention can work from. A
 * mention is one run with a "mention" attribute, normally followed by a plain space, and
 * atomicMentionRange relies on that shape when deleteMentionAtomically asks what to remove. The
 * document holds the mentions, and the controller's list is brought up to date after each change
 * made here.
 */
#include "features/editor/engine/editor_mentions.h"

#include "features/editor/engine/unified_editor_controller.h"

namespace korvella {

namespace {

bool endsMentionWord(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\n');
}

// The presence of the key decides, whatever its value.
bool isMentionRun(const TextRun& run) {
    return run.attributes.is_object() && run.attributes.contains("mention");
}

// The run holding the character at `offset`, and where that run starts.
const TextRun* mentionRunHolding(const Delta& text, int offset, int* runStart) {
    // Returns whichever run holds the offset, mention or not; callers check that themselves.
    // `runStart` is written only when a run is found, and an offset at or past the end finds none.
    int start = 0;
    for (const TextRun& run : text.runs()) {
        const int length = int(run.text.size());
        if (offset >= start && offset < start + length) {
            *runStart = start;
            return &run;
        }
        start += length;
    }
    return nullptr;
}

// A plain space (not part of a mention) at `offset`.
bool isPlainSpaceAt(const Delta& text, int offset) {
    int start = 0;
    const TextRun* run = mentionRunHolding(text, offset, &start);
    // A space inside a mention run belongs to the mention, so it must not count as the separator
    // after it.
    return run && run->text.at(offset - start) == QLatin1Char(' ') && !isMentionRun(*run);
}

} // namespace

std::optional<int> findMentionTrigger(const QString& text, int caret) {
    if (caret <= 0 || caret > text.size())
        return std::nullopt;
    for (int i = caret - 1; i >= 0; --i) {
        const QChar c = text.at(i);
        // The "@" test comes before the stop test and looks at the character before it. For "hi
        // @bo" with the caret at 6 the answer is 3; for "a@b" the "@" follows a letter, so the
        // scan runs to the start and finds none.
        if (c == QLatin1Char('@') && (i == 0 || endsMentionWord(text.at(i - 1))))
            return i;
        if (endsMentionWord(c))
            return std::nullopt;
    }
    return std::nullopt;
}

std::optional<MentionQuery> mentionQueryAt(const EditorState& state) {
    const auto& selection = state.selection();
    if (!selection || !selection->isCollapsed())
        return std::nullopt;
    const BlockNode* node = state.document().nodeAt(selection->head.path);
    if (!node || !node->delta)
        return std::nullopt;
    const QString text = node->delta->plainText();
    const int caret = selection->head.offset;
    const auto trigger = findMentionTrigger(text, caret);
    if (!trigger)
        return std::nullopt;
    // Skips the "@" itself: trigger 3 and caret 6 give the two characters at 4 and 5.
    QString query = text.mid(*trigger + 1, caret - *trigger - 1);
    if (query.contains(QLatin1Char(' ')) || query.contains(QLatin1Char('\n')))
        return std::nullopt;
    return MentionQuery{selection->head.path, *trigger, std::move(query)};
}

std::optional<MentionToken> insertMention(UnifiedEditorController& controller, const BlockPath& path, int triggerOffset,
                                          int queryLength, const MentionReference& mention) {
    if (controller.isDisposed())
        return std::nullopt;
    EditorState& state = controller.editorState();
    const BlockNode* node = state.document().nodeAt(path);
    if (!state.isEditable() || triggerOffset < 0 || !node || !node->delta)
        return std::nullopt;
    const auto& selection = state.selection();
    // A caret elsewhere (the pick came from a tap after the caret moved) says nothing about this block.
    const int end =
        selection && selection->head.path == path ? selection->head.offset : triggerOffset + queryLength + 1;
    Json attributes = Json::object();
    attributes["mention"] = mention.toJson();
    Transaction transaction;
    // For "hi @bo" with trigger 3 and the caret at 6, this deletes 3 to 6, puts the one-character
    // embed at 3 and the space at 4, and leaves the caret at 5. The max turns a caret before the
    // trigger into an empty deletion. The space gets empty attributes so that it stays outside the
    // mention.
    transaction.deleteText(path, triggerOffset, std::max(end, triggerOffset))
        .insertText(path, triggerOffset, QString(QChar(embedCharacter)), attributes)
        .insertText(path, triggerOffset + 1, QStringLiteral(" "), Json::object());
    transaction.selectionAfter = EditorSelection::caret(path, triggerOffset + 2);
    transaction.kind = EditKind::Other;
    state.apply(transaction);

    MentionToken token;
    token.id = mention.id;
    token.type = mention.type;
    token.name = mention.name;
    // Covers the embed character alone, not the space after it.
    token.start = triggerOffset;
    token.end = triggerOffset + 1;
    token.kind = MentionTriggerType::At;
    controller.mentions().append(token);
    return token;
}

std::optional<std::pair<int, int>> atomicMentionRange(const Delta& text, int caret) {
    if (caret <= 0)
        return std::nullopt;
    int start = 0;
    for (const TextRun& run : text.runs()) {
        const int length = int(run.text.size());
        const int end = start + length;
        if (isMentionRun(run)) {
            // With a mention at 3 to 4 and a space at 4, carets 4 and 5 both give (3, 5). Caret 3
            // stands before the mention and gives none, so text in front of it is deleted
            // normally.
            if (start < caret && caret <= end)
                return std::pair(start, isPlainSpaceAt(text, end) ? end + 1 : end);
            // The space check keeps this from firing when another mention follows directly; that
            // one is then matched on its own turn.
            if (caret == end + 1 && isPlainSpaceAt(text, end))
                return std::pair(start, caret);
        }
        start = end;
    }
    return std::nullopt;
}

bool deleteMentionAtomically(UnifiedEditorController& controller) {
    if (controller.isDisposed())
        return false;
    EditorState& state = controller.editorState();
    const auto& selection = state.selection();
    if (!state.isEditable() || !selection || !selection->isCollapsed())
        return false;
    // Copied, because `selection` refers to the state's own selection, which the apply below
    // replaces, while the path is needed for the new caret.
    const BlockPath path = selection->head.path;
    const BlockNode* node = state.document().nodeAt(path);
    if (!node || !node->delta)
        return false;
    const auto range = atomicMentionRange(*node->delta, selection->head.offset);
    if (!range)
        return false;
    Transaction transaction;
    transaction.deleteText(path, range->first, range->second);
    transaction.selectionAfter = EditorSelection::caret(path, range->first);
    transaction.kind = EditKind::Deleting;
    state.apply(transaction);
    // The list is read anew from the document instead of dropping one entry, so mentions behind
    // the deleted one get their shifted offsets as well.
    controller.mentions() = controller.extractMentions();
    return true;
}

} // namespace korvella
