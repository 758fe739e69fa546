/*
 * Checks how the editor finds, edits and opens links. Lookups take a parsed document with an
 * offset or a selection and return a range or a target. Edits go through applyLinkResult, which
 * changes an EditorState and must leave a single undo step, or none when nothing changed. Opening
 * goes through a launcher passed in as a function, so the tests can record what would have been
 * launched.
 */
#include "features/editor/engine/editor_links.h"
#include "support/editor_notation.h"

#include <gtest/gtest.h>

#include <string>

namespace korvella {
namespace {

TEST(LinkRange, GroupsNeighbouringRunsOfTheSameTarget) {
    struct Case {
        const char* name;
        const char* notation;
        int tapped;
        int start;
        int length;
    };
    // Runs are joined while their target is equal, whatever their other formatting: after "x" at
    // 0, the runs "ab", "cd" and "e" cover 1 to 5, giving start 1 and length 5 from either tapped
    // run. A run owns its first offset but not its end, so offset 2 between two links belongs to
    // the second.
    const Case cases[] = {
        {"a link in the middle", "p:ab <href=u>cd</> ef", 3, 3, 2},
        {"one target over a bold part", "p:x<href=u>ab</><bold,href=u>cd</><href=u>e</>y", 3, 1, 5},
        {"tapped on the bold part", "p:x<href=u>ab</><bold,href=u>cd</><href=u>e</>y", 4, 1, 5},
        {"neighbouring targets are separate", "p:<href=a>ab</><href=b>cd</>", 2, 2, 2},
        {"the first of them", "p:<href=a>ab</><href=b>cd</>", 0, 0, 2},
        {"plain text is no link", "p:ab <href=u>cd</>", 0, 0, 0},
        {"past the text", "p:<href=u>cd</>", 9, 0, 0},
        {"a block without text", "hr", 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto noted = test::parseNotation(QString::fromUtf8(c.notation));
        // A miss is reported as an empty range at offset 0 that still carries the path, not as a
        // missing value.
        EXPECT_EQ(linkRangeAt(noted.document, {0}, c.tapped), (LinkRange{{0}, c.start, c.length}));
    }
}

TEST(CurrentLinkTarget, IsTheFirstTargetInTheTouchedBlocks) {
    struct Case {
        const char* name;
        const char* notation;
        std::optional<QString> target;
    };
    // The whole text of a touched block is searched, including parts outside the selection. Blocks
    // are visited in document order with nested ones included, and the first target found wins.
    const Case cases[] = {
        {"a link elsewhere in the block", "p:<href=u>x</> [ab]", QStringLiteral("u")},
        {"the first of two", "p:[a<href=v>b</>]<href=u>c</>", QStringLiteral("v")},
        {"in a later touched block", "p:[a\nb:b<href=w>c</>]", QStringLiteral("w")},
        {"a nested block in between", "p:[a\n  b:<href=n>x</>\np:b]", QStringLiteral("n")},
        {"blocks outside the selection do not count", "p:[ab]\np:<href=u>x</>", std::nullopt},
        {"no link", "p:[ab]", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto noted = test::parseNotation(QString::fromUtf8(c.notation));
        // The selection is dereferenced below, so a row without one must stop the test.
        ASSERT_TRUE(noted.selection.has_value());
        EXPECT_EQ(currentLinkTarget(noted.document, *noted.selection), c.target);
    }
}

TEST(ApplyLinkResult, SetsOrRemovesTheTargetInOneStep) {
    struct Case {
        const char* name;
        const char* before;
        LinkRange range;
        LinkDialogResult result;
        const char* after;
    };
    // The answer has three meanings: no value leaves the link alone, an empty string removes it,
    // and other text replaces the target. In "ab cd" the link starts after three characters, hence
    // {0}, 3, 2. Removal takes away the target alone, so bold text stays bold.
    const Case cases[] = {
        {"edit exactly the link's characters",
         "p:ab <href=u>cd</><bold>x</>",
         {{0}, 3, 2},
         QStringLiteral("v"),
         "p:ab <href=v>cd</><bold>x</>"},
        {"remove with an empty answer", "p:ab <bold,href=u>cd</> ef", {{0}, 3, 2}, QString(), "p:ab <bold>cd</> ef"},
        {"no answer changes nothing", "p:ab <href=u>cd</>", {{0}, 3, 2}, std::nullopt, "p:ab <href=u>cd</>"},
        {"an empty range changes nothing", "p:ab", {{0}, 0, 0}, QStringLiteral("v"), "p:ab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto noted = test::parseNotation(QString::fromUtf8(c.before));
        EditorState state(noted.document);
        applyLinkResult(state, c.range, c.result);
        EXPECT_EQ(test::notation(state.document()), QString::fromUtf8(c.after));
        // Rows that change nothing record no undo step, so there is nothing to take back for them.
        if (state.canUndo()) {
            state.undo();
            EXPECT_EQ(test::notation(state.document()), QString::fromUtf8(c.before));
            EXPECT_FALSE(state.canUndo());
        }
    }
}

TEST(ApplyLinkResult, CoversTheSelectedTextAcrossBlocks) {
    // The selection runs from offset 1 of the first block to offset 1 of the third. The divider
    // between them has no text and is passed over, and both text parts belong to one undo step.
    const auto noted = test::parseNotation(QStringLiteral("p:a[b\nhr\nq:c]d"));
    EditorState state(noted.document);
    EXPECT_TRUE(applyLinkResult(state, *noted.selection, QStringLiteral("https://x.org")));
    EXPECT_EQ(test::notation(state.document()),
              QStringLiteral("p:a<href=https://x.org>b</>\nhr\nq:<href=https://x.org>c</>d"));
    state.undo();
    EXPECT_FALSE(state.canUndo()) << "one step";
    // A caret covers no characters, so there is nothing to link and the answer is false.
    EXPECT_FALSE(applyLinkResult(state, EditorSelection::caret({0}, 1), QStringLiteral("u")));
}

TEST(LinkOpen, LaunchesOnlyWebMailAndPhoneTargets) {
    struct Case {
        const char* target;
        bool launched;
    };
    // Surrounding spaces and the case of the scheme do not matter, but http needs a host. Relative
    // targets are refused here although isAllowedLinkTarget lets them stay in pasted text: keeping
    // a link and handing it to the system are separate decisions.
    const Case cases[] = {
        {"https://example.org/a?b=1", true},
        {"HTTP://EXAMPLE.ORG", true},
        {"  https://example.org  ", true},
        {"mailto:ada@example.org", true},
        {"tel:+15551234", true},
        {"http://", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"java\tscript:alert(1)", false},
        {"ftp://example.org", false},
        {"custom-app://open", false},
        {"notes/1", false},
        {"//example.org/x", false},
        {"#top", false},
        {"", false},
        {"not a url at all", false},
        {"https://exa mple.org", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        QList<QUrl> opened;
        const bool answer = openLinkTarget(QString::fromUtf8(c.target), [&](const QUrl& url) {
            opened << url;
            return true;
        });
        EXPECT_EQ(answer, c.launched);
        // A refused target must never reach the launcher, and an accepted one must reach it
        // exactly once. The separate predicate has to agree with the opener for the same string.
        EXPECT_EQ(opened.size(), c.launched ? 1 : 0);
        EXPECT_EQ(isLaunchableLinkTarget(QString::fromUtf8(c.target)), c.launched);
    }
}

// An accepted target is not yet a success: the launcher's own false is passed on, and an empty
// launcher also gives false.
TEST(LinkOpen, AnswersWhatTheLauncherAnswered) {
    EXPECT_FALSE(openLinkTarget(QStringLiteral("https://x.org"), [](const QUrl&) { return false; }));
    EXPECT_FALSE(openLinkTarget(QStringLiteral("https://x.org"), LinkLauncher()));
}

} // namespace
} // namespace korvella
