/*
 * Runs the daily note notifier against a fake server, with a clock and timers that the tests move
 * by hand. Tests build a rig, seed the server's notes by day, call load() so the state is built
 * and listened to, then step time, edit, sign in or refresh. They judge the result by the requests
 * the server recorded, the note held and the timer left armed. Order matters: notes must be on the
 * server before load(), and provider work shows only once settle() has run the queued events. The
 * last group covers the functions by which note saves and restores elsewhere reach this state.
 */
#include "core/time/device_timezone.h"
#include "core/time/timezone_service.h"
#include "data/session/session_providers.h"
#include "features/notes/daily_note_notifier.h"
#include "features/notes/daily_note_sync.h"
#include "features/notes/note_mutations.h"
#include "features/tasks/task_providers.h"
#include "support/log_capture.h"
#include "support/manual_time.h"
#include "support/note_server_fakes.h"
#include "support/run_sync.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace korvella {
namespace {

using namespace std::chrono_literals;
using test::DailyNoteServer;
using test::editorDocumentText;
using test::noteFixture;

// Gives the container a fixed starting session. Later changes do not go through build(): signIn()
// pushes them with setState() on the same notifier.
class DailyNoteRigSession final : public AuthStateNotifier {
public:
    explicit DailyNoteRigSession(AuthState initial)
        : m_initial(std::move(initial)) {}
    AuthState build(Ref&) override { return m_initial; }

private:
    AuthState m_initial;
};

// The user id and the access token are separate arguments so a test can change one alone: a new
// token for "u1" is a token refresh, while "u2" is another person signing in.
AuthState dailyNoteSignedIn(const char* userId = "u1", const char* access = "access-1") {
    const Json user{{"id", userId},
                    {"email", "a@example.com"},
                    {"display_name", "A"},
                    {"timezone", "UTC"},
                    {"created_at", "2026-01-01T00:00:00Z"},
                    {"updated_at", "2026-01-01T00:00:00Z"}};
    return AuthState::signedIn(User::fromJson(user), QString::fromLatin1(access), QStringLiteral("refresh"));
}

// A container whose daily note runs on a manual clock and timers, in a zone given by name, over DailyNoteServer.
struct DailyNoteRig {
    // The zone's callback holds the same shared string as the zoneName member, so a test can write
    // a new name there and the next lookup returns it. Inside the initializers the bare zoneName
    // is the parameter, which is why the capture says this->zoneName.
    explicit DailyNoteRig(DateTime start, const char* zoneName = "UTC", AuthState auth = dailyNoteSignedIn())
        : time(start)
        , zoneName(std::make_shared<QString>(QString::fromLatin1(zoneName)))
        , zone([name = this->zoneName] { return *name; }) {
        runSync(zone.init());
        // The container gets plain pointers to the clock, the zone and the timers, so these must
        // outlive it. Built here in the body, it can also use server, whose default initializer
        // has run by then.
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            authStateProvider.overrideWith([auth] { return std::make_shared<DailyNoteRigSession>(auth); }),
            noteRepositoryProvider.overrideWithValue(std::static_pointer_cast<NoteRepository>(server)),
            taskClockProvider.overrideWithValue(&time.clock),
            timezoneServiceProvider.overrideWithValue(&zone),
            dailyNoteTimersProvider.overrideWithValue(&time.timers),
        });
    }

    // Builds the state and keeps it listened to, as a shown card does.
    void load() {
        // The subscription is stored in the rig because the listener lasts only as long as it
        // does. The counter lets tests compare notices before and after a step rather than expect
        // a fixed total.
        listened = container->listen(dailyNoteProvider, [this](const auto&) { ++notices; });
        settle();
    }
    // One pass over the event queue can post further events, as when a coroutine resumes and
    // starts its next step, so several passes run before the container is flushed. Checking a
    // result without this may see the state from before the work finished.
    void settle() {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        container->flush();
    }
    void advance(std::chrono::milliseconds step) {
        time.advance(step);
        settle();
    }
    // Moves the clock alone, as a suspended machine wakes up with its timers behind.
    void wakeAfter(std::chrono::seconds slept) { time.clock.advanceSeconds(slept.count()); }
    DailyNoteNotifier& notifier() { return container->read(dailyNoteProvider.notifier()); }
    const AsyncValue<std::optional<Note>>& state() { return container->read(dailyNoteProvider); }
    // Empty both when the state has no value yet and when it loaded to no note. Tests that must
    // tell these apart also look at isLoading() or hasError().
    std::optional<Note> note() {
        const auto* held = state().valuePtr();
        return held ? *held : std::nullopt;
    }
    void signIn(AuthState auth) {
        container->read(authStateProvider.notifier()).setState(std::move(auth));
        settle();
    }
    // The argument is a step from the present moment, not a time of day: two calls with 20s place
    // edits 20 seconds apart. The edit carries no version, so the note keeps the one it has.
    void editAt(std::chrono::milliseconds step) {
        advance(step);
        notifier().applyLocalEdit(editorDocumentText({QStringLiteral("still typing")}), std::nullopt);
    }

    test::ManualTime time;
    std::shared_ptr<QString> zoneName;
    TimezoneService zone;
    std::shared_ptr<DailyNoteServer> server = std::make_shared<DailyNoteServer>();
    // Declared after the clock, zone and server, so it is destroyed before them; the subscription
    // below it goes first of these. Moving these members would leave the container with pointers
    // to dead objects.
    std::unique_ptr<ProviderContainer> container;
    Subscription listened;
    int notices = 0;
};

// Builds version 4 of a note dated at UTC midnight of its day. Only the plain content can be
// varied; the delta says "hello" whatever content is passed. The day must parse, since the result
// is dereferenced unchecked.
Note dailyNoteOfDay(const char* id, const char* day, std::optional<QString> content = QStringLiteral("hello")) {
    const Date date = *Date::parse(QString::fromLatin1(day));
    return noteFixture(QString::fromLatin1(id), std::move(content), editorDocumentText({QStringLiteral("hello")}), 4,
                       DateTime::utcMidnight(date));
}

// Five minutes before midnight (UTC), with a note for each side of it.
const DateTime kDailyNoteBeforeMidnight = DateTime::utc(2026, 3, 9, 23, 55);

// The content argument applies to the day that ends. The note for the 10th has its usual text, so
// a test can vary what is left behind without changing what gets loaded.
void dailyNotesAroundMidnight(DailyNoteRig& rig, std::optional<QString> content = QStringLiteral("hello")) {
    rig.server->daily.insert(QStringLiteral("2026-03-09"), dailyNoteOfDay("monday", "2026-03-09", std::move(content)));
    rig.server->daily.insert(QStringLiteral("2026-03-10"), dailyNoteOfDay("tuesday", "2026-03-10"));
}

// Judged by the request for the new day rather than by the note shown, so a rollover counts from
// the moment the server is asked. It fits only rigs that start on 2026-03-09.
bool dailyNoteRolledOver(DailyNoteRig& rig) {
    return rig.server->dailyRequests.contains(QStringLiteral("2026-03-10"));
}

// Two ways lead to the signed-out state, and both must end the same: a value that is not loading,
// no note, no timer and no midnight target. Signing out after a load therefore has to drop the
// note and cancel the armed timer.
TEST(DailyNoteState, SignedOutHoldsNothingAsksNothingAndArmsNoTimer) {
    for (const bool signOutLater : {false, true}) {
        SCOPED_TRACE(signOutLater ? "signed out after a load" : "signed out from the start");
        DailyNoteRig rig(DateTime::utc(2026, 3, 9, 12), "UTC",
                         signOutLater ? dailyNoteSignedIn() : AuthState::signedOut());
        rig.server->daily.insert(QStringLiteral("2026-03-09"), dailyNoteOfDay("monday", "2026-03-09"));
        rig.load();
        if (signOutLater) {
            ASSERT_TRUE(rig.note());
            rig.signIn(AuthState::signedOut());
        } else {
            // Checked only for a session that began signed out; on the other path the load made
            // before signing out has already left requests on the server.
            EXPECT_TRUE(rig.server->dailyRequests.isEmpty());
            EXPECT_EQ(rig.server->oldRequests, 0);
        }
        EXPECT_FALSE(rig.state().isLoading());
        EXPECT_FALSE(rig.note());
        EXPECT_EQ(rig.time.timers.activeCount(), 0u);
        EXPECT_FALSE(rig.notifier().midnightTarget());
    }
}

// Five old notes go in and three updates come out, in list order. Text decides: the note with no
// content and the one with only whitespace are skipped. The update goes out with the old note's
// own version as expected_version, and today's note is asked for even though one conversion was
// refused.
TEST(DailyNoteState, TheBuildConvertsEveryOldDailyNoteWithTextThenLoadsTodays) {
    DailyNoteRig rig(DateTime::utc(2026, 3, 9, 12));
    Note titled = noteFixture(QStringLiteral("old-1"), QStringLiteral("words"), QStringLiteral("{\"document\":{}}"), 3,
                              DateTime::utc(2026, 3, 7));
    titled = titled.copyWith({.title = QStringLiteral("Saturday")});
    const Note refused =
        noteFixture(QStringLiteral("old-2"), QStringLiteral("more words"), std::nullopt, 1, DateTime::utc(2026, 3, 8));
    const Note untitled =
        noteFixture(QStringLiteral("old-3"), QStringLiteral("last"), std::nullopt, 2, DateTime::utc(2026, 3, 8));
    // Days whose note was never written: they stay daily notes, so none turns into an empty note in the Inbox.
    const Note empty = noteFixture(QStringLiteral("old-4"), std::nullopt, std::nullopt, 1, DateTime::utc(2026, 3, 5));
    const Note blank = noteFixture(QStringLiteral("old-5"), QStringLiteral(" \n "),
                                   editorDocumentText({QStringLiteral(" ")}), 2, DateTime::utc(2026, 3, 6));
    // The notes to skip are mixed with those to convert, and the refused one is followed by a
    // convertible one. A loop that stopped at the first skip or failure would never send old-3.
    rig.server->old = {empty, titled, refused, blank, untitled};
    rig.server->failingUpdates = {QStringLiteral("old-2")}; // one refusal does not stop the others
    rig.server->daily.insert(QStringLiteral("2026-03-09"), dailyNoteOfDay("monday", "2026-03-09"));
    test::ScopedLogCapture log;
    rig.load();

    struct ExpectedBody {
        const char* id;
        Json body;
    };
    // The title and the delta appear in the body only when the note has them. That is why old-1
    // sends four members while old-2 and old-3, which have neither, send just the flag and the
    // version.
    const std::vector<ExpectedBody> expected{
        {"old-1", Json{{"title", "Saturday"},
                       {"content_delta", "{\"document\":{}}"},
                       {"is_daily_note", false},
                       {"expected_version", 3}}},
        {"old-2", Json{{"is_daily_note", false}, {"expected_version", 1}}},
        {"old-3", Json{{"is_daily_note", false}, {"expected_version", 2}}},
    };
    // The refused update for old-2 is counted too, because the server records an update before or
    // despite failing it. The size is asserted first so the indexing below stays in range.
    ASSERT_EQ(rig.server->updates.size(), qsizetype(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].id);
        EXPECT_EQ(rig.server->updates[qsizetype(i)].id, QString::fromLatin1(expected[i].id));
        EXPECT_EQ(NoteRepository::updateBody(rig.server->updates[qsizetype(i)].request), expected[i].body);
    }
    EXPECT_TRUE(log.containsPart(QStringLiteral("[DailyNote] Failed to convert daily note old-2: ")));
    EXPECT_EQ(rig.server->dailyRequests, QStringList{QStringLiteral("2026-03-09")});
    ASSERT_TRUE(rig.note());
    EXPECT_EQ(rig.note()->id(), QStringLiteral("monday"));
}

// No note is stored for the 9th, so two things go wrong in one load: the list of old notes fails
// and today's request finds nothing. The first is logged and does not block the second, which ends
// as an empty value rather than an error.
TEST(DailyNoteState, AFailedLoadIsNothingAndAFailedOldListStillLoadsToday) {
    DailyNoteRig rig(DateTime::utc(2026, 3, 9, 12));
    rig.server->oldFails = true;
    test::ScopedLogCapture log;
    rig.load();
    EXPECT_TRUE(log.containsPart(QStringLiteral("[DailyNote] Failed to convert old daily notes: ")));
    EXPECT_EQ(rig.server->dailyRequests.size(), 1);
    EXPECT_FALSE(rig.state().hasError()); // the 404 of a day without a note reads as nothing
    EXPECT_FALSE(rig.note());
}

// Both times are UTC instants, while nextDay is the calendar date that starts at target in the
// case's zone. The two can differ: a target of 2026-01-31 23:00 UTC begins 2026-02-01 in Berlin.
struct DailyNoteMidnightCase {
    const char* name;
    const char* zone;
    DateTime now;
    DateTime target;
    const char* nextDay;
};

// GoogleTest finds this overload by the argument's type and prints the case name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const DailyNoteMidnightCase& c, std::ostream* out) {
    *out << c.name;
}

class DailyNoteMidnight : public ::testing::TestWithParam<DailyNoteMidnightCase> {};

TEST_P(DailyNoteMidnight, TheTimerTargetsTheNextLocalMidnightOfTheZone) {
    const DailyNoteMidnightCase& c = GetParam();
    DailyNoteRig rig(c.now, c.zone);
    rig.load();
    ASSERT_TRUE(rig.notifier().midnightTarget());
    EXPECT_EQ(rig.notifier().midnightTarget()->microsecondsSinceEpoch(), c.target.microsecondsSinceEpoch());
    // Converts the gap from microseconds to the milliseconds the timers count in. For the ordinary
    // day it is 12 hours, or 43200000 ms.
    const auto wait =
        std::chrono::milliseconds((c.target.microsecondsSinceEpoch() - c.now.microsecondsSinceEpoch()) / 1000);
    EXPECT_EQ(rig.time.timers.nextDueIn(), wait);

    // Stopping one millisecond short and then taking the last one pins the boundary from both
    // sides: a timer that fires early fails the first check, and a late one fails the second.
    rig.advance(wait - 1ms);
    EXPECT_FALSE(rig.server->dailyRequests.contains(QString::fromLatin1(c.nextDay)));
    rig.advance(1ms);
    EXPECT_EQ(rig.server->dailyRequests.last(), QString::fromLatin1(c.nextDay)) << "rolled over at midnight";
}

// Adding 24 hours to the last midnight would fail the two clock-change cases. In SpringForward it
// is 00:30 local on 29 March and the next midnight is 22:00 UTC, a wait of 22h30m. In FallBack it
// is 00:30 local on 25 October and the wait is 24h30m. In AheadOfUtc, 16:00 UTC on the 9th is
// already 01:00 on the 10th in Tokyo, so the next day is the 11th and the wait is 23 hours.
INSTANTIATE_TEST_SUITE_P(
    Days, DailyNoteMidnight,
    ::testing::Values(DailyNoteMidnightCase{"AnOrdinaryDay", "UTC", DateTime::utc(2026, 3, 9, 12),
                                            DateTime::utc(2026, 3, 10), "2026-03-10"},
                      DailyNoteMidnightCase{"MonthEnd", "Europe/Berlin", DateTime::utc(2026, 1, 31, 22, 30),
                                            DateTime::utc(2026, 1, 31, 23), "2026-02-01"},
                      DailyNoteMidnightCase{"YearEnd", "Europe/Berlin", DateTime::utc(2026, 12, 31, 19),
                                            DateTime::utc(2026, 12, 31, 23), "2027-01-01"},
                      // The last Sunday of March lasts 23 hours in Berlin; the last Sunday of October 25.
                      DailyNoteMidnightCase{"SpringForward", "Europe/Berlin", DateTime::utc(2026, 3, 28, 23, 30),
                                            DateTime::utc(2026, 3, 29, 22), "2026-03-30"},
                      DailyNoteMidnightCase{"FallBack", "Europe/Berlin", DateTime::utc(2026, 10, 24, 22, 30),
                                            DateTime::utc(2026, 10, 25, 23), "2026-10-26"},
                      DailyNoteMidnightCase{"AheadOfUtc", "Asia/Tokyo", DateTime::utc(2026, 3, 9, 16),
                                            DateTime::utc(2026, 3, 10, 15), "2026-03-11"}),
    [](const ::testing::TestParamInfo<DailyNoteMidnightCase>& info) { return std::string(info.param.name); });

struct DailyNoteDeferralCase {
    const char* name;
    // Distance from the edit back to midnight; none means the note is never edited in this run.
    std::optional<std::chrono::milliseconds> editBeforeMidnight;
    // Zero means the rollover happens at midnight itself. Other values count from midnight, not
    // from the edit.
    std::chrono::milliseconds rolloverAfterMidnight;
};

void PrintTo(const DailyNoteDeferralCase& c, std::ostream* out) {
    *out << c.name;
}

class DailyNoteDeferral : public ::testing::TestWithParam<DailyNoteDeferralCase> {};

// Whole seconds since the last edit decide: below 60 the rollover waits 60 seconds from midnight.
TEST_P(DailyNoteDeferral, ARecentEditPostponesTheRollover) {
    const DailyNoteDeferralCase& c = GetParam();
    DailyNoteRig rig(kDailyNoteBeforeMidnight);
    dailyNotesAroundMidnight(rig);
    rig.load();
    const std::chrono::milliseconds toMidnight = 5min;
    // For an edit 30 seconds before midnight this steps 4min30s and edits there; the next advance
    // then covers the remaining 30 seconds. Subtracting the timers' own time lets the same line
    // serve the case with no edit, where the full five minutes are left.
    if (c.editBeforeMidnight)
        rig.editAt(toMidnight - *c.editBeforeMidnight);
    rig.advance(toMidnight - rig.time.timers.now());
    EXPECT_EQ(dailyNoteRolledOver(rig), c.rolloverAfterMidnight == 0ms);
    if (c.rolloverAfterMidnight > 0ms) {
        rig.advance(c.rolloverAfterMidnight - 1ms);
        EXPECT_FALSE(dailyNoteRolledOver(rig));
        rig.advance(1ms);
        EXPECT_TRUE(dailyNoteRolledOver(rig));
    }
    ASSERT_TRUE(rig.note());
    EXPECT_EQ(rig.note()->id(), QStringLiteral("tuesday"));
    // The day that ended had text: it became an ordinary note first.
    ASSERT_FALSE(rig.server->updates.isEmpty());
    // The conversion of the old day is the last update sent, so loading the new note causes no
    // write of its own.
    EXPECT_EQ(rig.server->updates.last().id, QStringLiteral("monday"));
    EXPECT_EQ(rig.server->updates.last().request.isDailyNote(), std::optional<bool>(false));
    // The next midnight is armed.
    EXPECT_EQ(rig.notifier().midnightTarget()->microsecondsSinceEpoch(),
              DateTime::utc(2026, 3, 11).microsecondsSinceEpoch());
}

// The two cases around the limit fix how the seconds are counted. An edit 59.9 seconds old counts
// as 59 and still defers, where rounding would make it 60 and roll over at once; exactly 60
// seconds does not defer.
INSTANTIATE_TEST_SUITE_P(Edits, DailyNoteDeferral,
                         ::testing::Values(DailyNoteDeferralCase{"NoEditSinceStart", std::nullopt, 0ms},
                                           DailyNoteDeferralCase{"EditedThirtySecondsBefore", 30s, 60s},
                                           DailyNoteDeferralCase{"EditedExactlySixtySecondsBefore", 60s, 0ms},
                                           DailyNoteDeferralCase{"EditedFiftyNinePointNineSecondsBefore", 59900ms, 60s},
                                           DailyNoteDeferralCase{"EditedTwoMinutesBefore", 120s, 0ms}),
                         [](const ::testing::TestParamInfo<DailyNoteDeferralCase>& info) {
                             return std::string(info.param.name);
                         });

// Each edit made during a deferral restarts the full 60 seconds. The first wait would end 60
// seconds after midnight, but edits at 20, 40, 60 and 80 seconds move the end to 80, 100, 120 and
// finally 140 seconds after midnight.
TEST(DailyNoteState, TypingInYesterdaysNoteKeepsPushingTheRolloverBack) {
    DailyNoteRig rig(kDailyNoteBeforeMidnight);
    dailyNotesAroundMidnight(rig);
    rig.load();
    rig.editAt(5min - 10s);
    rig.advance(10s); // midnight: deferred
    EXPECT_FALSE(dailyNoteRolledOver(rig));
    for (int i = 0; i < 4; ++i) {
        rig.editAt(20s);
        EXPECT_FALSE(dailyNoteRolledOver(rig)) << "edit " << i;
    }
    // The clock stands 80 seconds past midnight here, at the last edit, so these two steps end
    // exactly at 140 seconds.
    rig.advance(60s - 1ms);
    EXPECT_FALSE(dailyNoteRolledOver(rig));
    rig.advance(1ms);
    EXPECT_TRUE(dailyNoteRolledOver(rig));
}

TEST(DailyNoteState, ANoteWithoutItsDateIsNeverDeferred) {
    DailyNoteRig rig(DateTime::utc(2026, 3, 9, 23, 55));
    // This fixture is given no date, unlike the notes from dailyNoteOfDay(), and that is the only
    // difference from the deferral cases above.
    rig.server->daily.insert(QStringLiteral("2026-03-09"),
                             noteFixture(QStringLiteral("monday"), QStringLiteral("hello")));
    rig.server->daily.insert(QStringLiteral("2026-03-10"), dailyNoteOfDay("tuesday", "2026-03-10"));
    rig.load();
    rig.editAt(5min - 10s);
    // Lands at 00:10 on the 10th: ten seconds to reach midnight, then ten minutes, far beyond a 60
    // second deferral.
    rig.advance(10s + 10min);
    EXPECT_FALSE(dailyNoteRolledOver(rig)) << "an edit only cancels a deferral; none is started";
    rig.advance(24h - 10min); // the next midnight, long after the last edit
    EXPECT_TRUE(rig.server->dailyRequests.contains(QStringLiteral("2026-03-11")));
}

// Whitespace, an empty string and absent content all count as no text. The delta of these notes
// still says "hello", so the decision rests on the content field alone. Skipping the conversion
// must not stop the load of the new day.
TEST(DailyNoteState, ANoteWithoutTextStaysADailyNoteButTheNewDayLoads) {
    for (const std::optional<QString>& content : {std::optional<QString>(QStringLiteral(" \n\t ")),
                                                  std::optional<QString>(QString()), std::optional<QString>()}) {
        SCOPED_TRACE(content ? content->toStdString() : "absent");
        DailyNoteRig rig(kDailyNoteBeforeMidnight);
        dailyNotesAroundMidnight(rig, content);
        rig.load();
        rig.advance(5min);
        EXPECT_TRUE(rig.server->updates.isEmpty());
        EXPECT_TRUE(dailyNoteRolledOver(rig));
        EXPECT_EQ(rig.note()->id(), QStringLiteral("tuesday"));
    }
}

// Timers count elapsed running time, so after a sleep they are late against the clock. The first
// wake moves the clock to 23:57 and re-arming must shorten the wait from 5 to 3 minutes. The
// second moves it to 07:57 the next day, past the target, so re-arming has to roll over straight
// away and aim at the midnight after that.
TEST(DailyNoteState, AResumeAfterMidnightRollsOverAndOneBeforeItKeepsTheTarget) {
    DailyNoteRig rig(kDailyNoteBeforeMidnight);
    dailyNotesAroundMidnight(rig);
    rig.load();
    rig.wakeAfter(std::chrono::seconds(2min));
    rearmDailyNoteMidnight(*rig.container);
    rig.settle();
    EXPECT_FALSE(dailyNoteRolledOver(rig));
    EXPECT_EQ(rig.time.timers.nextDueIn(), std::chrono::milliseconds(3min)) << "waits from the clock as it is now";

    rig.wakeAfter(std::chrono::seconds(8h)); // the machine slept over midnight; its timer did not run
    rearmDailyNoteMidnight(*rig.container);
    rig.settle();
    EXPECT_TRUE(dailyNoteRolledOver(rig));
    EXPECT_EQ(rig.note()->id(), QStringLiteral("tuesday"));
    EXPECT_EQ(rig.notifier().midnightTarget()->microsecondsSinceEpoch(),
              DateTime::utc(2026, 3, 11).microsecondsSinceEpoch());
}

// A resume can come before a daily note was ever shown. load() is left out on purpose, so the
// check proves that re-arming looks for an existing state and does not create one, which would
// also start requests.
TEST(DailyNoteState, AResumeNeverMakesTheState) {
    DailyNoteRig rig(DateTime::utc(2026, 3, 9, 12));
    rearmDailyNoteMidnight(*rig.container);
    EXPECT_FALSE(rig.container->exists(dailyNoteProvider));
}

TEST(DailyNoteState, ANewZoneMovesMidnight) {
    DailyNoteRig rig(DateTime::utc(2026, 3, 9, 12), "UTC");
    rig.load();
    *rig.zoneName = QStringLiteral("Asia/Tokyo");
    // Changing the shared name has no effect by itself; the refresh makes the zone provider look
    // it up again. Noon UTC is 21:00 in Tokyo, so midnight moves from 12 hours away to 3, at 15:00
    // UTC.
    runSync(rig.container->read(deviceTimezoneProvider.notifier()).refresh());
    rig.settle();
    EXPECT_EQ(rig.notifier().midnightTarget()->microsecondsSinceEpoch(),
              DateTime::utc(2026, 3, 9, 15).microsecondsSinceEpoch());
    EXPECT_EQ(rig.time.timers.nextDueIn(), std::chrono::milliseconds(3h));
}

// The state must depend on who is signed in and not on the token. Rebuilding at each token refresh
// would repeat the conversion pass and the load, and would notify the listeners although the note
// had not changed.
TEST(DailyNoteState, ATokenRefreshDoesNotRebuildButAnotherUserDoes) {
    DailyNoteRig rig(DateTime::utc(2026, 3, 9, 12));
    rig.server->daily.insert(QStringLiteral("2026-03-09"), dailyNoteOfDay("monday", "2026-03-09"));
    rig.load();
    const int notices = rig.notices;
    rig.signIn(dailyNoteSignedIn("u1", "access-2"));
    EXPECT_EQ(rig.server->oldRequests, 1);
    EXPECT_EQ(rig.server->dailyRequests.size(), 1);
    EXPECT_EQ(rig.notices, notices);

    rig.signIn(dailyNoteSignedIn("u2", "access-3"));
    EXPECT_EQ(rig.server->oldRequests, 2);
    EXPECT_EQ(rig.server->dailyRequests.size(), 2);
}

// The server's answer goes in and two effects come out: whether listeners hear of it, and which
// text is held afterwards.
struct DailyRefreshCase {
    const char* name;
    std::optional<QString> serverContent; // none: the refresh fails
    bool notified;
    std::optional<QString> shownContent;
};

void PrintTo(const DailyRefreshCase& c, std::ostream* out) {
    *out << c.name;
}

class DailyNoteRefresh : public ::testing::TestWithParam<DailyRefreshCase> {};

TEST_P(DailyNoteRefresh, ReplacesOnlyAChangedNoteAndKeepsItOnFailure) {
    const DailyRefreshCase& c = GetParam();
    DailyNoteRig rig(DateTime::utc(2026, 3, 9, 12));
    rig.server->daily.insert(QStringLiteral("2026-03-09"), dailyNoteOfDay("monday", "2026-03-09"));
    rig.load();
    const int notices = rig.notices;
    // The load has already taken the first note, so this changes only what the refresh will find.
    // The id and version stay the same, which leaves the content as the one difference.
    if (c.serverContent)
        rig.server->daily.insert(QStringLiteral("2026-03-09"),
                                 dailyNoteOfDay("monday", "2026-03-09", *c.serverContent));
    else
        rig.server->dailyFails = true;
    // Opened after the load, so that only messages from the refresh can satisfy or break the check
    // on the log.
    test::ScopedLogCapture log;
    // The result tells whether the server answered, not whether anything changed: the Equal case
    // returns true and yet sends no notice.
    EXPECT_EQ(runSync(rig.notifier().refresh()), c.serverContent.has_value());
    rig.settle();
    EXPECT_EQ(rig.notices > notices, c.notified);
    ASSERT_TRUE(rig.note());
    EXPECT_EQ(rig.note()->content(), c.shownContent);
    EXPECT_EQ(log.containsPart(QStringLiteral("[DailyNoteNotifier] Refresh failed: ")), !c.serverContent);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, DailyNoteRefresh,
    ::testing::Values(DailyRefreshCase{"Equal", QStringLiteral("hello"), false, QStringLiteral("hello")},
                      DailyRefreshCase{"Changed", QStringLiteral("edited elsewhere"), true,
                                       QStringLiteral("edited elsewhere")},
                      DailyRefreshCase{"Failed", std::nullopt, false, QStringLiteral("hello")}),
    [](const ::testing::TestParamInfo<DailyRefreshCase>& info) { return std::string(info.param.name); });

// During a deferral the clock already reads the 10th while the note of the 9th is being edited. A
// refresh that asked for the clock's date would fetch "tuesday" and replace the text under the
// writer, so it has to stay with the held note's day.
TEST(DailyNoteState, ARefreshWhileTheRolloverWaitsKeepsYesterdaysNote) {
    DailyNoteRig rig(kDailyNoteBeforeMidnight);
    dailyNotesAroundMidnight(rig);
    rig.load();
    rig.editAt(5min - 10s);
    rig.advance(10s);
    runSync(rig.notifier().refresh());
    EXPECT_EQ(rig.note()->id(), QStringLiteral("monday"));
    EXPECT_FALSE(dailyNoteRolledOver(rig));
}

// The inputs are delta and version, and none means that part of the edit is unknown. The rest
// describes the note afterwards, starting from "hello" at version 4.
struct DailyNoteEditCase {
    const char* name;
    std::optional<QString> delta;
    std::optional<qint64> version;
    std::optional<QString> content;
    std::optional<QString> storedDelta;
    qint64 storedVersion;
    bool parseFailure;
};

void PrintTo(const DailyNoteEditCase& c, std::ostream* out) {
    *out << c.name;
}

class DailyNoteLocalEdit : public ::testing::TestWithParam<DailyNoteEditCase> {};

TEST_P(DailyNoteLocalEdit, TakesTheSavedTextAndVersion) {
    const DailyNoteEditCase& c = GetParam();
    DailyNoteRig rig(DateTime::utc(2026, 3, 9, 12));
    rig.server->daily.insert(QStringLiteral("2026-03-09"), dailyNoteOfDay("monday", "2026-03-09"));
    rig.load();
    // Moves the clock off the load time so that updatedAt can be seen to come from the moment of
    // the edit: 12:00:00 plus 90 seconds gives 12:01:30.
    rig.advance(90s);
    test::ScopedLogCapture log;
    rig.notifier().applyLocalEdit(c.delta, c.version);
    ASSERT_TRUE(rig.note());
    EXPECT_EQ(rig.note()->content(), c.content);
    EXPECT_EQ(rig.note()->contentDelta(), c.storedDelta);
    EXPECT_EQ(rig.note()->version(), c.storedVersion);
    EXPECT_EQ(rig.note()->updatedAt().microsecondsSinceEpoch(),
              DateTime::utc(2026, 3, 9, 12, 1, 30).microsecondsSinceEpoch());
    EXPECT_EQ(log.containsPart(QStringLiteral("[DailyNoteNotifier] Failed to parse content delta: ")), c.parseFailure);
}

// A document without text gives absent content, not an empty string. A missing version keeps 4,
// and a missing delta keeps both text fields while the version still moves to 9. A delta that
// cannot be parsed is stored as it came, so the typed data is not dropped, but its content becomes
// absent and the failure is logged.
INSTANTIATE_TEST_SUITE_P(
    Edits, DailyNoteLocalEdit,
    ::testing::Values(
        DailyNoteEditCase{"TextAndVersion", editorDocumentText({QStringLiteral("Dear"), QStringLiteral("diary")}), 7,
                          QStringLiteral("Dear\ndiary"),
                          editorDocumentText({QStringLiteral("Dear"), QStringLiteral("diary")}), 7, false},
        DailyNoteEditCase{"EmptyDocument", editorDocumentText({}), 5, std::nullopt, editorDocumentText({}), 5, false},
        DailyNoteEditCase{"NoVersionKeepsTheNotes", editorDocumentText({QStringLiteral("x")}), std::nullopt,
                          QStringLiteral("x"), editorDocumentText({QStringLiteral("x")}), 4, false},
        DailyNoteEditCase{"NoDeltaKeepsTheText", std::nullopt, 9, QStringLiteral("hello"),
                          editorDocumentText({QStringLiteral("hello")}), 9, false},
        DailyNoteEditCase{"UnreadableDelta", QStringLiteral("not json"), std::nullopt, std::nullopt,
                          QStringLiteral("not json"), 4, true}),
    [](const ::testing::TestParamInfo<DailyNoteEditCase>& info) { return std::string(info.param.name); });

// Sets the delta and nothing else, the shape of a save that changed only the text.
UpdateNoteRequest dailyNoteEditRequest(const QString& delta) {
    UpdateNoteRequest::Fields f;
    f.contentDelta = delta;
    return UpdateNoteRequest(std::move(f));
}

TEST(DailyNoteSync, NeitherEntryPointMakesTheState) {
    DailyNoteRig rig(DateTime::utc(2026, 3, 9, 12));
    applyEditToDailyNote(*rig.container, QStringLiteral("monday"), dailyNoteEditRequest(QStringLiteral("x")),
                         std::nullopt);
    refreshDailyNoteIfCurrent(*rig.container, QStringLiteral("monday"));
    rig.settle();
    EXPECT_FALSE(rig.container->exists(dailyNoteProvider));
    EXPECT_TRUE(rig.server->dailyRequests.isEmpty());
}

// The note id is the gate for both functions. With "other", neither the version nor the request
// count moves; with "monday", the edit is applied at once, without settle(), and the refresh makes
// the second request.
TEST(DailyNoteSync, OnlyTodaysNoteTakesTheEditOrRefreshes) {
    DailyNoteRig rig(DateTime::utc(2026, 3, 9, 12));
    rig.server->daily.insert(QStringLiteral("2026-03-09"), dailyNoteOfDay("monday", "2026-03-09"));
    rig.load();
    const QString delta = editorDocumentText({QStringLiteral("saved from the note page")});
    // Version 12 is well away from the held 4, so a leak from the wrong note would show. Its plain
    // content is absent, so the text expected below must be worked out from the delta.
    const Note saved = noteFixture(QStringLiteral("monday"), std::nullopt, delta, 12);

    applyEditToDailyNote(*rig.container, QStringLiteral("other"), dailyNoteEditRequest(delta), saved);
    refreshDailyNoteIfCurrent(*rig.container, QStringLiteral("other"));
    rig.settle();
    EXPECT_EQ(rig.note()->version(), 4);
    EXPECT_EQ(rig.server->dailyRequests.size(), 1);

    applyEditToDailyNote(*rig.container, QStringLiteral("monday"), dailyNoteEditRequest(delta), saved);
    EXPECT_EQ(rig.note()->content(), QStringLiteral("saved from the note page"));
    EXPECT_EQ(rig.note()->version(), 12);
    // Queued offline: no saved note, the version stays.
    applyEditToDailyNote(*rig.container, QStringLiteral("monday"), dailyNoteEditRequest(editorDocumentText({})),
                         std::nullopt);
    // Still 12 and not 4: with no saved note the version last taken stays, while the empty
    // document clears the content.
    EXPECT_EQ(rig.note()->version(), 12);
    EXPECT_FALSE(rig.note()->content());

    refreshDailyNoteIfCurrent(*rig.container, QStringLiteral("monday"));
    rig.settle();
    EXPECT_EQ(rig.server->dailyRequests.size(), 2);
}

// A restore changes the note on the server, so the held copy has to follow or the next edit would
// go out with an outdated version. The reply has no plain content, and the expected text comes
// from its delta.
TEST(DailyNoteSync, ARestoredVersionOfTodaysNoteBecomesItsContentAndVersion) {
    DailyNoteRig rig(DateTime::utc(2026, 3, 9, 12));
    rig.server->daily.insert(QStringLiteral("2026-03-09"), dailyNoteOfDay("monday", "2026-03-09"));
    rig.load();
    rig.server->restored =
        noteFixture(QString(), std::nullopt, editorDocumentText({QStringLiteral("as it was on Sunday")}), 9);
    auto& mutations = rig.container->read(noteMutationsProvider.notifier());
    runSync(mutations.restoreVersion(QStringLiteral("monday"), QStringLiteral("v1")));
    EXPECT_EQ(rig.note()->content(), QStringLiteral("as it was on Sunday"));
    EXPECT_EQ(rig.note()->version(), 9);
    // No other write went out for it.
    EXPECT_TRUE(rig.server->updates.isEmpty());
}

} // namespace
} // namespace korvella
