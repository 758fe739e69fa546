#pragma once

#include "data/text/mention_markup.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/text_controller.h"

#include <QColor>
#include <QList>
#include <QTextLayout>

class QLineEdit;

namespace korvella {

// A coloured stretch of an editable field that is no reference (a date or a priority recognised in a title).
struct TextHighlightRange {
    int start = 0;
    int end = 0;
    QColor color;

    friend bool operator==(const TextHighlightRange&, const TextHighlightRange&) = default;
};

// One styled stretch of a mention-aware field; pieces no range covers keep the field's style and no background.
struct StyledTextSpan {
    int start = 0;
    int end = 0;
    TextStyle style;
    QColor background; // invalid: none
};

// The text controller of mention-aware fields: the text plus the references and highlight ranges the field
// picked, which it replaces as the user picks. References show in their kind's colour on a 12 % tint and win
// over highlights where they overlap; highlight ranges are clamped into the text.
class MentionTextController : public TextController {
    Q_OBJECT
public:
    explicit MentionTextController(QString text = {}, QObject* parent = nullptr);

    const QList<MentionToken>& tokens() const { return m_tokens; }
    void setTokens(QList<MentionToken> tokens);
    const QList<TextHighlightRange>& highlights() const { return m_highlights; }
    void setHighlights(QList<TextHighlightRange> highlights);

    // Whether the field shows styled text (it has a reference or a highlight); otherwise it shows its text the
    // ordinary way, the underline of composed text included.
    bool hasStyledText() const { return !m_tokens.isEmpty() || !m_highlights.isEmpty(); }
    // The text as the field shows it: well formed.
    QString shownText() const;
    // The field's text cut into styled spans; empty when nothing is styled.
    QList<StyledTextSpan> styledSpans(const TextStyle& fieldStyle) const;
    // The same as formats for a text layout, relative to the field's own font and colour.
    QList<QTextLayout::FormatRange> formatRanges(const TextStyle& fieldStyle) const;

private:
    QList<MentionToken> m_tokens;
    QList<TextHighlightRange> m_highlights;
};

// Shows the controller's styles in a line edit (as preedit attributes, the one way a line edit takes formats);
// call it whenever the controller changes. A field with nothing styled is left as it is, composition included.
void applyMentionFormats(QLineEdit& field, const MentionTextController& controller, const TextStyle& fieldStyle);

} // namespace korvella
