// "Save as Note" without widgets: the suggested title, the places offered, the document the new note keeps and
// the request and message that follow.
#include "features/editor/engine/document_text.h"
#include "features/notes/scratch_pad_save_as_note.h"
#include "support/note_server_fakes.h"
#include "support/project_fixtures.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

// Beside the input text these are the expected results. fromFirstLine is checked separately, as it
// tells a title found in the text from the fallback "Quick Note".
struct TitleSplitCase {
    const char* name;
    QString text;
    QString title;
    QString body;
    bool fromFirstLine;
};

// The title is the first line that is not blank, if it has at most 50 characters and more text
// follows. A single line stays the body even when short, or the body would be empty. A first line
// that is too long stays in the body too, so no text is lost.
TEST(ScratchPadTitleSplit, TakesAShortFirstLineFollowedByMoreAsTheTitle) {
    const QString fifty(50, QLatin1Char('a'));
    const QString fiftyOne(51, QLatin1Char('a'));
    // The last case counts characters as a reader sees them: 49 letters plus a thumb with a skin
    // tone, which is two code points and four QChars, give a QString size of 53 but 50 characters,
    // so the line still fits.
    const TitleSplitCase cases[] = {
        {"three lines", "Groceries\nmilk\neggs", "Groceries", "milk\neggs", true},
        {"one short line", "Call Ann", "Quick Note", "Call Ann", false},
        {"one long line", fiftyOne, "Quick Note", fiftyOne, false},
        {"first line of 50", fifty + "\nmore", fifty, "more", true},
        {"first line of 51", fiftyOne + "\nmore", "Quick Note", fiftyOne + "\nmore", false},
        {"leading blank lines and spaces", "\n\n   Groceries  \n  milk\n\n", "Groceries", "milk", true},
        {"blank lines between", "Plan\n\n\nstep one", "Plan", "step one", true},
        {"50 user-perceived characters", QString(49, QLatin1Char('a')) + QStringLiteral("👍🏽\nx"),
         QString(49, QLatin1Char('a')) + QStringLiteral("👍🏽"), "x", true},
    };
    for (const TitleSplitCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ScratchPadTitleSplit split = splitScratchPadText(c.text);
        EXPECT_EQ(split.title, c.title);
        EXPECT_EQ(split.body, c.body);
        EXPECT_EQ(split.titleFromFirstLine, c.fromFirstLine);
    }
}

// archived_at is set on the JSON before parsing, so the archived state goes through fromJson like
// the other fields.
Project scratchPadTestProject(const char* id, const char* name, std::optional<const char*> area,
                              std::optional<const char*> parent, bool archived) {
    Json json = test::projectJson(id, name, area, parent);
    if (archived)
        json["archived_at"] = "2026-02-01T00:00:00.000Z";
    return Project::fromJson(json);
}

TEST(SaveLocationOptions, ListAreasWithTheirProjectsThenEveryProjectWithoutAnArea) {
    const QList<AreaWithProjects> areas{
        test::makeAreaTree("a1", "Work",
                           {test::projectNodeJson("p1", "Launch", "a1", {test::projectJson("s1", "Docs", "a1", "p1")}),
                            test::projectNodeJson("p2", "Hiring", "a1")}),
        test::makeAreaTree("a2", "Home"),
    };
    // Launch is in this list and in the tree under Work, yet appears once, because the flat list
    // adds only projects without an area. Seeds has a parent but no area, so it is added as well
    // and is not indented under Garden.
    const QList<Project> projects{
        scratchPadTestProject("p1", "Launch", "a1", std::nullopt, false),
        scratchPadTestProject("p3", "Garden", std::nullopt, std::nullopt, false),
        scratchPadTestProject("p4", "Old trip", std::nullopt, std::nullopt, true),
        scratchPadTestProject("s2", "Seeds", std::nullopt, "p3", false),
    };
    const QList<SaveLocationOption> options = buildLocationOptions(areas, projects);
    // Two spaces per depth put order, label and nesting into one list to compare: Launch at depth
    // 1 becomes "  Launch".
    QStringList shown;
    for (const SaveLocationOption& option : options)
        shown << QStringLiteral("%1%2").arg(QString(option.depth * 2, QLatin1Char(' ')), option.label);
    // The tree's projects under their area (not its sub-projects); projects without an area at depth 0 whatever
    // their state.
    EXPECT_EQ(shown, (QStringList{"Work", "  Launch", "  Hiring", "Home", "Garden", "Old trip", "Seeds"}));

    // An option names one target: the area row has only an area id and the project row only a
    // project id, though Launch belongs to a1.
    EXPECT_EQ(options.at(0), (SaveLocationOption{QStringLiteral("a1"), std::nullopt, QStringLiteral("Work"),
                                                 saveLocationAreaGlyph, 0}));
    EXPECT_EQ(options.at(1), (SaveLocationOption{std::nullopt, QStringLiteral("p1"), QStringLiteral("Launch"),
                                                 saveLocationProjectGlyph, 1}));
    EXPECT_TRUE(inboxLocationOption().isInbox());
    EXPECT_EQ(inboxLocationOption().label, QStringLiteral("Inbox"));
}

TEST(ScratchPadCreateRequest, CarriesThePlaceChosenAndNamesItInTheMessage) {
    // The fields are title, content, area, project and the label of the place. Without a label the
    // message says Inbox. The document text is passed separately and reaches the request
    // unchanged, here as "{}".
    const SaveNoteResult inbox{"Groceries", "milk\neggs", std::nullopt, std::nullopt, std::nullopt};
    const CreateNoteRequest toInbox = scratchPadCreateNoteRequest(inbox, QStringLiteral("{}"));
    EXPECT_EQ(toInbox.title(), std::optional<QString>(QStringLiteral("Groceries")));
    EXPECT_EQ(toInbox.content(), std::optional<QString>(QStringLiteral("milk\neggs")));
    EXPECT_EQ(toInbox.contentDelta(), std::optional<QString>(QStringLiteral("{}")));
    EXPECT_FALSE(toInbox.areaId());
    EXPECT_FALSE(toInbox.projectId());
    EXPECT_FALSE(toInbox.isPinned());
    EXPECT_FALSE(toInbox.id());
    EXPECT_EQ(scratchPadSavedMessage(inbox.placeLabel, QStringLiteral("Groceries")),
              QStringLiteral("Saved to Inbox: \"Groceries\""));

    const SaveNoteResult project{"Plan", "", std::nullopt, QStringLiteral("p1"), QStringLiteral("Launch")};
    const CreateNoteRequest toProject = scratchPadCreateNoteRequest(project, QStringLiteral("{}"));
    EXPECT_FALSE(toProject.areaId());
    EXPECT_EQ(toProject.projectId(), std::optional<QString>(QStringLiteral("p1")));
    EXPECT_EQ(scratchPadSavedMessage(project.placeLabel, QStringLiteral("Plan")),
              QStringLiteral("Saved to Launch: \"Plan\""));
}

// An entry may hold several lines, as "Plan\nstep one" does in a case below, so entries and lines
// of text are not the same thing.
BlockDocument scratchPadTestDocument(const QStringList& lines) {
    return readBlockDocumentText(test::editorDocumentText(lines));
}

QString scratchPadTestText(const BlockDocument& document) {
    return documentToPlainText(blockDocumentToJson(document));
}

struct WithoutTitleCase {
    const char* name;
    QStringList lines;
    QString title;
    QString remaining;
};

// The cut goes by lines, not by blocks: "Plan\nstep one" loses only "Plan". It happens only if the
// first line with text equals the title, and blank lines around that line leave no trace in the
// text read back.
TEST(ScratchPadDocumentWithoutTitle, LeavesTheTitleLineOutOfTheKeptDocument) {
    const WithoutTitleCase cases[] = {
        {"three lines", {"Groceries", "milk", "eggs"}, "Groceries", "milk\neggs"},
        {"blank lines around the title", {"", "  ", "Groceries", "", "milk"}, "Groceries", "milk"},
        {"a block holding several lines", {"Plan\nstep one", "step two"}, "Plan", "step one\nstep two"},
        {"title only", {"Plan", ""}, "Plan", ""},
        // Not the line the title came from (the user's text differs): nothing is cut.
        {"another first line", {"Groceries", "milk"}, "Shopping", "Groceries\nmilk"},
    };
    for (const WithoutTitleCase& c : cases) {
        SCOPED_TRACE(c.name);
        const BlockDocument kept = scratchPadDocumentWithoutTitleLine(scratchPadTestDocument(c.lines), c.title);
        EXPECT_EQ(scratchPadTestText(kept), c.remaining);
        EXPECT_FALSE(kept.blocks().empty()) << "always a document the editor can open";
    }
}

// The content is the second choice, since the two can differ, as "old text" and "new\ntext" do
// here. Both "[1,2]", which is valid JSON but no document, and text that is not JSON fall back to
// the content instead of failing.
TEST(ScratchPadStoredText, ReadsTheDocumentFirstThenTheContent) {
    const Note withDocument =
        test::noteFixture("pad", QStringLiteral("old text"), test::editorDocumentText({"new", "text"}));
    EXPECT_EQ(scratchPadStoredPlainText(withDocument), QStringLiteral("new\ntext"));
    EXPECT_EQ(scratchPadStoredPlainText(test::noteFixture("pad", QStringLiteral("plain"), QStringLiteral("[1,2]"))),
              QStringLiteral("plain"));
    EXPECT_EQ(scratchPadStoredPlainText(test::noteFixture("pad", QStringLiteral("plain"), QStringLiteral("not json"))),
              QStringLiteral("plain"));
    EXPECT_EQ(scratchPadStoredPlainText(test::noteFixture("pad", std::nullopt, QStringLiteral(""))), QString());
}

} // namespace
} // namespace korvella
