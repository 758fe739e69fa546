/*
 * Tests the help guides at three levels: the markup splitter with the labels and callout looks,
 * the reader that turns JSON into a Guide or throws a ReadError naming the bad place, and the
 * bundled catalogue from helpGuides(). The catalogue tests carry their own tables of titles,
 * icons, section counts and section contents, so an edit to the bundled guides that touches one of
 * these has to be matched here. The last test checks the code texts after the server address has
 * been put into them.
 */
#include "core/json/read_error.h"
#include "features/help/help_guides.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

TEST(GuideMarkup, DoubleAsterisksMarkBoldPieces) {
    // Each pair of asterisks switches bold on or off, and empty pieces are left out: "**Inbox**"
    // gives one piece, not three. An unclosed marker runs to the end of the text. In "**a****b**"
    // the empty plain piece between the two is dropped, yet the bold pieces stay separate. Line
    // breaks are kept inside a piece.
    const struct {
        const char* text;
        QList<MarkupPiece> pieces;
    } cases[] = {
        {"Tasks flow through **views** by date",
         {{"Tasks flow through ", false}, {"views", true}, {" by date", false}}},
        {"**Inbox**", {{"Inbox", true}}},
        {"plain **rest is bold", {{"plain ", false}, {"rest is bold", true}}},
        {"**a****b**", {{"a", true}, {"b", true}}},
        {"one\ntwo **three**", {{"one\ntwo ", false}, {"three", true}}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(splitGuideMarkup(QString::fromUtf8(c.text)), c.pieces) << c.text;
}

TEST(GuideMarkup, SectionCountsAndCalloutLooks) {
    EXPECT_EQ(guideSectionCountLabel(1), QStringLiteral("1 section"));
    EXPECT_EQ(guideSectionCountLabel(6), QStringLiteral("6 sections"));
    EXPECT_EQ(guideCalloutLook(GuideCalloutKind::tip).label, QStringLiteral("Tip"));
    EXPECT_EQ(guideCalloutLook(GuideCalloutKind::info).color, QColor(0x3E, 0x57, 0x66));
    EXPECT_EQ(guideCalloutLook(GuideCalloutKind::note).icon, char32_t(0xE0F4));
    GuideSection section;
    EXPECT_EQ(section.shownCalloutKind(), GuideCalloutKind::tip) << "a callout without a kind is a tip";
}

TEST(GuideReader, ReadsAGuideAndNamesWhereABadOneFails) {
    // The section has a callout but no calloutKind, to show that the reader accepts this and
    // leaves the kind empty; the default of tip comes later, from shownCalloutKind().
    const Guide guide = readGuideText(R"({"slug": "s", "icon": "0xE15A", "iconMirrored": true, "title": "T",
        "subtitle": "S", "sections": [{"title": "A", "intro": "x", "callout": "c",
        "items": [{"title": "i", "description": "d", "icon": "0xE66A", "color": "0x1A3E5766", "example": "e"}],
        "codeBlocks": [{"label": "TERMINAL", "code": "run"}]}]})");
    EXPECT_EQ(guide.slug, QStringLiteral("s"));
    EXPECT_TRUE(guide.iconMirrored);
    ASSERT_EQ(guide.sections.size(), 1);
    const GuideItem& item = guide.sections[0].items.at(0);
    EXPECT_EQ(item.icon, char32_t(0xE66A));
    // The text puts alpha first while QColor takes it last: 0x1A3E5766 is alpha 0x1A, red 0x3E,
    // green 0x57 and blue 0x66.
    EXPECT_EQ(item.color, QColor(0x3E, 0x57, 0x66, 0x1A)) << "alpha, red, green, blue";
    EXPECT_EQ(item.example, std::optional<QString>(QStringLiteral("e")));
    EXPECT_EQ(guide.sections[0].calloutKind, std::nullopt);

    // Each text has a single fault, so the reported path can point to one place only. In order: no
    // slug, an icon without 0x, an empty list of sections, an unknown key, an unknown callout
    // kind, a colour written with #, and a slug that is a number. A missing key and one of the
    // wrong type are both reported under the key's own name.
    const struct {
        const char* json;
        const char* where;
    } bad[] = {
        {R"({"icon": "0xE15A", "title": "T", "subtitle": "S", "sections": [{"title": "A"}]})", "slug"},
        {R"({"slug": "s", "icon": "E15A", "title": "T", "subtitle": "S", "sections": [{"title": "A"}]})", "icon"},
        {R"({"slug": "s", "icon": "0xE15A", "title": "T", "subtitle": "S", "sections": []})", "sections"},
        {R"({"slug": "s", "icon": "0xE15A", "title": "T", "subtitle": "S", "sections": [{"title": "A", "titel": "B"}]})",
         "sections[0].titel"},
        {R"({"slug": "s", "icon": "0xE15A", "title": "T", "subtitle": "S",
            "sections": [{"title": "A", "calloutKind": "warning"}]})",
         "sections[0].calloutKind"},
        {R"({"slug": "s", "icon": "0xE15A", "title": "T", "subtitle": "S",
            "sections": [{"title": "A", "items": [{"title": "i", "description": "d", "icon": "0xE66A",
            "color": "#3E5766"}]}]})",
         "sections[0].items[0].color"},
        {R"({"slug": 3, "icon": "0xE15A", "title": "T", "subtitle": "S", "sections": [{"title": "A"}]})", "slug"},
    };
    for (const auto& c : bad) {
        try {
            readGuideText(c.json);
            // Reached only when the reader accepts a bad text; without this line such a case would
            // pass unnoticed.
            ADD_FAILURE() << "read: " << c.json;
        } catch (const ReadError& error) {
            EXPECT_EQ(error.path(), c.where) << error.what();
        }
    }
}

// The bundled catalogue follows its structure table: slugs, titles, section counts and what each section holds.
TEST(GuideCatalogue, TheBundledGuidesFollowTheirTable) {
    struct Row {
        const char* slug;
        const char* title;
        // Needs 32 bits: the icon of "mcp-server", 0xF0616, does not fit into 16.
        char32_t icon;
        bool mirrored;
        int sections;
    };
    // The order of the rows is checked as well, since guide i is compared with row i.
    const Row rows[] = {
        {"tasks", "Tasks", 0xE15A, false, 11},
        {"projects-and-areas", "Projects & Areas", 0xF091, false, 8},
        {"goals", "Goals", 0xF07B, false, 8},
        {"habits", "Habits", 0xEEDD, false, 10},
        {"notes", "Notes", 0xEE93, false, 7},
        {"calendar", "Calendar", 0xEF11, false, 6},
        {"people-and-organizations", "People & Organizations", 0xE488, false, 8},
        {"tags-and-connections", "Tags & Connections", 0xE364, true, 6},
        {"productivity-system", "Getting Started", 0xE8F4, false, 6},
        {"ai-assistant", "AI Assistant", 0xEEA9, false, 8},
        {"mcp-server", "MCP Server", 0xF0616, false, 9},
    };
    const QList<Guide>& guides = helpGuides();
    // Stops the test on a different count, because the loop below uses the guide's index for rows
    // too.
    ASSERT_EQ(guides.size(), int(std::size(rows)));
    for (int i = 0; i < guides.size(); ++i) {
        const Guide& g = guides[i];
        EXPECT_EQ(g.slug, QString::fromLatin1(rows[i].slug));
        EXPECT_EQ(g.title, QString::fromUtf8(rows[i].title));
        EXPECT_EQ(g.icon, rows[i].icon) << rows[i].slug;
        EXPECT_EQ(g.iconMirrored, rows[i].mirrored) << rows[i].slug;
        EXPECT_EQ(g.sections.size(), rows[i].sections) << rows[i].slug;
        EXPECT_FALSE(g.subtitle.isEmpty());
        for (const GuideSection& s : g.sections) {
            EXPECT_FALSE(s.title.isEmpty());
            EXPECT_TRUE(s.intro || !s.items.isEmpty()) << "a section without an intro has cards: " << rows[i].slug;
            // A kind and a callout come together or not at all, so the bundled guides do not lean
            // on the default kind.
            EXPECT_EQ(s.calloutKind.has_value(), s.callout.has_value()) << s.title.toStdString();
            for (const GuideItem& item : s.items) {
                EXPECT_FALSE(item.title.isEmpty());
                EXPECT_FALSE(item.description.isEmpty());
            }
        }
    }
    EXPECT_EQ(findGuide(guides, QStringLiteral("tasks"))->sections.size(), 11);
    EXPECT_EQ(findGuide(guides, QStringLiteral("Tasks")), nullptr) << "slugs compare exactly";
}

// What the structure table says of each section: its callout kind ("" none), its cards, code blocks and
// whether it has an intro.
TEST(GuideCatalogue, SectionsHoldWhatTheTableSays) {
    struct SectionShape {
        const char* callout;
        int cards;
        int codeBlocks;
        bool intro;
        // How many of the section's cards carry an example, so never more than cards.
        int examples;
    };
    // Three of the guides are described in full, section by section in the order shown. The ninth
    // row of "tasks", for instance, is a section with an info callout, four cards, no code, an
    // intro, and an example on each of the four cards.
    const std::map<std::string, std::vector<SectionShape>> shapes{
        {"tasks",
         {{"info", 3, 0, true, 0},
          {"", 0, 0, true, 0},
          {"info", 6, 0, true, 0},
          {"tip", 4, 0, true, 0},
          {"tip", 0, 0, true, 0},
          {"tip", 0, 0, true, 0},
          {"info", 0, 0, true, 0},
          {"info", 4, 0, true, 0},
          {"info", 4, 0, true, 4},
          {"", 0, 0, true, 0},
          {"", 4, 0, false, 0}}},
        {"habits",
         {{"info", 0, 0, true, 0},
          {"", 0, 0, true, 0},
          {"", 2, 0, true, 2},
          {"tip", 2, 0, true, 2},
          {"tip", 4, 0, true, 3},
          {"tip", 0, 0, true, 0},
          {"tip", 0, 0, true, 0},
          {"", 0, 0, true, 0},
          {"", 4, 0, false, 0},
          {"", 5, 0, false, 0}}},
        {"mcp-server",
         {{"info", 3, 1, true, 0},
          {"info", 0, 0, true, 0},
          {"tip", 1, 0, true, 0},
          {"tip", 0, 1, true, 0},
          {"tip", 0, 2, true, 0},
          {"tip", 0, 1, true, 0},
          {"tip", 0, 1, true, 0},
          {"", 2, 1, true, 0},
          {"note", 4, 0, false, 0}}},
    };
    // The callout has to be checked first: shownCalloutKind() answers tip when no kind is set, so
    // a section without a callout would otherwise be taken for a tip. The label is lower-cased to
    // match the table, "Info" to "info".
    const auto kindName = [](const GuideSection& s) -> std::string {
        if (!s.callout)
            return "";
        return guideCalloutLook(s.shownCalloutKind()).label.toLower().toStdString();
    };
    for (const auto& [slug, expected] : shapes) {
        const Guide* guide = findGuide(helpGuides(), QString::fromStdString(slug));
        ASSERT_TRUE(guide) << slug;
        // Guards the indexing below. A failed ASSERT leaves the whole test, so the guides after
        // this one are then not compared.
        ASSERT_EQ(guide->sections.size(), int(expected.size())) << slug;
        for (size_t i = 0; i < expected.size(); ++i) {
            const GuideSection& s = guide->sections[int(i)];
            // Adds the guide and section title to the failures reported inside this round of the
            // loop, since the numbers alone would not tell which section is meant.
            SCOPED_TRACE(slug + ": " + s.title.toStdString());
            EXPECT_EQ(kindName(s), expected[i].callout);
            EXPECT_EQ(s.items.size(), expected[i].cards);
            EXPECT_EQ(s.codeBlocks.size(), expected[i].codeBlocks);
            EXPECT_EQ(s.intro.has_value(), expected[i].intro);
            // The lambda returns the optional itself, which counts as true when it holds a text,
            // even an empty one.
            EXPECT_EQ(std::count_if(s.items.begin(), s.items.end(), [](const GuideItem& it) { return it.example; }),
                      expected[i].examples);
        }
    }
}

TEST(GuideCatalogue, TheConnectionGuideShowsTheConfiguredServerAddress) {
    const Guide* guide = findGuide(helpGuides(), QStringLiteral("mcp-server"));
    ASSERT_TRUE(guide);
    const GuideCodeBlock& address = guide->sections[0].codeBlocks.at(0);
    EXPECT_EQ(address.label, QStringLiteral("SERVER URL"));
    // Only the scheme and the ending are checked, so the host may differ with the configuration.
    EXPECT_TRUE(guideCodeText(address).startsWith(QLatin1String("https://")));
    EXPECT_TRUE(guideCodeText(address).endsWith(QLatin1String("/mcp")));
    for (const GuideSection& s : guide->sections) {
        // Looks for the placeholder's name with its opening brace, so a placeholder left
        // unreplaced in one of this guide's blocks fails here, while the bare name would not.
        for (const GuideCodeBlock& block : s.codeBlocks)
            EXPECT_FALSE(guideCodeText(block).contains(QLatin1Char('{') + QStringLiteral("mcpServerUrl")));
    }
}

} // namespace
} // namespace korvella
