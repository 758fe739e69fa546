#include "features/assistant/panel/chat_markdown.h"

#include "features/editor/engine/markdown.h"
#include "shared/components/theme/text_style.h"

#include <QTextBlock>
#include <QTextCursor>

#include <memory>

namespace korvella {

namespace {

using ChatLine = ChatMarkdownRenderer::Line;

struct ChatBlockLook {
    QTextBlockFormat block;
    QTextCharFormat chars;
};

// The fonts of the chat's text styles, made once: a QFont is only a request, resolved where it is drawn.
struct ChatFonts {
    QFont paragraph = TextStyle::make(14, 400, 0.25).font();
    QFont plain = TextStyle::make(14, 400, 0).font();
    QFont heading1 = TextStyle::make(22, 700, 0).font();
    QFont heading2 = TextStyle::make(16, 700, 0.15).font();
    QFont heading3 = TextStyle::make(14, 700, 0.1).font();
    QFont code = [] {
        QFont font = TextStyle::make(13, 400, 0).font();
        font.setFamilies({QStringLiteral("monospace")});
        font.setPixelSize(12);
        return font;
    }();
};

const ChatFonts& chatFonts() {
    static const ChatFonts fonts;
    return fonts;
}

QTextCharFormat chatCharFormat(const QFont& font, const QColor& color) {
    QTextCharFormat format;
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

// The formats of one colour pair, made once and shared by every reply in those colours: equal formats then
// compare by identity.
struct ChatLooks {
    explicit ChatLooks(const ChatMarkdownColors& colors) {
        const ChatFonts& fonts = chatFonts();
        paragraph = {chatBlockFormat(1.5, 6), chatCharFormat(fonts.paragraph, colors.text)};
        heading1 = chatCharFormat(fonts.heading1, colors.text);
        heading2 = chatCharFormat(fonts.heading2, colors.text);
        heading3 = chatCharFormat(fonts.heading3, colors.text);
        headingBlock = chatBlockFormat(0, 6);
        headingBlock.setTopMargin(4);
        QColor faded = colors.text;
        faded.setAlphaF(0.8);
        quote = chatCharFormat(fonts.paragraph, faded);
        quote.setFontItalic(true);
        code = chatCharFormat(fonts.code, colors.text);
        codeBlock = chatBlockFormat(0, 0);
        codeBlock.setLeftMargin(12);
        codeBlock.setRightMargin(12);
        codeBlock.setProperty(chatBlockMarkProperty, int(chatCodeBlockMark));
        codeBlock.setNonBreakableLines(true);
    }
    ChatBlockLook paragraph;
    QTextCharFormat heading1;
    QTextCharFormat heading2;
    QTextCharFormat heading3;
    QTextBlockFormat headingBlock;
    QTextCharFormat quote;
    QTextCharFormat code;
    QTextBlockFormat codeBlock;
};

const ChatLooks& chatLooks(const ChatMarkdownColors& colors) {
    // One entry per theme in practice.
    static std::vector<std::pair<std::pair<QRgb, QRgb>, std::unique_ptr<ChatLooks>>> looks;
    const std::pair<QRgb, QRgb> key{colors.text.rgba(), colors.accent.rgba()};
    for (const auto& [k, l] : looks) {
        if (k == key)
            return *l;
    }
    looks.emplace_back(key, std::make_unique<ChatLooks>(colors));
    return *looks.back().second;
}

// Writes a markdown document as the lines of a chat document.
class ChatMarkdownWriter {
public:
    ChatMarkdownWriter(std::vector<ChatLine>& lines, const ChatMarkdownColors& colors)
        : m_lines(lines)
        , m_colors(colors)
        , m_looks(chatLooks(colors)) {}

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
    void begin(const ChatBlockLook& look) { m_lines.push_back({look.block, look.chars, {}}); }

    void insertText(const QString& text, const QTextCharFormat& format) {
        if (text.isEmpty())
            return;
        std::vector<ChatMarkdownRenderer::Run>& runs = m_lines.back().runs;
        if (!runs.empty() && runs.back().format == format)
            runs.back().text += text;
        else
            runs.push_back({text, format});
    }

    void writeRuns(const BlockNode& node, const QTextCharFormat& base) {
        if (!node.delta)
            return;
        for (const TextRun& run : node.delta->runs()) {
            const Json& a = run.attributes;
            if (a.empty()) {
                insertText(run.text, base);
                continue;
            }
            QTextCharFormat format = base;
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
            insertText(run.text, format);
        }
    }

    void writeBlock(const BlockNode& node, int depth, int number) {
        const QString& type = node.type;
        ChatBlockLook look = m_looks.paragraph;
        look.block.setIndent(depth);
        QString prefix;
        if (type == QLatin1String(BlockType::heading)) {
            const Json& level = node.attribute("level");
            const int l = level.is_number_integer() ? level.get<int>() : 1;
            look.chars = l <= 1 ? m_looks.heading1 : l == 2 ? m_looks.heading2 : m_looks.heading3;
            look.block = m_looks.headingBlock;
        } else if (type == QLatin1String(BlockType::quote)) {
            look.chars = m_looks.quote;
            look.block.setLeftMargin(15);
            look.block.setProperty(chatBlockMarkProperty, int(chatQuoteMark));
        } else if (type == QLatin1String(BlockType::code)) {
            writeCode(node, {m_looks.codeBlock, m_looks.code});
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
            m_lines.back().block.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth,
                                             QTextLength(QTextLength::PercentageLength, 100));
            return;
        } else if (type == QLatin1String(BlockType::image)) {
            return; // nothing is loaded
        } else if (type == QLatin1String(BlockType::table)) {
            writeTable(node);
            return;
        }
        begin(look);
        if (!prefix.isEmpty())
            insertText(prefix, look.chars);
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
            insertText(lines[i], look.chars);
        }
    }

    void writeTable(const BlockNode& node) {
        // Rows of cells, the cells' text separated by wide gaps.
        for (const BlockNode& row : node.children) {
            const ChatBlockLook& look = m_looks.paragraph;
            begin(look);
            bool first = true;
            for (const BlockNode& cell : row.children.empty() ? std::vector<BlockNode>{row} : row.children) {
                if (!first)
                    insertText(QStringLiteral("    "), look.chars);
                first = false;
                writeRuns(cell, look.chars);
                for (const BlockNode& inner : cell.children)
                    writeRuns(inner, look.chars);
            }
        }
    }

    std::vector<ChatLine>& m_lines;
    const ChatMarkdownColors& m_colors;
    const ChatLooks& m_looks;
};

void writeChatMarkdown(std::vector<ChatLine>& lines, const QString& markdown, const ChatMarkdownColors& colors) {
    ChatMarkdownWriter writer(lines, colors);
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

// A line into the document at the cursor: into its one empty block when it is the first.
void putChatLine(QTextCursor& cursor, const ChatLine& line, bool first) {
    if (first) {
        cursor.setBlockFormat(line.block);
        cursor.setBlockCharFormat(line.chars);
        cursor.setCharFormat(line.chars);
    } else {
        cursor.insertBlock(line.block, line.chars);
    }
    for (const ChatMarkdownRenderer::Run& run : line.runs)
        cursor.insertText(run.text, run.format);
}

// `longer` is `line` with text added at its end, in the formats it already has or new runs after them.
bool chatLineGrows(const ChatLine& line, const ChatLine& longer) {
    if (line.block != longer.block || line.chars != longer.chars || line.runs.size() > longer.runs.size())
        return false;
    if (line.runs.empty())
        return true;
    const size_t last = line.runs.size() - 1;
    for (size_t i = 0; i < last; ++i) {
        if (!(line.runs[i] == longer.runs[i]))
            return false;
    }
    return line.runs[last].format == longer.runs[last].format &&
           longer.runs[last].text.startsWith(line.runs[last].text);
}

// Characters that never start, end or change a markdown construct in the middle of a line.
bool chatInertChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char(' ') || c == QLatin1Char(',') || c == QLatin1Char('\'') ||
           c == QLatin1Char('"') || c == QLatin1Char('?');
}

// The fence a line opens or closes: its character and length, or a length of 0.
std::pair<QChar, int> chatFence(QStringView line) {
    int indent = 0;
    while (indent < line.size() && line[indent] == QLatin1Char(' '))
        ++indent;
    if (indent > 3 || indent >= line.size())
        return {};
    const QChar c = line[indent];
    if (c != QLatin1Char('`') && c != QLatin1Char('~'))
        return {};
    int n = indent;
    while (n < line.size() && line[n] == c)
        ++n;
    if (n - indent < 3)
        return {};
    // A backtick fence's info string holds no backtick.
    if (c == QLatin1Char('`') && line.mid(n).contains(QLatin1Char('`')))
        return {};
    return {c, n - indent};
}

bool chatClosesFence(QStringView line, QChar c, int length) {
    const auto [fc, n] = chatFence(line);
    return fc == c && n >= length && line.trimmed().size() == n;
}

// "[label]: …", a link reference definition: it gives links to text before it, however far.
bool chatReferenceDefinition(QStringView line) {
    int indent = 0;
    while (indent < line.size() && line[indent] == QLatin1Char(' '))
        ++indent;
    if (indent > 3 || indent >= line.size() || line[indent] != QLatin1Char('['))
        return false;
    return line.indexOf(QLatin1String("]:"), indent) > indent + 1;
}

// `yes`, `wait` for more of the line, or `unlessList`: only when the text before the blank line does not end in a
// list, which a list item or an indented line after it goes on (its numbers, its items' text).
enum class ChatCut { yes, unlessList, wait };

// Whether the text may be cut before a line that follows a blank one (`complete`: the line has ended).
ChatCut chatCutBefore(QStringView line, bool complete) {
    if (line.isEmpty())
        return complete ? ChatCut::yes : ChatCut::wait;
    const QChar c = line[0];
    if (c == QLatin1Char(' ') || c == QLatin1Char('\t'))
        return ChatCut::unlessList;
    if (c == QLatin1Char('-') || c == QLatin1Char('*') || c == QLatin1Char('+')) {
        if (line.size() == 1)
            return complete ? ChatCut::unlessList : ChatCut::wait;
        return line[1] == QLatin1Char(' ') || line[1] == QLatin1Char('\t') ? ChatCut::unlessList : ChatCut::yes;
    }
    if (c.isDigit() && c.unicode() < 128) {
        int n = 0;
        while (n < line.size() && n < 10 && line[n].isDigit() && line[n].unicode() < 128)
            ++n;
        if (n == line.size())
            return complete || n > 9 ? ChatCut::yes : ChatCut::wait;
        if (n > 9 || (line[n] != QLatin1Char('.') && line[n] != QLatin1Char(')')))
            return ChatCut::yes;
        if (n + 1 == line.size())
            return complete ? ChatCut::unlessList : ChatCut::wait;
        return line[n + 1] == QLatin1Char(' ') || line[n + 1] == QLatin1Char('\t') ? ChatCut::unlessList : ChatCut::yes;
    }
    return ChatCut::yes;
}

// Whether `markdown` ends in a list item, which a later item or indented line can go on.
bool chatEndsInList(const QString& markdown) {
    try {
        const BlockDocument document = markdownToDocument(markdown);
        if (document.blocks().empty())
            return false;
        const QString& type = document.blocks().back().type;
        return type == QLatin1String(BlockType::bulletedList) || type == QLatin1String(BlockType::numberedList) ||
               type == QLatin1String(BlockType::todoList);
    } catch (const MarkdownImportError&) {
        return true;
    }
}

} // namespace

QVariant ChatTextDocument::loadResource(int, const QUrl&) {
    return {};
}

ChatMarkdownRenderer::ChatMarkdownRenderer(QTextDocument* document)
    : m_document(document) {
    m_document->setUndoRedoEnabled(false);
    m_document->setDocumentMargin(0);
    // The wrap an editor gives its document: the text breaks alike whether it is painted or in its editor.
    QTextOption option = m_document->defaultTextOption();
    if (option.wrapMode() != QTextOption::WrapAtWordBoundaryOrAnywhere) {
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        m_document->setDefaultTextOption(option);
    }
}

ChatMarkdownRenderer::~ChatMarkdownRenderer() = default;

void ChatMarkdownRenderer::setColors(const ChatMarkdownColors& colors) {
    if (colors.text == m_colors.text && colors.accent == m_colors.accent)
        return;
    m_colors = colors;
    if (!m_source.isEmpty())
        rebuild();
}

void ChatMarkdownRenderer::clearDocument() {
    // A new document is already empty: clearing it would only make its frame again.
    if (!m_pristine)
        m_document->clear();
    m_pristine = false;
}

void ChatMarkdownRenderer::resetScan() {
    m_committed = m_committedLines = m_scanned = m_lastSplit = 0;
    m_pendingSplit = -1;
    m_fenceChar = QChar();
    m_fenceLength = 0;
    m_uncut = false;
    m_tail.clear();
    m_lastSettled.reset();
}

void ChatMarkdownRenderer::setPlainText(const QString& text, const QColor& color) {
    m_source.clear();
    resetScan();
    clearDocument();
    m_plain = true;
    QTextCursor cursor(m_document);
    cursor.setBlockFormat(chatBlockFormat(1.5, 0));
    cursor.insertText(text, chatCharFormat(chatFonts().plain, color));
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
    const bool wasUncut = m_uncut;
    scanCompleteLines();
    if (m_uncut && !wasUncut && m_committed > 0) {
        rebuild();
        return;
    }
    renderOpen();
}

bool ChatMarkdownRenderer::appendInert(const QString& markdown) {
    // Most pieces of a streaming reply only add words to the open line. When the text shown so far ends on a
    // plain character in the line's own format and every added character is inert, parsing again would give
    // the same document plus those characters: add them, without parsing. Not a trailing blank, which the parse
    // drops at the end of a line.
    if (m_tail.empty() || m_tail.back().runs.empty())
        return false;
    const QChar last = m_source.back();
    if (!last.isLetterOrNumber() && last != QLatin1Char(',') && last != QLatin1Char('\'') && last != QLatin1Char('"') &&
        last != QLatin1Char('?'))
        return false;
    const QStringView added = QStringView(markdown).mid(m_source.size());
    if (added.back().isSpace())
        return false;
    for (QChar c : added) {
        if (!chatInertChar(c))
            return false;
    }
    Line& line = m_tail.back();
    Run& run = line.runs.back();
    if (run.format != line.chars)
        return false;
    m_source = markdown;
    QTextCursor cursor(m_document);
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(added.toString(), run.format);
    run.text += added;
    return true;
}

void ChatMarkdownRenderer::rebuild() {
    resetScan();
    clearDocument();
    scanCompleteLines();
    renderOpen();
}

void ChatMarkdownRenderer::renderOpen() {
    std::vector<Line> lines;
    const int split = m_uncut ? m_committed : std::max(m_lastSplit, m_committed);
    if (split > m_committed)
        writeChatMarkdown(lines, m_source.mid(m_committed, split - m_committed), m_colors);
    const size_t settled = lines.size();
    if (split < m_source.size())
        writeChatMarkdown(lines, m_source.mid(split), m_colors);
    showTail(std::move(lines));
    if (split > m_committed) {
        m_committed = split;
        m_committedLines += int(settled);
        if (settled > 0)
            m_lastSettled = m_tail[settled - 1];
        m_tail.erase(m_tail.begin(), m_tail.begin() + qsizetype(settled));
    }
}

void ChatMarkdownRenderer::showTail(std::vector<Line> lines) {
    // The lines both have at the start stay as they are, with their layout.
    size_t same = 0;
    const size_t common = std::min(m_tail.size(), lines.size());
    while (same < common && m_tail[same] == lines[same])
        ++same;
    if (same == m_tail.size() && same == lines.size())
        return;
    QTextCursor cursor(m_document);
    cursor.beginEditBlock();
    size_t next = same;
    if (same + 1 == m_tail.size() && same < lines.size() && chatLineGrows(m_tail[same], lines[same])) {
        // The last line only grew: its new text goes in after the old.
        cursor.movePosition(QTextCursor::End);
        const Line& was = m_tail[same];
        const Line& now = lines[same];
        size_t run = 0;
        if (!was.runs.empty()) {
            run = was.runs.size() - 1;
            cursor.insertText(now.runs[run].text.mid(was.runs[run].text.size()), now.runs[run].format);
            ++run;
        }
        for (; run < now.runs.size(); ++run)
            cursor.insertText(now.runs[run].text, now.runs[run].format);
        next = same + 1;
    } else if (same < m_tail.size() && same < lines.size()) {
        // The first line that changed is emptied and written again in place, and what followed it goes. Taking
        // out the block's own break instead would leave an empty block before it with the next one's format.
        const QTextBlock first = m_document->findBlockByNumber(m_committedLines + int(same));
        cursor.setPosition(first.position());
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        putChatLine(cursor, lines[same], true);
        next = same + 1;
    } else if (same < m_tail.size()) {
        // The tail lost its last lines: cut after the line before them, which gets its own formats back.
        const int block = m_committedLines + int(same);
        cursor.setPosition(block == 0 ? 0 : m_document->findBlockByNumber(block).position() - 1);
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        const Line* before = same > 0 ? &lines[same - 1] : m_lastSettled ? &*m_lastSettled : nullptr;
        cursor.setBlockFormat(before && block > 0 ? before->block : QTextBlockFormat());
        cursor.setBlockCharFormat(before && block > 0 ? before->chars : QTextCharFormat());
    } else {
        cursor.movePosition(QTextCursor::End);
    }
    for (size_t i = next; i < lines.size(); ++i)
        putChatLine(cursor, lines[i], m_committedLines + int(i) == 0);
    cursor.endEditBlock();
    m_tail = std::move(lines);
}

void ChatMarkdownRenderer::scanCompleteLines() {
    // A blank line outside a fence ends every block before it, so the text up to there never changes its look,
    // unless the line after it goes on a list above it.
    while (true) {
        const int end = int(m_source.indexOf(QLatin1Char('\n'), m_scanned));
        const QStringView line = QStringView(m_source).mid(m_scanned, end < 0 ? -1 : end - m_scanned);
        if (m_fenceLength == 0 && m_pendingSplit >= 0 && !line.trimmed().isEmpty()) {
            const ChatCut cut = chatCutBefore(line, end >= 0);
            if (cut == ChatCut::wait)
                return;
            if (cut == ChatCut::yes || (cut == ChatCut::unlessList &&
                                        !chatEndsInList(m_source.mid(m_lastSplit, m_pendingSplit - m_lastSplit))))
                m_lastSplit = m_pendingSplit;
            m_pendingSplit = -1;
        }
        if (end < 0)
            return;
        if (m_fenceLength > 0) {
            if (chatClosesFence(line, m_fenceChar, m_fenceLength))
                m_fenceLength = 0;
        } else if (const auto [c, n] = chatFence(line); n > 0) {
            m_fenceChar = c;
            m_fenceLength = n;
        } else if (line.trimmed().isEmpty()) {
            if (m_scanned > 0)
                m_pendingSplit = end + 1;
        } else if (chatReferenceDefinition(line)) {
            m_uncut = true;
        }
        m_scanned = end + 1;
    }
}

} // namespace korvella
