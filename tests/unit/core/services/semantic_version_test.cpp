/*
 * Checks how SemanticVersion reads version text and how it orders two versions. One table pairs
 * texts with whether they parse; the other pairs a lower with a higher version and tests the
 * comparison from both sides. Each row runs as its own test.
 */
#include "core/services/semantic_version.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

struct VersionTextCase {
    const char* text;
    bool valid;
};

class SemanticVersionText : public ::testing::TestWithParam<VersionTextCase> {};

TEST_P(SemanticVersionText, MatchesTheWholeText) {
    EXPECT_EQ(SemanticVersion::parse(QString::fromUtf8(GetParam().text)).has_value(), GetParam().valid)
        << GetParam().text;
}

// The match covers the whole text, so a prefix, a space or a trailing line break refuses it. The
// number of twenty nines is above the 64-bit maximum of 18446744073709551615 and still has to
// parse.
INSTANTIATE_TEST_SUITE_P(Texts, SemanticVersionText,
                         ::testing::Values(VersionTextCase{"1.2.3", true}, VersionTextCase{"0.0.0", true},
                                           VersionTextCase{"1.2.3-beta.1", true},
                                           VersionTextCase{"1.2.3+build.5", true},
                                           VersionTextCase{"1.2.3-rc-1+exp.sha.5114f85", true},
                                           VersionTextCase{"99999999999999999999.0.0", true},
                                           VersionTextCase{"v1.2.3", false}, VersionTextCase{"1.2", false},
                                           VersionTextCase{"1.2.3.4", false}, VersionTextCase{" 1.2.3", false},
                                           VersionTextCase{"1.2.3 ", false}, VersionTextCase{"1.2.3\n", false},
                                           VersionTextCase{"1.2.3-", false}, VersionTextCase{"1.2.3-beta..1", false},
                                           VersionTextCase{"1.2.3+", false}, VersionTextCase{"1.2.x", false},
                                           VersionTextCase{"", false}, VersionTextCase{"1.2.3-béta", false}));

struct VersionOrderCase {
    const char* lower;
    const char* higher;
};

class SemanticVersionOrder : public ::testing::TestWithParam<VersionOrderCase> {};

TEST_P(SemanticVersionOrder, SortsLowerFirst) {
    const auto lower = SemanticVersion::parse(QString::fromUtf8(GetParam().lower));
    const auto higher = SemanticVersion::parse(QString::fromUtf8(GetParam().higher));
    // Both must have parsed before they are dereferenced below.
    ASSERT_TRUE(lower && higher);
    EXPECT_LT(*lower, *higher) << GetParam().lower << " < " << GetParam().higher;
    EXPECT_GT(*higher, *lower);
    EXPECT_NE(*lower, *higher);
}

// Numeric parts compare by value, so 2 is below 10, and a numeric part is below a text one. Build
// parts count here, although the Semantic Versioning rules ignore them: 1.2.0 is below 1.2.0+5. A
// pre-release still decides first, which puts 1.2.0-rc.1+9 below 1.2.0. The last pair steps over
// the 64-bit limit.
INSTANTIATE_TEST_SUITE_P(
    Pairs, SemanticVersionOrder,
    ::testing::Values(VersionOrderCase{"1.2.3", "1.2.4"}, VersionOrderCase{"1.2.9", "1.10.0"},
                      VersionOrderCase{"1.9.9", "2.0.0"}, VersionOrderCase{"9.0.0", "10.0.0"},
                      VersionOrderCase{"1.2.0-beta", "1.2.0"}, VersionOrderCase{"1.2.0-beta", "1.2.0-beta.1"},
                      VersionOrderCase{"1.2.0-alpha", "1.2.0-beta"}, VersionOrderCase{"1.2.0-2", "1.2.0-10"},
                      VersionOrderCase{"1.2.0-99", "1.2.0-alpha"}, VersionOrderCase{"1.2.0-Beta", "1.2.0-beta"},
                      VersionOrderCase{"1.4.0-beta.2", "1.4.0"}, VersionOrderCase{"1.2.0", "1.2.0+5"},
                      VersionOrderCase{"1.2.0+5", "1.2.0+6"}, VersionOrderCase{"1.2.0+9", "1.2.0+10"},
                      VersionOrderCase{"1.2.0+5", "1.2.0+5.1"}, VersionOrderCase{"1.2.0-rc.1+9", "1.2.0"},
                      VersionOrderCase{"18446744073709551615.0.0", "18446744073709551616.0.0"}));

// Zeros are skipped in comparing, so 01.002.3 equals 1.2.3 even though the texts differ.
TEST(SemanticVersionOrder, LeadingZerosDoNotChangeTheNumber) {
    EXPECT_EQ(*SemanticVersion::parse(QStringLiteral("01.002.3")), *SemanticVersion::parse(QStringLiteral("1.2.3")));
}

} // namespace
} // namespace korvella
