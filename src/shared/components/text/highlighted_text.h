#pragma once

#include "data/text/text_span.h"
#include "shared/components/text/painted_rich_text.h"

#include <optional>

namespace korvella {

// Read-only text with every occurrence of a query, whatever the case of either, drawn in a highlight style
// (default: the base style at weight 700). The occurrences are found in the text itself, so characters whose
// lower case has another length never shift a highlight; blanks around the query are left out, as the lists'
// matching leaves them out.
class HighlightedText : public PaintedRichText {
    Q_OBJECT
public:
    explicit HighlightedText(QWidget* parent = nullptr);
    HighlightedText(const QString& text, const QString& query, const TextStyle& style, int maxLines = 0,
                    QWidget* parent = nullptr);

    const QString& text() const { return m_text; }
    void setText(const QString& text);
    const QString& query() const { return m_query; }
    void setQuery(const QString& query);
    void setHighlightStyle(std::optional<TextStyle> style);
    // The highlighted stretches of the text.
    QList<TextSpan> highlights() const;

protected:
    QList<RichRun> buildRuns() const override;

private:
    QString m_text;
    QString m_query;
    std::optional<TextStyle> m_highlight;
};

} // namespace korvella
