/*
 * Checks how calendar preferences and the day's dismissed event ids change in memory and in
 * storage. A rig joins a provider container to a scripted repository, a preferences store in a
 * temporary directory and a date the test can move. Preference changes go through the notifier to
 * the repository, whose answer can be held back or turned into an error, so the state is seen both
 * before and after it. Dismissals go through their own notifier to the store, which the tests also
 * read directly. The stored ids load later than the first read, so a test settles the rig when it
 * needs them loaded.
 */
#include "core/network/api_error.h"
#include "core/state/provider_container.h"
#include "core/storage/preferences_store.h"
#include "core/storage/storage_providers.h"
#include "features/calendar/calendar_event_providers.h"
#include "features/calendar/calendar_preferences.h"
#include "features/tasks/task_days.h"
#include "support/log_capture.h"
#include "support/pending_result.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace korvella {
namespace {

// Leaving `color` out gives a preference without a colour, which is also what the automatic colour
// is expected to produce.
CalendarPreference prefRow(const char* account, const char* calendar, bool visible,
                           std::optional<QString> color = std::nullopt) {
    return CalendarPreference(CalendarPreference::Fields{
        .accountId = account, .calendarId = calendar, .visible = visible, .color = std::move(color)});
}

// The stored preferences and every write sent; `refuse` makes the writes fail.
class PrefsScriptedRepository final : public GoogleCalendarRepository {
public:
    // The base gets a null argument because both overridden calls answer from the fields below.
    PrefsScriptedRepository()
        : GoogleCalendarRepository(nullptr) {}

    QList<CalendarPreference> stored;
    QList<CalendarPreference> sent;
    bool refuse = false;
    // Not owned. While null, a write answers at once; when set, the write waits on it, so the
    // pointed-to result must live until the write has finished.
    test::PendingResult<void>* held = nullptr;

    QCoro::Task<QList<CalendarPreference>> getPreferences(std::shared_ptr<CancelToken>) override { co_return stored; }
    // Records the write before waiting or throwing, so a refused write still counts in `sent` and
    // can be checked while its answer is pending.
    QCoro::Task<> updatePreference(QString accountId, QString calendarId, std::optional<QString> color, bool visible,
                                   std::shared_ptr<CancelToken>) override {
        sent.append(CalendarPreference(CalendarPreference::Fields{
            .accountId = accountId, .calendarId = calendarId, .visible = visible, .color = color}));
        // Suspends the write here, which gives the test a moment to read the state shown before
        // the answer.
        if (held)
            co_await held->wait();
        // Checked after the wait, so a refusal arrives as a late answer, when the change is
        // already showing.
        if (refuse)
            throw ApiError(QStringLiteral("Forbidden"), 403);
        co_return;
    }
};

struct CalendarPrefsRig {
    // The container is declared last because its overrides use `server` and `store`, which must be
    // built before it and outlive it. The date override captures `this` and reads `today` each
    // time it runs, so a test can move the day and then invalidate the provider.
    CalendarPrefsRig()
        : container{googleCalendarEventsRepositoryProvider.overrideWithValue(
                        std::static_pointer_cast<GoogleCalendarRepository>(server)),
                    appPreferencesProvider.overrideWithValue(&store),
                    todayAnchorProvider.overrideWith([this](Ref&) { return today; })} {}

    QList<CalendarPreference> preferences() { return runSync(container.future(calendarPreferencesProvider)); }
    CalendarPreferences& notifier() { return container.read(calendarPreferencesProvider.notifier()); }
    DismissedEvents& dismissed() { return container.read(dismissedEventsProvider.notifier()); }
    QSet<QString> dismissedNow() { return container.read(dismissedEventsProvider); }
    // Runs event delivery and container updates in turn, several times, because one round's update
    // may queue work that the next has to deliver.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            container.flush();
        }
    }
    // Reads the store directly, past the provider, so a test can tell what was saved from what is
    // shown.
    std::optional<QStringList> storedIds(Date day) { return store.getStringList(dismissedEventsKey(day)); }

    std::shared_ptr<PrefsScriptedRepository> server = std::make_shared<PrefsScriptedRepository>();
    QTemporaryDir dir;
    PreferencesStore store{dir.path()};
    Date today = Date::fromYmd(2025, 3, 10);
    ProviderContainer container;
};

TEST(CalendarPreferenceChanges, EachChangeShowsAtOnceAndSendsTheWholePreference) {
    struct Case {
        const char* name;
        std::function<QCoro::Task<>(CalendarPreferences&)> change;
        // The whole list after the change, order included: a changed entry keeps its place and a
        // new one goes to the end.
        QList<CalendarPreference> expected;
        // The one write expected, carrying the fields the user did not touch as well.
        CalendarPreference sent;
    };
    // One hidden entry without a colour and one shown entry with a colour, so a change that loses
    // the other field is noticed.
    const QList<CalendarPreference> start = {prefRow("a1", "hidden", false),
                                             prefRow("a1", "red", true, QStringLiteral("#B0432A"))};
    const Case cases[] = {
        {"toggling a calendar without preference hides it, appended",
         [](CalendarPreferences& p) { return p.toggleVisibility(QStringLiteral("a1"), QStringLiteral("new")); },
         {start[0], start[1], prefRow("a1", "new", false)},
         prefRow("a1", "new", false)},
        {"toggling keeps the colour, in place",
         [](CalendarPreferences& p) { return p.toggleVisibility(QStringLiteral("a1"), QStringLiteral("red")); },
         {start[0], prefRow("a1", "red", false, QStringLiteral("#B0432A"))},
         prefRow("a1", "red", false, QStringLiteral("#B0432A"))},
        {"a colour for a hidden calendar keeps it hidden",
         [](CalendarPreferences& p) {
             return p.setColor(QStringLiteral("a1"), QStringLiteral("hidden"), QStringLiteral("#D99C3B"));
         },
         {prefRow("a1", "hidden", false, QStringLiteral("#D99C3B")), start[1]},
         prefRow("a1", "hidden", false, QStringLiteral("#D99C3B"))},
        {"automatic colour sends null",
         [](CalendarPreferences& p) { return p.setColor(QStringLiteral("a1"), QStringLiteral("red"), std::nullopt); },
         {start[0], prefRow("a1", "red", true)},
         prefRow("a1", "red", true)},
        {"a colour for a calendar without preference keeps it shown",
         [](CalendarPreferences& p) {
             return p.setColor(QStringLiteral("a2"), QStringLiteral("c"), QStringLiteral("#3E5766"));
         },
         {start[0], start[1], prefRow("a2", "c", true, QStringLiteral("#3E5766"))},
         prefRow("a2", "c", true, QStringLiteral("#3E5766"))},
    };
    // Each case runs with an accepted and a refused write, both starting from the same list in a
    // fresh rig.
    for (const bool refuse : {false, true}) {
        for (const Case& c : cases) {
            CalendarPrefsRig rig;
            rig.server->stored = start;
            rig.server->refuse = refuse;
            // Loads the list first, so the change works on known preferences and a refusal has a
            // state to go back to.
            ASSERT_EQ(rig.preferences(), start);
            test::ScopedLogCapture log;
            test::PendingResult<void> answer;
            rig.server->held = &answer;
            // The task is kept while its write hangs on `answer`. The read below therefore sees
            // the new list before the repository has replied.
            auto changing = c.change(rig.notifier());
            EXPECT_EQ(rig.container.read(calendarPreferencesProvider).value(), c.expected)
                << c.name << ": shown before the answer";
            answer.resolve();
            runSync(std::move(changing));
            ASSERT_EQ(rig.server->sent.size(), 1) << c.name;
            EXPECT_EQ(rig.server->sent[0], c.sent) << c.name;
            // An accepted write leaves the changed list as it is; a refused one brings back the
            // starting list, removing an appended entry too.
            EXPECT_EQ(rig.container.read(calendarPreferencesProvider).value(), refuse ? start : c.expected)
                << c.name << (refuse ? " (refused: back as it was)" : "");
            EXPECT_EQ(log.containsPart(QStringLiteral("[CalendarPreferences] Failed to update preference: ")), refuse)
                << c.name;
        }
    }
}

// The first two entries share account and calendar but differ in visibility and colour, so the
// result shows which one won. The last lookup mixes a known account with an unknown calendar and
// finds nothing.
TEST(CalendarPreferenceLookup, TheFirstMatchOfThePairDecides) {
    const QList<CalendarPreference> list = {
        prefRow("a1", "c1", false), prefRow("a1", "c1", true, QStringLiteral("#000000")), prefRow("a2", "c1", true)};
    EXPECT_EQ(findCalendarPreference(list, QStringLiteral("a1"), QStringLiteral("c1")), list[0]);
    EXPECT_EQ(findCalendarPreference(list, QStringLiteral("a2"), QStringLiteral("c1")), list[2]);
    EXPECT_FALSE(findCalendarPreference(list, QStringLiteral("a2"), QStringLiteral("c2")));
}

TEST(DismissedEventKeys, PadTheDate) {
    EXPECT_EQ(dismissedEventsKey(Date::fromYmd(2025, 3, 10)), QStringLiteral("dismissed_events_2025-03-10"));
    // A year below 1000 is padded to four digits, so 987 becomes 0987.
    EXPECT_EQ(dismissedEventsKey(Date::fromYmd(987, 1, 5)), QStringLiteral("dismissed_events_0987-01-05"));
}

TEST(DismissedEventsDay, DismissAndRestoreStoreTheDaysSet) {
    CalendarPrefsRig rig;
    (void)rig.dismissedNow();
    // Lets the stored ids finish loading, so the changes below act on a loaded day.
    rig.settle();
    rig.dismissed().dismiss(QStringLiteral("e1"));
    rig.dismissed().dismiss(QStringLiteral("e2"));
    EXPECT_EQ(rig.dismissedNow(), QSet<QString>({"e1", "e2"}));
    // This compares a list, so order matters: the ids are expected alphabetically, whatever order
    // the set holds them in.
    EXPECT_EQ(rig.storedIds(rig.today), QStringList({"e1", "e2"}));
    rig.dismissed().restore(QStringLiteral("absent"));
    EXPECT_EQ(rig.dismissedNow(), QSet<QString>({"e1", "e2"}));
    EXPECT_EQ(rig.storedIds(rig.today), QStringList({"e1", "e2"})) << "restoring an absent id stores the set unchanged";
    rig.dismissed().restore(QStringLiteral("e1"));
    EXPECT_EQ(rig.storedIds(rig.today), QStringList({"e2"}));
}

TEST(DismissedEventsDay, ANewDayStartsEmptyAndPrunesTheEarlierKeys) {
    CalendarPrefsRig rig;
    rig.store.setStringList(dismissedEventsKey(Date::fromYmd(2025, 2, 1)), {QStringLiteral("old")});
    // Shares the prefix of the day keys but does not end in a date, so pruning has to leave it
    // alone.
    rig.store.setStringList(QStringLiteral("dismissed_events_notes"), {QStringLiteral("kept")});
    (void)rig.dismissedNow();
    rig.settle();
    rig.dismissed().dismiss(QStringLiteral("e1"));
    EXPECT_FALSE(rig.store.contains(dismissedEventsKey(Date::fromYmd(2025, 2, 1))));

    rig.today = Date::fromYmd(2025, 3, 11);
    // Assigning `today` tells the container nothing; invalidating the provider makes the override
    // run again and pick up the 11th.
    rig.container.invalidate(todayAnchorProvider);
    // Read before and after settling: "e1" must neither linger from the 10th nor come back with
    // the load.
    EXPECT_TRUE(rig.dismissedNow().isEmpty());
    rig.settle();
    EXPECT_TRUE(rig.dismissedNow().isEmpty()) << "the new day has nothing dismissed";
    EXPECT_FALSE(rig.store.contains(dismissedEventsKey(Date::fromYmd(2025, 3, 10))));
    EXPECT_TRUE(rig.store.contains(QStringLiteral("dismissed_events_notes"))) << "not a day's key";
}

// Changes made before the day's stored ids were read stand beside them, both shown and stored.
TEST(DismissedEventsDay, ChangesBeforeTheLoadMergeWithTheStoredIds) {
    CalendarPrefsRig rig;
    // Written before the provider is first read, so these ids are waiting in the store when the
    // day is built.
    rig.store.setStringList(dismissedEventsKey(rig.today), {QStringLiteral("s1"), QStringLiteral("s2")});
    EXPECT_TRUE(rig.dismissedNow().isEmpty()) << "empty at once";
    rig.dismissed().dismiss(QStringLiteral("new"));
    // "s2" is not in the shown set yet, so the removal has to be remembered until the stored ids
    // arrive. Stored {s1, s2} plus "new" minus "s2" gives {new, s1}.
    rig.dismissed().restore(QStringLiteral("s2"));
    EXPECT_EQ(rig.storedIds(rig.today), QStringList({"new", "s1"})) << "the stored ids are not written over";
    rig.settle();
    EXPECT_EQ(rig.dismissedNow(), QSet<QString>({"new", "s1"}));
    EXPECT_EQ(rig.storedIds(rig.today), QStringList({"new", "s1"}));
}

} // namespace
} // namespace korvella
