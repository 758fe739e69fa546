#pragma once

#include <QColor>
#include <QString>
#include <QTextDocument>
#include <QTextFormat>

#include <optional>
#include <vector>

namespace korvella {

// The colours the chat's markdown is drawn in; the rest of its look is fixed.
struct ChatMarkdownColors {
    QColor text;
    QColor accent;
};

// Marks of the blocks the bubble paints a box or bar behind (QTextFormat user properties).
enum ChatMarkdownBlockMark { chatCodeBlockMark = 1, chatQuoteMark = 2 };
inline constexpr int chatBlockMarkProperty = 0x100100;

// A document that loads nothing: images and other resources of a reply stay empty.
class ChatTextDocument : public QTextDocument {
    Q_OBJECT
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int type, const QUrl& name) override;
};

// Builds a reply's markdown into a document with the chat's formats. A reply that grows (a streaming one) is
// appended to: the text before the last blank line that no later line can reach back over is kept, only the open
// tail is parsed again, and of the tail only the lines that came out different are written again (most often the
// last one, by adding its new words), so finished lines keep their layout.
class ChatMarkdownRenderer {
public:
    explicit ChatMarkdownRenderer(QTextDocument* document);
    ~ChatMarkdownRenderer();
    void setColors(const ChatMarkdownColors& colors);
    // Shows `markdown`; text that extends the last one shown only rebuilds what it changed. After plain text the
    // document is built anew, also for an empty reply, so nothing of the typed text stays.
    void setMarkdown(const QString& markdown);
    // Shows `text` as typed (the user's messages), in the paragraph style.
    void setPlainText(const QString& text, const QColor& color);
    const QString& source() const { return m_source; }

    // One block of the document as the writer makes it.
    struct Run {
        QString text;
        QTextCharFormat format;
        friend bool operator==(const Run&, const Run&) = default;
    };
    struct Line {
        QTextBlockFormat block;
        QTextCharFormat chars;
        std::vector<Run> runs;
        friend bool operator==(const Line&, const Line&) = default;
    };

private:
    void rebuild();
    bool appendInert(const QString& markdown);
    void renderOpen();
    void showTail(std::vector<Line> lines);
    void scanCompleteLines();
    void resetScan();
    void clearDocument();

    QTextDocument* m_document;
    ChatMarkdownColors m_colors;
    QString m_source;
    // The source up to m_committed is built for good, into the first m_committedLines blocks; m_tail is what the
    // blocks after them hold.
    int m_committed = 0;
    int m_committedLines = 0;
    std::vector<Line> m_tail;
    // The last of the built lines: its formats, should the tail after it lose every line.
    std::optional<Line> m_lastSettled;
    // Complete lines of the source are scanned once for blank lines and fences.
    int m_scanned = 0;
    QChar m_fenceChar;
    int m_fenceLength = 0;
    // A blank line waiting for the line after it, which decides whether the text may be cut there.
    int m_pendingSplit = -1;
    int m_lastSplit = 0;
    // A link reference definition reaches back over blank lines: the reply is never cut.
    bool m_uncut = false;
    // The document holds plain text, not the source's markdown.
    bool m_plain = false;
    // Nothing was ever written into the document.
    bool m_pristine = true;
};

} // namespace korvella
