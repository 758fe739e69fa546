#pragma once

#include "data/models/search_result.h"
#include "data/text/mention_markup.h"
#include "features/mentions/mention_controller.h"

#include <QList>
#include <QString>

#include <optional>

namespace korvella {

// A mention field's text after an edit, with its tokens (sorted by start) and where the caret goes.
struct MentionEdit {
    QString text;
    QList<MentionToken> tokens;
    int caret = 0;

    friend bool operator==(const MentionEdit&, const MentionEdit&) = default;
};

// The tokens of `before` carried into `after` (any edit: typing, a paste, a caller's new text): a token wholly
// before or after the changed stretch keeps its text and moves with it, a token the change touches is dropped, and
// so is any token whose display form no longer stands at its place.
QList<MentionToken> remapMentionTokens(const QString& before, const QString& after, const QList<MentionToken>& tokens);

// A picked suggestion in place of the trigger and its query: "@" + its display name + a blank, the caret after the
// blank. The new token spans the "@" and the name, not the blank.
MentionEdit insertMentionPick(const QString& text, const QList<MentionToken>& tokens, const ActiveTrigger& trigger,
                              const SearchResult& pick);

// One Backspace at a collapsed caret: the first token the caret is inside or at the end of goes whole, with its
// trailing blank when the caret follows that blank. None when no token is there (the key is the text input's).
std::optional<MentionEdit> deleteMentionAt(const QString& text, const QList<MentionToken>& tokens, int caret);

// The trigger character and its query taken out of the text, the caret where the trigger stood.
MentionEdit removeTriggerText(const QString& text, const QList<MentionToken>& tokens, const ActiveTrigger& trigger);

} // namespace korvella
