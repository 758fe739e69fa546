/*
 * Checks the daily note preferences that are kept both on the server and on the device, plus a
 * collapsed flag that stays on the device. A table describes each server-backed preference through
 * functions that read, load, set and inspect it as JSON, so one set of tests runs over a bool and
 * a string alike. Each test builds a rig with a fake server and a store in a temporary directory,
 * seeds the two copies, loads, and then compares the state with both. Seeding has to come before
 * the load, since that is when the copies are reconciled.
 */
#include "core/network/api_error.h"
#include "core/storage/preferences_store.h"
#include "core/storage/storage_providers.h"
#include "data/session/session_providers.h"
#include "features/notes/daily_note_preferences.h"
#include "shared/components/overlay/toast_controller.h"
#include "support/run_sync.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace korvella {
namespace {

// The server's preference map: answers a copy of `stored`, records every PUT, refuses the next `refusals` PUTs.
class DailyNotePreferenceServer final : public UserRepository {
public:
    // The base class gets no client, so only the two calls overridden below may be used on this
    // fake.
    DailyNotePreferenceServer()
        : UserRepository(nullptr) {}
    Json stored = Json::object();
    std::vector<Json> puts;
    int gets = 0;
    int refusals = 0;

    QCoro::Task<Json> getPreferences(std::shared_ptr<CancelToken> = nullptr) override {
        ++gets;
        co_return Json(stored);
    }
    QCoro::Task<Json> updatePreferences(Json members, std::shared_ptr<CancelToken> = nullptr) override {
        // Recorded before the refusal is decided, so a refused request counts as sent. The retry
        // test depends on this when it expects two entries.
        puts.push_back(members);
        if (refusals > 0) {
            --refusals;
            throw ApiError(QStringLiteral("Server error"), 500);
        }
        // Merges by key: members that are not in the request keep their stored value. A refused
        // request throws above and so leaves the map untouched.
        for (auto it = members.begin(); it != members.end(); ++it)
            stored[it.key()] = it.value();
        co_return Json(stored);
    }
};

class DailyNotePreferenceSession final : public AuthStateNotifier {
public:
    explicit DailyNotePreferenceSession(bool signedIn)
        : m_signedIn(signedIn) {}
    AuthState build(Ref&) override {
        if (!m_signedIn)
            return AuthState::signedOut();
        const Json user{{"id", "u1"},
                        {"email", "a@example.com"},
                        {"display_name", "A"},
                        {"timezone", "UTC"},
                        {"created_at", "2026-01-01T00:00:00Z"},
                        {"updated_at", "2026-01-01T00:00:00Z"}};
        return AuthState::signedIn(User::fromJson(user), QStringLiteral("access"), QStringLiteral("refresh"));
    }

private:
    bool m_signedIn;
};

// Member order matters. The directory must exist before the store opens in it, and the server
// before the container that is handed it. The container comes last and is therefore destroyed
// first, while the store it points to is still alive.
struct DailyNotePreferenceRig {
    explicit DailyNotePreferenceRig(bool signedIn = true)
        : store(dir.path())
        , container{authStateProvider.overrideWith(
                        [signedIn] { return std::make_shared<DailyNotePreferenceSession>(signedIn); }),
                    userRepositoryProvider.overrideWithValue(std::static_pointer_cast<UserRepository>(server)),
                    appPreferencesProvider.overrideWithValue(&store)} {}

    QTemporaryDir dir;
    std::shared_ptr<DailyNotePreferenceServer> server = std::make_shared<DailyNotePreferenceServer>();
    PreferencesStore store;
    ProviderContainer container;
};

// One server-backed daily-note preference as the table sees it; values travel as JSON.
struct DailyNotePreferenceRow {
    const char* name;
    const char* serverKey;
    // Not always the server's key: the destination is daily_note_destination on the server but
    // daily_note_save_destination on the device.
    const char* localKey;
    Json defaultValue;
    // Must differ from defaultValue, otherwise a change, a fallback and a revert would all look
    // alike.
    Json otherValue;
    // Placed only in the server's map. It must not go through set or storeLocal, which convert the
    // JSON to the preference's own type.
    Json wrongType;
    std::function<void(ProviderContainer&)> read;
    std::function<QCoro::Task<>(ProviderContainer&)> load;
    std::function<QCoro::Task<>(ProviderContainer&, Json)> set;
    std::function<Json(ProviderContainer&)> value;
    std::function<void(PreferencesStore&, const QString&, Json)> storeLocal;
    // Gives a null JSON value when nothing is stored, so a missing copy never compares equal to a
    // stored false or an empty text.
    std::function<Json(PreferencesStore&, const QString&)> local;
};

void PrintTo(const DailyNotePreferenceRow& row, std::ostream* out) {
    *out << row.name;
}

// The lambdas hide the differing C++ types of the two providers: values come in and go out as JSON
// and are converted at this edge. A further preference needs only a row here to run through the
// same tests.
std::vector<DailyNotePreferenceRow> dailyNotePreferenceRows() {
    return {
        DailyNotePreferenceRow{
            "Enabled", "daily_note_enabled", "daily_note_enabled", true, false, "yes",
            [](ProviderContainer& c) { (void)c.read(dailyNoteEnabledProvider); },
            [](ProviderContainer& c) { return c.read(dailyNoteEnabledProvider.notifier()).load(); },
            [](ProviderContainer& c, Json v) { return c.read(dailyNoteEnabledProvider.notifier()).set(v.get<bool>()); },
            [](ProviderContainer& c) { return Json(c.read(dailyNoteEnabledProvider)); },
            [](PreferencesStore& s, const QString& key, Json v) { s.setBool(key, v.get<bool>()); },
            [](PreferencesStore& s, const QString& key) {
                const auto stored = s.getBool(key);
                return stored ? Json(*stored) : Json();
            }},
        DailyNotePreferenceRow{
            "Destination", "daily_note_destination", "daily_note_save_destination", "inbox", "project:p1", 5,
            [](ProviderContainer& c) { (void)c.read(dailyNoteSaveDestinationProvider); },
            [](ProviderContainer& c) { return c.read(dailyNoteSaveDestinationProvider.notifier()).load(); },
            [](ProviderContainer& c, Json v) {
                return c.read(dailyNoteSaveDestinationProvider.notifier())
                    .set(QString::fromStdString(v.get<std::string>()));
            },
            [](ProviderContainer& c) { return Json(c.read(dailyNoteSaveDestinationProvider).toStdString()); },
            [](PreferencesStore& s, const QString& key, Json v) {
                s.setString(key, QString::fromStdString(v.get<std::string>()));
            },
            [](PreferencesStore& s, const QString& key) {
                const auto stored = s.getString(key);
                return stored ? Json(stored->toStdString()) : Json();
            }},
    };
}

class DailyNotePreferences : public ::testing::TestWithParam<DailyNotePreferenceRow> {
protected:
    QString localKey() const { return QString::fromLatin1(GetParam().localKey); }
    // Reads the state, lets its first load run and runs one more, so the state is what the copies say.
    void loaded(DailyNotePreferenceRig& rig) const {
        // The read creates the state and so starts its own first load. Letting that finish before
        // the explicit one keeps a late result from landing in the middle of a test.
        GetParam().read(rig.container);
        QCoreApplication::processEvents();
        runSync(GetParam().load(rig.container));
    }
    // Expects a state that stood at its default before the failed change. The local copy is
    // checked as well as the value, because a copy left at the new value would bring the refused
    // change back on the next start. A missing toast ends only this helper, not the calling test.
    void expectReverted(DailyNotePreferenceRig& rig) const {
        const DailyNotePreferenceRow& row = GetParam();
        EXPECT_EQ(row.value(rig.container), row.defaultValue);
        EXPECT_EQ(row.local(rig.store, localKey()), row.defaultValue);
        const std::optional<Toast> toast = rig.container.read(toastProvider);
        ASSERT_TRUE(toast);
        EXPECT_EQ(toast->message(),
                  QStringLiteral("Couldn't save that change \u2014 check your connection and try again."));
        EXPECT_EQ(toast->action().label(), QStringLiteral("Retry"));
    }
};

// The device copy is seeded with the opposite of what must win. With a server value, the default
// on the device gives way to it; with none, the other value on the device gives way to the
// default. An absent key thus means the default, not "keep what the device has".
TEST_P(DailyNotePreferences, SignedInTheServerValueWinsAndBecomesTheLocalCopy) {
    const DailyNotePreferenceRow& row = GetParam();
    for (const bool present : {true, false}) {
        SCOPED_TRACE(present ? "server value" : "absent on the server");
        DailyNotePreferenceRig rig;
        if (present)
            rig.server->stored[row.serverKey] = row.otherValue;
        row.storeLocal(rig.store, localKey(), present ? row.defaultValue : row.otherValue);
        loaded(rig);
        const Json expected = present ? row.otherValue : row.defaultValue;
        EXPECT_EQ(row.value(rig.container), expected);
        EXPECT_EQ(row.local(rig.store, localKey()), expected);
    }
}

// The bool row gets the text "yes" and the string row the number 5. The device holds the
// non-default value, so the result shows a fall back to that copy and not to the default.
TEST_P(DailyNotePreferences, AServerValueOfAnotherTypeFallsBackToTheLocalCopy) {
    const DailyNotePreferenceRow& row = GetParam();
    DailyNotePreferenceRig rig;
    rig.server->stored[row.serverKey] = row.wrongType;
    row.storeLocal(rig.store, localKey(), row.otherValue);
    loaded(rig);
    EXPECT_EQ(row.value(rig.container), row.otherValue);
}

// The device holds the non-default value, so reading it cannot be confused with simply starting at
// the default.
TEST_P(DailyNotePreferences, SignedOutTheLocalCopyIsReadAndTheServerNotAsked) {
    const DailyNotePreferenceRow& row = GetParam();
    DailyNotePreferenceRig rig(false);
    row.storeLocal(rig.store, localKey(), row.otherValue);
    loaded(rig);
    EXPECT_EQ(row.value(rig.container), row.otherValue);
    EXPECT_EQ(rig.server->gets, 0);
}

// Without a session the change cannot reach the server, so it is undone like a refused one, and no
// PUT is attempted.
TEST_P(DailyNotePreferences, AChangeWhileSignedOutFlipsBackAndOffersRetry) {
    const DailyNotePreferenceRow& row = GetParam();
    DailyNotePreferenceRig rig(false);
    loaded(rig);
    runSync(row.set(rig.container, row.otherValue));
    expectReverted(rig);
    EXPECT_TRUE(rig.server->puts.empty());
}

TEST_P(DailyNotePreferences, ARefusedChangeFlipsBackAndRetrySendsTheSameValue) {
    const DailyNotePreferenceRow& row = GetParam();
    DailyNotePreferenceRig rig;
    loaded(rig);
    // Set after loading and for one request only: the first change fails and the retry goes
    // through.
    rig.server->refusals = 1;
    runSync(row.set(rig.container, row.otherValue));
    expectReverted(rig);

    // The first pair of parentheses fetches the stored callback and the second runs it. It returns
    // without waiting for the save, so the event loop has to run before the results are checked.
    rig.container.read(toastProvider)->action().callback()();
    QCoreApplication::processEvents();
    ASSERT_EQ(rig.server->puts.size(), 2u);
    // The retry repeats the value of the failed change, although the state had gone back to the
    // default in between.
    EXPECT_EQ(rig.server->puts.back(), (Json{{row.serverKey, row.otherValue}}));
    EXPECT_EQ(row.value(rig.container), row.otherValue);
    EXPECT_EQ(row.local(rig.store, localKey()), row.otherValue);
}

INSTANTIATE_TEST_SUITE_P(States, DailyNotePreferences, ::testing::ValuesIn(dailyNotePreferenceRows()),
                         [](const ::testing::TestParamInfo<DailyNotePreferenceRow>& info) {
                             return std::string(info.param.name);
                         });

// The first read returns the open default at once and leaves the stored flag to a later turn of
// the event loop. That is why true can still be stored after the read and be picked up by
// processEvents().
TEST(DailyNoteCollapsedState, StartsOpenReadsTheStoredFlagAndStoresEveryChange) {
    DailyNotePreferenceRig rig;
    EXPECT_FALSE(rig.container.read(dailyNoteCollapsedProvider));
    rig.store.setBool(QStringLiteral("daily_note_collapsed"), true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(rig.container.read(dailyNoteCollapsedProvider));

    rig.container.read(dailyNoteCollapsedProvider.notifier()).set(false);
    EXPECT_FALSE(rig.container.read(dailyNoteCollapsedProvider));
    // The store returns an optional, so this passes only if false was really written, not if the
    // key is missing.
    EXPECT_EQ(rig.store.getBool(QStringLiteral("daily_note_collapsed")), false);
    EXPECT_TRUE(rig.server->puts.empty()) << "a device preference only";
}

// The toggle reaches the preference only through its hook functions. One change is expected in
// total: the first load finds no server value and settles on the default true that was already
// shown, so only the set(false) is reported.
TEST(DailyNoteSettingsToggle, FollowsAndSetsTheEnabledState) {
    DailyNotePreferenceRig rig;
    const SettingsToggleHook hook = dailyNoteSettingsToggle();
    ASSERT_TRUE(hook);
    int changes = 0;
    Subscription following = hook.follow(rig.container, [&changes] { ++changes; });
    QCoreApplication::processEvents();
    EXPECT_TRUE(hook.value(rig.container));
    hook.set(rig.container, false);
    QCoreApplication::processEvents();
    rig.container.flush();
    EXPECT_FALSE(hook.value(rig.container));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(rig.server->stored["daily_note_enabled"], false);
}

} // namespace
} // namespace korvella
