/*
 * Checks the layout that turns styled runs into positioned fragments, without any widget. The
 * fixture builds text and chip runs and lays them out at a fixed line height of 20; the tests then
 * look at line count, fragment boxes and the text put back together. Widths are mostly measured
 * with the same bundled font the runs use, so the expected breaks don't hang on fixed pixel
 * numbers.
 */
#include "shared/components/text/rich_text_layout.h"
#include "shared/components/theme/bundled_fonts.h"
#include "shared/components/theme/text_style.h"

#include <QFontMetricsF>

#include <gtest/gtest.h>

namespace korvella {
namespace {

class RichTextLayoutTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(registerBundledFonts()); }
    static QFont font() { return TextStyle::make(14, 400).font(); }
    // A chip index of -1 marks plain text; chip() passes a real index, and with it the run gets
    // padding and is kept whole.
    static RichRun text(const QString& t) { return {t, font(), {}, -1}; }
    static RichRun chip(const QString& t, int index) { return {t, TextStyle::make(14, 500).font(), Qt::red, index}; }
    static double advance(const QString& t) { return QFontMetricsF(font()).horizontalAdvance(t); }
    // A maxLines of 0 sets no limit, so tests that leave it out can wrap freely.
    static RichTextLayout lay(const QList<RichRun>& runs, double width, int maxLines = 0) {
        RichLayoutOptions o;
        o.width = width;
        o.maxLines = maxLines;
        o.lineHeight = 20;
        return layoutRichText(runs, o);
    }
    static void expectInside(const RichTextLayout& layout, double width) {
        for (const RichFragment& f : layout.fragments)
            EXPECT_LE(f.box.right(), width + 0.01) << f.text.toStdString();
    }
};

TEST_F(RichTextLayoutTest, TextThatFitsIsOneLine) {
    const auto layout = lay({text(QStringLiteral("Buy milk"))}, 400);
    EXPECT_EQ(layout.lineCount, 1);
    EXPECT_EQ(layout.height, 20);
    EXPECT_EQ(richLayoutText(layout), QStringLiteral("Buy milk"));
    EXPECT_FALSE(layout.elided);
}

TEST_F(RichTextLayoutTest, WrapsAtWordsAndNeverPastTheWidth) {
    const QString sentence = QStringLiteral("one two three four five six seven eight nine ten");
    // Room for three words, so ten words need more than two lines.
    const double width = advance(QStringLiteral("one two three "));
    const auto layout = lay({text(sentence)}, width);
    EXPECT_GT(layout.lineCount, 2);
    expectInside(layout, width);
    // Words stay whole: the lines put back together with spaces give the sentence.
    QStringList lines = richLayoutText(layout).split(QLatin1Char('\n'));
    // The blank at a wrap may stay at the end of its line; trimming keeps it from doubling the one
    // added by the join.
    for (QString& l : lines)
        l = l.trimmed();
    EXPECT_EQ(lines.join(QLatin1Char(' ')), sentence);
}

TEST_F(RichTextLayoutTest, AWordWiderThanTheLineBreaksBetweenCharactersKeepingClustersWhole) {
    // Each emoji takes two UTF-16 code units, so a break counted in units could fall inside one
    // and leave half a pair at a fragment's edge. The word has no blanks, which forces breaks
    // between characters.
    const QString word = u"\U0001F600"_qs.repeated(30) + QStringLiteral("abcdefghij");
    const double width = 60;
    const auto layout = lay({text(word)}, width);
    EXPECT_GT(layout.lineCount, 2);
    expectInside(layout, width);
    EXPECT_EQ(richLayoutText(layout).remove(QLatin1Char('\n')), word);
    for (const RichFragment& f : layout.fragments) {
        EXPECT_FALSE(f.text.front().isLowSurrogate());
        EXPECT_FALSE(f.text.back().isHighSurrogate());
    }
}

TEST_F(RichTextLayoutTest, LineFeedsStartNewLines) {
    // The two feeds in a row leave an empty third line, which counts as a line although it shows
    // no text.
    const auto layout = lay({text(QStringLiteral("first\nsecond\n\nfourth"))}, 400);
    EXPECT_EQ(layout.lineCount, 4);
    EXPECT_EQ(richLayoutText(layout), QStringLiteral("first\nsecond\n\nfourth"));
}

TEST_F(RichTextLayoutTest, TheLastAllowedLineEndsInAnEllipsis) {
    const QString sentence = QStringLiteral("one two three four five six seven eight nine ten eleven twelve");
    const double width = advance(QStringLiteral("one two three "));
    for (const int maxLines : {1, 2}) {
        SCOPED_TRACE(maxLines);
        const auto layout = lay({text(sentence)}, width, maxLines);
        EXPECT_EQ(layout.lineCount, maxLines);
        EXPECT_TRUE(layout.elided);
        // The ellipsis is a fragment of its own, placed last on the last allowed line, which has
        // index maxLines - 1.
        EXPECT_EQ(layout.fragments.back().text, QStringLiteral("…"));
        EXPECT_EQ(layout.fragments.back().line, maxLines - 1);
        expectInside(layout, width);
        // A blank left before the cut is dropped, so the ellipsis sits directly after the last
        // word.
        EXPECT_FALSE(richLayoutText(layout).contains(QStringLiteral(" …")));
    }
    // A text within its limit is not cut.
    EXPECT_FALSE(lay({text(QStringLiteral("short"))}, width, 1).elided);
    // One unbreakable word on one line: cut between characters, then the ellipsis.
    const auto word = lay({text(QStringLiteral("Supercalifragilisticexpialidocious"))}, 80, 1);
    EXPECT_TRUE(word.elided);
    EXPECT_TRUE(richLayoutText(word).endsWith(QStringLiteral("…")));
    expectInside(word, 80);
}

TEST_F(RichTextLayoutTest, ChipsAreNeverBrokenAndCarryTheirPadding) {
    const QList<RichRun> runs{text(QStringLiteral("call ")), chip(QStringLiteral("@Ann Smith"), 0),
                              text(QStringLiteral(" today"))};
    // The 12 is the chip's padding, 6 px on either side; the baseline check below finds the left
    // 6.
    const double chipWidth = QFontMetricsF(TextStyle::make(14, 500).font()).horizontalAdvance(u"@Ann Smith"_qs) + 12;
    const auto wide = lay(runs, 400);
    ASSERT_EQ(wide.lineCount, 1);
    const auto chipFragment =
        std::find_if(wide.fragments.begin(), wide.fragments.end(), [](const RichFragment& f) { return f.chip == 0; });
    // Guards the iterator, which is dereferenced in the checks that follow.
    ASSERT_NE(chipFragment, wide.fragments.end());
    EXPECT_NEAR(chipFragment->box.width(), chipWidth, 0.01);
    EXPECT_NEAR(chipFragment->baseline.x() - chipFragment->box.left(), 6, 0.01);
    EXPECT_EQ(wide.chipAt(chipFragment->box.center()), 0);
    // This point lies at the left edge of the line, inside "call ", where there is no chip.
    EXPECT_EQ(wide.chipAt(QPointF(1, 10)), -1);

    // Too narrow for "call " and the chip: the chip moves whole to the next line.
    const auto narrow = lay(runs, chipWidth + 4);
    int chipPieces = 0;
    for (const RichFragment& f : narrow.fragments) {
        if (f.chip == 0) {
            ++chipPieces;
            EXPECT_EQ(f.text, QStringLiteral("@Ann Smith"));
            EXPECT_EQ(f.line, 1);
        }
    }
    EXPECT_EQ(chipPieces, 1);

    // Narrower than the chip itself: the chip is elided inside its box.
    const auto tiny = lay({chip(QStringLiteral("@A very long name indeed"), 0)}, 80);
    // Even when it is too wide the chip stays one fragment; its label is shortened until box and
    // padding fit in 80 px.
    ASSERT_EQ(tiny.fragments.size(), 1);
    EXPECT_TRUE(tiny.fragments[0].text.endsWith(QStringLiteral("…")));
    expectInside(tiny, 80);
}

TEST_F(RichTextLayoutTest, AnEmptyTextIsOneEmptyLine) {
    const auto layout = lay({text(QString())}, 100);
    EXPECT_EQ(layout.lineCount, 1);
    EXPECT_TRUE(layout.fragments.isEmpty());
    // No runs at all count as one line too, just like a single empty run.
    EXPECT_EQ(lay({}, 100).lineCount, 1);
}

} // namespace
} // namespace korvella
