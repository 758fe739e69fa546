/*
 * Runs the same tests over nine on/off settings, each kept in a local store and on a server, and
 * checks which copy wins on load, on a write and on a change of user. A ToggleRow holds what
 * differs between the settings, and the SyncedToggles fixture uses it to pick the right part of
 * the fake repository. Each test builds its own container, prepares both copies, calls loaded()
 * and then compares the toggle's value with the local copy, the recorded puts, the log or the
 * toast. The last three tests check how one bad or missing server key affects the others.
 */
#include "core/network/user_scoped_providers.h"
#include "features/memories/memory_providers.h"
#include "features/settings/synced_toggles.h"
#include "shared/components/overlay/toast_controller.h"
#include "support/log_capture.h"
#include "support/run_sync.h"
#include "support/shell_fakes.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace korvella {
namespace {

using ToggleOutcome = test::FakeUserRepository::Outcome;

// One synced toggle as the tests see it.
struct ToggleRow {
    const char* name;
    // Takes the container as an argument because rows are built once, while every test makes a
    // container of its own.
    std::function<SyncedToggleNotifier&(ProviderContainer&)> notifier;
    std::function<bool(ProviderContainer&)> value;
    // The key in the server's map. The privacy rows store the same setting locally under another
    // name, such as include_tasks here and ai_include_tasks in localKey, so the two must not be
    // swapped.
    const char* serverKey;
    const char* localKey;
    // The tests write and expect the opposite of this value, so that a toggle which simply stayed
    // at its default can't pass.
    bool defaultValue;
    // Picks the server map and the list of puts, and also the expected behaviour after a refused
    // write: the log text differs and the local copy is not put back.
    bool privacy;
    const char* logTag;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const ToggleRow& row, std::ostream* out) {
    *out << row.name;
}

// Hides the notifier's type N behind std::function, so toggles of different classes fit in one
// vector. The lambdas hold the provider by reference, so it must outlive every copy of the row.
template <class N>
ToggleRow toggleRow(const char* name, const NotifierProvider<N>& provider, const char* serverKey, const char* localKey,
                    bool defaultValue, bool privacy, const char* logTag) {
    return ToggleRow{name,
                     [&provider](ProviderContainer& c) -> SyncedToggleNotifier& { return c.read(provider.notifier()); },
                     [&provider](ProviderContainer& c) { return c.read(provider); },
                     serverKey,
                     localKey,
                     defaultValue,
                     privacy,
                     logTag};
}

// A new toggle joins all the parameterized tests by adding a row here. Its name must be unique and
// made of letters, digits or underscores, since it becomes part of the test's name.
std::vector<ToggleRow> toggleRows() {
    return {
        toggleRow("AiEnabled", aiEnabledProvider, "ai_enabled", "ai_enabled", false, false, "[AiEnabled]"),
        toggleRow("HabitTracking", habitTrackingProvider, "habit_tracking_enabled", "habit_tracking_enabled", false,
                  false, "[HabitTracking]"),
        toggleRow("Orvane", orvaneEnabledProvider, "gamification_enabled", "gamification_enabled", true, false,
                  "[Orvane]"),
        toggleRow("IncludeTasks", aiIncludeTasksProvider, "include_tasks", "ai_include_tasks", true, true,
                  "[PrivacyToggle:include_tasks]"),
        toggleRow("IncludeNotes", aiIncludeNotesProvider, "include_notes", "ai_include_notes", true, true,
                  "[PrivacyToggle:include_notes]"),
        toggleRow("IncludeKnowledge", aiIncludeKnowledgeProvider, "include_knowledge", "ai_include_knowledge", true,
                  true, "[PrivacyToggle:include_knowledge]"),
        toggleRow("IncludePeople", aiIncludePeopleProvider, "include_people", "ai_include_people", false, true,
                  "[PrivacyToggle:include_people]"),
        toggleRow("IncludeCalendar", aiIncludeCalendarProvider, "include_calendar", "ai_include_calendar", true, true,
                  "[PrivacyToggle:include_calendar]"),
        toggleRow("LookingBack", memoryEnabledProvider, "memory_enabled", "memory_enabled", true, false,
                  "[LookingBack]"),
    };
}

User toggleTestUser(const char* id) {
    return User::fromJson(Json{{"id", id},
                               {"email", "b@example.com"},
                               {"display_name", "B"},
                               {"timezone", "UTC"},
                               {"created_at", "2026-01-01T00:00:00Z"},
                               {"updated_at", "2026-01-01T00:00:00Z"}});
}

class SyncedToggles : public ::testing::TestWithParam<ToggleRow> {
protected:
    // Returns a reference into the fake repository, so a test can set up the server's answer by
    // assigning to it.
    Json& server(test::ShellContainer& s) const {
        return GetParam().privacy ? s.repository->privacyStored : s.repository->stored;
    }
    const std::vector<Json>& puts(test::ShellContainer& s) const {
        return GetParam().privacy ? s.repository->privacyPuts : s.repository->puts;
    }
    QString localKey() const { return QString::fromLatin1(GetParam().localKey); }
    // Reads the toggle, lets its first load run and runs one more, so the state is what the copies say.
    SyncedToggleNotifier& loaded(test::ShellContainer& s) const {
        auto& notifier = GetParam().notifier(*s.container);
        // Reading the notifier only queues the first load; it has to run here so that it can't
        // finish later and overwrite what the test sets up.
        QCoreApplication::processEvents();
        runSync(notifier.load());
        return notifier;
    }
};

TEST_P(SyncedToggles, TheServerCopyWinsAndAnAbsentOneMeansTheDefault) {
    const ToggleRow& row = GetParam();
    // The two copies always disagree, so the result shows which was used. For AiEnabled, default
    // false: server true and local false give true; then no server key and local true give false,
    // and the local copy is rewritten to false.
    for (const bool present : {true, false}) {
        SCOPED_TRACE(present ? "server value" : "absent");
        test::ShellContainer s;
        if (present)
            server(s)[row.serverKey] = !row.defaultValue;
        s.store->setBool(localKey(), present ? row.defaultValue : !row.defaultValue);
        loaded(s);
        const bool expected = present ? !row.defaultValue : row.defaultValue;
        EXPECT_EQ(row.value(*s.container), expected);
        EXPECT_EQ(s.store->getBool(localKey()), expected) << "the server's value is the new local copy";
    }
}

TEST_P(SyncedToggles, AWrongTypeOnTheServerFallsBackToTheLocalCopy) {
    const ToggleRow& row = GetParam();
    test::ShellContainer s;
    // A string where a boolean belongs. The local copy is set to the opposite of the default, so
    // the expected value can't come from the default either.
    server(s)[row.serverKey] = "yes";
    s.store->setBool(localKey(), !row.defaultValue);
    // Must exist before loaded() runs, as the message is logged during the load.
    test::ScopedLogCapture log;
    loaded(s);
    EXPECT_EQ(row.value(*s.container), !row.defaultValue);
    EXPECT_TRUE(log.containsPart(QString::fromLatin1(row.logTag) + QStringLiteral(" Server fetch failed: ")));
}

TEST_P(SyncedToggles, AWriteQueuedOfflineKeepsItsValueWithoutAToast) {
    const ToggleRow& row = GetParam();
    test::ShellContainer s;
    auto& notifier = loaded(s);
    // Scripts the outcome of the next put. It is set after loaded(), just before the write it is
    // meant for.
    s.repository->putOutcomes = {ToggleOutcome::queued};
    runSync(notifier.set(!row.defaultValue));
    EXPECT_EQ(row.value(*s.container), !row.defaultValue);
    EXPECT_EQ(s.store->getBool(localKey()), !row.defaultValue);
    EXPECT_FALSE(s.container->read(toastProvider));
}

// With a default of true: set(false) is refused, the value returns to true, and Retry sends false
// again, which is then kept.
TEST_P(SyncedToggles, ARefusedWriteFlipsBackAndRetrySendsTheSameValue) {
    const ToggleRow& row = GetParam();
    test::ShellContainer s;
    auto& notifier = loaded(s);
    test::ScopedLogCapture log;
    s.repository->putOutcomes = {ToggleOutcome::fail};
    runSync(notifier.set(!row.defaultValue));
    EXPECT_EQ(row.value(*s.container), row.defaultValue);
    // The switches keep the refused value locally; the preference-map toggles put the old one back.
    EXPECT_EQ(s.store->getBool(localKey()), row.privacy ? !row.defaultValue : row.defaultValue);
    EXPECT_TRUE(log.containsPart(
        QString::fromLatin1(row.logTag) +
        (row.privacy ? QStringLiteral(" Server save failed: ") : QStringLiteral(" Server sync failed, reverting: "))));
    const std::optional<Toast> toast = s.container->read(toastProvider);
    // Stops the test here when there is no toast, because the lines below dereference the
    // optional.
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->message(),
              QStringLiteral("Couldn't save that change \u2014 check your connection and try again."));
    EXPECT_EQ(toast->action().label(), QStringLiteral("Retry"));
    EXPECT_EQ(toast->duration(), std::chrono::milliseconds(4000));

    // The callback starts the second write without waiting for it, so the event loop has to turn
    // before the results are checked.
    toast->action().callback()();
    QCoreApplication::processEvents();
    // The refused put is recorded too, so the retry is the second entry. No outcome is scripted
    // for it, and it succeeds.
    ASSERT_EQ(puts(s).size(), 2u);
    EXPECT_EQ(puts(s).back(), (Json{{row.serverKey, !row.defaultValue}}));
    EXPECT_EQ(row.value(*s.container), !row.defaultValue);
    EXPECT_EQ(s.store->getBool(localKey()), !row.defaultValue);
}

TEST_P(SyncedToggles, AChangeWhileSignedOutStaysLocal) {
    const ToggleRow& row = GetParam();
    test::ShellContainer s{QString()};
    auto& notifier = loaded(s);
    runSync(notifier.set(!row.defaultValue));
    EXPECT_EQ(row.value(*s.container), !row.defaultValue);
    EXPECT_EQ(s.store->getBool(localKey()), !row.defaultValue);
    EXPECT_TRUE(puts(s).empty());
    // loaded() has run load() by now, so a count of zero shows that a signed-out load doesn't ask
    // the server.
    EXPECT_EQ(s.repository->gets, 0);
    EXPECT_FALSE(s.container->read(toastProvider));
}

TEST_P(SyncedToggles, SignOutDropsTheUsersCopyAndTheNextUserLoadsTheirOwn) {
    const ToggleRow& row = GetParam();
    test::ShellContainer s;
    registerUserToggles(*s.container);
    auto& first = loaded(s);
    runSync(first.set(!row.defaultValue));
    ASSERT_EQ(s.store->getBool(localKey()), !row.defaultValue);

    auto& session = s.container->read(authStateProvider.notifier());
    session.setState(AuthState::signedOut());
    // Runs after the session is signed out, so the toggle read next is built without a user and
    // can't load the old one's value.
    resetUserScopedProviders(*s.container);
    EXPECT_FALSE(s.store->getBool(localKey())) << "the last user's copy is gone";
    loaded(s);
    EXPECT_EQ(row.value(*s.container), row.defaultValue) << "a fresh toggle starts from the default";

    // Empties the whole map first, so nothing the first user wrote is left for the second to load.
    server(s) = Json::object();
    server(s)[row.serverKey] = !row.defaultValue;
    session.setState(AuthState::signedIn(toggleTestUser("u2"), QStringLiteral("a2"), QStringLiteral("r2")));
    // No load() is called here: the change of session alone has to start it, and the queued steps
    // get two turns of the event loop to finish.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(row.value(*s.container), !row.defaultValue) << "signing in loads the new user's server copy";
}

INSTANTIATE_TEST_SUITE_P(Toggles, SyncedToggles, ::testing::ValuesIn(toggleRows()),
                         [](const ::testing::TestParamInfo<ToggleRow>& info) { return std::string(info.param.name); });

TEST(PrivacyToggles, AFreshServerAnswerShowsEverythingButPeople) {
    test::ShellContainer s;
    // All the privacy notifiers are created before the event loop turns, so their first loads run
    // together in the one processEvents below.
    for (const auto& row : toggleRows()) {
        if (!row.privacy)
            continue;
        row.notifier(*s.container);
    }
    QCoreApplication::processEvents();
    for (const auto& row : toggleRows()) {
        if (!row.privacy)
            continue;
        // The std::string makes this compare text; two plain char pointers would compare
        // addresses. The expected value is false for include_people and true for the other four.
        EXPECT_EQ(row.value(*s.container), std::string(row.serverKey) != "include_people") << row.name;
        EXPECT_EQ(s.store->getBool(QString::fromLatin1(row.localKey)), row.value(*s.container)) << row.name;
    }
}

// The server's false for include_tasks is valid by itself, but the number under include_people
// fails the whole answer. The toggle therefore shows the local true and logs a failed fetch under
// its own tag.
TEST(PrivacyToggles, ANonBooleanUnderAnotherSwitchMakesEverySwitchUseItsLocalCopy) {
    test::ShellContainer s;
    s.repository->privacyStored = Json{{"include_tasks", false}, {"include_people", 1}};
    s.store->setBool(QStringLiteral("ai_include_tasks"), true);
    test::ScopedLogCapture log;
    auto& tasks = s.container->read(aiIncludeTasksProvider.notifier());
    QCoreApplication::processEvents();
    runSync(tasks.load());
    EXPECT_TRUE(s.container->read(aiIncludeTasksProvider));
    EXPECT_TRUE(log.containsPart(QStringLiteral("[PrivacyToggle:include_tasks] Server fetch failed: ")));
}

// Unlike the privacy map, this one is read key by key: the number under theme_mode is ignored. The
// default of ai_enabled is false and no local copy is set, so true must come from the server.
TEST(PreferenceToggles, AnotherKeysWrongTypeDoesNotSpoilTheRead) {
    test::ShellContainer s;
    s.repository->stored = Json{{"ai_enabled", true}, {"theme_mode", 3}};
    auto& notifier = s.container->read(aiEnabledProvider.notifier());
    QCoreApplication::processEvents();
    runSync(notifier.load());
    EXPECT_TRUE(s.container->read(aiEnabledProvider));
}

} // namespace
} // namespace korvella
