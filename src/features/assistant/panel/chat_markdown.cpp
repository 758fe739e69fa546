#include "features/assistant/panel/chat_markdown.h"

#include "features/editor/engine/markdown.h"
#include "shared/components/theme/text_style.h"

#include <QTextBlock>
#include <QTextCursor>

namespace korvella {

namespace {

struct ChatBlockLook {
    QTextBlockFormat block;
    QTextCharFormat chars;
};

QTextCharFormat chatCharFormat(qreal size, int weight, qreal spacing, const QColor& color) {
    QTextCharFormat format;
    QFont font = TextStyle::make(size, weight, spacing).font();
    format.setFont(font);
    format.setForeground(color);
    return format;
}

// `lineHeight` is a multiple of the font size (`fontSize` pixels), not of the font's own line spacing, which is
// already taller than the size: 1.5 at 14 is 21 pixels a line.
QTextBlockFormat chatBlockFormat(qreal lineHeight, qreal bottom, qreal fontSize = 14) {
    QTextBlockFormat format;
    if (lineHeight > 0)
        format.setLineHeight(lineHeight * fontSize, QTextBlockFormat::FixedHeight);
    format.setBottomMargin(bottom);
    return format;
}

class ChatMarkdownWriter {
public:
    ChatMarkdownWriter(QTextCursor& cursor, const ChatMarkdownColors& colors)
        : m_cursor(cursor)
        , m_colors(colors) {}

    void writeBlocks(const std::vector<BlockNode>& blocks, int depth) {
        int number = 1;
        QString lastType;
        for (const BlockNode& node : blocks) {
            if (node.type != lastType)
                number = 1;
            lastType = node.type;
            writeBlock(node, depth, number++);
        }
    }

private:
    ChatBlockLook paragraph() const { return {chatBlockFormat(1.5, 6), chatCharFormat(14, 400, 0.25, m_colors.text)}; }

    void begin(const ChatBlockLook& look) {
        if (m_cursor.document()->isEmpty() && m_cursor.position() == 0) {
            m_cursor.setBlockFormat(look.block);
            m_cursor.setBlockCharFormat(look.chars);
            m_cursor.setCharFormat(look.chars);
        } else {
            m_cursor.insertBlock(look.block, look.chars);
        }
    }

    void writeRuns(const BlockNode& node, const QTextCharFormat& base) {
        if (!node.delta)
            return;
        for (const TextRun& run : node.delta->runs()) {
            QTextCharFormat format = base;
            const Json& a = run.attributes;
            auto flag = [&a](const char* key) {
                const auto it = a.find(key);
                return it != a.end() && it->is_boolean() && it->get<bool>();
            };
            if (flag("bold"))
                format.setFontWeight(QFont::Bold);
            if (flag("italic"))
                format.setFontItalic(true);
            if (flag("strikethrough"))
                format.setFontStrikeOut(true);
            if (flag("underline"))
                format.setFontUnderline(true);
            if (flag("code")) {
                format.setFontFamilies({QStringLiteral("monospace")});
                QFont font = format.font();
                font.setPixelSize(12);
                font.setFamilies({QStringLiteral("monospace")});
                font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
                format.setFont(font);
                format.setForeground(m_colors.accent);
                QColor back = m_colors.text;
                back.setAlphaF(0.05);
                format.setBackground(back);
            }
            const auto href = a.find("href");
            if (href != a.end() && href->is_string()) {
                // Drawn as a link; nothing follows it.
                QFont font = format.font();
                font.setPixelSize(14);
                format.setFont(font);
                format.setForeground(m_colors.accent);
                format.setFontUnderline(true);
                format.setUnderlineColor(m_colors.accent);
            }
            m_cursor.insertText(run.text, format);
        }
    }

    void writeBlock(const BlockNode& node, int depth, int number) {
        const QString& type = node.type;
        ChatBlockLook look = paragraph();
        look.block.setIndent(depth);
        QString prefix;
        if (type == QLatin1String(BlockType::heading)) {
            const Json& level = node.attribute("level");
            const int l = level.is_number_integer() ? level.get<int>() : 1;
            if (l <= 1)
                look.chars = chatCharFormat(22, 700, 0, m_colors.text);
            else if (l == 2)
                look.chars = chatCharFormat(16, 700, 0.15, m_colors.text);
            else
                look.chars = chatCharFormat(14, 700, 0.1, m_colors.text);
            look.block = chatBlockFormat(0, 6);
            look.block.setTopMargin(4);
        } else if (type == QLatin1String(BlockType::quote)) {
            QColor faded = m_colors.text;
            faded.setAlphaF(0.8);
            look.chars = chatCharFormat(14, 400, 0.25, faded);
            look.chars.setFontItalic(true);
            look.block.setLeftMargin(15);
            look.block.setProperty(chatBlockMarkProperty, int(chatQuoteMark));
        } else if (type == QLatin1String(BlockType::code)) {
            look.chars = chatCharFormat(13, 400, 0, m_colors.text);
            QFont font = look.chars.font();
            font.setFamilies({QStringLiteral("monospace")});
            font.setPixelSize(12);
            look.chars.setFont(font);
            look.block = chatBlockFormat(0, 0);
            look.block.setLeftMargin(12);
            look.block.setRightMargin(12);
            look.block.setProperty(chatBlockMarkProperty, int(chatCodeBlockMark));
            look.block.setNonBreakableLines(true);
            writeCode(node, look);
            return;
        } else if (type == QLatin1String(BlockType::bulletedList)) {
            prefix = QStringLiteral("\u2022  ");
        } else if (type == QLatin1String(BlockType::numberedList)) {
            prefix = QString::number(number) + QStringLiteral(". ");
        } else if (type == QLatin1String(BlockType::todoList)) {
            const Json& checked = node.attribute("checked");
            prefix =
                checked.is_boolean() && checked.get<bool>() ? QStringLiteral("\u2611 ") : QStringLiteral("\u2610 ");
        } else if (type == QLatin1String(BlockType::divider)) {
            begin(look);
            QTextBlockFormat rule = look.block;
            rule.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth,
                             QTextLength(QTextLength::PercentageLength, 100));
            m_cursor.setBlockFormat(rule);
            return;
        } else if (type == QLatin1String(BlockType::image)) {
            return; // nothing is loaded
        } else if (type == QLatin1String(BlockType::table)) {
            writeTable(node);
            return;
        }
        begin(look);
        if (!prefix.isEmpty())
            m_cursor.insertText(prefix, look.chars);
        writeRuns(node, look.chars);
        if (!node.children.empty())
            writeBlocks(node.children, depth + 1);
    }

    void writeCode(const BlockNode& node, const ChatBlockLook& look) {
        const QString text = node.delta ? node.delta->plainText() : QString();
        const QStringList lines = text.split(QLatin1Char('\n'));
        for (int i = 0; i < lines.size(); ++i) {
            QTextBlockFormat format = look.block;
            // The box's padding: 12 above the first line and below the last.
            format.setTopMargin(i == 0 ? 12 : 0);
            format.setBottomMargin(i == lines.size() - 1 ? 18 : 0);
            begin({format, look.chars});
            m_cursor.insertText(lines[i], look.chars);
        }
    }

    void writeTable(const BlockNode& node) {
        // Rows of cells, the cells' text separated by wide gaps.
        for (const BlockNode& row : node.children) {
            ChatBlockLook look = paragraph();
            begin(look);
            bool first = true;
            for (const BlockNode& cell : row.children.empty() ? std::vector<BlockNode>{row} : row.children) {
                if (!first)
                    m_cursor.insertText(QStringLiteral("    "), look.chars);
                first = false;
                writeRuns(cell, look.chars);
                for (const BlockNode& inner : cell.children)
                    writeRuns(inner, look.chars);
            }
        }
    }

    QTextCursor& m_cursor;
    const ChatMarkdownColors& m_colors;
};

void writeChatMarkdown(QTextCursor& cursor, const QString& markdown, const ChatMarkdownColors& colors) {
    ChatMarkdownWriter writer(cursor, colors);
    try {
        const BlockDocument document = markdownToDocument(markdown);
        writer.writeBlocks(document.blocks(), 0);
    } catch (const MarkdownImportError&) {
        // Text the parser gives up on is shown as it came.
        BlockDocument fallback;
        for (const QString& line : markdown.split(QLatin1Char('\n'))) {
            BlockNode paragraph = BlockNode::textBlock(QString::fromLatin1(BlockType::paragraph));
            Delta text;
            text.append(line);
            paragraph.setText(std::move(text));
            fallback.blocks().push_back(std::move(paragraph));
        }
        writer.writeBlocks(fallback.blocks(), 0);
    }
}

// Characters that never start, end or change a markdown construct in the middle of a line.
bool chatInertChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char(' ') || c == QLatin1Char(',') || c == QLatin1Char('\'') ||
           c == QLatin1Char('"') || c == QLatin1Char('?');
}

bool chatFenceLine(QStringView line) {
    const QStringView trimmed = line.trimmed();
    return trimmed.startsWith(QLatin1String("```")) || trimmed.startsWith(QLatin1String("~~~"));
}

} // namespace

QVariant ChatTextDocument::loadResource(int, const QUrl&) {
    return {};
}

ChatMarkdownRenderer::ChatMarkdownRenderer(QTextDocument* document)
    : m_document(document) {
    m_document->setUndoRedoEnabled(false);
    m_document->setDocumentMargin(0);
}

void ChatMarkdownRenderer::setColors(const ChatMarkdownColors& colors) {
    if (colors.text == m_colors.text && colors.accent == m_colors.accent)
        return;
    m_colors = colors;
    if (!m_source.isEmpty())
        rebuild();
}

void ChatMarkdownRenderer::setPlainText(const QString& text, const QColor& color) {
    m_source.clear();
    m_committed = m_tailStart = m_scanned = m_lastSplit = 0;
    m_inFence = false;
    m_document->clear();
    m_plain = true;
    QTextCursor cursor(m_document);
    cursor.setBlockFormat(chatBlockFormat(1.5, 0));
    cursor.insertText(text, chatCharFormat(14, 400, 0, color));
}

void ChatMarkdownRenderer::setMarkdown(const QString& markdown) {
    if (markdown == m_source && !m_plain)
        return;
    if (!markdown.startsWith(m_source) || m_source.isEmpty() || m_plain) {
        m_plain = false;
        m_source = markdown;
        rebuild();
        return;
    }
    if (appendInert(markdown))
        return;
    m_source = markdown;
    scanCompleteLines();
    QTextCursor cursor(m_document);
    cursor.beginEditBlock();
    cursor.setPosition(m_tailStart);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    if (m_lastSplit > m_committed) {
        writeChatMarkdown(cursor, m_source.mid(m_committed, m_lastSplit - m_committed), m_colors);
        m_committed = m_lastSplit;
        cursor.movePosition(QTextCursor::End);
        m_tailStart = cursor.position();
    }
    writeChatMarkdown(cursor, m_source.mid(m_committed), m_colors);
    cursor.endEditBlock();
}

bool ChatMarkdownRenderer::appendInert(const QString& markdown) {
    // Most pieces of a streaming reply only add words to the open line. When the text shown so far ends on a
    // plain character in the line's own format and every added character is inert, parsing again would give
    // the same document plus those characters: add them, without parsing or rebuilding the tail.
    const QChar last = m_source.back();
    if (!last.isLetterOrNumber() && last != QLatin1Char(',') && last != QLatin1Char('\'') && last != QLatin1Char('"') &&
        last != QLatin1Char('?'))
        return false;
    const QStringView added = QStringView(markdown).mid(m_source.size());
    for (QChar c : added) {
        if (!chatInertChar(c))
            return false;
    }
    QTextCursor cursor(m_document);
    cursor.movePosition(QTextCursor::End);
    const QTextBlock block = cursor.block();
    if (cursor.positionInBlock() == 0 || cursor.charFormat() != block.charFormat())
        return false;
    m_source = markdown;
    cursor.insertText(added.toString(), block.charFormat());
    return true;
}

void ChatMarkdownRenderer::rebuild() {
    m_committed = m_tailStart = m_scanned = m_lastSplit = 0;
    m_inFence = false;
    m_document->clear();
    scanCompleteLines();
    QTextCursor cursor(m_document);
    cursor.beginEditBlock();
    if (m_lastSplit > 0) {
        writeChatMarkdown(cursor, m_source.left(m_lastSplit), m_colors);
        m_committed = m_lastSplit;
        cursor.movePosition(QTextCursor::End);
        m_tailStart = cursor.position();
    }
    writeChatMarkdown(cursor, m_source.mid(m_committed), m_colors);
    cursor.endEditBlock();
}

void ChatMarkdownRenderer::scanCompleteLines() {
    // A blank line outside a fence ends every block before it, so the text up to there never changes its look.
    while (true) {
        const int end = int(m_source.indexOf(QLatin1Char('\n'), m_scanned));
        if (end < 0)
            return;
        const QStringView line = QStringView(m_source).mid(m_scanned, end - m_scanned);
        if (chatFenceLine(line))
            m_inFence = !m_inFence;
        else if (!m_inFence && line.trimmed().isEmpty() && m_scanned > 0)
            m_lastSplit = end + 1;
        m_scanned = end + 1;
    }
}

} // namespace korvella
