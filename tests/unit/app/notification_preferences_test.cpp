/*
 * Runs one set of tests over five synced notification preferences, then checks what is particular
 * to some of them. Each SyncedPrefRow hides a preference's type behind functions that load, set
 * and compare it, so the shared tests speak only of a default and one other value. A
 * ShellContainer supplies the store and a fake repository whose stored JSON, failures and recorded
 * puts the tests steer and read. RecordedEffects stands in for the reminder passes and the sound
 * switch and shows which changes set them off. The two event preferences live only on the device
 * and are tested apart.
 */
#include "core/network/user_scoped_providers.h"
#include "features/notifications/notification_preferences.h"
#include "shared/components/overlay/toast_controller.h"
#include "support/log_capture.h"
#include "support/run_sync.h"
#include "support/shell_fakes.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace korvella {
namespace {

using PrefOutcome = test::FakeUserRepository::Outcome;

// One synced notification preference, seen through a default and one other value.
struct SyncedPrefRow {
    // Also becomes part of the test's name, so it must be unique and hold only letters, digits or
    // underscores.
    const char* name;
    const char* localKey;
    const char* logTag;
    // The server's members that hold the other value, and the body a set of it sends.
    Json otherOnServer;
    Json otherBody;
    // Valid JSON of the wrong type for the preference, which must make the load fail and not pass
    // as a default.
    Json wrongOnServer;
    std::function<QCoro::Task<>(ProviderContainer&)> load;
    std::function<QCoro::Task<>(ProviderContainer&)> setOther;
    // holdsOther and holdsDefault look at the state in the container, storeOther and storedOther
    // work on the device's copy; a refusal has to put both back.
    std::function<bool(ProviderContainer&)> holdsOther;
    std::function<bool(ProviderContainer&)> holdsDefault;
    std::function<void(PreferencesStore&)> storeOther;
    std::function<bool(const PreferencesStore&)> storedOther;
};

// GoogleTest finds this overload by the argument's type and prints the row's name; without it a
// failure would show the raw bytes of the struct.
void PrintTo(const SyncedPrefRow& row, std::ostream* out) {
    *out << row.name;
}

// Builds the row for a switch that is on by default, so its other value is false, and "no" is its
// unreadable server value. The lambdas keep a reference to provider, which must therefore outlive
// the row; the local key is converted once and copied into the two that use it.
template <class N>
SyncedPrefRow booleanPrefRow(const char* name, const NotifierProvider<N>& provider, const char* serverKey,
                             const char* localKey, const char* logTag) {
    const QString local = QString::fromLatin1(localKey);
    return SyncedPrefRow{
        name,
        localKey,
        logTag,
        Json{{serverKey, false}},
        Json{{serverKey, false}},
        Json{{serverKey, "no"}},
        [&provider](ProviderContainer& c) { return c.read(provider.notifier()).load(); },
        [&provider](ProviderContainer& c) { return c.read(provider.notifier()).set(false); },
        [&provider](ProviderContainer& c) { return !c.read(provider); },
        [&provider](ProviderContainer& c) { return c.read(provider); },
        [local](PreferencesStore& s) { s.setBool(local, false); },
        [local](const PreferencesStore& s) { return s.getBool(local) == std::optional<bool>(false); },
    };
}

// The offsets and the deadline settings don't fit the boolean builder and write out their rows.
// Their local copies are texts: the offsets 15 and 60 as a string list, the deadline settings as
// dumped JSON.
std::vector<SyncedPrefRow> syncedPrefRows() {
    const QString offsetsKey = QStringLiteral("notif_default_reminder_offsets");
    const QString deadlineKey = QStringLiteral("notif_deadline_reminder_settings");
    DeadlineReminderSettings off;
    off.enabled = false;
    return {
        booleanPrefRow("TaskReminders", taskReminderNotificationsProvider, "notify_task_reminders",
                       "notif_task_reminders", "[TaskReminderNotifications]"),
        booleanPrefRow("OverdueAlerts", overdueTaskAlertsProvider, "notify_overdue_alerts", "notif_overdue_alerts",
                       "[OverdueTaskAlerts]"),
        booleanPrefRow("CompletionSounds", completionSoundsProvider, "completion_sounds", "notif_completion_sounds",
                       "[CompletionSounds]"),
        SyncedPrefRow{
            "DefaultOffsets",
            "notif_default_reminder_offsets",
            "[DefaultReminderOffsets]",
            Json{{"default_reminder_offsets", {15, 60}}},
            Json{{"default_reminder_offsets", {15, 60}}},
            Json{{"default_reminder_offsets", {15, "x"}}},
            [](ProviderContainer& c) { return c.read(defaultReminderOffsetsProvider.notifier()).load(); },
            [](ProviderContainer& c) {
                return c.read(defaultReminderOffsetsProvider.notifier()).set(QList<qint64>{15, 60});
            },
            [](ProviderContainer& c) {
                return c.read(defaultReminderOffsetsProvider) == QList<qint64>{15, 60};
            },
            [](ProviderContainer& c) { return c.read(defaultReminderOffsetsProvider) == QList<qint64>{0}; },
            [offsetsKey](PreferencesStore& s) {
                s.setStringList(offsetsKey, {QStringLiteral("15"), QStringLiteral("60")});
            },
            [offsetsKey](const PreferencesStore& s) {
                return s.getStringList(offsetsKey) == std::optional<QStringList>({"15", "60"});
            },
        },
        SyncedPrefRow{
            "DeadlineSettings",
            "notif_deadline_reminder_settings",
            "[DeadlineReminderSettings]",
            Json{{"notify_deadline_reminders", false}},
            Json{{"notify_deadline_reminders", false}},
            Json{{"deadline_reminder_time", 7}},
            [](ProviderContainer& c) { return c.read(deadlineReminderSettingsProvider.notifier()).load(); },
            [off](ProviderContainer& c) {
                // update takes the whole new settings and, apart from them, the body for the
                // server, so just the changed member is sent.
                return c.read(deadlineReminderSettingsProvider.notifier())
                    .update(off, Json{{"notify_deadline_reminders", false}});
            },
            [](ProviderContainer& c) { return !c.read(deadlineReminderSettingsProvider).enabled; },
            [](ProviderContainer& c) { return c.read(deadlineReminderSettingsProvider) == DeadlineReminderSettings{}; },
            [deadlineKey, off](PreferencesStore& s) {
                s.setString(deadlineKey, QString::fromStdString(off.toMap().dump()));
            },
            [deadlineKey](const PreferencesStore& s) {
                const auto text = s.getString(deadlineKey);
                return text && !DeadlineReminderSettings::fromMap(Json::parse(text->toStdString())).enabled;
            },
        },
    };
}

// Records what the preferences set off.
struct RecordedEffects {
    QStringList calls;
    std::optional<bool> sounds;
};

// Each function holds its own share of record, so the test can read what the container's
// preferences wrote after this function has returned. The passes and the cancelling are noted as
// texts, in the order they run.
std::vector<ProviderOverride> recordingEffects(std::shared_ptr<RecordedEffects> record) {
    auto effects = std::make_shared<NotificationPreferenceEffects>();
    effects->runTaskReminders = [record](ProviderContainer&) -> QCoro::Task<> {
        record->calls << QStringLiteral("task pass");
        co_return;
    };
    effects->cancelTaskReminders = [record](ProviderContainer&) -> QCoro::Task<> {
        record->calls << QStringLiteral("cancel tasks");
        co_return;
    };
    effects->forceEventReminders = [record](ProviderContainer&) -> QCoro::Task<> {
        record->calls << QStringLiteral("event pass");
        co_return;
    };
    effects->setSoundsEnabled = [record](ProviderContainer&, bool on) { record->sounds = on; };
    return {notificationPreferenceEffectsProvider.overrideWithValue(effects)};
}

class SyncedNotificationPreferences : public ::testing::TestWithParam<SyncedPrefRow> {
protected:
    // Reads the preference, lets its first load run and runs one more.
    void loaded(test::ShellContainer& s) const {
        (void)GetParam().holdsDefault(*s.container);
        // The first read may only queue its load, so the events run here; the load after it is
        // awaited to its end, and the tests can look at the result at once.
        QCoreApplication::processEvents();
        runSync(GetParam().load(*s.container));
    }
};

TEST_P(SyncedNotificationPreferences, TheServerCopyWinsAndIsKeptLocally) {
    const SyncedPrefRow& row = GetParam();
    test::ShellContainer s;
    s.repository->stored = row.otherOnServer;
    loaded(s);
    EXPECT_TRUE(row.holdsOther(*s.container));
    // The store starts without the key, so this can be true only because the load wrote the
    // server's value there.
    EXPECT_TRUE(row.storedOther(*s.store));
}

TEST_P(SyncedNotificationPreferences, AnUnreadableServerCopyFallsBackToTheLocalOne) {
    const SyncedPrefRow& row = GetParam();
    // Both rounds keep the wrong value in the repository; the second also makes the fetch itself
    // fail. The device's copy is stored before the first read, as that read can already start a
    // load.
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "GET fails" : "wrong type");
        test::ShellContainer s;
        s.repository->stored = row.wrongOnServer;
        s.repository->getFails = fails;
        row.storeOther(*s.store);
        test::ScopedLogCapture log;
        loaded(s);
        EXPECT_TRUE(row.holdsOther(*s.container));
        EXPECT_TRUE(log.containsPart(QString::fromLatin1(row.logTag) + QStringLiteral(" Server fetch failed: ")));
    }
}

TEST_P(SyncedNotificationPreferences, ARefusedSetPutsBothCopiesBackAndRetrySendsTheSameBody) {
    const SyncedPrefRow& row = GetParam();
    test::ShellContainer s;
    loaded(s);
    test::ScopedLogCapture log;
    // One refusal is lined up after the loads. The set therefore fails and both copies return to
    // the default, while the retry's put succeeds: two puts in all, each with the same body.
    s.repository->putOutcomes = {PrefOutcome::fail};
    runSync(row.setOther(*s.container));
    EXPECT_TRUE(row.holdsDefault(*s.container));
    EXPECT_FALSE(row.storedOther(*s.store));
    EXPECT_TRUE(log.containsPart(QString::fromLatin1(row.logTag) + QStringLiteral(" Server sync failed: ")));
    const std::optional<Toast> toast = s.container->read(toastProvider);
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->action().label(), QStringLiteral("Retry"));

    toast->action().callback()();
    QCoreApplication::processEvents();
    ASSERT_EQ(s.repository->puts.size(), 2u);
    EXPECT_EQ(s.repository->puts.front(), row.otherBody);
    EXPECT_EQ(s.repository->puts.back(), row.otherBody);
    EXPECT_TRUE(row.holdsOther(*s.container));
    EXPECT_TRUE(row.storedOther(*s.store));
}

TEST_P(SyncedNotificationPreferences, OfflineQueuedAndSignedOutChangesStand) {
    const SyncedPrefRow& row = GetParam();
    for (const bool signedIn : {true, false}) {
        SCOPED_TRACE(signedIn ? "queued offline" : "signed out");
        test::ShellContainer s{signedIn ? QStringLiteral("u1") : QString()};
        loaded(s);
        // The outcome matters only when signed in: a queued put counts as accepted, so the value
        // stands with one put recorded. Signed out there is no put at all, and the change stands
        // in the state and the store.
        s.repository->putOutcomes = {PrefOutcome::queued};
        runSync(row.setOther(*s.container));
        EXPECT_TRUE(row.holdsOther(*s.container));
        EXPECT_TRUE(row.storedOther(*s.store));
        EXPECT_EQ(s.repository->puts.size(), signedIn ? 1u : 0u);
        EXPECT_FALSE(s.container->read(toastProvider));
    }
}

INSTANTIATE_TEST_SUITE_P(Preferences, SyncedNotificationPreferences, ::testing::ValuesIn(syncedPrefRows()),
                         [](const ::testing::TestParamInfo<SyncedPrefRow>& info) {
                             return std::string(info.param.name);
                         });

// One input map and the settings it must be read as. A member missing from map takes its default:
// enabled, 9:00, days 0 and 1.
struct DeadlineReadCase {
    const char* map;
    bool enabled;
    int hour;
    int minute;
    QList<qint64> days;
};

// Each part of the time is read by itself: "25:70" is held to 23:59, "7" means 7:00, and the
// unreadable hour of "x:15:00" becomes 0 while the 15 stays. Days lose their fraction, are sorted
// and lose duplicates and out-of-range values, so [3, 1, 1, 9, 0, 2, 7] gives 0, 1, 2, 3 and [2.9,
// -1] gives 2. A text in place of the list gives the default; an empty list stays empty.
TEST(DeadlineReminderSettingsRead, MembersAreReadClampedAndNormalised) {
    const DeadlineReadCase cases[] = {
        {R"({})", true, 9, 0, {0, 1}},
        {R"({"deadline_reminder_time": "25:70"})", true, 23, 59, {0, 1}},
        {R"({"deadline_reminder_time": "7"})", true, 7, 0, {0, 1}},
        {R"({"deadline_reminder_time": "x:15:00"})", true, 0, 15, {0, 1}},
        {R"({"deadline_reminder_days_before": [3, 1, 1, 9, 0, 2, 7]})", true, 9, 0, {0, 1, 2, 3}},
        {R"({"deadline_reminder_days_before": [2.9, -1]})", true, 9, 0, {2}},
        {R"({"deadline_reminder_days_before": "3"})", true, 9, 0, {0, 1}},
        {R"({"notify_deadline_reminders": false, "deadline_reminder_days_before": []})", false, 9, 0, {}},
    };
    for (const DeadlineReadCase& c : cases) {
        SCOPED_TRACE(c.map);
        const DeadlineReminderSettings read = DeadlineReminderSettings::fromMap(Json::parse(c.map));
        EXPECT_EQ(read.enabled, c.enabled);
        EXPECT_EQ(read.hour, c.hour);
        EXPECT_EQ(read.minute, c.minute);
        EXPECT_EQ(read.daysBefore, c.days);
    }
    // A switch that isn't a boolean or a time that isn't a text throws instead of falling to a
    // default; the deadline row's unreadable server value relies on this.
    for (const char* unreadable : {R"({"notify_deadline_reminders": "yes"})", R"({"deadline_reminder_time": 7})"})
        EXPECT_THROW(DeadlineReminderSettings::fromMap(Json::parse(unreadable)), std::exception) << unreadable;
}

// Compares the dumped text, which fixes the order of the keys as well as their values. Hour 7 and
// minute 5 are padded to 07:05, with 00 as the seconds.
TEST(DeadlineReminderSettingsRead, WritesTheThreeKeysInOrder) {
    DeadlineReminderSettings settings;
    settings.hour = 7;
    settings.minute = 5;
    EXPECT_EQ(settings.toMap().dump(), R"({"notify_deadline_reminders":true,"deadline_reminder_time":"07:05:00",)"
                                       R"("deadline_reminder_days_before":[0,1]})");
}

TEST(DefaultReminderOffsetsLoad, ServerNumbersAreCutAndTheLocalCopyHoldsTexts) {
    test::ShellContainer s;
    s.repository->stored = Json::parse(R"({"default_reminder_offsets": [15, 60.0]})");
    (void)s.container->read(defaultReminderOffsetsProvider);
    runSync(s.container->read(defaultReminderOffsetsProvider.notifier()).load());
    EXPECT_EQ(s.container->read(defaultReminderOffsetsProvider), (QList<qint64>{15, 60}));
    EXPECT_EQ(s.store->getStringList(QStringLiteral("notif_default_reminder_offsets")),
              std::optional<QStringList>({"15", "60"}));

    // The server answers but lacks the key. That is a valid answer, so the 15 and 60 from the
    // first load give way to the default and don't linger.
    s.repository->stored = Json::object();
    runSync(s.container->read(defaultReminderOffsetsProvider.notifier()).load());
    EXPECT_EQ(s.container->read(defaultReminderOffsetsProvider), (QList<qint64>{0})) << "absent means [0]";
}

TEST(DefaultReminderOffsetsLoad, ALocalTextThatIsNotANumberKeepsTheState) {
    test::ShellContainer s{QString()};
    // Signed out, the load has the device's copy to go by. One bad text spoils the whole list: the
    // 15 before it isn't taken over, and the state stays at its default [0].
    s.store->setStringList(QStringLiteral("notif_default_reminder_offsets"), {QStringLiteral("15"), "soon"});
    test::ScopedLogCapture log;
    (void)s.container->read(defaultReminderOffsetsProvider);
    runSync(s.container->read(defaultReminderOffsetsProvider.notifier()).load());
    EXPECT_EQ(s.container->read(defaultReminderOffsetsProvider), (QList<qint64>{0}));
    EXPECT_TRUE(log.containsPart(QStringLiteral("[DefaultReminderOffsets] Cache read failed: ")));
}

TEST(NotificationPreferenceEffectsRun, ChangesSetOffTheirPasses) {
    struct EffectCase {
        const char* name;
        bool signedIn;
        std::function<void(ProviderContainer&)> act;
        QStringList calls;
    };
    // set(true), set({0}) and save(10) repeat the defaults and so set off no pass, while {0, 15}
    // and save(15) differ from them.
    const EffectCase cases[] = {
        {"task reminders off while signed out cancel them",
         false,
         [](ProviderContainer& c) { runSync(c.read(taskReminderNotificationsProvider.notifier()).set(false)); },
         {"cancel tasks"}},
        {"task reminders on again re-plan them",
         true,
         [](ProviderContainer& c) {
             runSync(c.read(taskReminderNotificationsProvider.notifier()).set(false));
             runSync(c.read(taskReminderNotificationsProvider.notifier()).set(true));
         },
         {"cancel tasks", "task pass"}},
        {"the same task-reminder value sets off nothing",
         true,
         [](ProviderContainer& c) { runSync(c.read(taskReminderNotificationsProvider.notifier()).set(true)); },
         {}},
        {"new default offsets re-plan the tasks",
         true,
         [](ProviderContainer& c) {
             runSync(c.read(defaultReminderOffsetsProvider.notifier()).set({0, 15}));
         },
         {"task pass"}},
        {"the same default offsets are sent but re-plan nothing",
         true,
         [](ProviderContainer& c) { runSync(c.read(defaultReminderOffsetsProvider.notifier()).set({0})); },
         {}},
        {"a new event offset forces the event pass",
         true,
         [](ProviderContainer& c) { runSync(c.read(eventReminderOffsetProvider.notifier()).save(15)); },
         {"event pass"}},
        {"the same event offset does not",
         true,
         [](ProviderContainer& c) { runSync(c.read(eventReminderOffsetProvider.notifier()).save(10)); },
         {}},
        {"switching event reminders on forces the event pass",
         false,
         [](ProviderContainer& c) { runSync(c.read(eventReminderNotificationsProvider.notifier()).save(true)); },
         {"event pass"}},
        {"a refused task-reminder change sets off nothing",
         true,
         [](ProviderContainer& c) { runSync(c.read(taskReminderNotificationsProvider.notifier()).set(false)); },
         {}},
    };
    for (const EffectCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto record = std::make_shared<RecordedEffects>();
        test::ShellContainer s{c.signedIn ? QStringLiteral("u1") : QString(), recordingEffects(record)};
        // The name decides here: a case whose name starts with "a refused" gets a failing put, so
        // a new refused case must begin the same way. Its empty list shows that a refused change
        // cancels nothing, whereas the same change signed out records a cancel.
        if (QString::fromLatin1(c.name).startsWith(QStringLiteral("a refused")))
            s.repository->putOutcomes = {PrefOutcome::fail};
        c.act(*s.container);
        EXPECT_EQ(record->calls, c.calls);
    }
}

TEST(NotificationPreferenceEffectsRun, TheSoundSwitchFollowsLoadsSetsAndReverts) {
    auto record = std::make_shared<RecordedEffects>();
    test::ShellContainer s{QStringLiteral("u1"), recordingEffects(record)};
    // The server holds the sound off, so the false recorded after the load comes from it. The
    // refused set to true must then leave the flag agreeing with the preference, which is back at
    // false.
    s.repository->stored = Json{{"completion_sounds", false}};
    (void)s.container->read(completionSoundsProvider);
    runSync(s.container->read(completionSoundsProvider.notifier()).load());
    EXPECT_EQ(record->sounds, std::optional<bool>(false)) << "a load sets the flag";

    s.repository->putOutcomes = {PrefOutcome::fail};
    runSync(s.container->read(completionSoundsProvider.notifier()).set(true));
    EXPECT_FALSE(s.container->read(completionSoundsProvider));
    EXPECT_EQ(record->sounds, std::optional<bool>(false)) << "a refused save puts the flag back";
}

TEST(LocalEventPreferences, ReadTheirKeyAtOnceAndWriteItOnSave) {
    test::ShellContainer s;
    s.store->setInt(QStringLiteral("notif_event_reminder_offset"), 30);
    EXPECT_EQ(s.container->read(eventReminderOffsetProvider), 30);
    EXPECT_FALSE(s.container->read(eventReminderNotificationsProvider)) << "off by default";
    runSync(s.container->read(eventReminderNotificationsProvider.notifier()).save(true));
    EXPECT_EQ(s.store->getBool(QStringLiteral("notif_event_reminders")), std::optional<bool>(true));
    EXPECT_TRUE(s.repository->puts.empty()) << "only on this device";
}

TEST(NotificationPreferencesSignOut, OverdueAlertsAndSoundsStartAgainFromTheDefault) {
    test::ShellContainer s;
    registerNotificationPreferences(*s.container);
    (void)s.container->read(overdueTaskAlertsProvider);
    (void)s.container->read(taskReminderNotificationsProvider);
    // Both switches are moved off their default while signed in, so the difference after the reset
    // is the providers' own: overdue alerts read on again, task reminders keep false.
    runSync(s.container->read(overdueTaskAlertsProvider.notifier()).set(false));
    runSync(s.container->read(taskReminderNotificationsProvider.notifier()).set(false));
    s.container->read(authStateProvider.notifier()).setState(AuthState::signedOut());
    resetUserScopedProviders(*s.container);
    EXPECT_TRUE(s.container->read(overdueTaskAlertsProvider)) << "dropped with the user";
    EXPECT_FALSE(s.container->read(taskReminderNotificationsProvider)) << "lives on";
}

} // namespace
} // namespace korvella
