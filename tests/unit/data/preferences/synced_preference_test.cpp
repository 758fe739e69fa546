#include "data/preferences/synced_preference.h"

#include <gtest/gtest.h>

#include <vector>

namespace korvella {
namespace {

// Marks the changes in order ("*" is a change of every key), then asks about the one at `probe`.
struct LatestCase {
    const char* what;
    std::vector<const char*> marks;
    size_t probe;
    bool latest;
};

class PreferenceChangesLatest : public ::testing::TestWithParam<LatestCase> {};

TEST_P(PreferenceChangesLatest, OnlyALaterChangeOfTheSameKeyOrOfEveryKeyReplacesAChange) {
    const LatestCase& c = GetParam();
    PreferenceChanges changes;
    std::vector<PreferenceChange> marked;
    for (const char* key : c.marks)
        marked.push_back(QLatin1String(key) == QLatin1String("*") ? changes.markAll()
                                                                  : changes.mark(QString::fromLatin1(key)));
    EXPECT_EQ(changes.isLatest(marked.at(c.probe)), c.latest) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Table, PreferenceChangesLatest,
                         ::testing::Values(LatestCase{"alone", {"a"}, 0, true},
                                           LatestCase{"the same key again", {"a", "a"}, 0, false},
                                           LatestCase{"the later of the same key", {"a", "a"}, 1, true},
                                           LatestCase{"another key", {"a", "b"}, 0, true},
                                           LatestCase{"every key after it", {"a", "*"}, 0, false},
                                           LatestCase{"a key after every key", {"*", "a"}, 1, true},
                                           LatestCase{"every key, then one key", {"*", "a"}, 0, false},
                                           LatestCase{"every key twice", {"*", "*"}, 0, false},
                                           LatestCase{"the later of every key", {"a", "*", "*"}, 2, true}));

TEST(PreferenceChanges, ALoadLearnsWhichKeysChangedAfterItBegan) {
    PreferenceChanges changes;
    changes.mark(QStringLiteral("a"));
    const quint64 since = changes.current();
    EXPECT_FALSE(changes.changedSince(since));
    changes.mark(QStringLiteral("b"));
    EXPECT_TRUE(changes.changedSince(since));
    EXPECT_FALSE(changes.changedSince(since, QStringLiteral("a"))) << "changed before the load began";
    EXPECT_TRUE(changes.changedSince(since, QStringLiteral("b")));
    EXPECT_FALSE(changes.changedSince(since, QStringLiteral("c")));
    changes.markAll();
    EXPECT_TRUE(changes.changedSince(since, QStringLiteral("c"))) << "a change of every key touches each";
}

} // namespace
} // namespace korvella
