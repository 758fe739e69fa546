/*
 * Tests the sheet that lists coming occurrences of a repeating event, with today's date, the
 * clock, the local zone and the events all set by the test. containerWith swaps the event source
 * for one that returns a given list or fails, and the sheet is built on that container. settle
 * then runs events, provider updates and animation frames, after which child widgets are found by
 * type or object name and their text is compared.
 */
#include "core/network/api_error.h"
#include "core/state/provider_container.h"
#include "core/time/zone_provider.h"
#include "features/calendar/calendar_event_providers.h"
#include "features/calendar/calendar_settings_text.h"
#include "features/calendar/next_occurrences_sheet.h"
#include "features/tasks/task_days.h"
#include "features/tasks/task_providers.h"
#include "shared/components/animation/frame_scheduler.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace korvella {
namespace {

class OccurrencesSheetEvents final : public GoogleCalendarEventsNotifier {
public:
    OccurrencesSheetEvents(CalendarRange range, QList<GoogleCalendarEvent> events, bool fail)
        : GoogleCalendarEventsNotifier(range)
        , m_events(std::move(events))
        , m_fail(fail) {}
    // co_return makes this body a coroutine, so the throw is kept in the task and reaches whoever
    // awaits it, as a failed request would.
    QCoro::Task<QList<GoogleCalendarEvent>> build(Ref&) override {
        if (m_fail)
            throw ApiError(QStringLiteral("The calendar service is unavailable."), 503);
        co_return m_events;
    }

private:
    QList<GoogleCalendarEvent> m_events;
    bool m_fail;
};

// The day is padded in the date but not in the id: 5 gives standup_5 and 2026-03-05T17:00:00Z.
GoogleCalendarEvent sheetOccurrence(int day) {
    return GoogleCalendarEvent::fromJsonText(std::string(R"({"id":"standup_)") + std::to_string(day) +
                                             R"(","summary":"Stand-up","recurringEventId":"standup",)"
                                             R"("start":{"dateTime":"2026-03-)" +
                                             (day < 10 ? "0" : "") + std::to_string(day) + R"(T17:00:00Z"}})");
}

// Frames move only when the test advances them.
class OccurrencesManualTime : public ::testing::Test {
protected:
    // The scheduler is one shared instance, so manual time has to be switched off again in
    // TearDown or it would carry over into later tests.
    void SetUp() override { FrameScheduler::instance().setManualTime(true); }
    void TearDown() override { FrameScheduler::instance().setManualTime(false); }
    static void advance(int ms) { FrameScheduler::instance().advance(std::chrono::milliseconds(ms)); }
};

class NextOccurrencesSheetTest : public OccurrencesManualTime {
protected:
    // The container is given a pointer to the fixture's clock, so it must not outlive the fixture.
    // The same events come back for whatever range is asked.
    std::unique_ptr<ProviderContainer> containerWith(QList<GoogleCalendarEvent> events, bool fail) {
        return std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            todayAnchorProvider.overrideWithValue(Date::fromYmd(2026, 3, 10)),
            taskClockProvider.overrideWithValue(static_cast<const Clock*>(&clock)),
            googleCalendarEventsProvider.overrideWith([events, fail](const CalendarRange& range) {
                return std::make_shared<OccurrencesSheetEvents>(range, events, fail);
            })});
    }
    // Delivered events can change providers and a flush can queue new events, so one pass may not
    // be enough. Five passes also move animations on by 100 ms in total.
    static void settle(ProviderContainer& container) {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            container.flush();
            advance(20);
        }
    }

    // Daylight time began on 8 March 2026, so Los Angeles is at UTC-7 and 17:00 UTC reads as 10
    // AM.
    ScopedLocalZone machine{QByteArrayLiteral("America/Los_Angeles")};
    ManualClock clock{DateTime::utc(2026, 3, 11, 18)}; // the 11th's occurrence has begun
};

TEST_F(NextOccurrencesSheetTest, ListsTheNextSixOfTheSeries) {
    QList<GoogleCalendarEvent> events;
    // Of days 10 to 20, the 10th and 11th started before the clock's 18:00 UTC on the 11th. Nine
    // remain, and the first six, 12 to 17, are listed.
    for (int day = 10; day <= 20; ++day)
        events.append(sheetOccurrence(day));
    auto container = containerWith(events, false);
    // The sheet is opened from the 13th, yet the 12th is expected first: the clock sets the start
    // of the list, not the chosen event.
    NextOccurrencesSheet sheet(*container, events[3]);
    settle(*container);
    QStringList texts;
    for (auto* row : sheet.findChildren<OccurrenceRow*>())
        texts << row->text();
    EXPECT_EQ(texts, QStringList({"Mar 12, 2026 · 10 AM", "Mar 13, 2026 · 10 AM", "Mar 14, 2026 · 10 AM",
                                  "Mar 15, 2026 · 10 AM", "Mar 16, 2026 · 10 AM", "Mar 17, 2026 · 10 AM"}));
    auto* summary = sheet.findChild<CalendarPaintedText*>(QStringLiteral("nextOccurrencesSummary"));
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary->text(), QStringLiteral("Stand-up"));
}

TEST_F(NextOccurrencesSheetTest, SaysWhenNothingIsLeftAndWhenTheEventsCannotBeRead) {
    auto empty = containerWith({sheetOccurrence(10)}, false);
    NextOccurrencesSheet none(*empty, sheetOccurrence(10));
    settle(*empty);
    auto* noneText = none.findChild<CalendarPaintedText*>(QStringLiteral("nextOccurrencesEmpty"));
    ASSERT_NE(noneText, nullptr);
    EXPECT_EQ(noneText->text(), QStringLiteral("No upcoming occurrences in the next 365 days."));

    auto failing = containerWith({}, true);
    NextOccurrencesSheet failed(*failing, sheetOccurrence(10));
    settle(*failing);
    auto* error = failed.findChild<CalendarPaintedText*>(QStringLiteral("nextOccurrencesError"));
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->text().startsWith(QStringLiteral("Could not load occurrences. ")))
        << error->text().toStdString();
    // Some reason must follow the prefix; its wording is left open.
    EXPECT_GT(error->text().size(), QStringLiteral("Could not load occurrences. ").size());
}

} // namespace
} // namespace korvella
