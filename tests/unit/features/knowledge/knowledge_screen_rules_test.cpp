/*
 * Tests the functions that decide what the knowledge screen shows: confidence percent and colour,
 * relative times, filter and search, the stored category filter, and the badge and text of a
 * proposed change. Most of it is table-driven with GoogleTest: a struct holds the input and
 * expected result of one case, a TEST_P body checks the case it gets from GetParam(), and
 * INSTANTIATE_TEST_SUITE_P lists the cases. A new case is therefore usually one more row. The
 * functions get what they need as arguments, the current time included, so no container or clock
 * is set up.
 */
#include "features/knowledge/knowledge_screen_rules.h"
#include "support/knowledge_fixtures.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace korvella {
namespace {

// ---- confidence -------------------------------------------------------------------------------------------------

struct ConfidenceCase {
    double confidence;
    qint64 percent;
    QColor color;
};

// An empty fixture is enough here: it names the suite and ties it to the type that GetParam()
// returns.
class KnowledgeConfidence : public ::testing::TestWithParam<ConfidenceCase> {};

TEST_P(KnowledgeConfidence, ColourBandAndPercentRoundedOnTheDecimal) {
    const ConfidenceCase& c = GetParam();
    EXPECT_EQ(knowledgeConfidencePercent(c.confidence), c.percent) << c.confidence;
    EXPECT_EQ(knowledgeConfidenceColor(c.confidence), c.color) << c.confidence;
}

// Rounding happens once: 0.1449 is 14.49 percent and gives 14, where rounding first to 14.5 and
// then again would give 15. The sign is kept, so -0.125 is -12.5 percent and becomes -13.
INSTANTIATE_TEST_SUITE_P(
    Bands, KnowledgeConfidence,
    ::testing::Values(ConfidenceCase{0.49, 49, kKnowledgeRed}, ConfidenceCase{0.5, 50, kKnowledgeAmber},
                      ConfidenceCase{0.8, 80, kKnowledgeAmber}, ConfidenceCase{0.81, 81, kKnowledgeGreen},
                      // Halves go away from zero on the shortest decimal: 0.145 is 14.4999… as a double.
                      ConfidenceCase{0.125, 13, kKnowledgeRed}, ConfidenceCase{0.145, 15, kKnowledgeRed},
                      ConfidenceCase{0.285, 29, kKnowledgeRed}, ConfidenceCase{0.005, 1, kKnowledgeRed},
                      ConfidenceCase{0.1449, 14, kKnowledgeRed}, ConfidenceCase{0.0, 0, kKnowledgeRed},
                      ConfidenceCase{1.0, 100, kKnowledgeGreen}, ConfidenceCase{-0.125, -13, kKnowledgeRed}));

// C++ does not define the conversion of NaN or infinity to an integer, so both have to be caught
// before the percent is turned into one.
TEST(KnowledgeConfidenceText, AnUnreadableNumberIsNoPercent) {
    EXPECT_EQ(knowledgeConfidencePercent(std::nan("")), 0);
    EXPECT_EQ(knowledgeConfidencePercent(INFINITY), 0);
}

// ---- relative times ---------------------------------------------------------------------------------------------

struct RelativeTimeCase {
    // Negative for a moment in the future; three hours ahead still reads "just now".
    std::int64_t secondsAgo;
    const char* expected;
};

class KnowledgeRelativeTime : public ::testing::TestWithParam<RelativeTimeCase> {};

TEST_P(KnowledgeRelativeTime, TruncatesToTheLargestUnit) {
    // A constant now makes the result depend on the distance alone, not on when the test runs.
    const DateTime now = DateTime::utc(2026, 3, 1, 12);
    EXPECT_EQ(knowledgeRelativeTime(now.addSeconds(-GetParam().secondsAgo), now),
              QString::fromLatin1(GetParam().expected));
}

constexpr std::int64_t kMinute = 60;
constexpr std::int64_t kHour = 3600;
constexpr std::int64_t kDay = 86400;

// Units are cut off, not rounded: 59 minutes and 59 seconds is "59m ago". Months begin after more
// than 30 days and years after more than 365, so 30 days stays "30d ago", 31 days is "1mo ago",
// 365 days is "12mo ago" and 366 days is "1y ago".
INSTANTIATE_TEST_SUITE_P(
    Thresholds, KnowledgeRelativeTime,
    ::testing::Values(RelativeTimeCase{45, "just now"}, RelativeTimeCase{-3 * kHour, "just now"},
                      RelativeTimeCase{kMinute, "1m ago"}, RelativeTimeCase{59 * kMinute + 59, "59m ago"},
                      RelativeTimeCase{23 * kHour, "23h ago"}, RelativeTimeCase{kDay, "1d ago"},
                      RelativeTimeCase{30 * kDay, "30d ago"}, RelativeTimeCase{31 * kDay, "1mo ago"},
                      RelativeTimeCase{365 * kDay, "12mo ago"}, RelativeTimeCase{366 * kDay, "1y ago"},
                      RelativeTimeCase{731 * kDay, "2y ago"}));

// ---- filter and search ------------------------------------------------------------------------------------------

KnowledgeEntity knowledgeRuleEntry(const char* id, const char* category, const char* subject, const char* content) {
    // The subject is written into the fixture's JSON before parsing, so the entry is built by
    // fromJson() with the subject already in place.
    Json json = test::knowledgeEntityJson(QString::fromLatin1(id), QString::fromLatin1(content), category);
    json["subject"] = subject;
    return KnowledgeEntity::fromJson(json);
}

// Comparing ids checks the order as well as the selection, and keeps a failure message short.
QStringList knowledgeRuleIds(const QList<KnowledgeEntity>& entries) {
    QStringList ids;
    for (const KnowledgeEntity& e : entries)
        ids << e.id();
    return ids;
}

struct VisibleCase {
    const char* name;
    // No value means that entries of every category pass.
    std::optional<KnowledgeCategory> filter;
    const char* query;
    QStringList ids;
};

class KnowledgeVisibleEntries : public ::testing::TestWithParam<VisibleCase> {};

TEST_P(KnowledgeVisibleEntries, FilterThenQueryInTheListsOrder) {
    // "coffee" stands in the content of "drink" and in the subject of "cafe", which are in
    // different categories. One query can thus show that both texts are searched, and, with the
    // work filter added, that the category still applies.
    const QList<KnowledgeEntity> entries{knowledgeRuleEntry("drink", "preferences", "Drinks", "Has coffee at nine"),
                                         knowledgeRuleEntry("job", "work", "Role", "Designer"),
                                         knowledgeRuleEntry("cafe", "work", "Office Coffee", "Runs the machine"),
                                         knowledgeRuleEntry("sis", "people", "Ana", "Sister")};
    const VisibleCase& c = GetParam();
    EXPECT_EQ(knowledgeRuleIds(visibleKnowledgeEntries(entries, c.filter, QString::fromLatin1(c.query))), c.ids)
        << c.name;
}

// Blanks around the query are removed before it is used: three blanks count as no query, and "
// ana " finds the subject "Ana". Results keep the order of the input list.
INSTANTIATE_TEST_SUITE_P(
    Cases, KnowledgeVisibleEntries,
    ::testing::Values(VisibleCase{"everything", std::nullopt, "", {"drink", "job", "cafe", "sis"}},
                      VisibleCase{
                          "a query of blanks keeps the category", KnowledgeCategory::work, "   ", {"job", "cafe"}},
                      VisibleCase{"upper case finds content and subject", std::nullopt, "COFFEE", {"drink", "cafe"}},
                      VisibleCase{"the filter applies before the query", KnowledgeCategory::work, "coffee", {"cafe"}},
                      VisibleCase{"trimmed", std::nullopt, "  ana ", {"sis"}},
                      VisibleCase{"no match", std::nullopt, "zebra", {}},
                      VisibleCase{"a category without entries", KnowledgeCategory::schedule, "", {}}));

TEST(KnowledgeTextQuery, AnEmptyQueryFindsEverythingElseEitherText) {
    EXPECT_TRUE(textContainsQuery(QString(), QString(), QStringLiteral(" ")));
    EXPECT_TRUE(textContainsQuery(QStringLiteral("Tea"), QString(), QStringLiteral("TEA")));
    // Blanks inside the query do count: "n t" matches across the two words of "Green tea".
    EXPECT_TRUE(textContainsQuery(QString(), QStringLiteral("Green tea"), QStringLiteral("n t")));
    EXPECT_FALSE(textContainsQuery(QStringLiteral("Tea"), QStringLiteral("Green"), QStringLiteral("coffee")));
}

struct StoredFilterCase {
    const char* name;
    // No value means that the key is missing from the preferences, which is a different case from
    // a stored empty text.
    std::optional<ListPreferenceValue> stored;
    std::optional<KnowledgeCategory> filter;
    const char* emptyTitle;
};

class KnowledgeStoredFilter : public ::testing::TestWithParam<StoredFilterCase> {};

TEST_P(KnowledgeStoredFilter, OnlyACategorysWireValueFilters) {
    const StoredFilterCase& c = GetParam();
    // The map stays empty for the "absent" case, so the lookup has to cope with a missing key as
    // well as with a bad value.
    ListPreferenceMap prefs;
    if (c.stored)
        prefs.insert(QStringLiteral("knowledge_category"), *c.stored);
    const std::optional<KnowledgeCategory> filter = knowledgeCategoryFilterOf(prefs);
    EXPECT_EQ(filter, c.filter) << c.name;
    EXPECT_EQ(knowledgeEmptyTitle(filter), QString::fromLatin1(c.emptyTitle)) << c.name;
}

// A value that names no category falls back to no filter rather than to an empty list. The match
// is exact, so "people" filters and "People" does not. The title for an empty screen follows the
// resulting filter, not the stored text.
INSTANTIATE_TEST_SUITE_P(
    Values, KnowledgeStoredFilter,
    ::testing::Values(StoredFilterCase{"absent", std::nullopt, std::nullopt, "No knowledge yet"},
                      StoredFilterCase{"empty", ListPreferenceValue(QString()), std::nullopt, "No knowledge yet"},
                      StoredFilterCase{"unknown", ListPreferenceValue(QStringLiteral("health")), std::nullopt,
                                       "No knowledge yet"},
                      StoredFilterCase{"not a text", ListPreferenceValue(true), std::nullopt, "No knowledge yet"},
                      StoredFilterCase{"a label is not a wire value", ListPreferenceValue(QStringLiteral("People")),
                                       std::nullopt, "No knowledge yet"},
                      StoredFilterCase{"people", ListPreferenceValue(QStringLiteral("people")),
                                       KnowledgeCategory::people, "No people knowledge"},
                      StoredFilterCase{"schedule", ListPreferenceValue(QStringLiteral("schedule")),
                                       KnowledgeCategory::schedule, "No schedule knowledge"}));

// ---- review -----------------------------------------------------------------------------------------------------

struct BadgeCase {
    const char* operation;
    const char* text;
    QColor color;
};

class KnowledgeOperationBadge : public ::testing::TestWithParam<BadgeCase> {};

TEST_P(KnowledgeOperationBadge, ComparedLowerCasedAndOthersKeptAsTheyCame) {
    const PatchOperationBadge badge = patchOperationBadge(QString::fromLatin1(GetParam().operation));
    EXPECT_EQ(badge.text, QString::fromLatin1(GetParam().text));
    EXPECT_EQ(badge.color, GetParam().color);
}

// Case is ignored when an operation is recognised, so "Create" and "CREATE" give the same badge.
// An unknown one gets the grey badge and keeps its spelling: "Merge" is not turned into "merge".
INSTANTIATE_TEST_SUITE_P(Operations, KnowledgeOperationBadge,
                         ::testing::Values(BadgeCase{"create", "New Knowledge", kKnowledgeGreen},
                                           BadgeCase{"Create", "New Knowledge", kKnowledgeGreen},
                                           BadgeCase{"CREATE", "New Knowledge", kKnowledgeGreen},
                                           BadgeCase{"update", "Update", kKnowledgeSlate},
                                           BadgeCase{"Delete", "Delete", kKnowledgeRed},
                                           BadgeCase{"merge", "merge", kKnowledgeGrey},
                                           BadgeCase{"Merge", "Merge", kKnowledgeGrey}));

// "merge" stands for the unknown operations, so their shared glyph is compared too. The inner loop
// starts after i, which covers the six pairs of the four icons once each.
TEST(KnowledgeReviewBadges, EachOperationHasItsOwnGlyph) {
    const QList<char32_t> icons{
        patchOperationBadge(QStringLiteral("create")).icon, patchOperationBadge(QStringLiteral("update")).icon,
        patchOperationBadge(QStringLiteral("delete")).icon, patchOperationBadge(QStringLiteral("merge")).icon};
    for (int i = 0; i < icons.size(); ++i)
        for (int j = i + 1; j < icons.size(); ++j)
            EXPECT_NE(icons[i], icons[j]) << i << " " << j;
}

struct DetailCase {
    const char* name;
    const char* proposed; // JSON text, parsed in order
    const char* expected;
};

class KnowledgeDetailText : public ::testing::TestWithParam<DetailCase> {};

// The lines come in a set order, type, subject, attributes, content, whatever the order of the
// keys: the "all five" row has content first in its JSON and last in the text. A key that is
// missing or null gives no line.
TEST_P(KnowledgeDetailText, LinesOfTheFiveKeys) {
    const Json proposed = Json::parse(GetParam().proposed);
    EXPECT_EQ(knowledgeDetailText(proposed), QString::fromUtf8(GetParam().expected)) << GetParam().name;
}

// An entity type shows only next to a category, and attributes only as an object with something in
// it. Their keys keep the order of the JSON, so z comes before a. Trimming is done on the finished
// text: "  padded  " loses its blanks at the end, but the two in front stay after "Content: ",
// which makes three.
INSTANTIATE_TEST_SUITE_P(
    Cases, KnowledgeDetailText,
    ::testing::Values(
        DetailCase{"type from both", R"({"category":"preferences","entity_type":"coffee_order"})",
                   "Type: preferences / coffee_order"},
        DetailCase{"category alone", R"({"category":"work"})", "Category: work"},
        DetailCase{"entity type alone gives no line", R"({"entity_type":"coffee_order"})", ""},
        DetailCase{"null subject gives no line", R"({"subject":null,"content":"Tea"})", "Content: Tea"},
        DetailCase{"attributes in their order, numbers apart",
                   R"({"subject":"Gym","attributes":{"z":2,"a":2.0,"half":0.5,"on":true,"tags":["x",1],"n":null}})",
                   "Subject: Gym\nAttributes:\n  z: 2\n  a: 2.0\n  half: 0.5\n  on: true\n  tags: [x, 1]\n  n: null"},
        DetailCase{"an empty attributes object", R"({"attributes":{},"content":"x"})", "Content: x"},
        DetailCase{"attributes as an array", R"({"attributes":[1,2],"content":"x"})", "Content: x"},
        DetailCase{"none of the five keys", R"({"other":"x","confidence":1})", ""},
        DetailCase{"outer blanks trimmed", R"({"content":"  padded  "})", "Content:   padded"},
        DetailCase{
            "all five",
            R"({"content":"c","subject":"s","attributes":{"k":{"a":1,"b":[]}},"entity_type":"t","category":"p"})",
            "Type: p / t\nSubject: s\nAttributes:\n  k: {a: 1, b: []}\nContent: c"}));

struct PlainValueCase {
    const char* json;
    const char* expected;
};

class KnowledgePlainValue : public ::testing::TestWithParam<PlainValueCase> {};

// Whole numbers and reals are kept apart by how the JSON writes them, so 2 stays "2" and 2.0 stays
// "2.0".
TEST_P(KnowledgePlainValue, WritesIntegersAndRealsApart) {
    EXPECT_EQ(knowledgePlainValue(Json::parse(GetParam().json)), QString::fromUtf8(GetParam().expected));
}

// 1e20 is read as a real and written out in full with ".0", not with an exponent.
// 18446744073709551615 is the largest unsigned 64-bit integer; it does not fit a signed one, and a
// double could not hold it exactly. A text comes out without its outer quotes and with its escapes
// resolved.
INSTANTIATE_TEST_SUITE_P(Values, KnowledgePlainValue,
                         ::testing::Values(PlainValueCase{"2", "2"}, PlainValueCase{"2.0", "2.0"},
                                           PlainValueCase{"-3", "-3"}, PlainValueCase{"0.1", "0.1"},
                                           PlainValueCase{"1e20", "100000000000000000000.0"},
                                           PlainValueCase{"18446744073709551615", "18446744073709551615"},
                                           PlainValueCase{R"("quoted \"x\"")", "quoted \"x\""},
                                           PlainValueCase{"false", "false"}, PlainValueCase{"null", "null"},
                                           PlainValueCase{"[]", "[]"}, PlainValueCase{"{}", "{}"}));

} // namespace
} // namespace korvella
