/*
 * Feeds small JSON objects to the readers of links, backlinks, link pages, feedback answers and
 * aliases, and checks either the values read or the error thrown. A builder gives a valid object,
 * linkJsonWith and linkJsonWithout change or drop single keys of it, and a reader lambda turns the
 * parsed record into one line of text. One parameterised test compares that line, or the caught
 * error's text, with the expected string, so a new case is a table row and needs no new test body.
 * Two plain tests at the end cover the other direction, from record to JSON.
 */
#include "core/json/json.h"
#include "data/models/entity_alias.h"
#include "data/models/link.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace korvella {
namespace {

// The writing test compares the writer's keys with this object's keys in sequence, so a key added,
// dropped or moved here must match what LinkedEntity writes. It holds all fifteen keys,
// canonical_id being the one null.
Json fullLinkedEntityJson() {
    return Json{{"id", "l1"},
                {"entity_type", "note"},
                {"entity_id", "n1"},
                {"canonical_id", nullptr},
                {"stack_count", 1},
                {"title", "Meeting"},
                {"link_type", "mention"},
                {"context_snippet", "…with Ana…"},
                {"is_completed", true},
                {"source_kind", "system"},
                {"relation_type", "references"},
                {"weight", 0.5},
                {"relationship_state", "established"},
                {"feedback_verdict", "confirmed"},
                {"explanation", "Named in the note"}};
}

// feedback_verdict stays although it is null, because the reader demands the key and accepts null
// as its value. Nine keys of the full form are absent, so cases built on this object show what the
// reader puts in their place.
Json minimalLinkedEntityJson() {
    return Json{{"id", "l1"},
                {"entity_type", "task"},
                {"entity_id", "t1"},
                {"title", "Call"},
                {"relationship_state", "inferred"},
                {"feedback_verdict", nullptr}};
}

// With link_type and source_kind absent, a read shows their defaults. canonical_id, stack_count
// and feedback_verdict have to stay, since the reader refuses a backlink that lacks one of them.
Json backlinkJson() {
    return Json{{"link_id", "b1"},
                {"source_type", "note"},
                {"source_id", "n1"},
                {"canonical_id", "n1"},
                {"stack_count", 1},
                {"title", "Journal"},
                {"relationship_state", "established"},
                {"feedback_verdict", nullptr},
                {"link_created_at", "2026-03-01T10:00:00Z"}};
}

// The verdict "rejected" is valid in a feedback answer, while the link and backlink readers refuse
// the same word.
Json feedbackJson() {
    return Json{{"relationship_state", "established"}, {"verdict", "rejected"}, {"applied", true}};
}

Json aliasJson() {
    return Json{{"id", "a1"}, {"entity_type", "person"}, {"entity_id", "p1"}, {"alias", "Bob"}, {"source", "user"}};
}

// Works on its own copy, so calls can be nested to change several keys. A nullptr value stores a
// JSON null under the key and does not remove it, which the readers tell apart: a null
// feedback_verdict reads, a missing one fails.
Json linkJsonWith(Json json, const char* key, Json value) {
    json[key] = std::move(value);
    return json;
}

// Takes the keys out altogether, to reach the errors for missing keys rather than those for null
// values. The order of the list has no effect on the result.
Json linkJsonWithout(Json json, std::initializer_list<const char*> keys) {
    for (const char* key : keys)
        json.erase(key);
    return json;
}

// std::to_string prints a double with six decimals, so a weight of 0.5 appears as 0.500000 in the
// expected strings. An absent verdict is printed as the word null.
std::string linkRecordSummary(const LinkedEntity& e) {
    return e.id().toStdString() + " stack=" + std::to_string(e.stackCount()) + " type=" + e.linkType().toStdString() +
           " done=" + (e.isCompleted() ? "yes" : "no") + " kind=" + e.sourceKind().toStdString() +
           " weight=" + std::to_string(e.weight()) + " verdict=" + e.feedbackVerdict().value_or("null").toStdString();
}

// Leaves out the verdict and the creation time, so the backlink cases can check those two through
// errors alone.
std::string linkRecordSummary(const Backlink& b) {
    return b.linkId().toStdString() + " stack=" + std::to_string(b.stackCount()) +
           " type=" + b.linkType().toStdString() + " kind=" + b.sourceKind().toStdString();
}

using LinkRecordReader = std::function<std::string(const Json&)>;

// The readers let their exceptions pass through, since the test body is where an error becomes
// text.
const LinkRecordReader kReadLinked = [](const Json& j) { return linkRecordSummary(readLinkedEntity(j)); };
const LinkRecordReader kReadBacklink = [](const Json& j) { return linkRecordSummary(readBacklink(j)); };
// Gives "more" or "all" and then the ids in page order, so two links l1 and l2 with has_more true
// read as "more l1 l2". A changed order changes the text and fails the case.
const LinkRecordReader kReadPage = [](const Json& j) {
    const LinksPage page = readLinksPage(j);
    std::string out = page.hasMore() ? "more" : "all";
    for (const LinkedEntity& e : page.links())
        out += " " + e.id().toStdString();
    return out;
};
// State and verdict are optional in the record and appear as "null" when empty. The applied flag
// is spelt out both ways, so the text differs for true and false.
const LinkRecordReader kReadFeedback = [](const Json& j) {
    const RelationshipFeedbackResult r = readRelationshipFeedbackResult(j);
    return r.relationshipState().value_or("null").toStdString() + " " + r.verdict().value_or("null").toStdString() +
           (r.applied() ? " applied" : " not applied");
};
const LinkRecordReader kReadAlias = [](const Json& j) {
    const EntityAlias a = EntityAlias::fromJson(j);
    return a.alias().toStdString() + (isDerivedAlias(a) ? " derived" : " own");
};

struct LinkReadCase {
    // Free text with spaces, used for printing a failing case. The suites pass no name generator,
    // so the test names end in an index and a name may occur in more than one suite.
    const char* name;
    LinkRecordReader read;
    Json json;
    std::string expected; // the summary read, or "error: " and a part of the error's text
};

// GoogleTest finds this through argument-dependent lookup, so it must stay in the namespace of
// LinkReadCase. Without it a failure would print the raw bytes of the case.
void PrintTo(const LinkReadCase& c, std::ostream* os) {
    *os << c.name;
}

class LinkRecordReading : public ::testing::TestWithParam<LinkReadCase> {};

// Reads the case's JSON and folds both outcomes into one string, so success and failure can be
// told apart by the prefix "error: ".
TEST_P(LinkRecordReading, ReadsOrFailsWithItsMessage) {
    const LinkReadCase& c = GetParam();
    std::string got;
    try {
        got = c.read(c.json);
    } catch (const std::exception& error) {
        got = std::string("error: ") + error.what();
    }
    // Searching backwards from position 0 can match at the start alone, which makes this a prefix
    // test.
    if (c.expected.rfind("error: ", 0) == 0) {
        // 7 is the length of "error: ". The rest has to occur somewhere in the message, so "error:
        // title" passes for a longer text that mentions title.
        EXPECT_NE(got.find(c.expected.substr(7)), std::string::npos) << got;
        // The prefix is checked too, because a successful summary may contain the same word:
        // "established rejected applied" contains "applied" and would otherwise satisfy "error:
        // applied".
        EXPECT_EQ(got.rfind("error: ", 0), 0u) << got;
    } else {
        EXPECT_EQ(got, c.expected);
    }
}

// relationship_state and feedback_verdict are looked for before other fields are read, and the
// error lists them in the reader's order: the case erases the verdict first, yet the state is
// named first. A null state passes that key check and fails later, when its value is read. Other
// absent or null keys take defaults, and a stack count of 2.7 becomes 2.
INSTANTIATE_TEST_SUITE_P(
    LinkedEntities, LinkRecordReading,
    ::testing::Values(
        LinkReadCase{"full", kReadLinked, fullLinkedEntityJson(),
                     "l1 stack=1 type=mention done=yes kind=system weight=0.500000 verdict=confirmed"},
        LinkReadCase{"defaults", kReadLinked, minimalLinkedEntityJson(),
                     "l1 stack=1 type=related done=no kind=manual weight=0.000000 verdict=null"},
        LinkReadCase{"nulls take the defaults too", kReadLinked,
                     linkJsonWith(linkJsonWith(linkJsonWith(minimalLinkedEntityJson(), "stack_count", nullptr),
                                               "link_type", nullptr),
                                  "source_kind", nullptr),
                     "l1 stack=1 type=related done=no kind=manual weight=0.000000 verdict=null"},
        LinkReadCase{"a fractional stack count is truncated", kReadLinked,
                     linkJsonWith(minimalLinkedEntityJson(), "stack_count", 2.7),
                     "l1 stack=2 type=related done=no kind=manual weight=0.000000 verdict=null"},
        LinkReadCase{"without the verdict key", kReadLinked,
                     linkJsonWithout(minimalLinkedEntityJson(), {"feedback_verdict"}),
                     "error: missing keys: feedback_verdict"},
        LinkReadCase{"without both keys, both named", kReadLinked,
                     linkJsonWithout(minimalLinkedEntityJson(), {"feedback_verdict", "relationship_state"}),
                     "error: missing keys: relationship_state, feedback_verdict"},
        LinkReadCase{"the key check comes before the fields", kReadLinked,
                     linkJsonWithout(minimalLinkedEntityJson(), {"title", "relationship_state"}),
                     "error: missing keys: relationship_state"},
        LinkReadCase{"a rejected verdict", kReadLinked,
                     linkJsonWith(minimalLinkedEntityJson(), "feedback_verdict", "rejected"),
                     "error: Unknown feedback verdict: rejected"},
        LinkReadCase{"an unknown state", kReadLinked,
                     linkJsonWith(minimalLinkedEntityJson(), "relationship_state", "pending"),
                     "error: Unknown relationship state: pending"},
        LinkReadCase{"a null state", kReadLinked,
                     linkJsonWith(minimalLinkedEntityJson(), "relationship_state", nullptr),
                     "error: relationship_state"},
        LinkReadCase{"no title", kReadLinked, linkJsonWithout(minimalLinkedEntityJson(), {"title"}), "error: title"}));

// Backlinks are stricter than linked entities: canonical_id and stack_count must be present and
// not null, where a linked entity falls back to a stack of 1. The default source kind also
// differs, system here and manual there.
INSTANTIATE_TEST_SUITE_P(
    Backlinks, LinkRecordReading,
    ::testing::Values(
        LinkReadCase{"the source kind defaults to system", kReadBacklink, backlinkJson(),
                     "b1 stack=1 type=related kind=system"},
        LinkReadCase{"a fractional stack count is truncated", kReadBacklink,
                     linkJsonWith(backlinkJson(), "stack_count", 3.9), "b1 stack=3 type=related kind=system"},
        LinkReadCase{"without canonical_id", kReadBacklink, linkJsonWithout(backlinkJson(), {"canonical_id"}),
                     "error: missing keys: canonical_id"},
        LinkReadCase{"a null canonical_id", kReadBacklink, linkJsonWith(backlinkJson(), "canonical_id", nullptr),
                     "error: canonical_id"},
        LinkReadCase{"without stack_count and the verdict", kReadBacklink,
                     linkJsonWithout(backlinkJson(), {"stack_count", "feedback_verdict"}),
                     "error: missing keys: stack_count, feedback_verdict"},
        LinkReadCase{"a null stack_count", kReadBacklink, linkJsonWith(backlinkJson(), "stack_count", nullptr),
                     "error: stack_count"},
        LinkReadCase{"a rejected verdict", kReadBacklink, linkJsonWith(backlinkJson(), "feedback_verdict", "rejected"),
                     "error: Unknown feedback verdict: rejected"},
        LinkReadCase{"an unreadable creation time", kReadBacklink,
                     linkJsonWith(backlinkJson(), "link_created_at", "soon"), "error: link_created_at"}));

// A page is read whole or not at all, so one bad link fails it even when the others are valid.
// Links are counted from zero in the error, so links[1] is the second one. An empty list is no
// excuse for leaving out has_more.
INSTANTIATE_TEST_SUITE_P(
    Pages, LinkRecordReading,
    ::testing::Values(
        LinkReadCase{"links in order", kReadPage,
                     Json{{"links", Json::array({minimalLinkedEntityJson(),
                                                 linkJsonWith(minimalLinkedEntityJson(), "id", "l2")})},
                          {"has_more", true}},
                     "more l1 l2"},
        LinkReadCase{
            "one rejected link fails the page", kReadPage,
            Json{{"links", Json::array({minimalLinkedEntityJson(),
                                        linkJsonWith(minimalLinkedEntityJson(), "feedback_verdict", "rejected")})},
                 {"has_more", false}},
            "error: Unknown feedback verdict: rejected"},
        LinkReadCase{"the failing link is named", kReadPage,
                     Json{{"links", Json::array({minimalLinkedEntityJson(),
                                                 linkJsonWithout(minimalLinkedEntityJson(), {"feedback_verdict"})})},
                          {"has_more", false}},
                     "error: links[1]"},
        LinkReadCase{"has_more is required", kReadPage, Json{{"links", Json::array()}}, "error: has_more"},
        LinkReadCase{"links is required", kReadPage, Json{{"has_more", false}}, "error: links"}));

// State and verdict may both be null here, but a word outside the known set still fails, and
// neutral is such a word.
INSTANTIATE_TEST_SUITE_P(
    FeedbackAnswers, LinkRecordReading,
    ::testing::Values(
        LinkReadCase{"a rejected verdict reads", kReadFeedback, feedbackJson(), "established rejected applied"},
        LinkReadCase{"nulls read", kReadFeedback,
                     linkJsonWith(linkJsonWith(feedbackJson(), "verdict", nullptr), "relationship_state", nullptr),
                     "null null applied"},
        LinkReadCase{"neutral is no stored verdict", kReadFeedback, linkJsonWith(feedbackJson(), "verdict", "neutral"),
                     "error: Unknown feedback verdict: neutral"},
        LinkReadCase{"an unknown state", kReadFeedback, linkJsonWith(feedbackJson(), "relationship_state", "gone"),
                     "error: Unknown relationship state: gone"},
        LinkReadCase{"applied is required", kReadFeedback, linkJsonWithout(feedbackJson(), {"applied"}),
                     "error: applied"}));

// The source decides between the two outcomes: "user" gives an own alias and "derived" a derived
// one, so a missing source is an error and gets no default.
INSTANTIATE_TEST_SUITE_P(Aliases, LinkRecordReading,
                         ::testing::Values(LinkReadCase{"an own alias", kReadAlias, aliasJson(), "Bob own"},
                                           LinkReadCase{"a derived alias", kReadAlias,
                                                        linkJsonWith(aliasJson(), "source", "derived"), "Bob derived"},
                                           LinkReadCase{"no source", kReadAlias,
                                                        linkJsonWithout(aliasJson(), {"source"}), "error: source"},
                                           LinkReadCase{"a null alias", kReadAlias,
                                                        linkJsonWith(aliasJson(), "alias", nullptr), "error: alias"}));

// Keeps the order in which the object iterates, so comparing two results checks the order of the
// keys as well as their presence.
std::vector<std::string> linkJsonKeys(const Json& json) {
    std::vector<std::string> keys;
    for (auto it = json.begin(); it != json.end(); ++it)
        keys.push_back(it.key());
    return keys;
}

TEST(LinkRecordWriting, WritesEveryKeyInWireOrderNullsIncluded) {
    // linkType is not set here, which is why the body shows the default "related". The empty
    // relationType must still be written, as a null.
    const CreateLinkRequest request({.sourceType = QStringLiteral("person"),
                                     .sourceId = QStringLiteral("p1"),
                                     .targetType = QStringLiteral("project"),
                                     .targetId = QStringLiteral("j1"),
                                     .relationType = std::nullopt});
    const Json body = request.toJson();
    // This sequence is not alphabetical, so it also relies on Json keeping the order of insertion.
    EXPECT_EQ(linkJsonKeys(body), (std::vector<std::string>{"source_type", "source_id", "target_type", "target_id",
                                                            "link_type", "relation_type"}));
    EXPECT_EQ(body["link_type"], "related");
    EXPECT_TRUE(body["relation_type"].is_null());

    // Six keys go in and the full set comes out. The count was truncated from 2.7 to 2 on reading,
    // so it is written as an integer, while the missing weight is written as a floating-point
    // zero.
    const Json link = readLinkedEntity(linkJsonWith(minimalLinkedEntityJson(), "stack_count", 2.7)).toJson();
    EXPECT_EQ(linkJsonKeys(link), linkJsonKeys(fullLinkedEntityJson()));
    EXPECT_TRUE(link["stack_count"].is_number_integer());
    EXPECT_TRUE(link["weight"].is_number_float());
    EXPECT_TRUE(link["feedback_verdict"].is_null());
}

TEST(LinkRecordWriting, AStoredLinkReadsBackAndNamesItsFields) {
    const Json json{{"id", "l9"},        {"source_type", "task"},
                    {"source_id", "t1"}, {"target_type", "note"},
                    {"target_id", "n1"}, {"created_at", "2026-03-01T10:00:00Z"}};
    const EntityLink link = EntityLink::fromJson(json);
    EXPECT_EQ(link.linkType(), QStringLiteral("related"));
    // Compares records and not text, so the writer may spell the time differently from the input
    // as long as it reads back equal.
    EXPECT_EQ(EntityLink::fromJson(link.toJson()), link);
    const QString text = link.toString();
    EXPECT_TRUE(text.startsWith(QStringLiteral("EntityLink("))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("targetId: n1"))) << text.toStdString();
}

} // namespace
} // namespace korvella
