#pragma once

#include "data/text/text_span.h"

#include <QList>
#include <QString>

namespace korvella {

// The three written forms of a reference inside plain text.
enum class MentionTriggerType { At, Hash, WikiLink };

// One reference found in, or destined for, a text. Offsets are UTF-16 code units; `end` is one past the last.
struct MentionToken {
    QString id;
    QString type;
    QString name;
    int start = 0;
    int end = 0;
    MentionTriggerType kind = MentionTriggerType::At;

    // "[@name](type:id)", "[#name](type:id)" or "[[[name]]](type:id)"; nothing is escaped.
    QString markup() const;
    // "@name", "#name" or "[[name]]".
    QString displayForm() const;

    friend bool operator==(const MentionToken&, const MentionToken&) = default;
};

// Every link in text, sorted by start. Overlapping links of different kinds are all returned.
QList<MentionToken> parseMentionLinks(const QString& text);

namespace MentionMarkup {

// text (in display form) with each token's display form replaced by its written form. Tokens are applied from
// the last start to the first, each at its own start when the display form is there, otherwise at the nearest
// occurrence before the links already written; a token whose display form is missing is skipped.
QString encode(const QString& text, const QList<MentionToken>& tokens);

// text with every link replaced by its display form.
QString toPlainText(const QString& text);

} // namespace MentionMarkup

// One stretch of a mention-aware field's text and what styles it: the index of a token or of a highlight
// range in the lists given to mentionTextPieces, or neither (-1 both).
struct MentionTextPiece {
    int start = 0;
    int end = 0;
    int token = -1;
    int highlight = -1;

    friend bool operator==(const MentionTextPiece&, const MentionTextPiece&) = default;
};

// Cuts a text of `length` code units at every styled range's ends. Tokens (start < end <= length) outrank
// highlight ranges (clamped into the text, dropped when empty); among equals the earlier range wins, tokens
// taken by start. Returns no pieces when no range is left, so the caller shows the text unstyled.
QList<MentionTextPiece> mentionTextPieces(int length, const QList<MentionToken>& tokens,
                                          const QList<TextSpan>& highlights);

} // namespace korvella
