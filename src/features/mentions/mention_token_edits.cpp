/*
 * Carries the mention tokens of a text field through each kind of edit, as plain functions that
 * hold no state and hand back new text, tokens and caret. Token ranges are half-open offsets into
 * the text. Picking and deleting a mention work out the shift themselves because they know the cut
 * exactly, while removing a trigger builds the new text and lets the general remap compare the two
 * versions.
 */
#include "features/mentions/mention_token_edits.h"

#include <algorithm>

namespace korvella {
namespace {

void sortByStart(QList<MentionToken>& tokens) {
    std::stable_sort(tokens.begin(), tokens.end(),
                     [](const MentionToken& a, const MentionToken& b) { return a.start < b.start; });
}

// The range is checked before the text is sliced, so a stale or negative offset makes the token
// fail the test.
bool standsInText(const QString& text, const MentionToken& token) {
    return token.start >= 0 && token.start < token.end && token.end <= text.size() &&
           QStringView(text).mid(token.start, token.end - token.start) == token.displayForm();
}

} // namespace

QList<MentionToken> remapMentionTokens(const QString& before, const QString& after, const QList<MentionToken>& tokens) {
    if (tokens.isEmpty())
        return tokens;
    const int oldLength = int(before.size());
    const int newLength = int(after.size());
    int prefix = 0;
    const int shorter = std::min(oldLength, newLength);
    while (prefix < shorter && before.at(prefix) == after.at(prefix))
        ++prefix;
    // Capping the suffix at what the prefix left keeps the two from claiming the same characters:
    // "aa" to "aaa" gives prefix 2 and suffix 0. For "hi @Ann" to "oh hi @Ann" the suffix is 7,
    // the changed end 0 and delta 3, so a token at 3 to 7 moves to 6 to 10.
    int suffix = 0;
    while (suffix < shorter - prefix && before.at(oldLength - 1 - suffix) == after.at(newLength - 1 - suffix))
        ++suffix;
    // before[prefix, oldChangedEnd) became after[prefix, newLength - suffix).
    const int oldChangedEnd = oldLength - suffix;
    const int delta = newLength - oldLength;

    QList<MentionToken> out;
    out.reserve(tokens.size());
    for (MentionToken token : tokens) {
        if (token.end <= prefix) {
            // untouched, before the change
        } else if (token.start >= oldChangedEnd) {
            token.start += delta;
            token.end += delta;
        } else {
            continue; // the change reaches into the token
        }
        if (standsInText(after, token))
            out.push_back(std::move(token));
    }
    sortByStart(out);
    return out;
}

MentionEdit insertMentionPick(const QString& text, const QList<MentionToken>& tokens, const ActiveTrigger& trigger,
                              const SearchResult& pick) {
    const QString name = displayNameOf(pick);
    const QString insertion = QStringLiteral("@") + name + QLatin1Char(' ');
    const int length = int(text.size());
    const int start = std::clamp(trigger.start, 0, length);
    // The extra one covers the trigger character. For "hi @an" with the trigger at 3, the stretch
    // 3 to 6 becomes "@Ann ", the shift is 2, the token spans 3 to 7 and the caret lands on 8.
    const int end = std::clamp(trigger.start + int(trigger.query.size()) + 1, 0, length);
    const int insertionLength = int(insertion.size());

    MentionEdit edit;
    edit.text = text.left(start) + insertion + text.mid(end);
    const int shift = insertionLength - (end - start);
    for (MentionToken token : tokens) {
        // Only a real overlap drops a token; one that ends exactly at the trigger stays.
        if (token.start < end && start < token.end)
            continue; // replaced
        if (token.start >= end) {
            token.start += shift;
            token.end += shift;
        }
        edit.tokens.push_back(std::move(token));
    }
    edit.tokens.push_back(
        {pick.id(), pick.entityType(), name, start, start + insertionLength - 1, MentionTriggerType::At});
    sortByStart(edit.tokens);
    edit.caret = start + insertionLength;
    return edit;
}

std::optional<MentionEdit> deleteMentionAt(const QString& text, const QList<MentionToken>& tokens, int caret) {
    if (caret <= 0)
        return std::nullopt;
    const int length = int(text.size());
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const MentionToken& token = tokens[i];
        int cutEnd = -1;
        // A caret right before a mention does not match, so Backspace there deletes ordinary text.
        // For "@Ann x" with a token at 0 to 4, carets 1 to 4 cut 0 to 4 and caret 5 takes the
        // blank too.
        if (token.start < caret && caret <= token.end)
            cutEnd = token.end;
        else if (caret == token.end + 1 && token.end < length && text.at(token.end) == u' ')
            cutEnd = token.end + 1;
        if (cutEnd < 0)
            continue;
        const int cutStart = std::clamp(token.start, 0, length);
        cutEnd = std::clamp(cutEnd, cutStart, length);
        const int cut = cutEnd - cutStart;
        MentionEdit edit;
        edit.text = text.left(cutStart) + text.mid(cutEnd);
        for (qsizetype j = 0; j < tokens.size(); ++j) {
            if (j == i)
                continue;
            MentionToken other = tokens[j];
            if (other.start >= cutEnd) {
                other.start -= cut;
                other.end -= cut;
            }
            edit.tokens.push_back(std::move(other));
        }
        edit.caret = cutStart;
        return edit;
    }
    return std::nullopt;
}

MentionEdit removeTriggerText(const QString& text, const QList<MentionToken>& tokens, const ActiveTrigger& trigger) {
    const int length = int(text.size());
    const int start = std::clamp(trigger.start, 0, length);
    // When the query reaches the end of the text nothing follows it, and the tail is empty.
    const int from = trigger.start + 1 + int(trigger.query.size());
    MentionEdit edit;
    edit.text = text.left(start) + (from < length ? text.mid(from) : QString());
    edit.tokens = remapMentionTokens(text, edit.text, tokens);
    edit.caret = start;
    return edit;
}

} // namespace korvella
