/*
 * Checks styling in two places: search matches drawn bold in a laid-out label, and entity
 * references and highlight ranges marked in an edit field. Label cases run a text and a query
 * through the layout and read its fragments back. Field cases give the controller tokens and
 * ranges, then read back spans, format ranges and the input-method events that reach a real
 * QLineEdit.
 */
#include "shared/components/text/highlighted_text.h"
#include "shared/components/text/mention_text_controller.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/bundled_fonts.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/entity_kinds.h"

#include <QLineEdit>

#include <gtest/gtest.h>

namespace korvella {
namespace {

// The highlighted stretches as drawn: the text of every fragment in the highlight font, merged per run.
QStringList boldPieces(const HighlightedText& view) {
    QStringList out;
    // Must differ from the run of the first bold fragment; if they were equal, out.back() would be
    // called on an empty list.
    int lastRun = -2;
    for (const RichFragment& f : view.currentLayout().fragments) {
        if (f.font.weight() != QFont::Bold)
            continue;
        // A run cut by a line wrap yields several fragments; joining them makes a match count once
        // wherever the lines break.
        if (f.run == lastRun)
            out.back() += f.text;
        else
            out << f.text;
        lastRun = f.run;
    }
    return out;
}

struct HighlightCase {
    const char* name;
    QString text;
    QString query;
    QStringList bold;
};

TEST(HighlightedText, HighlightsEveryOccurrenceWhateverTheCase) {
    ASSERT_TRUE(registerBundledFonts());
    // Expected pieces keep the letter case of the text, not of the query: "plan" in "Plan the
    // PLAN" gives "Plan" and "PLAN".
    const HighlightCase cases[] = {
        {"emptyQuery", u"Plan the plan"_qs, u""_qs, {}},
        {"noMatch", u"Plan the plan"_qs, u"xyz"_qs, {}},
        {"twice", u"Plan the PLAN"_qs, u"plan"_qs, {u"Plan"_qs, u"PLAN"_qs}},
        {"upperQuery", u"call mum"_qs, u"MUM"_qs, {u"mum"_qs}},
        // Lower-casing U+0130 gives two code units; the highlight still covers the right letters.
        {"lengthChangingCase", u"\u0130stanbul trip"_qs, u"TRIP"_qs, {u"trip"_qs}},
        {"wholeText", u"milk"_qs, u"MILK"_qs, {u"milk"_qs}},
        // The row shows a title as matching when the trimmed query occurs in it; so does the highlight.
        {"blanksAroundTheQuery", u"my plan"_qs, u" plan "_qs, {u"plan"_qs}},
        {"blankQuery", u"my plan"_qs, u"   "_qs, {}},
    };
    for (const HighlightCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The base weight is 500 while boldPieces looks for 700, so unmatched text can't be taken
        // for a highlight.
        HighlightedText view(c.text, c.query, TextStyle::make(14, 500), 2);
        view.resize(400, view.heightForWidth(400));
        EXPECT_EQ(view.shownText(), c.text);
        EXPECT_EQ(boldPieces(view), c.bold);
    }
}

TEST(HighlightedText, TakesAGivenHighlightStyleAndTheLineLimit) {
    ASSERT_TRUE(registerBundledFonts());
    HighlightedText view(u"report report report report report report report report"_qs, u"port"_qs,
                         TextStyle::make(14, 500), 1);
    view.setHighlightStyle(TextStyle::make(14, 700).withColor(accentColor));
    view.resize(120, view.heightForWidth(120));
    const RichTextLayout& layout = view.currentLayout();
    EXPECT_EQ(layout.lineCount, 1);
    EXPECT_TRUE(view.shownText().endsWith(u"…"_qs));
    bool accented = false;
    for (const RichFragment& f : layout.fragments)
        accented |= f.text == u"port"_qs && f.color == accentColor;
    EXPECT_TRUE(accented);
    // Matches are counted in the full text, one "port" in each of the eight words, including those
    // the ellipsis hides.
    EXPECT_EQ(view.highlights().size(), 8);
}

struct SpanCase {
    const char* name;
    QString text;
    QList<MentionToken> tokens;
    QList<TextHighlightRange> highlights;
    // (start, end, colour name or "" for the field's own style)
    QList<std::tuple<int, int, QString>> expected;
};

TEST(MentionTextController, StylesReferencesOverHighlights) {
    const QColor date(0x3E, 0x57, 0x66);
    const MentionToken ann{u"p1"_qs, u"person"_qs, u"Ann"_qs, 5, 9, MentionTriggerType::At};
    const QString person = entityKindColor(u"person"_qs).name();
    // Ranges are half-open. In "tokenWinsTheOverlap" the highlight covers 3 to 7 and the token 5
    // to 9, so the highlight keeps 3 to 5. The token's part is still split at 7, where the
    // highlight ends, giving two spans of the same style. A range that starts past the end is
    // dropped, and a text with nothing left to style gives no spans at all rather than one plain
    // span.
    const SpanCase cases[] = {
        {"nothing", u"call Ann"_qs, {}, {}, {}},
        {"token", u"call @Ann now"_qs, {ann}, {}, {{0, 5, u""_qs}, {5, 9, person}, {9, 13, u""_qs}}},
        {"tokenWinsTheOverlap",
         u"call @Ann now"_qs,
         {ann},
         {{3, 7, date}},
         {{0, 3, u""_qs}, {3, 5, date.name()}, {5, 7, person}, {7, 9, person}, {9, 13, u""_qs}}},
        {"highlightCutAtTheEnd", u"due tmrw"_qs, {}, {{4, 40, date}}, {{0, 4, u""_qs}, {4, 8, date.name()}}},
        {"highlightPastTheEndDropped", u"due"_qs, {}, {{5, 9, date}}, {}},
        {"tokenPastTheEndDropped", u"call"_qs, {ann}, {}, {}},
    };
    const TextStyle field = TextStyle::make(14, 400);
    for (const SpanCase& c : cases) {
        SCOPED_TRACE(c.name);
        MentionTextController controller(c.text);
        controller.setTokens(c.tokens);
        controller.setHighlights(c.highlights);
        // Looks at what was set, not at what survives: a highlight from 5 to 9 on "due" still
        // counts as styled although it yields no span.
        EXPECT_EQ(controller.hasStyledText(), !c.tokens.isEmpty() || !c.highlights.isEmpty());
        QList<std::tuple<int, int, QString>> got;
        for (const StyledTextSpan& s : controller.styledSpans(field)) {
            const bool own = s.style == field;
            got.push_back({s.start, s.end, own ? QString() : s.style.color.name()});
            if (!own) {
                EXPECT_EQ(s.style.weight, 500);
            }
            // References are told from highlights by colour alone, so the date colour above must
            // not equal the person colour.
            const bool reference = s.style.color == entityKindColor(u"person"_qs);
            EXPECT_EQ(s.background.isValid(), reference);
            if (reference) {
                EXPECT_EQ(s.background, withOpacity(entityKindColor(u"person"_qs), 0.12));
            }
        }
        EXPECT_EQ(got, c.expected);
    }
}

TEST(MentionTextController, FormatsCoverOnlyTheStyledStretches) {
    MentionTextController controller(u"call @Ann now"_qs);
    controller.setTokens({{u"p1"_qs, u"person"_qs, u"Ann"_qs, 5, 9, MentionTriggerType::At}});
    // The same text and token give three spans in styledSpans, but the plain stretches before and
    // after need no format; 5 to 9 becomes start 5, length 4.
    const auto ranges = controller.formatRanges(TextStyle::make(14, 400));
    ASSERT_EQ(ranges.size(), 1);
    EXPECT_EQ(ranges[0].start, 5);
    EXPECT_EQ(ranges[0].length, 4);
    EXPECT_EQ(ranges[0].format.foreground().color(), entityKindColor(u"person"_qs));
}

// Counts the input-method events a field receives.
class InputMethodCounter : public QObject {
public:
    int events = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::InputMethod)
            ++events;
        // Returning false lets the event go on to the field, so counting doesn't change what the
        // field does.
        return false;
    }
};

TEST(MentionTextController, AFieldWithNothingStyledIsLeftAloneOnceItsFormatsAreCleared) {
    QLineEdit field(u"call @Ann"_qs);
    InputMethodCounter counter;
    field.installEventFilter(&counter);
    MentionTextController controller(field.text());
    const TextStyle style = TextStyle::make(14, 400);

    applyMentionFormats(field, controller, style);
    EXPECT_EQ(counter.events, 0); // a plain field keeps whatever is being composed

    controller.setTokens({{u"p1"_qs, u"person"_qs, u"Ann"_qs, 5, 9, MentionTriggerType::At}});
    applyMentionFormats(field, controller, style);
    EXPECT_EQ(counter.events, 1);

    controller.setTokens({});
    applyMentionFormats(field, controller, style); // clears the formats shown
    EXPECT_EQ(counter.events, 2);
    // Nothing is styled and the formats are already cleared, so no further event is sent; a
    // repeated one could disturb text being composed.
    applyMentionFormats(field, controller, style);
    EXPECT_EQ(counter.events, 2);
}

} // namespace
} // namespace korvella
