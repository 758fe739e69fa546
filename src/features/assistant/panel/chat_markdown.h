#pragma once

#include <QColor>
#include <QString>
#include <QTextDocument>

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
// appended to: the blocks before the last blank line outside a code fence are kept, only the open tail is built
// again, so each step costs the length of the tail, not of the whole reply.
class ChatMarkdownRenderer {
public:
    explicit ChatMarkdownRenderer(QTextDocument* document);
    void setColors(const ChatMarkdownColors& colors);
    // Shows `markdown`; text that extends the last one shown only rebuilds the open tail. After plain text the
    // document is built anew, also for an empty reply, so nothing of the typed text stays.
    void setMarkdown(const QString& markdown);
    // Shows `text` as typed (the user's messages), in the paragraph style.
    void setPlainText(const QString& text, const QColor& color);
    const QString& source() const { return m_source; }

private:
    void rebuild();
    bool appendInert(const QString& markdown);
    void appendSegment(const QString& markdown);
    void scanCompleteLines();

    QTextDocument* m_document;
    ChatMarkdownColors m_colors;
    QString m_source;
    // The source up to m_committed is built for good; the document's text from m_tailStart on is the open tail.
    int m_committed = 0;
    int m_tailStart = 0;
    // Complete lines of the source are scanned once for blank lines and fences.
    int m_scanned = 0;
    bool m_inFence = false;
    int m_lastSplit = 0;
    // The document holds plain text, not the source's markdown.
    bool m_plain = false;
};

} // namespace korvella
