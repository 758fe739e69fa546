/*
 * Checks how a version of a document is shown against the current one. Small JSON documents go
 * through computeVersionDiff into a VersionDiffView, which creates a VersionDiffBlock or a
 * placeholder for a position; many tests build a single block directly. Layout is checked through
 * child widgets and their geometry, marks and lines through rendered pixels. Widgets must be laid
 * out before their positions or text fragments are read, which vdvLayOut and vdvRender do by
 * sizing, showing and processing events.
 */
#include "app/app_theme.h"
#include "features/versions/version_diff_view.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/color_utils.h"
#include "support/qt_printers.h"

#include <QCoreApplication>
#include <QHash>
#include <QImage>
#include <QScrollArea>

#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <string>

namespace korvella {
namespace {

Json vdvBlock(const char* json) {
    return Json::parse(json);
}

// The text is added as a JSON value and not pasted into the source, so it may hold quotes or
// backslashes.
Json vdvParagraph(const char* text) {
    Json block = Json::parse(R"({"type":"paragraph","data":{"delta":[]}})");
    block["data"]["delta"].push_back(Json::object({{"insert", text}}));
    return block;
}

// The blocks become the page's children in the order given. The result is optional because the
// diff also takes std::nullopt for a side without content.
std::optional<QString> vdvDocument(std::initializer_list<Json> blocks) {
    Json document = Json::parse(R"({"document":{"type":"page","children":[]}})");
    for (const Json& block : blocks)
        document["document"]["children"].push_back(block);
    return QString::fromStdString(document.dump());
}

// Shown at `width` and the height it asks for there, so its layouts have placed everything.
void vdvLayOut(QWidget& widget, int width) {
    widget.resize(width, widget.hasHeightForWidth() ? widget.heightForWidth(width) : widget.sizeHint().height());
    widget.show();
    QCoreApplication::processEvents();
}

// The widget painted over a known opaque ground, so translucent fills compare as the eye sees them.
QImage vdvRender(QWidget& widget, const QColor& ground) {
    // The image is thus 320 px wide whatever the block, which leaves columns such as 100 well
    // inside it.
    vdvLayOut(widget, 320);
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(ground);
    // DrawWindowBackground is left out, as it would paint over the ground that the colours are
    // compared against.
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The colour that `top` gives over an opaque ground; an invalid colour stands for nothing drawn.
// Olive's red 122 at 0.08 over white gives 122 × 0.08 + 255 × 0.92 = 244.4.
QColor vdvOver(const QColor& top, const QColor& ground) {
    if (!top.isValid())
        return ground;
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + ground.redF() * (1 - a)),
                            float(top.greenF() * a + ground.greenF() * (1 - a)),
                            float(top.blueF() * a + ground.blueF() * (1 - a)));
}

// Blending in the painter and in vdvOver may round differently, so two steps per channel are
// allowed. Alpha is not compared, since the rendered ground is opaque.
bool vdvNear(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 &&
           std::abs(a.blue() - b.blue()) <= 2;
}

// Each status draws its line on the left edge and its fill behind the block, in the palette of the theme in force;
// an unchanged block adds nothing and its text starts at the edge.
TEST(VersionDiffBlockMarks, DrawLineAndFillPerStatus) {
    const QColor ground = Qt::white;
    const QColor olive(0x7A, 0x85, 0x60);
    // Invalid colours for the unchanged block make vdvOver return the bare ground, so that case
    // proves that nothing is painted.
    const struct {
        BlockDiffStatus status;
        bool dark;
        QColor line;
        QColor fill;
    } cases[] = {
        {BlockDiffStatus::unchanged, false, QColor(), QColor()},
        {BlockDiffStatus::modified, false, accentColor, AppColors::light().accentSoft},
        {BlockDiffStatus::modified, true, accentColor, AppColors::dark().accentSoft},
        {BlockDiffStatus::added, false, olive, withOpacity(olive, 0.08)},
        {BlockDiffStatus::removed, false, AppColors::light().textTertiary,
         withOpacity(AppColors::light().textFaint, 0.06)},
        {BlockDiffStatus::removed, true, AppColors::dark().textTertiary,
         withOpacity(AppColors::dark().textFaint, 0.06)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(toString(c.status).toStdString() + (c.dark ? " dark" : " light"));
        VersionDiffBlock block(vdvParagraph("A"), c.status);
        // The theme is applied before rendering, because the mark takes its colours from the
        // palette in force.
        AppTheme::forBrightness(c.dark ? Brightness::dark : Brightness::light).applyTo(&block);
        const QImage image = vdvRender(block, ground);
        const int y = 1; // in the padding above the text, which the mark covers too
        // The line covers columns 0 and 1, and the fill starts at column 2. The last pixel of the
        // image, checked below, shows that the fill reaches the opposite corner.
        EXPECT_TRUE(vdvNear(image.pixelColor(0, y), vdvOver(c.line, ground)))
            << image.pixelColor(0, y).name().toStdString();
        EXPECT_TRUE(vdvNear(image.pixelColor(1, y), vdvOver(c.line, ground)));
        EXPECT_TRUE(vdvNear(image.pixelColor(2, y), vdvOver(c.fill, ground)));
        EXPECT_TRUE(vdvNear(image.pixelColor(image.width() - 1, image.height() - 1), vdvOver(c.fill, ground)));
        ASSERT_NE(block.text(), nullptr);
        // A marked block moves its text 8 px in, clear of the line.
        EXPECT_EQ(block.text()->x(), c.status == BlockDiffStatus::unchanged ? 0 : 8);
    }
}

TEST(VersionDiffViewLayout, PlacesBlocksAndPlaceholdersByStatus) {
    const auto a = vdvParagraph("A");
    const auto b = vdvParagraph("B");
    const auto c = vdvParagraph("C");
    // The version decides which blocks appear. Where it is longer, its extra blocks are shown as
    // added: A, B against A, B, C gives 3 blocks. Where the current document is longer, the
    // surplus positions become placeholders: A, B, C against A gives 1 block and 2 placeholders.
    const struct {
        const char* name;
        std::optional<QString> current;
        std::optional<QString> version;
        int blocks;
        int placeholders;
    } cases[] = {
        {"versionLonger", vdvDocument({a, b}), vdvDocument({a, b, c}), 3, 0},
        {"currentLonger", vdvDocument({a, b, c}), vdvDocument({a}), 1, 2},
        // An older operation list has no blocks to show: only the current positions, as placeholders.
        {"legacyVersion", vdvDocument({a, b, c}), uR"([{"insert":"Old text\n"}])"_qs, 0, 3},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        VersionDiffView view(computeVersionDiff(k.current, u"T"_qs, k.version, u"T"_qs));
        vdvLayOut(view, 400);
        EXPECT_EQ(view.findChildren<VersionDiffBlock*>().size(), k.blocks);
        const auto placeholders = view.findChildren<VersionBlockPlaceholder*>();
        EXPECT_EQ(placeholders.size(), k.placeholders);
        for (const VersionBlockPlaceholder* placeholder : placeholders)
            EXPECT_EQ(placeholder->text()->shownText(), u"Content not in this version"_qs);
        // The old text must not turn up in any text widget, placeholders included.
        if (k.blocks == 0) {
            for (const VersionBlockText* text : view.findChildren<VersionBlockText*>())
                EXPECT_FALSE(text->shownText().contains(u"Old text"_qs));
        }
    }
    // The added block is the version's C with the olive mark.
    VersionDiffView longer(computeVersionDiff(vdvDocument({a, b}), u"T"_qs, vdvDocument({a, b, c}), u"T"_qs));
    const auto blocks = longer.findChildren<VersionDiffBlock*>();
    // Stops the test if the third block is absent, as index 2 is read next.
    ASSERT_EQ(blocks.size(), 3);
    EXPECT_EQ(blocks[2]->status(), BlockDiffStatus::added);
    EXPECT_EQ(blocks[2]->text()->shownText(), u"C"_qs);
}

TEST(VersionDiffViewLayout, ShowsNoContentWhenBothSidesAreEmpty) {
    // A missing document and an empty string both count as no content, so neither blocks nor
    // placeholders are made, just the one message.
    VersionDiffView view(computeVersionDiff(std::nullopt, u"T"_qs, u""_qs, u"T"_qs));
    vdvLayOut(view, 300);
    const auto texts = view.findChildren<VersionBlockText*>();
    ASSERT_EQ(texts.size(), 1);
    EXPECT_EQ(texts[0]->shownText(), u"No content in this version"_qs);
    EXPECT_EQ(texts[0]->colorRole(), VersionTextColor::tertiary);
    EXPECT_EQ(texts[0]->geometry().topLeft(), QPoint(16, 16));
    EXPECT_TRUE(view.findChildren<VersionDiffBlock*>().isEmpty());
}

TEST(VersionDiffBlockKinds, DrawPrefixesAndCheckBoxes) {
    // A null prefix or a check box of 0 means that the block has none. Only the JSON value true
    // ticks a box: the string "yes" gets the same icon as false.
    const struct {
        const char* block;
        QString prefix;
        char32_t checkBox;
    } cases[] = {
        {R"({"type":"numbered_list","data":{"delta":[{"insert":"one"}]}})", u"  1.  "_qs, 0},
        {R"({"type":"bulleted_list","data":{"delta":[{"insert":"dot"}]}})", u"  \u2022  "_qs, 0},
        {R"({"type":"todo_list","data":{"checked":true,"delta":[{"insert":"done"}]}})", QString(), 0xE157},
        {R"({"type":"todo_list","data":{"checked":false,"delta":[{"insert":"open"}]}})", QString(), 0xE158},
        {R"({"type":"todo_list","data":{"checked":"yes","delta":[{"insert":"odd"}]}})", QString(), 0xE158},
        {R"({"type":"paragraph","data":{"delta":[{"insert":"plain"}]}})", QString(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.block);
        VersionDiffBlock block(vdvBlock(c.block), BlockDiffStatus::unchanged);
        EXPECT_EQ(block.prefix() ? block.prefix()->shownText() : QString(), c.prefix);
        EXPECT_EQ(block.checkBoxIcon(), c.checkBox);
    }
}

// Numbered items count as the editor numbers them: their place in the run of numbered items they stand in, the
// count starting again after any other block.
TEST(VersionDiffBlockKinds, NumberedItemsCountWithinTheirRun) {
    const Json item = vdvBlock(R"({"type":"numbered_list","data":{"delta":[{"insert":"step"}]}})");
    // The stored number is ignored. This item is third in its run and is shown as 3, not 7.
    const Json numberedFrom7 = vdvBlock(R"({"type":"numbered_list","data":{"delta":[{"insert":"x"}],"number":7}})");
    VersionDiffView view(computeVersionDiff(vdvDocument({item}), u"T"_qs,
                                            vdvDocument({item, item, numberedFrom7, vdvParagraph("break"), item, item}),
                                            u"T"_qs));
    QStringList prefixes;
    // A dash stands for a block without a prefix, so the paragraph that breaks the run keeps its
    // place in the list.
    for (const VersionDiffBlock* block : view.findChildren<VersionDiffBlock*>())
        prefixes << (block->prefix() ? block->prefix()->shownText() : u"-"_qs);
    EXPECT_EQ(prefixes, (QStringList{u"  1.  "_qs, u"  2.  "_qs, u"  3.  "_qs, u"-"_qs, u"  1.  "_qs, u"  2.  "_qs}));
}

// A table shows its cells' text in their rows and columns (not an empty gap), by the cells' own positions.
TEST(VersionDiffBlockKinds, DrawsATableAsItsGrid) {
    // The table claims two billion rows while its cells fill only two. The grid has to come from
    // the cells' positions; work or memory in proportion to rowsLen would keep this test from
    // finishing.
    const Json table = vdvBlock(R"({"type":"table","children":[
        {"type":"table/cell","children":[{"type":"paragraph","data":{"delta":[{"insert":"Item"}]}}],"data":{"colPosition":0,"rowPosition":0}},
        {"type":"table/cell","children":[{"type":"paragraph","data":{"delta":[{"insert":"Qty"}]}}],"data":{"colPosition":1,"rowPosition":0}},
        {"type":"table/cell","children":[{"type":"paragraph","data":{"delta":[{"insert":"Tea"}]}}],"data":{"colPosition":0,"rowPosition":1}},
        {"type":"table/cell","children":[{"type":"paragraph","data":{"delta":[]}}],"data":{"colPosition":1,"rowPosition":1}}],
        "data":{"colsLen":2,"rowsLen":2000000000,"colDefaultWidth":160.0,"rowDefaultHeight":40.0,"colMinimumWidth":40.0}})");
    VersionDiffBlock block(table, BlockDiffStatus::modified);
    vdvLayOut(block, 600);
    ASSERT_NE(block.table(), nullptr);
    EXPECT_EQ(block.text(), nullptr);
    // Two rows at the default height of 40 already take 80 px, so the block must be taller than
    // that.
    EXPECT_GT(block.height(), 2 * 40);
    // The cells are read row by row. The last has an empty delta and still gets a text widget, so
    // its place in the grid is kept.
    QStringList cells;
    for (const auto* cell : block.table()->findChildren<VersionBlockText*>(u"versionTableCell"_qs))
        cells << cell->shownText();
    EXPECT_EQ(cells, (QStringList{u"Item"_qs, u"Qty"_qs, u"Tea"_qs, QString()}));
    const auto* header = block.table()->findChildren<VersionBlockText*>(u"versionTableCell"_qs).front();
    // Index 2 is "Tea", the first cell of the second row, so it shares its left edge with "Item"
    // and lies well below it.
    const auto* body = block.table()->findChildren<VersionBlockText*>(u"versionTableCell"_qs).at(2);
    EXPECT_LT(header->geometry().top() + 30, body->geometry().top());
    EXPECT_EQ(header->geometry().left(), body->geometry().left());

    // A table without cells stays an empty gap.
    VersionDiffBlock empty(vdvBlock(R"({"type":"table","data":{"colsLen":2,"rowsLen":2}})"),
                           BlockDiffStatus::unchanged);
    EXPECT_EQ(empty.table(), nullptr);
    // The same 16 px as a block with an empty delta.
    EXPECT_EQ(empty.sizeHint().height(), 16);
}

// Runs of one block: mentions and tags by name in their fixed colours, formatting as marked, embeds left out.
TEST(VersionDiffBlockKinds, BuildsInlineSpans) {
    // Mentions and tags stand on a one-character insert that is replaced by @ or # and the name.
    // The "hash" trigger type does not change a mention's @, and a mention without a name leaves a
    // bare @ at the end. The image embed and the stray number 7 add no text and must not spoil the
    // runs around them.
    VersionDiffBlock block(vdvBlock(R"({"type":"paragraph","data":{"delta":[
        {"insert":"Call "},
        {"insert":"￼","attributes":{"mention":{"id":"p1","name":"Ann","triggerType":"hash"}}},
        {"insert":" about "},
        {"insert":"￼","attributes":{"tag":{"name":"work"}}},
        {"insert":{"image":"x.png"}},
        {"insert":" now","attributes":{"bold":true,"italic":true}},
        {"insert":" gone","attributes":{"underline":true,"strikethrough":true}},
        {"insert":"￼","attributes":{"mention":{}}},
        7]}})"),
                           BlockDiffStatus::modified);
    // Needed before currentLayout() below, as the fragments depend on the width the text was
    // given.
    vdvLayOut(block, 600);
    const VersionBlockText* text = block.text();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->shownText(), u"Call @Ann about #work now gone@"_qs);
    // Fragments are looked up by their trimmed text, so the space in front of "now" or "gone" does
    // not matter. This works because the words asked for occur once.
    QHash<QString, RichFragment> byText;
    for (const RichFragment& f : text->currentLayout().fragments)
        byText.insert(f.text.trimmed(), f);
    EXPECT_EQ(byText.value(u"@Ann"_qs).color, QColor(0x7A, 0x85, 0x60));
    EXPECT_EQ(byText.value(u"#work"_qs).color, QColor(0x3E, 0x57, 0x66));
    EXPECT_EQ(byText.value(u"now"_qs).font.weight(), QFont::Bold);
    EXPECT_TRUE(byText.value(u"now"_qs).font.italic());
    EXPECT_TRUE(byText.value(u"gone"_qs).font.underline());
    EXPECT_TRUE(byText.value(u"gone"_qs).font.strikeOut());
    EXPECT_FALSE(byText.value(u"Call"_qs).font.underline());
    EXPECT_FALSE(byText.value(u"Call"_qs).color.isValid()); // the block's own colour, read when painting
}

TEST(VersionDiffBlockKinds, StylesByType) {
    // A heading without a level looks like level 1. Levels 2 and 3 get smaller but heavier, 16 and
    // 14 at weight 600 against 22 at 500. Headings start 12 px down and the other kinds 2. A block
    // without a type is styled as plain text.
    const struct {
        const char* block;
        qreal size;
        int weight;
        bool italic;
        VersionTextColor color;
        int top;
    } cases[] = {
        {R"({"type":"heading","data":{"delta":[{"insert":"H"}]}})", 22, 500, false, VersionTextColor::primary, 12},
        {R"({"type":"heading","data":{"level":1,"delta":[{"insert":"H"}]}})", 22, 500, false, VersionTextColor::primary,
         12},
        {R"({"type":"heading","data":{"level":2,"delta":[{"insert":"H"}]}})", 16, 600, false, VersionTextColor::primary,
         12},
        {R"({"type":"heading","data":{"level":3,"delta":[{"insert":"H"}]}})", 14, 600, false, VersionTextColor::primary,
         12},
        {R"({"type":"quote","data":{"delta":[{"insert":"Q"}]}})", 14, 400, true, VersionTextColor::secondary, 2},
        {R"({"type":"code","data":{"delta":[{"insert":"x = 1"}]}})", 14, 400, false, VersionTextColor::secondary, 2},
        {R"({"type":"callout","data":{"delta":[{"insert":"C"}]}})", 14, 400, false, VersionTextColor::primary, 2},
        {R"({"data":{"delta":[{"insert":"no type"}]}})", 14, 400, false, VersionTextColor::primary, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.block);
        VersionDiffBlock block(vdvBlock(c.block), BlockDiffStatus::unchanged);
        vdvLayOut(block, 400);
        ASSERT_NE(block.text(), nullptr);
        EXPECT_EQ(block.text()->textStyle().size, c.size);
        EXPECT_EQ(block.text()->textStyle().weight, c.weight);
        EXPECT_EQ(block.text()->colorRole(), c.color);
        EXPECT_EQ(block.text()->currentLayout().fragments.front().font.italic(), c.italic);
        EXPECT_EQ(block.text()->y(), c.top);
    }
    VersionDiffBlock code(vdvBlock(R"({"type":"code","data":{"delta":[{"insert":"x"}]}})"), BlockDiffStatus::unchanged);
    EXPECT_EQ(code.text()->textStyle().family, u"monospace"_qs);
    VersionDiffBlock quote(vdvBlock(R"({"type":"quote","data":{"delta":[{"insert":"Q"}]}})"), BlockDiffStatus::added);
    vdvLayOut(quote, 400);
    // The 8 px that a mark takes and the quote's own 12 px add up.
    EXPECT_EQ(quote.text()->x(), 8 + 12);
}

// Blocks without text: an empty delta (or none) is a 16 px gap that still carries its mark; a divider a rule with
// 8 px above and below.
TEST(VersionDiffBlockKinds, DrawsGapsAndDividers) {
    const QColor ground = Qt::white;
    VersionDiffBlock gap(vdvBlock(R"({"type":"paragraph","data":{"delta":[]}})"), BlockDiffStatus::modified);
    EXPECT_EQ(gap.text(), nullptr);
    const QImage gapImage = vdvRender(gap, ground);
    EXPECT_EQ(gapImage.height(), 16);
    // Row 8 is in the middle of the 16 px gap: the line shows at the left edge and the fill
    // further in, although the block has no text.
    EXPECT_TRUE(vdvNear(gapImage.pixelColor(0, 8), accentColor));
    EXPECT_TRUE(vdvNear(gapImage.pixelColor(100, 8), AppColors::light().accentSoft));
    // A block without any data is treated like one with an empty delta.
    VersionDiffBlock noData(vdvBlock(R"({"type":"heading"})"), BlockDiffStatus::unchanged);
    EXPECT_EQ(noData.sizeHint().height(), 16);

    // The delta is there to show that a divider ignores text it may carry.
    VersionDiffBlock divider(vdvBlock(R"({"type":"divider","data":{"delta":[{"insert":"x"}]}})"),
                             BlockDiffStatus::unchanged);
    EXPECT_EQ(divider.text(), nullptr);
    const QImage rule = vdvRender(divider, ground);
    // 8 px, the rule of 1 px and 8 px again make 17, so the rule is row 8 and its neighbours 7 and
    // 9 keep the ground.
    EXPECT_EQ(rule.height(), 17);
    EXPECT_TRUE(vdvNear(rule.pixelColor(100, 8), vdvOver(AppColors::light().border, ground)));
    EXPECT_EQ(rule.pixelColor(100, 7), ground);
    EXPECT_EQ(rule.pixelColor(100, 9), ground);
}

// In a scroll view's column the view takes the height its blocks need at the column's width.
TEST(VersionDiffViewLayout, FollowsItsWidth) {
    // Twelve times 34 characters, long enough to wrap at the widths used here, so that the height
    // really depends on the width.
    std::string longText;
    for (int i = 0; i < 12; ++i)
        longText += "several words of a long paragraph ";
    const auto block = vdvParagraph(longText.c_str());
    QScrollArea area;
    // Makes the scroll area size the view to its viewport, though not below what the view needs.
    area.setWidgetResizable(true);
    auto* view = new VersionDiffView(computeVersionDiff(std::nullopt, u"T"_qs, vdvDocument({block, block}), u"T"_qs));
    area.setWidget(view);
    EXPECT_GT(view->heightForWidth(200), view->heightForWidth(600));
    area.resize(300, 200);
    area.show();
    QCoreApplication::processEvents();
    // The blocks must need more than the area's 200 px. Otherwise the viewport's height and not
    // the blocks' would decide the view's height, and the next check would prove nothing.
    ASSERT_GT(view->heightForWidth(view->width()), 200);
    EXPECT_EQ(view->height(), view->heightForWidth(view->width()));
    const auto blocks = view->findChildren<VersionDiffBlock*>();
    ASSERT_EQ(blocks.size(), 2);
    // bottom() is the last row inside the block, so + 1 gives the row after it, and the other 2
    // are the space between the blocks. The first block starts 1 px down.
    EXPECT_EQ(blocks[1]->geometry().top(), blocks[0]->geometry().bottom() + 1 + 2);
    EXPECT_EQ(blocks[0]->geometry().top(), 1);
    EXPECT_EQ(blocks[1]->height(), blocks[1]->heightForWidth(view->width()));
    // A column taller than the blocks leaves the room below them; the blocks keep their heights.
    area.resize(300, 2000);
    QCoreApplication::processEvents();
    // Makes sure that there is spare room at all before checking that the blocks did not stretch
    // into it.
    EXPECT_GT(view->height(), view->heightForWidth(view->width()));
    EXPECT_EQ(blocks[0]->height(), blocks[0]->heightForWidth(view->width()));
    EXPECT_EQ(blocks[1]->height(), blocks[1]->heightForWidth(view->width()));
}

} // namespace
} // namespace korvella

namespace korvella {
namespace {

// Rows of the text's first fragment that are inked across at least nine tenths of its width: the lines that
// underline and strike through, which letters alone never give. The block sits away from its window's corner and
// the window is grabbed, as it is painted on screen (through the backing store).
int vdvSolidRows(const char* attributes) {
    // "minimum" consists of upright strokes with gaps between them, so no row of its letters comes
    // near nine tenths ink.
    Json paragraph = vdvParagraph("minimum");
    paragraph["data"]["delta"][0]["attributes"] = Json::parse(attributes);
    QWidget window;
    window.resize(400, 120);
    auto* block = new VersionDiffBlock(paragraph, BlockDiffStatus::modified, 1, &window);
    // The height is asked for the same 300 px that the block gets, so its text is not cut.
    block->setGeometry(20, 30, 300, block->heightForWidth(300));
    window.show();
    QCoreApplication::processEvents();
    const QImage image = window.grab().toImage();
    const VersionBlockText* text = block->text();
    // The fragment's box is relative to the text widget while the image shows the whole window, so
    // it is moved by the text's place in the window. toAlignedRect grows it to whole pixels, which
    // keeps a line on a fractional edge inside.
    const QRect box =
        text->currentLayout().fragments.front().box.translated(QPointF(text->mapTo(&window, QPoint()))).toAlignedRect();
    int solid = 0;
    // QRect's bottom and right are the last row and column inside, hence <= in both loops.
    for (int y = box.top(); y <= box.bottom(); ++y) {
        int inked = 0;
        for (int x = box.left(); x <= box.right(); ++x)
            inked += qGray(image.pixel(x, y)) < 160;
        // A row counts when enough of it is dark: in a box 100 px wide, 90 pixels. The comparison
        // adds 1 or 0.
        solid += inked >= 0.9 * box.width();
    }
    return solid;
}

TEST(VersionDiffBlockKinds, PaintsUnderlineAndStrikeThrough) {
    EXPECT_EQ(vdvSolidRows("{}"), 0);
    // Bold makes the strokes wider and italic slants them, and still no row may pass for a drawn
    // line.
    EXPECT_EQ(vdvSolidRows(R"({"bold":true,"italic":true})"), 0);
    // At least one row, as a line may be thicker than a pixel. With both attributes the two lines
    // lie on different rows, so at least two are found.
    EXPECT_GE(vdvSolidRows(R"({"underline":true})"), 1);
    EXPECT_GE(vdvSolidRows(R"({"strikethrough":true})"), 1);
    EXPECT_GE(vdvSolidRows(R"({"underline":true,"strikethrough":true})"), 2);
}

} // namespace
} // namespace korvella
