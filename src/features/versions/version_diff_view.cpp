/*
 * Draws a version diff as a column of read-only blocks, each marked by its status. The view walks
 * the statuses and makes one widget per position: a block widget where the version has content, a
 * placeholder where only the current content does. A block widget reads its JSON once, in its
 * constructor, and becomes a table, a fixed gap or a row of text with an optional prefix. Marks,
 * dividers and quote lines are painted by the block itself, in margins its layout keeps free.
 * Theme colours are looked up while painting, and JSON members of an unexpected kind are treated
 * as missing.
 */
#include "features/versions/version_diff_view.h"

#include "core/json/json_bridge.h"
#include "core/json/json_reader.h"
#include "features/editor/engine/block_document.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/color_utils.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

namespace korvella {

namespace {

// Fixed colours of the diff, the same in both themes.
const QColor kVersionDiffOlive{0x7A, 0x85, 0x60};
const QColor kVersionDiffSlate{0x3E, 0x57, 0x66};

// Left room in a marked block; the 2 px line stands in it, which leaves 6 px before the content.
constexpr int kVersionMarkPadding = 8;
constexpr int kVersionMarkLine = 2;
constexpr int kVersionQuotePadding = 12;
constexpr int kVersionQuoteLine = 3;
constexpr int kVersionCheckBoxSize = 16;
constexpr int kVersionCheckBoxTop = 2;
constexpr int kVersionCheckBoxGap = 4;
constexpr int kVersionDividerGap = 8;
constexpr int kVersionEmptyGap = 16;
constexpr char32_t kVersionChecked = 0xE157;
constexpr char32_t kVersionUnchecked = 0xE158;
constexpr int kVersionColumnWidth = 160;
constexpr int kVersionColumnMinimum = 40;
constexpr int kVersionRowHeight = 40;
constexpr int kVersionCellPadX = 8;
constexpr int kVersionCellPadY = 4;
// Bounds both rows and columns of a table: usable positions run from 0 to 199.
constexpr qint64 kVersionTableLimit = 200;

// Colours are kept as roles and resolved here at paint time, so a repaint picks up the colours
// then in force.
QColor versionTextColor(const QWidget* context, VersionTextColor role) {
    const AppColors& colors = AppColors::of(context);
    switch (role) {
    case VersionTextColor::secondary:
        return colors.textSecondary;
    case VersionTextColor::tertiary:
        return colors.textTertiary;
    case VersionTextColor::primary:
        break;
    }
    return colors.textPrimary;
}

// A member of a block's JSON, or nullptr when it is missing or of another kind.
const Json* versionMember(const Json* object, const char* key, Json::value_t kind) {
    // Accepts null, so that lookups can be chained without a test between them. The result points
    // into `object` and is valid only as long as that JSON is unchanged and alive.
    if (!object || !object->is_object())
        return nullptr;
    const auto it = object->find(key);
    return it != object->end() && it->type() == kind ? &*it : nullptr;
}

bool versionFlag(const Json* attributes, const char* key) {
    const Json* value = versionMember(attributes, key, Json::value_t::boolean);
    return value && value->get<bool>();
}

// How one block type draws its text.
struct VersionBlockLook {
    TextStyle style;
    VersionTextColor color = VersionTextColor::primary;
    bool italic = false;
    bool monospace = false;
    int padTop = 2;
    int padBottom = 2;
};

// A heading's level; absent or null is the first. Levels of another kind are neither 1 nor 2.
int versionHeadingLevel(const Json* data) {
    if (!data)
        return 1;
    const auto it = data->find("level");
    if (it == data->end() || it->is_null())
        return 1;
    // The 0 stands for any other level and selects the smallest heading style in versionBlockLook.
    if (!it->is_number())
        return 0;
    // Compared as a double, so 1.0 counts as level 1, while 1.5 is not rounded and gives 0.
    const double level = it->get<double>();
    return level == 1 ? 1 : (level == 2 ? 2 : 0);
}

// Types without a branch here, such as paragraphs, list items and tables, keep the plain 14 px
// look with 2 px above and below.
VersionBlockLook versionBlockLook(const QString& type, const Json* data) {
    VersionBlockLook look;
    look.style = TextStyle::make(14, 400, 0.25, 1.43);
    if (type == QLatin1String(BlockType::heading)) {
        const int level = versionHeadingLevel(data);
        look.style = level == 1   ? TextStyle::make(22, 500, 0, 1.27)
                     : level == 2 ? TextStyle::make(16, 600, 0.15, 1.5)
                                  : TextStyle::make(14, 600, 0.1, 1.43);
        look.padTop = 12;
        look.padBottom = 4;
    } else if (type == QLatin1String(BlockType::code)) {
        look.style.family = QStringLiteral("monospace");
        look.monospace = true;
        look.color = VersionTextColor::secondary;
    } else if (type == QLatin1String(BlockType::quote)) {
        look.italic = true;
        look.color = VersionTextColor::secondary;
    }
    return look;
}

// The style hint lets Qt pick another fixed-pitch font when the named family is not installed.
QFont versionLookFont(const VersionBlockLook& look) {
    QFont font = look.style.font();
    if (look.monospace)
        font.setStyleHint(QFont::Monospace);
    font.setItalic(look.italic);
    return font;
}

// The "name" of a mention or tag embed as text; "" when the embed or its name is missing.
QString versionEmbedName(const Json* attributes, const char* key) {
    const Json* embed = versionMember(attributes, key, Json::value_t::object);
    if (!embed)
        return {};
    const auto name = embed->find("name");
    if (name == embed->end() || name->is_null())
        return {};
    // A name that is not a string is not rejected; it is turned into text as well.
    std::string text;
    appendJsonText(text, *name);
    return utf8Text(text);
}

// One run per operation with a text insert; embeds (an object insert) and other elements are left out.
QList<RichRun> versionDeltaRuns(const Json& delta, const QFont& base) {
    QList<RichRun> runs;
    for (const Json& operation : delta) {
        const Json* insert = versionMember(&operation, "insert", Json::value_t::string);
        if (!insert)
            continue;
        const Json* attributes = versionMember(&operation, "attributes", Json::value_t::object);
        RichRun run{QString(), base, QColor(), -1};
        // For a mention or a tag the embed's name replaces the inserted text, and the bold,
        // italic, underline and strikethrough flags are not read. A tag named "draft" shows as
        // "#draft"; without a name only the sign remains. An operation with both shows the
        // mention.
        if (attributes && attributes->contains("mention")) {
            run.text = QLatin1Char('@') + versionEmbedName(attributes, "mention");
            run.color = kVersionDiffOlive;
        } else if (attributes && attributes->contains("tag")) {
            run.text = QLatin1Char('#') + versionEmbedName(attributes, "tag");
            run.color = kVersionDiffSlate;
        } else {
            run.text = utf8Text(insert->get_ref<const std::string&>());
            // The flags change the run's own copy of the base font, so what the block type set,
            // such as a quote's italic, stays when a flag is absent.
            if (versionFlag(attributes, "bold"))
                run.font.setWeight(QFont::Bold);
            if (versionFlag(attributes, "italic"))
                run.font.setItalic(true);
            if (versionFlag(attributes, "underline"))
                run.font.setUnderline(true);
            if (versionFlag(attributes, "strikethrough"))
                run.font.setStrikeOut(true);
        }
        // An empty insert adds nothing to draw, so it makes no run.
        if (!run.text.isEmpty())
            runs.push_back(std::move(run));
    }
    return runs;
}

QString versionRunsText(const QList<RichRun>& runs) {
    QString out;
    for (const RichRun& run : runs)
        out += run.text;
    return out;
}

// A to-do's check box, 2 px below the top of its row.
class VersionCheckBoxGlyph final : public QWidget {
public:
    VersionCheckBoxGlyph(char32_t codePoint, QWidget* parent)
        : QWidget(parent)
        , m_codePoint(codePoint) {
        // 16 px wide and 18 px high: the extra 2 px are the offset at which the glyph is painted.
        setFixedSize(kVersionCheckBoxSize, kVersionCheckBoxTop + kVersionCheckBoxSize);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        IconPainter::paint(p, QRectF(0, kVersionCheckBoxTop, kVersionCheckBoxSize, kVersionCheckBoxSize), m_codePoint,
                           kVersionCheckBoxSize, AppColors::of(this).textTertiary);
    }

private:
    char32_t m_codePoint;
};

// A table's cells in their rows and columns (the first row the header, as the editor draws it), each cell the text
// of its paragraphs, inside hairlines. Columns share the width, 40 to 160 px each, as in the editor; a row is at
// least 40 px. Positions come from the cells themselves, so a size the table does not fill adds no empty rows.
class VersionDiffTable final : public QWidget {
public:
    // Makes one text widget per usable cell and grows the row and column counts to the highest
    // position seen. Without a "children" list, or with no usable cell, both counts stay 0, which
    // the caller takes as a table not worth showing.
    VersionDiffTable(const Json& block, const VersionBlockLook& look, QWidget* parent)
        : QWidget(parent) {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        const Json* cells = versionMember(&block, "children", Json::value_t::array);
        if (!cells)
            return;
        for (const Json& cell : *cells) {
            const Json* data = versionMember(&cell, "data", Json::value_t::object);
            // A missing position, or one that is not an integer, comes back as -1 and the cell is
            // skipped by the range test.
            const qint64 r = versionPosition(data, "rowPosition");
            const qint64 c = versionPosition(data, "colPosition");
            // A position far out would make a grid of that size: such a cell is left out.
            if (r < 0 || c < 0 || r >= kVersionTableLimit || c >= kVersionTableLimit)
                continue;
            // The header weight goes into the base font, before the runs copy it; bold text in a
            // header cell still becomes bold.
            QFont font = versionLookFont(look);
            if (r == 0)
                font.setWeight(QFont::DemiBold);
            QList<RichRun> runs;
            if (const Json* inside = versionMember(&cell, "children", Json::value_t::array)) {
                for (const Json& paragraph : *inside) {
                    const Json* delta = versionMember(versionMember(&paragraph, "data", Json::value_t::object), "delta",
                                                      Json::value_t::array);
                    if (delta)
                        runs += versionDeltaRuns(*delta, font);
                }
            }
            auto* text = new VersionBlockText(runs, look.style, look.color, this);
            text->setObjectName(QStringLiteral("versionTableCell"));
            m_cells.push_back({int(r), int(c), text});
            m_rows = std::max(m_rows, int(r) + 1);
            m_columns = std::max(m_columns, int(c) + 1);
        }
        std::sort(m_cells.begin(), m_cells.end(),
                  [](const Cell& a, const Cell& b) { return std::pair(a.row, a.column) < std::pair(b.row, b.column); });
    }

    // One more than the highest row used, not the number of rows holding cells: cells in rows 0
    // and 2 alone give 3.
    int rows() const { return m_rows; }
    int columns() const { return m_columns; }

    // Makes Qt's layouts ask for the height at a given width, which wrapped cell text needs:
    // narrower columns make taller rows.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        const std::vector<int> heights = rowHeights(width);
        // The extra pixel holds the bottom border, since a 1 px outline reaches one pixel past its
        // rectangle. Two rows of 40 px need 81 px.
        return std::accumulate(heights.begin(), heights.end(), 0) + 1;
    }
    // The wanted width gives each column its full 160 px plus the closing border, 481 px for three
    // columns; the height is that at the present width.
    QSize sizeHint() const override { return {m_columns * kVersionColumnWidth + 1, heightForWidth(width())}; }
    // A zero minimum keeps a table with many columns from forcing the surrounding layout wider.
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void resizeEvent(QResizeEvent*) override {
        // Uses the same column width and row heights as paintEvent; if the two differed, the text
        // would no longer sit inside the drawn grid.
        const int columnWidth = columnWidthFor(width());
        const std::vector<int> heights = rowHeights(width());
        // Running sums of the heights: rows of 40 and 60 px give tops of 0, 40 and 100. The
        // additional last entry is the bottom of the table.
        std::vector<int> tops(heights.size() + 1, 0);
        for (std::size_t r = 0; r < heights.size(); ++r)
            tops[r + 1] = tops[r] + heights[r];
        for (const Cell& cell : m_cells)
            cell.text->setGeometry(cell.column * columnWidth + kVersionCellPadX,
                                   tops[std::size_t(cell.row)] + kVersionCellPadY, columnWidth - 2 * kVersionCellPadX,
                                   heights[std::size_t(cell.row)] - 2 * kVersionCellPadY);
    }

    void paintEvent(QPaintEvent*) override {
        // Needed before heights.front() below, which requires at least one row.
        if (m_rows == 0)
            return;
        QPainter p(this);
        const AppColors& colors = AppColors::of(this);
        const int columnWidth = columnWidthFor(width());
        const std::vector<int> heights = rowHeights(width());
        // The header's background goes first, so that the grid lines are drawn over it.
        p.fillRect(QRect(0, 0, columnWidth * m_columns, heights.front()), colors.surface);
        p.setPen(QPen(colors.border, 1));
        int top = 0;
        for (int r = 0; r < m_rows; ++r) {
            // Draws the grid from the counts and not from the cells, so a position without a cell
            // inside the grid still gets its outline.
            for (int c = 0; c < m_columns; ++c)
                p.drawRect(QRect(c * columnWidth, top, columnWidth, heights[std::size_t(r)]));
            top += heights[std::size_t(r)];
        }
    }

private:
    struct Cell {
        int row;
        int column;
        // A child widget of the table, which destroys it; this pointer does not own it.
        VersionBlockText* text;
    };

    // The JSON type holds signed and unsigned integers as different kinds, so both are tried.
    static qint64 versionPosition(const Json* data, const char* key) {
        if (const Json* value = versionMember(data, key, Json::value_t::number_integer))
            return value->get<qint64>();
        // Capped before the conversion, as a huge unsigned value could turn negative in qint64.
        // The cap itself is already out of range, so such a cell is still left out.
        if (const Json* value = versionMember(data, key, Json::value_t::number_unsigned))
            return qint64(std::min<quint64>(value->get<quint64>(), quint64(kVersionTableLimit)));
        return -1;
    }

    int columnWidthFor(int width) const {
        // Avoids dividing by zero in a table without columns.
        if (m_columns == 0)
            return kVersionColumnWidth;
        // One pixel is set aside for the closing border. At 301 px three columns get 100 px each;
        // at 601 px they would get 200 and are held to 160. The 40 px minimum holds even when the
        // columns then need more than the width.
        return std::clamp((width - 1) / m_columns, kVersionColumnMinimum, kVersionColumnWidth);
    }

    std::vector<int> rowHeights(int width) const {
        // The text's width is the column without its side padding, 144 px in a 160 px column, and
        // must match the width resizeEvent gives it.
        const int textWidth = columnWidthFor(width) - 2 * kVersionCellPadX;
        // Rows start at the minimum and grow to their tallest cell: text 50 px high makes a row of
        // 58 px, while 20 px high text leaves it at 40.
        std::vector<int> heights(std::size_t(m_rows), kVersionRowHeight);
        for (const Cell& cell : m_cells)
            heights[std::size_t(cell.row)] =
                std::max(heights[std::size_t(cell.row)], cell.text->heightForWidth(textWidth) + 2 * kVersionCellPadY);
        return heights;
    }

    std::vector<Cell> m_cells;
    int m_rows = 0;
    int m_columns = 0;
};

// The line is painted after the fill so that it stays visible on top. An invalid colour skips its
// part, so a mark without colours paints nothing.
void paintVersionMark(QPainter& p, const QRectF& box, const VersionDiffMark& mark) {
    if (mark.fill.isValid())
        p.fillRect(box, mark.fill);
    if (mark.line.isValid())
        p.fillRect(QRectF(box.left(), box.top(), kVersionMarkLine, box.height()), mark.line);
}

} // namespace

VersionDiffMark versionDiffMark(BlockDiffStatus status, const AppColors& colors) {
    switch (status) {
    case BlockDiffStatus::modified:
        return {accentColor, colors.accentSoft};
    case BlockDiffStatus::added:
        return {kVersionDiffOlive, withOpacity(kVersionDiffOlive, 0.08)};
    case BlockDiffStatus::removed:
        return {colors.textTertiary, withOpacity(colors.textFaint, 0.06)};
    case BlockDiffStatus::unchanged:
        break;
    }
    // Reached for unchanged blocks, which carry no mark.
    return {};
}

VersionBlockText::VersionBlockText(QList<RichRun> runs, const TextStyle& style, VersionTextColor color, QWidget* parent)
    : PaintedRichText(parent)
    , m_runs(std::move(runs))
    , m_color(color) {
    setTextStyle(style);
    // The text is painted and not held by a label, so assistive tools get it from here. It reads
    // m_runs because `runs` has been moved from.
    setAccessibleName(versionRunsText(m_runs));
}

void VersionBlockText::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    paintRichText(p, currentLayout(), QPointF(0, 0), versionTextColor(this, m_color));
}

// Ends in one of three forms: a table, a gap of fixed height, or a row with text. Both m_text and
// m_table stay null for a gap, and sizeHint and paintEvent rely on that. The JSON pointers taken
// here lead into `block` and are used only during construction.
VersionDiffBlock::VersionDiffBlock(const Json& block, BlockDiffStatus status, int listNumber, QWidget* parent)
    : QWidget(parent)
    , m_status(status) {
    const Json* type = versionMember(&block, "type", Json::value_t::string);
    // A block without a text type is shown as a paragraph.
    m_type = type ? utf8Text(type->get_ref<const std::string&>()) : QString::fromLatin1(BlockType::paragraph);
    const Json* data = versionMember(&block, "data", Json::value_t::object);
    // Unchanged blocks start at the left edge, and marked ones leave room for the line; paintEvent
    // repeats this choice for its own offsets.
    const int markPadding = status == BlockDiffStatus::unchanged ? 0 : kVersionMarkPadding;
    const Json* delta = versionMember(data, "delta", Json::value_t::array);
    const bool divider = m_type == QLatin1String(BlockType::divider);
    if (m_type == QLatin1String(BlockType::table)) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(markPadding, 4, 0, 4);
        auto* table = new VersionDiffTable(block, versionBlockLook(m_type, data), this);
        row->addWidget(table, 1);
        if (table->rows() > 0) {
            m_table = table;
            return;
        }
        // A table without cells is an empty gap, as an empty text is.
        delete row;
        // Deleting a layout does not delete the widgets in it, so the table has to go separately.
        // The layout goes too because a widget holds only one, and the code below may install
        // another.
        delete table;
    }
    // Dividers take this path even if they carry a delta. A divider's gap is 17 px, 8 above and 8
    // below its 1 px line, and other blocks without text get 16 px.
    if (divider || !delta || delta->empty()) {
        m_gapHeight = divider ? 2 * kVersionDividerGap + 1 : kVersionEmptyGap;
        setFixedHeight(m_gapHeight);
        return;
    }

    const VersionBlockLook look = versionBlockLook(m_type, data);
    const QFont font = versionLookFont(look);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(markPadding, look.padTop, 0, look.padBottom);
    row->setSpacing(0);
    const bool bulleted = m_type == QLatin1String(BlockType::bulletedList);
    if (bulleted || m_type == QLatin1String(BlockType::numberedList)) {
        // A numbered item shows its place in the run of numbered items it stands in, as the editor counts.
        const QString prefix =
            bulleted ? QStringLiteral("  \u2022  ") : QStringLiteral("  %1.  ").arg(std::max(listNumber, 1));
        m_prefix =
            new VersionBlockText({RichRun{prefix, font, QColor(), -1}}, look.style, VersionTextColor::tertiary, this);
        // The fixed width keeps the prefix at its own size, and the text beside it takes the rest
        // of the row.
        m_prefix->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        row->addWidget(m_prefix, 0, Qt::AlignTop);
    } else if (m_type == QLatin1String(BlockType::todoList)) {
        // Anything but a true boolean, including a missing member, shows the box unchecked.
        m_checkBox = versionFlag(data, "checked") ? kVersionChecked : kVersionUnchecked;
        row->addWidget(new VersionCheckBoxGlyph(m_checkBox, this), 0, Qt::AlignTop);
        row->addSpacing(kVersionCheckBoxGap);
    } else if (m_type == QLatin1String(BlockType::quote)) {
        // Keeps 12 px free for the 3 px quote line from paintEvent, which leaves 9 px between the
        // line and the text.
        row->addSpacing(kVersionQuotePadding);
    }
    m_text = new VersionBlockText(versionDeltaRuns(*delta, font), look.style, look.color, this);
    row->addWidget(m_text, 1);
}

QSize VersionDiffBlock::sizeHint() const {
    // A gap has no layout, and QWidget's own hint would then be invalid, so the stored height is
    // returned.
    return m_text || m_table ? QWidget::sizeHint() : QSize(0, m_gapHeight);
}

void VersionDiffBlock::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const AppColors& colors = AppColors::of(this);
    // The mark covers the whole block, margins included, and goes first so that the divider or
    // quote line lies on it.
    paintVersionMark(p, QRectF(rect()), versionDiffMark(m_status, colors));
    // Has to equal the left margin set in the constructor, or the lines would not align with the
    // content.
    const double left = m_status == BlockDiffStatus::unchanged ? 0 : kVersionMarkPadding;
    if (m_type == QLatin1String(BlockType::divider))
        p.fillRect(QRectF(left, kVersionDividerGap, width() - left, 1), colors.border);
    else if (m_text && m_type == QLatin1String(BlockType::quote))
        p.fillRect(QRectF(left, m_text->y(), kVersionQuoteLine, m_text->height()), colors.textFaint);
}

// Stands for a position the version does not have. A diff carries only the version's own blocks,
// so a fixed text is shown in place of the current block's content.
VersionBlockPlaceholder::VersionBlockPlaceholder(QWidget* parent)
    : QWidget(parent) {
    TextStyle style = TextStyle::make(12, 400, 0, 1.33);
    QFont font = style.font();
    font.setItalic(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kVersionMarkPadding, 4, 0, 4);
    m_text =
        new VersionBlockText({RichRun{placeholderText(), font, QColor(), -1}}, style, VersionTextColor::tertiary, this);
    row->addWidget(m_text, 1);
}

void VersionBlockPlaceholder::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintVersionMark(p, QRectF(rect()), versionDiffMark(BlockDiffStatus::removed, AppColors::of(this)));
}

VersionDiffView::VersionDiffView(VersionDiff diff, QWidget* parent)
    : QWidget(parent)
    , m_diff(std::move(diff)) {
    auto* column = new QVBoxLayout(this);
    // Both lists must be empty: a version without blocks still has statuses when the current
    // content has some, and then shows placeholders.
    if (m_diff.blocks.isEmpty() && m_diff.statuses.isEmpty()) {
        const TextStyle style = TextStyle::make(14, 400, 0.25, 1.43);
        column->setContentsMargins(16, 16, 16, 16);
        column->addWidget(new VersionBlockText({RichRun{emptyText(), style.font(), QColor(), -1}}, style,
                                               VersionTextColor::tertiary, this));
        column->addStretch(1);
        return;
    }
    // 1 px above and below every position.
    column->setContentsMargins(0, 1, 0, 1);
    // The pixel below one position and the pixel above the next together make 2.
    column->setSpacing(2);
    int listNumber = 0;
    for (qsizetype i = 0; i < m_diff.statuses.size(); ++i) {
        const BlockDiffStatus status = m_diff.statuses[i];
        const Json* type =
            i < m_diff.blocks.size() ? versionMember(&m_diff.blocks[i], "type", Json::value_t::string) : nullptr;
        // Counts neighbouring numbered items whatever their status and restarts after any other
        // block: numbered, numbered, paragraph, numbered gives 1, 2, 0, 1. Positions past the
        // version's blocks have no type and also reset the count.
        listNumber = type && type->get_ref<const std::string&>() == BlockType::numberedList ? listNumber + 1 : 0;
        // Tested before the block is used, since computeVersionDiff gives `removed` to the
        // positions past the end of the version's blocks.
        if (status == BlockDiffStatus::removed)
            column->addWidget(new VersionBlockPlaceholder(this));
        else if (i < m_diff.blocks.size())
            column->addWidget(new VersionDiffBlock(m_diff.blocks[i], status, listNumber, this));
    }
    // A scroll view's column may be taller than the blocks: the room is left below them, not spread among them.
    column->addStretch(1);
}

} // namespace korvella
