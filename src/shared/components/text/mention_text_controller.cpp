/*
 * Turns a text with its references and highlight ranges into styled spans, and those into formats
 * a line edit can show. Both setters emit changed() only when the new list differs from the held
 * one. From there applyMentionFormats pulls the data: it asks formatRanges, which asks styledSpans
 * to cut the text, and sends the result to the field as an input method event.
 */
#include "shared/components/text/mention_text_controller.h"

#include "shared/utils/color_utils.h"
#include "shared/utils/entity_kinds.h"
#include "shared/utils/text_utils.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QLineEdit>

namespace korvella {

MentionTextController::MentionTextController(QString text, QObject* parent)
    : TextController(std::move(text), parent) {}

void MentionTextController::setTokens(QList<MentionToken> tokens) {
    if (tokens == m_tokens)
        return;
    m_tokens = std::move(tokens);
    emit changed();
}

void MentionTextController::setHighlights(QList<TextHighlightRange> highlights) {
    if (highlights == m_highlights)
        return;
    m_highlights = std::move(highlights);
    emit changed();
}

QString MentionTextController::shownText() const {
    return toWellFormedText(text());
}

// The piece's token and highlight are indexes into m_tokens and m_highlights. The token is tested
// first, which is what lets a reference win over a highlight.
QList<StyledTextSpan> MentionTextController::styledSpans(const TextStyle& fieldStyle) const {
    QList<StyledTextSpan> spans;
    if (!hasStyledText())
        return spans;
    QList<TextSpan> highlightSpans;
    for (const TextHighlightRange& h : m_highlights)
        highlightSpans.push_back({h.start, h.end});
    // Measured on the well-formed text, since the spans have to match what the field shows.
    const int length = int(shownText().size());
    for (const MentionTextPiece& piece : mentionTextPieces(length, m_tokens, highlightSpans)) {
        StyledTextSpan span{piece.start, piece.end, fieldStyle, {}};
        if (piece.token >= 0) {
            const QColor color = entityKindColor(m_tokens[piece.token].type);
            span.style = fieldStyle.withColor(color).withWeight(500);
            span.background = withOpacity(color, 0.12);
        } else if (piece.highlight >= 0) {
            span.style = fieldStyle.withColor(m_highlights[piece.highlight].color).withWeight(500);
        }
        spans.push_back(span);
    }
    return spans;
}

QList<QTextLayout::FormatRange> MentionTextController::formatRanges(const TextStyle& fieldStyle) const {
    QList<QTextLayout::FormatRange> ranges;
    for (const StyledTextSpan& span : styledSpans(fieldStyle)) {
        if (span.style == fieldStyle && !span.background.isValid())
            continue;
        QTextCharFormat format;
        format.setFontWeight(span.style.weight);
        if (span.style.color.isValid())
            format.setForeground(span.style.color);
        if (span.background.isValid())
            format.setBackground(span.background);
        // A format range takes a length, not an end: a span from 3 to 8 becomes start 3, length 5.
        ranges.push_back({span.start, span.end - span.start, format});
    }
    return ranges;
}

namespace {
// Set on a field while it shows formats of ours, so that clearing them happens once.
constexpr const char* kFormatsShown = "korvellaMentionFormats";
} // namespace

void applyMentionFormats(QLineEdit& field, const MentionTextController& controller, const TextStyle& fieldStyle) {
    // Nothing styled and nothing to clear: leave the field alone, or a text being composed would be cut short.
    const bool styled = controller.hasStyledText();
    if (!styled && !field.property(kFormatsShown).toBool())
        return;
    // Stored before sending, so when the last style goes away one more event without attributes
    // clears the field, and later calls return above.
    field.setProperty(kFormatsShown, styled);
    QList<QInputMethodEvent::Attribute> attributes;
    // With the cursor at 10, a range starting at 4 gets the start -6.
    for (const QTextLayout::FormatRange& r : controller.formatRanges(fieldStyle)) {
        // Preedit attributes count from the cursor.
        attributes.append({QInputMethodEvent::TextFormat, r.start - field.cursorPosition(), r.length, r.format});
    }
    QInputMethodEvent event(QString(), attributes);
    QCoreApplication::sendEvent(&field, &event);
}

} // namespace korvella
