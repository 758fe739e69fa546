#pragma once

#include <QString>

#include <functional>
#include <optional>

class QLineEdit;

namespace simdjson::dom {
class element;
}

namespace korvella {

// Turns a rich-text document (already read as a JSON object) into plain text; may throw.
using DocumentToPlainText = std::function<QString(const simdjson::dom::element&)>;

// The two texts of a note that a preview is made from.
struct NotePreviewSource {
    std::optional<QString> contentDelta; // rich-text document as JSON text
    std::optional<QString> content;      // markdown
};

inline constexpr int kPreviewLength = 200;

// Number of user-perceived characters (grapheme clusters) in text.
int graphemeCount(const QString& text);

// The first maxGraphemes user-perceived characters followed by "…", or text itself when it is short enough.
QString truncateGraphemes(const QString& text, int maxGraphemes, const QString& ellipsis = QStringLiteral("…"));

// Plain preview of a note: rich content first, markdown otherwise, cut to 200 characters plus "…".
QString stripMarkdownForPreview(const NotePreviewSource& note, const DocumentToPlainText& toPlainText = {});

// The text with inline markdown removed; list indentation is kept, nothing is trimmed.
QString stripInlineMarkdown(const QString& text);

// Trimmed, case-insensitive substring match; an empty query matches everything.
bool matchesQuery(const std::optional<QString>& text, const QString& query);

// True when text contains lowerQuery (already lower case), ignoring case; false for a missing or empty text.
bool containsIgnoreCase(const std::optional<QString>& text, const QString& lowerQuery);

// The text itself when its surrogates are well formed, else a copy with U+FFFD for every lone surrogate.
QString toWellFormedText(const QString& text);

// True for a space, a line feed or a tab.
bool isWhitespaceChar(const QString& oneCharacter);

// True when text has something besides leading and trailing white space.
bool hasNonBlankText(const QString& text);
bool hasNonBlankText(const QLineEdit& field);

} // namespace korvella
