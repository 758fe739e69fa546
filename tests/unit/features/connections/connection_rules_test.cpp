/*
 * Checks the rules that turn links and backlinks into routes, row texts, allowed actions, feedback
 * targets, icons and colors. Most tests are tables: a case struct holds the input and the expected
 * answers, and one test body compares them with what the functions return. Two small builders make
 * the links and backlinks, with fixed ids that the expected values repeat, so changing a builder
 * changes many expectations. Only the test that opens links needs a provider container, a logger
 * and a navigator that records where it is sent.
 */
#include "core/services/interaction_logger.h"
#include "core/state/provider_container.h"
#include "data/session/session_providers.h"
#include "features/connections/connection_rows.h"
#include "features/connections/link_presentation.h"
#include "features/connections/link_routes.h"
#include "shared/components/sidebar/route_navigator.h"
#include "support/fake_link_repository.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

using test::linkedEntity;

// The source id and the canonical id differ on purpose, so an expected value shows which one was
// used: routes carry "series-1", feedback carries "occurrence-3". The defaults describe an
// established link found by the system, and each case changes just what it is about.
Backlink ruleBacklink(const char* sourceType, std::optional<QString> relation, const char* linkType = "related",
                      const char* sourceKind = "system", const char* state = "established") {
    return Backlink({.linkId = QStringLiteral("b1"),
                     .sourceType = QString::fromLatin1(sourceType),
                     .sourceId = QStringLiteral("occurrence-3"),
                     .canonicalId = QStringLiteral("series-1"),
                     .stackCount = 1,
                     .title = QStringLiteral("Journal"),
                     .linkType = QString::fromLatin1(linkType),
                     .relationType = std::move(relation),
                     .sourceKind = QString::fromLatin1(sourceKind),
                     .relationshipState = QString::fromLatin1(state),
                     .linkCreatedAt = DateTime::utc(2026, 3, 1)});
}

struct RouteCase {
    const char* kind;
    const char* id;
    const char* route;
};

class GraphNodeRoutes : public ::testing::TestWithParam<RouteCase> {};

// An item always gets some route: a kind with no page of its own falls back to "/".
TEST_P(GraphNodeRoutes, NeverGiveNone) {
    const RouteCase& c = GetParam();
    EXPECT_EQ(graphNodeRoute(QString::fromLatin1(c.kind), QString::fromLatin1(c.id)), QString::fromLatin1(c.route));
}

// The last three rows are the fallbacks: a kind without a page, an empty kind, and "Task", which
// shows that kinds are matched with their letter case.
INSTANTIATE_TEST_SUITE_P(
    Kinds, GraphNodeRoutes,
    ::testing::Values(RouteCase{"task", "t1", "/tasks/t1"}, RouteCase{"note", "n1", "/notes/n1"},
                      RouteCase{"person", "p1", "/people/p1"}, RouteCase{"organization", "o1", "/organizations/o1"},
                      RouteCase{"project", "j1", "/projects/j1"}, RouteCase{"area", "a1", "/areas/a1"},
                      RouteCase{"goal", "g1", "/goals/g1"}, RouteCase{"habit", "h1", "/habits/h1"},
                      RouteCase{"tag", "x", "/tags/x"}, RouteCase{"date", "2026-03-01", "/dates/2026-03-01"},
                      RouteCase{"section", "s1", "/"}, RouteCase{"", "x", "/"}, RouteCase{"Task", "t1", "/"}));

struct BacklinkOpenCase {
    const char* name;
    Backlink backlink;
    // The full expected location, query included, for a backlink shown on the item with id "p&1".
    const char* location;
    bool feedback;
};

void PrintTo(const BacklinkOpenCase& c, std::ostream* os) {
    *os << c.name;
}

class BacklinkRules : public ::testing::TestWithParam<BacklinkOpenCase> {};

TEST_P(BacklinkRules, OpenTheSourcesSeriesAndOfferFeedbackOnlyToEstablishedSystemMatches) {
    const BacklinkOpenCase& c = GetParam();
    // The id contains an ampersand to prove that it is encoded. Left as it is, "&" would end the
    // query value; encoded it becomes "%26", so "p&1" turns into "p%261".
    EXPECT_EQ(backlinkLocation(c.backlink, QStringLiteral("p&1")), QString::fromLatin1(c.location));
    EXPECT_EQ(backlinkOffersFeedback(c.backlink), c.feedback);
}

// Only a note's route carries the mention, and the relation is looked at before the link type:
// "similar_to" drops the mention even with link type "mention", while a missing relation lets that
// link type add it. Feedback takes an established system link whose relation is "references" or
// "similar_to"; changing just the state to "inferred" or the source to "manual" turns it off.
INSTANTIATE_TEST_SUITE_P(
    Backlinks, BacklinkRules,
    ::testing::Values(
        BacklinkOpenCase{"a note's mention", ruleBacklink("note", QStringLiteral("mentioned_in")),
                         "/notes/series-1?mention=p%261", false},
        BacklinkOpenCase{"a note naming the item", ruleBacklink("note", QStringLiteral("references")),
                         "/notes/series-1?mention=p%261", true},
        BacklinkOpenCase{"a similar note, even of link type mention",
                         ruleBacklink("note", QStringLiteral("similar_to"), "mention"), "/notes/series-1", true},
        BacklinkOpenCase{"a note of link type mention without a relation",
                         ruleBacklink("note", std::nullopt, "mention"), "/notes/series-1?mention=p%261", false},
        BacklinkOpenCase{"a plain note link", ruleBacklink("note", std::nullopt), "/notes/series-1", false},
        BacklinkOpenCase{"a task never carries the mention", ruleBacklink("task", QStringLiteral("mentioned_in")),
                         "/tasks/series-1", false},
        BacklinkOpenCase{"an inferred match",
                         ruleBacklink("task", QStringLiteral("references"), "related", "system", "inferred"),
                         "/tasks/series-1", false},
        BacklinkOpenCase{"a manual link", ruleBacklink("task", QStringLiteral("references"), "related", "manual"),
                         "/tasks/series-1", false},
        BacklinkOpenCase{"a date", ruleBacklink("date", std::nullopt), "/dates/series-1", false}));

struct LinkRowCase {
    const char* name;
    LinkedEntity link;
    // Two flags in this order: may be removed, may be given feedback.
    LinkRowActions actions;
    const char* subtitle;
};

void PrintTo(const LinkRowCase& c, std::ostream* os) {
    *os << c.name;
}

// A stack of 1 keeps the series part out of the subtitle, so only the case that passes 4 gets it.
LinkedEntity ruleLink(const char* sourceKind, std::optional<QString> relation, std::optional<QString> explanation = {},
                      std::optional<QString> verdict = {}, qint64 stack = 1) {
    return linkedEntity(QStringLiteral("l1"), QStringLiteral("Call Ana"), QString::fromLatin1(sourceKind),
                        std::move(relation))
        .copyWith({.stackCount = stack, .feedbackVerdict = std::move(verdict), .explanation = std::move(explanation)});
}

class LinkRowRules : public ::testing::TestWithParam<LinkRowCase> {};

TEST_P(LinkRowRules, GiveEachRowItsActionsAndSubtitle) {
    const LinkRowCase& c = GetParam();
    EXPECT_EQ(linkRowActions(c.link), c.actions);
    // Read as UTF-8 because the separating dot is not ASCII; Latin-1 would turn its two bytes into
    // two characters.
    EXPECT_EQ(linkRowSubtitle(c.link), QString::fromUtf8(c.subtitle));
}

// A subtitle is built from parts in a fixed order: the series, the explanation or else the
// relation's own wording, who made the link, and the user's verdict. Parts that don't apply are
// left out, so a structural row has no maker and a manual reference says only "You linked this".
// Remove belongs to manual links. Feedback belongs to system links by reference or similarity, not
// to mentions, and having a verdict already does not take it away.
INSTANTIATE_TEST_SUITE_P(
    Links, LinkRowRules,
    ::testing::Values(
        LinkRowCase{
            "manual: remove only", ruleLink("manual", QStringLiteral("references")), {true, false}, "You linked this"},
        LinkRowCase{"system reference: feedback only",
                    ruleLink("system", QStringLiteral("references")),
                    {false, true},
                    "Found by name in this item's text · Found by Korvella"},
        LinkRowCase{"system similarity, confirmed",
                    ruleLink("system", QStringLiteral("similar_to"), std::nullopt, QStringLiteral("confirmed")),
                    {false, true},
                    "Meaning overlaps with this item · Found by Korvella · confirmed by you"},
        LinkRowCase{"system mention: neither",
                    ruleLink("system", QStringLiteral("mentioned_in")),
                    {false, false},
                    "Tagged in your writing · Found by Korvella"},
        LinkRowCase{"structural: neither",
                    ruleLink("structural", QStringLiteral("in_project")),
                    {false, false},
                    "Filed in this project"},
        LinkRowCase{"the explanation comes first",
                    ruleLink("system", QStringLiteral("references"), QStringLiteral("Named twice")),
                    {false, true},
                    "Named twice · Found by Korvella"},
        LinkRowCase{"a recurring series",
                    ruleLink("manual", std::nullopt, std::nullopt, std::nullopt, 4),
                    {true, false},
                    "Recurring series · 4 occurrences · You linked this"}));

TEST(ConnectionsPanelRows, ShowALinkThatIsAlsoABacklinkOnceAndCallEmptyOnlyWhenAllLoaded) {
    // "b1" is also the link id that the backlink builder gives, so this item arrives both as a
    // link and as a backlink.
    const LinksPage page(
        {.links = {linkedEntity(QStringLiteral("l1")), linkedEntity(QStringLiteral("b1")),
                   linkedEntity(QStringLiteral("s1"), QStringLiteral("Home"), QStringLiteral("structural"))},
         .hasMore = false});
    const QList<Backlink> backlinks{ruleBacklink("note", std::nullopt)};
    const ConnectionsPanelRows rows = connectionsPanelRows(page, backlinks, QList<LinkedEntity>{});
    // "b1" is dropped from the linked rows because the backlink already shows it, and "s1" moves
    // to the structural rows, which leaves "l1".
    EXPECT_EQ(test::linkIds(rows.linked), QStringList{"l1"});
    EXPECT_EQ(test::linkIds(rows.structural), QStringList{"s1"});
    EXPECT_FALSE(rows.empty);

    // Starts from the one input that counts as empty, then spoils a single condition at a time:
    // page not loaded, backlinks not loaded, third list not loaded, and more links still to fetch.
    // Showing "empty" in any of those states would be premature.
    const LinksPage none({.links = {}, .hasMore = false});
    EXPECT_TRUE(connectionsPanelRows(none, QList<Backlink>{}, QList<LinkedEntity>{}).empty);
    EXPECT_FALSE(connectionsPanelRows(std::nullopt, QList<Backlink>{}, QList<LinkedEntity>{}).empty);
    EXPECT_FALSE(connectionsPanelRows(none, std::nullopt, QList<LinkedEntity>{}).empty);
    EXPECT_FALSE(connectionsPanelRows(none, QList<Backlink>{}, std::nullopt).empty);
    EXPECT_FALSE(
        connectionsPanelRows(LinksPage({.links = {}, .hasMore = true}), QList<Backlink>{}, QList<LinkedEntity>{})
            .empty);
}

// The direction depends on who holds the link. For a link, the item on screen (person p1) is the
// source and the linked note is the target. For a backlink the two swap: the note is the source
// and p1 the target. In both cases the title is that of the other item, not of the one on screen.
TEST(FeedbackTargets, RunFromTheLinkingItemToTheLinkedOne) {
    const LinkedEntity link = linkedEntity(QStringLiteral("l1"), QStringLiteral("Call"));
    EXPECT_EQ(feedbackTargetForLink(link, QStringLiteral("person"), QStringLiteral("p1")),
              (FeedbackTarget{"l1", "person", "p1", "note", "n-l1", "Call"}));
    // The source is "occurrence-3" rather than "series-1": feedback goes to the very item that
    // holds the link, although opening the backlink leads to the series.
    EXPECT_EQ(
        feedbackTargetForBacklink(ruleBacklink("note", std::nullopt), QStringLiteral("person"), QStringLiteral("p1")),
        (FeedbackTarget{"b1", "note", "occurrence-3", "person", "p1", "Journal"}));
}

TEST(SuggestionKindLines, NameTheSeriesFromTwoOccurrences) {
    EXPECT_EQ(suggestionKindLine(linkedEntity(QStringLiteral("s1"))), QStringLiteral("Note"));
    EXPECT_EQ(suggestionKindLine(linkedEntity(QStringLiteral("s1")).copyWith({.stackCount = 2})),
              QStringLiteral("Note series · 2"));
    // A single occurrence gives no series text, so the wording begins at a count of 2.
    EXPECT_EQ(recurringSeriesText(1), QString());
}

// Keeps the requested locations in call order and goes nowhere. A push is stored bare while go and
// replace get a prefix, so comparing with bare locations also proves that push was the method
// called.
class RecordingNavigator final : public RouteNavigator {
public:
    void go(const QString& location) override { pushed << QStringLiteral("go ") + location; }
    void push(const QString& location) override { pushed << location; }
    void replace(const QString& location) override { pushed << QStringLiteral("replace ") + location; }
    // There is no page stack behind this navigator, so it reports nothing to go back to and pop
    // does nothing.
    bool canPop() const override { return false; }
    void pop() override {}
    QString location() const override { return {}; }
    QStringList pushed;
};

TEST(OpeningLinks, RecordTheClickUnlessStructuralAndPushTheCanonicalItem) {
    // The test keeps a pointer to the same logger that the container hands out, so it can watch
    // the queue grow as links are opened.
    auto logger = std::make_shared<InteractionLogger>(nullptr);
    ProviderContainer container{interactionsLoggerProvider.overrideWithValue(logger)};
    RecordingNavigator navigator;

    // The canonical id is set apart from the item's own id, so the expected "/notes/series-9"
    // shows that the canonical one is opened.
    openLinkedEntity(container, navigator,
                     linkedEntity(QStringLiteral("l1")).copyWith({.canonicalId = QStringLiteral("series-9")}));
    EXPECT_EQ(logger->queued(), 1);
    // A structural link is still opened, as "/notes/n-l2" in the list below shows; only the
    // recording is skipped.
    openLinkedEntity(container, navigator,
                     linkedEntity(QStringLiteral("l2"), QStringLiteral("Home"), QStringLiteral("structural")));
    EXPECT_EQ(logger->queued(), 1) << "structural rows record nothing";
    openBacklink(container, navigator, ruleBacklink("note", QStringLiteral("mentioned_in")), QStringLiteral("p1"));
    // Two entries for three openings: the first link and the backlink.
    EXPECT_EQ(logger->queued(), 2);
    EXPECT_EQ(navigator.pushed, (QStringList{"/notes/series-9", "/notes/n-l2", "/notes/series-1?mention=p1"}));
    logger->dispose();
}

struct KindPresentationCase {
    const char* kind;
    const char* label;
    const char* plural;
    // Compared with QColor::rgb(), which reports full opacity whatever the color's alpha is, so
    // each expected value has to start with 0xFF.
    QRgb color;
    char32_t icon;
    NodeShape shape;
};

class KindPresentation : public ::testing::TestWithParam<KindPresentationCase> {};

// Label, plural, color, icon and shape are looked up by separate functions from the same kind
// word, so the test asks all of them and shows when one disagrees with the rest.
TEST_P(KindPresentation, ComesFromOneTable) {
    const KindPresentationCase& c = GetParam();
    const QString kind = QString::fromLatin1(c.kind);
    EXPECT_EQ(entityKindLabel(kind), QString::fromLatin1(c.label));
    EXPECT_EQ(graphKindPluralLabel(kind), QString::fromLatin1(c.plural));
    EXPECT_EQ(entityKindColor(kind).rgb(), c.color);
    EXPECT_EQ(entityKindIcon(kind), c.icon);
    EXPECT_EQ(nodeShapeForKind(kind), c.shape);
    // The note icon is the only one mirrored among the kinds listed here.
    EXPECT_EQ(entityKindIconMirrored(kind), kind == QLatin1String("note"));
}

// The last two rows show what a kind without an entry of its own gets: its word as given, the same
// word with "s" added, and a shared color, icon and circle. "Task" with a capital lands there too,
// so its label looks right while its color and shape are not those of "task".
INSTANTIATE_TEST_SUITE_P(
    Kinds, KindPresentation,
    ::testing::Values(KindPresentationCase{"task", "Task", "Tasks", 0xFF3E5766, 0xE15A, NodeShape::roundedSquare},
                      KindPresentationCase{"note", "Note", "Notes", 0xFFD99C3B, 0xF230, NodeShape::roundedSquare},
                      KindPresentationCase{"person", "Person", "People", 0xFFC79472, 0xE497, NodeShape::circle},
                      KindPresentationCase{"organization", "Organization", "Organizations", 0xFF7A8560, 0xEF0B,
                                           NodeShape::diamond},
                      KindPresentationCase{"project", "Project", "Projects", 0xFF8E6B8E, 0xF091, NodeShape::hexagon},
                      KindPresentationCase{"area", "Area", "Areas", 0xFF5E8B86, 0xEF37, NodeShape::hexagon},
                      KindPresentationCase{"goal", "Goal", "Goals", 0xFFB58A4C, 0xF07B, NodeShape::circle},
                      KindPresentationCase{"habit", "Habit", "Habits", 0xFF6B7DA3, 0xE3BB, NodeShape::circle},
                      KindPresentationCase{"date", "Date", "Dates", 0xFFC79472, 0xE122, NodeShape::circle},
                      KindPresentationCase{"tag", "tag", "tags", 0xFF7A8560, 0xE380, NodeShape::circle},
                      KindPresentationCase{"Task", "Task", "Tasks", 0xFF7A8560, 0xE380, NodeShape::circle}));

struct RelationshipCase {
    const char* name;
    const char* linkType;
    // No value and an empty string are different inputs here, and the cases cover both.
    std::optional<QString> relationType;
    RelationshipKind kind;
    const char* label;
};

void PrintTo(const RelationshipCase& c, std::ostream* os) {
    *os << c.name;
}

class RelationshipKinds : public ::testing::TestWithParam<RelationshipCase> {};

TEST_P(RelationshipKinds, PreferTheRelationTypeThenTheLinkType) {
    const RelationshipCase& c = GetParam();
    EXPECT_EQ(relationshipKindOf(QString::fromLatin1(c.linkType), c.relationType), c.kind);
    // Binding to a const reference is valid whether the function returns a reference or a value,
    // since a returned temporary would live as long as the reference.
    const RelationshipPresentation& shown =
        relationshipPresentationFor(QString::fromLatin1(c.linkType), c.relationType);
    EXPECT_EQ(shown.kind, c.kind);
    EXPECT_EQ(shown.label, QString::fromUtf8(c.label));
}

// The relation wins when it is a known word: "works_at" beats "in_area". An unknown, missing or
// empty relation hands over to the link type, so "knows" with "in_area" gives Area. When neither
// is known the result is Linked. The word "related" is itself unknown and ends up as Linked,
// whereas "similar_to" is the one displayed as "Related".
INSTANTIATE_TEST_SUITE_P(
    Relations, RelationshipKinds,
    ::testing::Values(
        RelationshipCase{"the relation decides", "in_area", QStringLiteral("works_at"), RelationshipKind::worksAt,
                         "Workplace"},
        RelationshipCase{"an unknown relation falls to the link type", "in_area", QStringLiteral("knows"),
                         RelationshipKind::inArea, "Area"},
        RelationshipCase{"no relation", "subgoal_of", std::nullopt, RelationshipKind::subgoalOf, "Subgoal"},
        RelationshipCase{"an empty relation", "suborg_of", QString(), RelationshipKind::suborgOf, "Team"},
        RelationshipCase{"related is no relationship word", "related", QStringLiteral("related"),
                         RelationshipKind::linked, "Linked"},
        RelationshipCase{"both empty", "", QString(), RelationshipKind::linked, "Linked"},
        RelationshipCase{"similar_to presents as Related", "related", QStringLiteral("similar_to"),
                         RelationshipKind::similarTo, "Related"},
        RelationshipCase{"case matters", "related", QStringLiteral("References"), RelationshipKind::linked, "Linked"},
        RelationshipCase{"a mention", "mention", QStringLiteral("mentioned_in"), RelationshipKind::mentionedIn,
                         "@mentioned"}));

// The position in this list is the numeric value of the kind, so reordering the enum without
// reordering the words fails here. It also checks that each presentation sits at the index of its
// own kind, which a lookup by position would depend on.
TEST(RelationshipPresentations, OnePerKindInOrderWithItsWireWord) {
    const QStringList words{"mentioned_in", "references",    "similar_to", "works_at",   "in_project",
                            "in_area",      "subproject_of", "suborg_of",  "subgoal_of", ""};
    // Runs over indexes 0 to 9; the last kind has an empty wire word.
    for (int i = 0; i < words.size(); ++i) {
        const auto kind = static_cast<RelationshipKind>(i);
        EXPECT_EQ(relationshipPresentation(kind).kind, kind);
        EXPECT_EQ(relationshipWireWord(kind), words[i]);
    }
    // The way back is closed for the empty word: parsing it gives no kind, not the one whose wire
    // word is empty.
    EXPECT_EQ(parseRelationshipKind(QString()), std::nullopt);
    // These two relationships borrow the icon of an entity kind, so changing the goal or tag icon
    // changes them as well.
    EXPECT_EQ(relationshipPresentation(RelationshipKind::subgoalOf).icon, entityKindIcon(QStringLiteral("goal")));
    EXPECT_EQ(relationshipPresentation(RelationshipKind::linked).icon, entityKindIcon(QStringLiteral("tag")));
}

// The ink is chosen from the kind's color, so altering a color in the kind table can flip the text
// on it from dark to white and fail here.
TEST(ContrastInk, IsDarkOnTheLightKindsAndWhiteOnTheDarkOnes) {
    const QColor dark(0x24, 0x1F, 0x1B);
    // The kind is streamed into the message because the loop would otherwise not say which color
    // failed.
    for (const char* kind : {"note", "person", "organization", "area", "goal"})
        EXPECT_EQ(contrastInkFor(entityKindColor(QString::fromLatin1(kind))), dark) << kind;
    for (const char* kind : {"task", "project", "habit"})
        EXPECT_EQ(contrastInkFor(entityKindColor(QString::fromLatin1(kind))), QColor(Qt::white)) << kind;
    // The ratio is (lighter + 0.05) / (darker + 0.05) on relative luminance. White has 1 and black
    // 0, so 1.05 / 0.05 = 21, the highest value there is.
    EXPECT_NEAR(contrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
    // Swapping the arguments must not matter: the lighter color goes on top whichever comes first.
    EXPECT_NEAR(contrastRatio(Qt::white, Qt::black), 21.0, 1e-9);
    // A color against itself gives 1, the lowest ratio. The tolerance allows for floating-point
    // rounding.
    EXPECT_NEAR(contrastRatio(dark, dark), 1.0, 1e-9);
}

} // namespace
} // namespace korvella
