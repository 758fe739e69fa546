/*
 * Checks how locally stored preferences are tied to one user when a store is claimed or released.
 * Each test fills a store in a fresh temporary directory with per-user choices and machine
 * settings, calls claim or release on it, then walks two key lists to see which entries survived.
 * The claim test runs over a table of recorded owner, arriving user and whether the session was
 * restored. The release test claims first, so that an owner is on record.
 */
#include "core/storage/preferences_store.h"
#include "data/preferences/user_local_preferences.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvella {
namespace {

// One user's choices and the machine's settings, as a store holds them after a while of use.
void fillWithChoicesAndMachineSettings(PreferencesStore& store) {
    // The first six entries, down to the dismissed events, are those in ownedChoiceKeys; the other
    // seven are in sharedMachineKeys. A new entry needs its key in one of the lists, or no test
    // looks at it.
    store.setBool(QStringLiteral("sidebar_item_notes"), true);
    store.setBool(QStringLiteral("sidebar_section_areas"), true);
    store.setString(QStringLiteral("bottom_bar_enabled_order"), QStringLiteral(R"(["today","goals"])"));
    store.setString(QStringLiteral("list_pref_task_sort_inbox"), QStringLiteral("priority"));
    store.setBool(QStringLiteral("list_pref_show_completed_today"), true);
    store.setStringList(QStringLiteral("dismissed_events_2026-03-08"), {QStringLiteral("e1")});
    // This key must survive although it begins like the owned sidebar_item_ and sidebar_section_
    // keys, so matching on sidebar_ alone would remove too much.
    store.setBool(QStringLiteral("sidebar_collapsed"), true);
    store.setDouble(QStringLiteral("detail_panel_width"), 400);
    store.setDouble(QStringLiteral("window_width"), 1200);
    store.setString(QStringLiteral("server_url"), QStringLiteral("https://example.com"));
    store.setString(QStringLiteral("theme_mode"), QStringLiteral("dark"));
    store.setString(QStringLiteral("offline_queue"), QStringLiteral("[]"));
    store.setBool(QStringLiteral("system_tray_enabled"), false);
}

const QStringList ownedChoiceKeys{QStringLiteral("sidebar_item_notes"),
                                  QStringLiteral("sidebar_section_areas"),
                                  QStringLiteral("bottom_bar_enabled_order"),
                                  QStringLiteral("list_pref_task_sort_inbox"),
                                  QStringLiteral("list_pref_show_completed_today"),
                                  QStringLiteral("dismissed_events_2026-03-08")};
const QStringList sharedMachineKeys{QStringLiteral("sidebar_collapsed"),  QStringLiteral("detail_panel_width"),
                                    QStringLiteral("window_width"),       QStringLiteral("server_url"),
                                    QStringLiteral("theme_mode"),         QStringLiteral("offline_queue"),
                                    QStringLiteral("system_tray_enabled")};

struct OwnerClaimCase {
    const char* name;
    const char* owner; // nullptr: none recorded (a store from before owners were kept)
    const char* user;
    bool restored; // the session came from the store at start-up
    bool choicesKept;
};

class UserLocalPreferencesClaim : public ::testing::TestWithParam<OwnerClaimCase> {};

TEST_P(UserLocalPreferencesClaim, KeepsTheChoicesOnlyForTheirOwnUser) {
    const OwnerClaimCase& c = GetParam();
    QTemporaryDir dir;
    PreferencesStore store(dir.path());
    fillWithChoicesAndMachineSettings(store);
    // Written straight into the store, so the row alone decides the recorded owner. For nullptr
    // the key stays absent.
    if (c.owner)
        store.setString(QString::fromLatin1(userLocalPreferences::ownerKey), QString::fromLatin1(c.owner));

    // True is expected even in the rows where the choices are dropped, so the result doesn't tell
    // whether they were kept.
    EXPECT_TRUE(userLocalPreferences::claim(store, QString::fromLatin1(c.user), c.restored));
    for (const QString& key : ownedChoiceKeys)
        EXPECT_EQ(store.contains(key), c.choicesKept) << key.toStdString();
    for (const QString& key : sharedMachineKeys)
        EXPECT_TRUE(store.contains(key)) << "shared by every user: " << key.toStdString();
    EXPECT_EQ(store.getString(QString::fromLatin1(userLocalPreferences::ownerKey)), QString::fromLatin1(c.user));

    // A second store over the same directory sees only what reached the disk, so a removal made
    // just in memory would fail here.
    PreferencesStore reopened(dir.path());
    EXPECT_EQ(reopened.contains(QStringLiteral("list_pref_task_sort_inbox")), c.choicesKept) << "as stored";
}

// A recorded owner decides alone: alice keeps the choices and bob loses them, restored or not.
// Only without an owner does restored matter, where true keeps them and false drops them.
INSTANTIATE_TEST_SUITE_P(
    Owners, UserLocalPreferencesClaim,
    ::testing::Values(OwnerClaimCase{"SameUserSignsInAgain", "alice", "alice", false, true},
                      OwnerClaimCase{"SameUserRestored", "alice", "alice", true, true},
                      OwnerClaimCase{"AnotherUserSignsIn", "alice", "bob", false, false},
                      OwnerClaimCase{"AnotherUsersSessionRestored", "alice", "bob", true, false},
                      OwnerClaimCase{"UnownedCopiesGoWithTheSessionRestoredAtStart", nullptr, "alice", true, true},
                      OwnerClaimCase{"UnownedCopiesAreNotGivenToANewSignIn", nullptr, "bob", false, false}),
    [](const ::testing::TestParamInfo<OwnerClaimCase>& info) { return std::string(info.param.name); });

TEST(UserLocalPreferencesRelease, RemovesOnlyTheChoicesOfTheAccountNamed) {
    QTemporaryDir dir;
    PreferencesStore store(dir.path());
    fillWithChoicesAndMachineSettings(store);
    // No owner is recorded yet and restored is false, so this claim drops the choices just
    // written, as in the last row of the table above. Hence the second fill.
    ASSERT_TRUE(userLocalPreferences::claim(store, QStringLiteral("alice"), false));
    fillWithChoicesAndMachineSettings(store);

    // Releasing an account that isn't the owner also returns true, so success doesn't mean that
    // something was removed.
    EXPECT_TRUE(userLocalPreferences::release(store, QStringLiteral("bob")));
    EXPECT_TRUE(store.contains(QStringLiteral("list_pref_task_sort_inbox"))) << "not bob's";
    EXPECT_TRUE(userLocalPreferences::release(store, QStringLiteral("alice")));
    for (const QString& key : ownedChoiceKeys)
        EXPECT_FALSE(store.contains(key)) << key.toStdString();
    for (const QString& key : sharedMachineKeys)
        EXPECT_TRUE(store.contains(key)) << key.toStdString();
    // The owner record goes too, so the next claim meets a store without an owner.
    EXPECT_FALSE(store.contains(QString::fromLatin1(userLocalPreferences::ownerKey)));
}

} // namespace
} // namespace korvella
