/*
 * Checks that a case-insensitive search reports half-open ranges that can be applied directly to
 * the original text. Each case compares the ranges with a table and then slices the text with them
 * to confirm that the query is really there.
 */
#include "data/text/query_matches.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

struct OccurrenceCase {
    const char* name;
    QString text;
    QString query;
    QList<TextSpan> expected;
};

class QueryOccurrences : public ::testing::TestWithParam<OccurrenceCase> {};

TEST_P(QueryOccurrences, AreOffsetsIntoTheOriginalText) {
    const auto& c = GetParam();
    const QList<TextSpan> spans = queryOccurrences(c.text, c.query);
    EXPECT_EQ(spans, c.expected);
    // Guards against offsets that are consistent with each other but shifted against the text.
    for (const TextSpan& s : spans)
        EXPECT_EQ(c.text.mid(s.start, s.end - s.start).compare(c.query, Qt::CaseInsensitive), 0);
}

// In "noOverlaps" the search resumes at the end of a match, so "aaaa" gives 0 to 2 and 2 to 4,
// without 1 to 3.
INSTANTIATE_TEST_SUITE_P(
    Titles, QueryOccurrences,
    ::testing::Values(OccurrenceCase{"emptyQuery", u"Plan"_qs, u""_qs, {}},
                      OccurrenceCase{"none", u"Plan"_qs, u"x"_qs, {}},
                      OccurrenceCase{"twiceAnyCase", u"Plan the PLAN"_qs, u"plan"_qs, {{0, 4}, {9, 13}}},
                      OccurrenceCase{"upperQuery", u"call mum"_qs, u"MUM"_qs, {{5, 8}}},
                      OccurrenceCase{"noOverlaps", u"aaaa"_qs, u"aa"_qs, {{0, 2}, {2, 4}}},
                      // U+0130 lower-cases to two code units: offsets into a lower-cased copy would drift.
                      OccurrenceCase{
                          "lengthChangingCase", u"\u0130stanbul trip, trip"_qs, u"trip"_qs, {{9, 13}, {15, 19}}},
                      OccurrenceCase{"queryAtTheEnd", u"ends with milk"_qs, u"MILK"_qs, {{10, 14}}},
                      OccurrenceCase{"surrogates", u"\U0001F600 go \U0001F600 go"_qs, u"GO"_qs, {{3, 5}, {9, 11}}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace korvella
