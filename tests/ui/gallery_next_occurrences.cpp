// The next-occurrences sheet of a weekly series, over the window it opens from.
#include "features/calendar/calendar_event_providers.h"
#include "features/calendar/next_occurrences_sheet.h"
#include "features/tasks/task_days.h"
#include "features/tasks/task_providers.h"
#include "shared/components/scope/provider_scope.h"
#include "ui/gallery.h"

#include <memory>
#include <string>
#include <vector>

using namespace korvella;

namespace {

// Answers the events provider with ten fixed weekly events of one series, so the sheet has
// occurrences to list without a calendar account. The requested range goes to the base class and
// does not filter what build returns.
class GalleryOccurrenceEvents final : public GoogleCalendarEventsNotifier {
public:
    explicit GalleryOccurrenceEvents(CalendarRange range)
        : GoogleCalendarEventsNotifier(range) {}
    QCoro::Task<QList<GoogleCalendarEvent>> build(Ref&) override {
        QList<GoogleCalendarEvent> events;
        // 2 March 2026 is a Monday, so weeks 0 to 9 give the Mondays from 2 March to 4 May, with
        // ids review_0 to review_9.
        for (int week = 0; week < 10; ++week) {
            const Date day = Date::fromYmd(2026, 3, 2).addDays(7 * week);
            events.append(GoogleCalendarEvent::fromJsonText(
                std::string(R"({"id":"review_)") + std::to_string(week) +
                R"(","summary":"Design review with the platform and mobile teams, every Monday","recurringEventId":"review",)"
                R"("start":{"dateTime":")" +
                day.toString().toStdString() + R"(T14:30:00Z"}})"));
        }
        co_return events;
    }
};

} // namespace

KORVELLA_GALLERY_PAGE(next_occurrences_sheet, QSize(560, 560), [](gallery::Page& page) {
    // Static, so the container is still there for the widgets on the canvas after this function
    // returns; the unique_ptr keeps its address fixed while the vector grows.
    static std::vector<std::unique_ptr<ProviderContainer>> kept;
    static const ManualClock clock(DateTime::utc(2026, 3, 10, 9));
    kept.push_back(std::make_unique<ProviderContainer>(
        std::vector<ProviderOverride>{todayAnchorProvider.overrideWithValue(Date::fromYmd(2026, 3, 10)),
                                      taskClockProvider.overrideWithValue(static_cast<const Clock*>(&clock)),
                                      googleCalendarEventsProvider.overrideWith([](const CalendarRange& range) {
                                          return std::make_shared<GalleryOccurrenceEvents>(range);
                                      })}));
    ProviderContainer& container = *kept.back();
    setProviderScope(page.canvas, container);
    // Must agree with week 3 of the series above: 2 March plus 21 days is 23 March, id review_3.
    const GoogleCalendarEvent event = GoogleCalendarEvent::fromJsonText(
        R"({"id":"review_3","summary":"Design review with the platform and mobile teams, every Monday",)"
        R"("recurringEventId":"review","start":{"dateTime":"2026-03-23T14:30:00Z"}})");
    openNextOccurrencesSheet(container, page.canvas, event);
    // Each turn flushes the container before time moves on, 400 ms in total, so the loaded events
    // can reach the sheet.
    for (int turn = 0; turn < 4; ++turn) {
        container.flush();
        page.advance(std::chrono::milliseconds(100));
    }
});
