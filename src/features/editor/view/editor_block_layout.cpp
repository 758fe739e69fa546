/*
 * Turns one top-level block and everything nested in it into positioned text layouts, decorations,
 * embeds and boxes, all relative to the block's own top left corner. A builder walks the nodes
 * depth first: each step takes a y, appends its results to the shared output and returns the y
 * where the next thing starts. Text gets its formats, chips and composed input before its lines
 * are broken. A separate estimate guesses heights from character counts without laying out text,
 * using the same paddings. The lookups at the end search a finished layout by point or path.
 */
#include "features/editor/view/editor_block_layout.h"

#include "features/editor/engine/editor_callout.h"
#include "features/editor/engine/editor_edits.h"
#include "features/editor/engine/inline_embeds.h"

#include <QFontMetricsF>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace korvella {

namespace {

// Space around a block's own content. The lower part comes before the nested children, not after
// them.
struct EditorBlockPadding {
    int above = 4;
    int below = 4;
};

// A missing or non-integer level counts as 1.
int editorHeadingLevel(const BlockNode& node) {
    const Json& level = node.attribute("level");
    return level.is_number_integer() ? level.get<int>() : 1;
}

// Used by both the real layout and the estimate, so a change here moves the two together. Heading
// levels other than 1 to 3 share the last heading case.
EditorBlockPadding editorPaddingOf(const BlockNode& node) {
    const QString& type = node.type;
    if (type == QLatin1String(BlockType::heading)) {
        switch (editorHeadingLevel(node)) {
        case 1:
            return {24, 8};
        case 2:
            return {20, 6};
        case 3:
            return {16, 4};
        default:
            return {12, 4};
        }
    }
    if (type == QLatin1String(BlockType::quote) || type == QLatin1String(BlockType::callout))
        return {6, 6};
    if (edits::isListType(type))
        return {2, 2};
    if (type == QLatin1String(BlockType::divider))
        return {12, 12};
    if (type == QLatin1String(BlockType::image) || type == QLatin1String(BlockType::table) ||
        type == QLatin1String(BlockType::code))
        return {8, 8};
    return {4, 4};
}

// Starts from the body font, so what isn't set here, such as italics, carries over from it.
QFont editorHeadingFont(const QFont& body, int level) {
    QFont font = body;
    font.setFamily(QStringLiteral("Satoshi"));
    switch (level) {
    case 1:
        font.setPixelSize(28);
        font.setWeight(QFont::ExtraBold);
        font.setLetterSpacing(QFont::AbsoluteSpacing, -0.7);
        break;
    case 2:
        font.setPixelSize(22);
        font.setWeight(QFont::Bold);
        font.setLetterSpacing(QFont::AbsoluteSpacing, -0.33);
        break;
    case 3:
        font.setPixelSize(18);
        font.setWeight(QFont::Bold);
        font.setLetterSpacing(QFont::AbsoluteSpacing, -0.09);
        break;
    default:
        font.setPixelSize(16);
        font.setWeight(QFont::Bold);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
        break;
    }
    return font;
}

// Strict on type: the number 1 or the string "true" counts as off, just like a missing key.
bool editorFlag(const Json& attributes, const char* key) {
    const auto it = attributes.find(key);
    return it != attributes.end() && it->is_boolean() && it->get<bool>();
}

// A code block's text: the monospace face at 13.5 with lines 1.6 high.
constexpr double editorCodeTextSize = 13.5;
// Gives code lines of 13.5 × 1.6 = 21.6, which the layout rounds up to 22.
constexpr double editorCodeLineFactor = 1.6;
constexpr double editorHeadingLineFactor = 1.3;

// QFont takes pixel sizes only as integers, so 13.5 px is set as points at 96 dpi: 13.5 × 72 / 96
// = 10.125. Such a font reports a pixelSize() of -1, which is why code lines take their height
// from the constants instead of the font.
QFont editorCodeBlockFont(const EditorPaintStyle& style) {
    QFont font = style.code;
    font.setPointSizeF(editorCodeTextSize * 72.0 / 96.0);
    return font;
}

// The runs' attributes as format ranges over the layout's text. In a code block (`monospace`) inline code keeps
// the block's face and size.
QList<QTextLayout::FormatRange> editorRunFormats(const Delta& text, const EditorPaintStyle& style, const QFont& base,
                                                 bool monospace = false) {
    QList<QTextLayout::FormatRange> formats;
    // Start of the current run in UTF-16 units, the unit QTextLayout counts in. It has to advance
    // for runs that get no format too, or later ranges would slide to the left.
    int at = 0;
    for (const TextRun& run : text.runs()) {
        const int length = static_cast<int>(run.text.size());
        // Chips draw themselves (editor_inline_chip_layout.h).
        if ((run.hasAttributes() || run.isEmbed()) && !inlineChipOf(inlineDecorationFor(run))) {
            QTextCharFormat format;
            // Bold is 600, and never makes a heavier heading lighter.
            if (editorFlag(run.attributes, "bold"))
                format.setFontWeight(std::max<int>(base.weight(), QFont::DemiBold));
            if (editorFlag(run.attributes, "italic"))
                format.setFontItalic(true);
            if (editorFlag(run.attributes, "underline"))
                format.setFontUnderline(true);
            if (editorFlag(run.attributes, "strikethrough"))
                format.setFontStrikeOut(true);
            if (editorFlag(run.attributes, "code")) {
                if (!monospace) {
                    // Copies only the properties set explicitly on the inline-code font, so bold
                    // or italic from above survives unless that font sets its own.
                    format.setFont(style.inlineCode, QTextCharFormat::FontPropertiesSpecifiedOnly);
                    format.setForeground(style.text);
                }
                format.setBackground(style.inlineCodeBackground);
            }
            const auto href = run.attributes.find("href");
            // Comes after the code branch so that linked code ends up in the accent colour. An
            // embed gets the colour but no underline.
            if ((href != run.attributes.end() && href->is_string()) || run.isEmbed()) {
                format.setForeground(style.accent);
                if (!run.isEmbed())
                    format.setFontUnderline(true);
            }
            formats.append({at, length, format});
        }
        at += length;
    }
    return formats;
}

// Holds references to the context, its style and the output, so all three must outlive it, and the
// context's style pointer must not be null. One path object is shared by the whole walk: whoever
// pushes an index pops it again, so each result copies the path as it stands.
class EditorBlockBuilder {
public:
    EditorBlockBuilder(const EditorLayoutContext& context, EditorBlockLayout& out)
        : m_context(context)
        , m_style(*context.style)
        , m_out(out) {}

    // Lays out a node and its children and returns the y below them. With a 16 px body at 1.7, a
    // one-line paragraph at y 0 takes 4 + 28 + 4, so its first child starts at 36.
    double node(const BlockNode& node, BlockPath& path, double x, double y, double width, int number, bool headerCell) {
        // The box is kept by index, not by reference, because children append to the same list and
        // may reallocate it. Pushing it first also puts parents ahead of their children.
        const std::size_t box = m_out.boxes.size();
        m_out.boxes.push_back({path, QRectF(x, y, width, 0)});
        const EditorBlockPadding padding = editorPaddingOf(node);
        const QString& type = node.type;
        y += padding.above;
        if (type == QLatin1String(BlockType::divider)) {
            m_out.decorations.push_back({EditorDecoration::Kind::Line, QRectF(x, y, width, 1), m_style.hairline});
            y += 1;
        } else if (type == QLatin1String(BlockType::image)) {
            // With a height callback the image only reserves space, at least 1 high. Without one
            // it becomes a card at most 480 wide with a label.
            if (m_context.embedHeight) {
                const double height = std::max(1.0, m_context.embedHeight(path, node, width));
                m_out.embeds.push_back({path, QRectF(x, y, width, height)});
                y += height;
            } else {
                const double w = std::min(width, 480.0);
                m_out.decorations.push_back(
                    {EditorDecoration::Kind::Fill, QRectF(x, y, w, imageHeight), m_style.codeBackground, 8});
                EditorDecoration label{EditorDecoration::Kind::Placeholder, QRectF(x, y, w, imageHeight),
                                       m_style.faint};
                label.text = QStringLiteral("Image");
                label.font = m_style.body;
                m_out.decorations.push_back(std::move(label));
                y += imageHeight;
            }
        } else if (type == QLatin1String(BlockType::table)) {
            y = table(node, path, x, y, width);
        } else if (node.hasText()) {
            y = textBlock(node, path, x, y, width, number, headerCell);
        }
        y += padding.below;
        int childNumber = 0;
        for (std::size_t i = 0; i < node.children.size(); ++i) {
            // The cells were already laid out by table() above; going on would lay them out a
            // second time as indented children.
            if (type == QLatin1String(BlockType::table))
                break;
            const BlockNode& child = node.children[i];
            // Counts consecutive numbered items and restarts after anything else: numbered,
            // numbered, paragraph, numbered gives 1, 2, 0, 1.
            childNumber = child.type == QLatin1String(BlockType::numberedList) ? childNumber + 1 : 0;
            path.push_back(static_cast<int>(i));
            // The parameter hides the method of the same name, hence the explicit this.
            y = this->node(child, path, x + editorIndentPerLevel, y, width - editorIndentPerLevel, childNumber,
                           headerCell);
            path.pop_back();
        }
        // The box is closed only now, so it spans the nested children as well as the node's own
        // content.
        m_out.boxes[box].rect.setBottom(y);
        return y;
    }

    // Public because the height estimate uses it too.
    static constexpr double imageHeight = 180;

private:
    // Lays out the node's own text with its frame, marker or icon, and returns the y below it
    // without the lower padding. The node must have a delta, which the caller checks with
    // hasText().
    double textBlock(const BlockNode& node, const BlockPath& path, double x, double y, double width, int number,
                     bool headerCell) {
        const QString& type = node.type;
        QFont font = m_style.body;
        QColor color = m_style.text;
        // textX shifts only the left edge of the text, to make room for a marker or icon; inset
        // shrinks the text area on all four sides.
        double textX = x;
        double inset = 0;
        const bool code = type == QLatin1String(BlockType::code);
        const bool callout = type == QLatin1String(BlockType::callout);
        QString calloutIcon;
        QSizeF calloutIconSize;
        if (type == QLatin1String(BlockType::heading)) {
            font = editorHeadingFont(m_style.body, editorHeadingLevel(node));
        } else if (code) {
            font = editorCodeBlockFont(m_style);
            inset = editorFrameInset;
        } else if (callout) {
            inset = editorFrameInset;
            calloutIcon = calloutIconOf(node);
            const QFontMetricsF iconMetrics(m_style.calloutIcon);
            calloutIconSize =
                QSizeF(std::ceil(iconMetrics.horizontalAdvance(calloutIcon)), std::ceil(iconMetrics.height()));
            // The icon's width is measured, so text keeps a gap of 12 whatever the icon.
            textX += calloutIconSize.width() + 12;
        } else if (type == QLatin1String(BlockType::quote)) {
            font.setItalic(true);
            color.setAlphaF(0.85F);
            textX += 20;
        } else if (edits::isListType(type)) {
            textX += type == QLatin1String(BlockType::todoList) ? 34 : 28;
        }
        // Applies to any text in a table's first row, so a heading there drops to this weight too.
        // It must precede the run formats, which compare bold against the base weight.
        if (headerCell)
            font.setWeight(QFont::DemiBold);
        const bool checked = type == QLatin1String(BlockType::todoList) && editorFlag(node.data, "checked");
        if (checked) {
            font.setStrikeOut(true);
            color.setAlphaF(0.5F);
        }

        const double top = y;
        // Keeps deeply nested text at least 20 wide. A to-do item 600 wide gets 600 - 34 = 566;
        // one only 40 wide would get 6 and is raised to 20.
        const double textWidth = std::max(20.0, width - (textX - x) - 2 * inset);
        EditorTextPiece piece;
        piece.path = path;
        piece.color = color;
        const Delta& text = *node.delta;
        // Counted before any composed text goes in, so it stays the length in the document.
        piece.length = text.length();
        QString shown = text.plainText();
        QList<QTextLayout::FormatRange> formats = editorRunFormats(text, m_style, font, code);
        // Has to run before the replacement below, which turns each embed character still in the
        // text into "@".
        piece.chips = layOutEditorChips(text, font, m_style.colors, m_context.mentionTappable, shown, formats);
        // An embed of no known kind draws as one visible mark; the text keeps its length so offsets hold.
        shown.replace(QChar(embedCharacter), QLatin1Char('@'));
        // A newline typed in a block (code, Shift+Enter) breaks the line: QTextLayout breaks only at U+2028.
        shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
        const EditorPreedit* preedit = m_context.preedit;
        if (preedit && preedit->path == path && !preedit->text.isEmpty()) {
            // The clamp keeps an offset beyond the text from inserting outside it.
            piece.preeditAt = std::clamp(preedit->offset, 0, piece.length);
            piece.preeditLength = static_cast<int>(preedit->text.size());
            shown.insert(piece.preeditAt, preedit->text);
            // Ranges at or after the insertion point shift and those that span it grow. With 2
            // characters composed at 2, a range starting at 2 moves to 4, one covering 1 to 3
            // becomes 1 to 5, and one ending at 2 stays as it is.
            for (QTextLayout::FormatRange& range : formats) {
                if (range.start >= piece.preeditAt)
                    range.start += piece.preeditLength;
                else if (range.start + range.length > piece.preeditAt)
                    range.length += piece.preeditLength;
            }
            QTextCharFormat composing;
            composing.setUnderlineStyle(QTextCharFormat::DashUnderline);
            formats.append({piece.preeditAt, piece.preeditLength, composing});
        }
        piece.layout = std::make_unique<QTextLayout>(shown, font);
        piece.layout->setCacheEnabled(true);
        piece.layout->setFormats(formats);
        QTextOption option;
        // Breaks inside a word that is wider than the line, so a long URL wraps instead of running
        // out of the block.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        // Code and callouts read left to right whatever script they hold.
        if (code || callout)
            option.setTextDirection(Qt::LeftToRight);
        piece.layout->setTextOption(option);
        // Each line's box is a multiple of the font's size, its leading split evenly above and below the text.
        const double lineHeight = code ? std::ceil(editorCodeTextSize * editorCodeLineFactor)
                                  : type == QLatin1String(BlockType::heading)
                                      ? font.pixelSize() * editorHeadingLineFactor
                                      : font.pixelSize() * m_style.bodyLineHeight;
        // Rounding is applied to each line's absolute position, so errors don't add up. With a
        // line height of 27.2 and text 22 high, the lines sit at round(2.6) = 3 and round(29.8) =
        // 30.
        double lineY = 0;
        piece.layout->beginLayout();
        for (QTextLine line = piece.layout->createLine(); line.isValid(); line = piece.layout->createLine()) {
            line.setLineWidth(textWidth);
            line.setPosition(QPointF(0, std::round(lineY + (lineHeight - line.height()) / 2)));
            lineY += lineHeight;
        }
        lineY = std::ceil(lineY);
        piece.layout->endLayout();
        // Never less than one line. A callout must also hold its icon, which sits 2 below the
        // text's top.
        double textHeight = std::max(lineY, lineHeight);
        if (callout)
            textHeight = std::max(textHeight, calloutIconSize.height() + 2);
        // The origin is where the text layout's own (0, 0) lies; the bounds cover the full block
        // width with the inset but without the padding.
        piece.origin = QPointF(textX + inset, y + inset);
        piece.bounds = QRectF(x, y, width, textHeight + 2 * inset);

        if (code)
            codeFrame(node, piece.bounds);
        if (callout) {
            EditorDecoration frame{EditorDecoration::Kind::Frame, piece.bounds, m_style.calloutFill, 8};
            frame.border = m_style.calloutBorder;
            // The frame is appended before the icon so that its fill lies beneath it.
            m_out.decorations.push_back(std::move(frame));
            EditorDecoration icon{EditorDecoration::Kind::Icon,
                                  QRectF(QPointF(x + inset, y + inset + 2), calloutIconSize), m_style.text};
            icon.text = calloutIcon;
            icon.font = m_style.calloutIcon;
            // Lets a caller of iconAt tell which block the icon belongs to.
            icon.path = path;
            m_out.decorations.push_back(std::move(icon));
        } else if (type == QLatin1String(BlockType::quote)) {
            QColor bar = m_style.accent;
            bar.setAlphaF(0.7F);
            m_out.decorations.push_back({EditorDecoration::Kind::Fill, QRectF(x, y, 4, textHeight), bar, 2});
        } else if (type == QLatin1String(BlockType::todoList)) {
            // The box is centred on the first line, even when the text wraps: a line height of
            // 27.2 puts it 3.6 down. It ends at 24, leaving 10 before the text at 34.
            EditorDecoration box{EditorDecoration::Kind::CheckBox, QRectF(x + 4, y + (lineHeight - 20) / 2, 20, 20),
                                 m_style.accent, 4};
            box.checked = checked;
            box.path = path;
            m_out.decorations.push_back(std::move(box));
        } else if (type == QLatin1String(BlockType::bulletedList) || type == QLatin1String(BlockType::numberedList)) {
            EditorDecoration marker{EditorDecoration::Kind::Marker, QRectF(x, y, 24, lineHeight), m_style.text};
            marker.text = type == QLatin1String(BlockType::bulletedList) ? QStringLiteral("\u2022")
                                                                         : QStringLiteral("%1.").arg(number);
            marker.font = m_style.body;
            m_out.decorations.push_back(std::move(marker));
        }
        // Composed text counts as content, so the hint disappears with the first composed
        // character. The configured placeholder appears only in top-level paragraphs, the
        // callout's hint at any depth.
        if (piece.length == 0 && piece.preeditLength == 0) {
            QString hint;
            if (!m_context.placeholder.isEmpty() && type == QLatin1String(BlockType::paragraph) && path.size() == 1)
                hint = m_context.placeholder;
            else if (type == QLatin1String(BlockType::callout))
                hint = QStringLiteral("Type something\u2026");
            if (!hint.isEmpty()) {
                EditorDecoration label{EditorDecoration::Kind::Placeholder,
                                       QRectF(piece.origin, QSizeF(textWidth, lineHeight)), m_style.faint};
                label.text = hint;
                label.font = font;
                m_out.decorations.push_back(std::move(label));
            }
        }
        // A piece owns its QTextLayout, which can't be copied, so it is moved and must not be
        // touched afterwards.
        m_out.pieces.push_back(std::move(piece));
        return top + textHeight + 2 * inset;
    }

    // The code block's frame, and its language in a badge at the top right that the text is drawn over.
    void codeFrame(const BlockNode& node, const QRectF& bounds) {
        EditorDecoration frame{EditorDecoration::Kind::Frame, bounds, m_style.codeFrame, 8};
        frame.border = m_style.codeBorder;
        m_out.decorations.push_back(std::move(frame));
        const Json& language = node.attribute("language");
        // No badge when the language is missing, empty or not a string; the frame alone remains.
        if (!language.is_string() || language.get_ref<const std::string&>().empty())
            return;
        EditorDecoration badge{EditorDecoration::Kind::Badge, {}, m_style.badgeFill, 4};
        badge.text = QString::fromStdString(language.get<std::string>());
        badge.font = m_style.badge;
        badge.border = m_style.badgeText;
        const QFontMetricsF metrics(m_style.badge);
        // A label 30 wide gives 42 by 20, the height being 11 × 1.45 = 15.95 rounded up to 16,
        // plus 4.
        const QSizeF size(std::ceil(metrics.horizontalAdvance(badge.text)) + 12, std::ceil(11 * 1.45) + 4);
        badge.rect =
            QRectF(QPointF(bounds.right() - editorFrameInset - size.width(), bounds.top() + editorFrameInset), size);
        m_out.decorations.push_back(std::move(badge));
    }

    // Cells in a grid by their positions; a row is as high as its highest cell, at least 40.
    double table(const BlockNode& node, BlockPath& path, double x, double y, double width) {
        std::map<std::pair<int, int>, int> cells; // (row, column) → child index
        int rows = 0;
        int columns = 0;
        for (std::size_t i = 0; i < node.children.size(); ++i) {
            const BlockNode& cell = node.children[i];
            const Json& row = cell.attribute("rowPosition");
            const Json& column = cell.attribute("colPosition");
            const int r = row.is_number_integer() ? row.get<int>() : 0;
            const int c = column.is_number_integer() ? column.get<int>() : 0;
            // Cells without positions land at (0, 0), and of two cells at the same position the
            // later one is laid out.
            cells[{r, c}] = static_cast<int>(i);
            rows = std::max(rows, r + 1);
            columns = std::max(columns, c + 1);
        }
        if (columns == 0)
            return y;
        // In a table 600 wide, 3 columns would get 200 and are held to 160, 5 get 120, and 20
        // would get 30 and are raised to 40, which makes the grid 800 wide, more than the block.
        const double columnWidth = std::clamp(width / columns, 40.0, 160.0);
        std::vector<EditorDecoration> borders;
        double rowTop = y;
        for (int r = 0; r < rows; ++r) {
            double rowBottom = rowTop + 40;
            // Marks where this row's decorations begin, so its fill can be inserted in front of
            // them once the height is known.
            const std::size_t rowFills = m_out.decorations.size();
            for (int c = 0; c < columns; ++c) {
                const auto it = cells.find({r, c});
                // A gap in the grid has no content but still gets its share of the fill and a
                // border.
                if (it == cells.end())
                    continue;
                const BlockNode& cell = node.children[static_cast<std::size_t>(it->second)];
                // The path gains the cell's child index, then the block's index in the cell. The
                // cell itself gets no box; only the blocks in it do.
                path.push_back(it->second);
                double cellY = rowTop + 4;
                for (std::size_t k = 0; k < cell.children.size(); ++k) {
                    path.push_back(static_cast<int>(k));
                    cellY =
                        this->node(cell.children[k], path, x + c * columnWidth + 8, cellY, columnWidth - 16, 0, r == 0);
                    path.pop_back();
                }
                path.pop_back();
                // A one-line paragraph 36 high needs 4 + 36 + 4 = 44, so it raises the row above
                // the minimum of 40.
                rowBottom = std::max(rowBottom, cellY + 4);
            }
            const QColor fill = r == 0 ? m_style.tableHeader : (r % 2 == 1 ? m_style.tableOdd : m_style.tableEven);
            // The row's fill goes under the text its cells just added.
            m_out.decorations.insert(
                m_out.decorations.begin() + static_cast<std::ptrdiff_t>(rowFills),
                {EditorDecoration::Kind::Fill, QRectF(x, rowTop, columnWidth * columns, rowBottom - rowTop), fill});
            for (int c = 0; c < columns; ++c)
                borders.push_back({EditorDecoration::Kind::Border,
                                   QRectF(x + c * columnWidth, rowTop, columnWidth, rowBottom - rowTop),
                                   m_style.tableBorder});
            rowTop = rowBottom;
        }
        // Borders wait until all rows are done; added row by row, the next row's fill would lie
        // over the shared edge.
        for (EditorDecoration& border : borders)
            m_out.decorations.push_back(std::move(border));
        return rowTop;
    }

    const EditorLayoutContext& m_context;
    const EditorPaintStyle& m_style;
    EditorBlockLayout& m_out;
};

// Works from assumed character widths. At width 640, body text fits 80 to a line, so 200
// characters make 1 + 200 / 80 = 3 lines; at 28 a line plus padding 8 that is 92.
int estimateEditorNode(const BlockNode& node, int width, int bodyLineHeight) {
    const EditorBlockPadding padding = editorPaddingOf(node);
    int height = padding.above + padding.below;
    const QString& type = node.type;
    if (type == QLatin1String(BlockType::divider)) {
        height += 1;
    } else if (type == QLatin1String(BlockType::image)) {
        // A positive height stored on the image wins over the default card height.
        const Json& fixed = node.attribute("height");
        height += fixed.is_number() && fixed.get<double>() > 0 ? static_cast<int>(std::ceil(fixed.get<double>()))
                                                               : static_cast<int>(EditorBlockBuilder::imageHeight);
    } else if (type == QLatin1String(BlockType::table)) {
        int rows = 0;
        for (const BlockNode& cell : node.children) {
            const Json& row = cell.attribute("rowPosition");
            rows = std::max(rows, (row.is_number_integer() ? row.get<int>() : 0) + 1);
        }
        // Returns early so that the cells aren't counted again as children; rows are taken at
        // their minimum height.
        return height + rows * 40;
    } else if (node.hasText()) {
        const bool heading = type == QLatin1String(BlockType::heading);
        const int lineHeight = heading ? 32 : bodyLineHeight;
        const int charWidth = heading ? 13 : 8;
        // At least 1, because a width below one character would otherwise lead to a division by
        // zero.
        const int perLine = std::max(1, width / charWidth);
        height += lineHeight * (1 + node.delta->length() / perLine);
        if (type == QLatin1String(BlockType::code) || type == QLatin1String(BlockType::callout))
            height += 2 * editorFrameInset;
    }
    for (const BlockNode& child : node.children)
        height += estimateEditorNode(child, width - editorIndentPerLevel, bodyLineHeight);
    return height;
}

} // namespace

// Maps a position in the laid-out text back to the document. With 3 characters composed at 2,
// position 1 stays 1, positions 2 to 5 all give 2, and 7 gives 4. A negative preeditAt means
// nothing is being composed.
int EditorTextPiece::modelOffset(int position) const {
    if (preeditAt < 0 || position <= preeditAt)
        return position;
    return std::max(preeditAt, position - preeditLength);
}

// The result points into the decorations list, so it is valid only while that list is unchanged.
const EditorDecoration* EditorBlockLayout::iconAt(QPointF point) const {
    for (const EditorDecoration& decoration : decorations)
        if (decoration.kind == EditorDecoration::Kind::Icon && decoration.rect.contains(point))
            return &decoration;
    return nullptr;
}

// Accepts points up to 4 outside the box on each side, so a 20 px box has a 28 px target.
const EditorDecoration* EditorBlockLayout::checkBoxAt(QPointF point) const {
    for (const EditorDecoration& decoration : decorations)
        if (decoration.kind == EditorDecoration::Kind::CheckBox &&
            decoration.rect.adjusted(-4, -4, 4, 4).contains(point))
            return &decoration;
    return nullptr;
}

// Returns nullptr for blocks without text of their own, such as dividers, images and tables.
const EditorTextPiece* EditorBlockLayout::pieceAt(const BlockPath& path) const {
    for (const EditorTextPiece& piece : pieces)
        if (piece.path == path)
            return &piece;
    return nullptr;
}

EditorBlockLayout layoutEditorBlock(const BlockNode& node, const EditorLayoutContext& context) {
    EditorBlockLayout out;
    EditorBlockBuilder builder(context, out);
    // Paths start at the block's index in the document, while coordinates start at (0, 0) for each
    // block.
    BlockPath path{context.blockIndex};
    out.height = static_cast<int>(std::ceil(builder.node(node, path, 0, 0, context.width, context.listNumber, false)));
    return out;
}

int estimateEditorBlockHeight(const BlockNode& node, int width, int bodyLineHeight) {
    return estimateEditorNode(node, width, bodyLineHeight);
}

// Rounds up like the layout of a single line does: 16 × 1.7 = 27.2 gives 28. The body font must be
// sized in pixels, as pixelSize() is -1 otherwise.
int editorBodyLineHeight(const EditorPaintStyle& style) {
    return static_cast<int>(std::ceil(style.body.pixelSize() * style.bodyLineHeight));
}

// Every mode other than full shares the second, smaller set.
EditorBodyText editorBodyTextFor(EditorMode mode) {
    if (mode == EditorMode::full)
        return {16, -0.08, 1.7};
    return {14, -0.07, 1.6};
}

} // namespace korvella
