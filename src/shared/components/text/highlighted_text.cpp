/*
 * Cuts a text into base and highlighted runs for PaintedRichText. The setters only store a value
 * and invalidate the runs; buildRuns() then finds the matches afresh from the current text and
 * query, so no match positions are kept that could go stale.
 */
#include "shared/components/text/highlighted_text.h"

#include "data/text/query_matches.h"

namespace korvella {

HighlightedText::HighlightedText(QWidget* parent)
    : PaintedRichText(parent) {}

HighlightedText::HighlightedText(const QString& text, const QString& query, const TextStyle& style, int maxLines,
                                 QWidget* parent)
    : PaintedRichText(parent)
    , m_text(text)
    , m_query(query) {
    setTextStyle(style);
    setMaxLines(maxLines);
    setAccessibleName(m_text);
}

void HighlightedText::setText(const QString& text) {
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(m_text);
    invalidateRuns();
}

void HighlightedText::setQuery(const QString& query) {
    if (query == m_query)
        return;
    m_query = query;
    invalidateRuns();
}

void HighlightedText::setHighlightStyle(std::optional<TextStyle> style) {
    m_highlight = std::move(style);
    invalidateRuns();
}

QList<TextSpan> HighlightedText::highlights() const {
    // Blanks around the query are no part of what it matches (the lists match trimmed queries).
    return queryOccurrences(m_text, m_query.trimmed());
}

QList<RichRun> HighlightedText::buildRuns() const {
    const TextStyle& base = textStyle();
    const TextStyle highlight = m_highlight.value_or(base.withWeight(700));
    const QFont baseFont = base.font();
    const QFont highlightFont = highlight.font();
    QList<RichRun> runs;
    int cursor = 0;
    // The cursor marks the end of what is already in a run. With "Buy milk now" and the query
    // "milk", the match spans 4 to 8: "Buy " goes in first, then "milk", and " now" is left for
    // the tail.
    for (const TextSpan& s : highlights()) {
        if (s.start > cursor)
            runs.push_back({m_text.mid(cursor, s.start - cursor), baseFont, base.color, -1});
        runs.push_back({m_text.mid(s.start, s.end - s.start), highlightFont, highlight.color, -1});
        cursor = s.end;
    }
    // An empty text still gives one empty run, so the list is never empty.
    if (cursor < m_text.size() || runs.isEmpty())
        runs.push_back({m_text.mid(cursor), baseFont, base.color, -1});
    return runs;
}

} // namespace korvella
