// Gallery pages of the event agendas and the date page: the Today agenda with events (one dismissed, one
// declined, one with a note), the empty agenda, the Next 7 Days day lists, event tiles and a day's heading, and
// the date page with its groups.
#include "core/state/provider_container.h"
#include "core/time/timezone_service.h"
#include "features/calendar/calendar_event_providers.h"
#include "features/calendar/calendar_preferences.h"
#include "features/calendar/date_page.h"
#include "features/calendar/date_page_providers.h"
#include "features/calendar/event_agenda.h"
#include "features/calendar/event_tile.h"
#include "features/calendar/meeting_notes.h"
#include "features/tasks/task_days.h"
#include "shared/components/scope/provider_scope.h"
#include "shared/components/theme/text_style.h"
#include "shared/components/theme/theme.h"
#include "ui/gallery.h"

#include <QCoreApplication>
#include <QLabel>
#include <QVBoxLayout>

using namespace korvella;

namespace {

// Pictures calendar events as agendas, day lists and single tiles, and a date's page with its
// groups, with Tuesday 10 March 2026 as the present day. One container builder replaces each
// source of events, notes and dismissals with fixed values, so the pages differ in the widgets
// they add and in the events they pass for today. This date is the anchor: the days asked for are
// counted from it, while the event times are written out as text, so moving it means moving those
// texts too. Each page adds its widgets first and settles last.
const Date kAgendaGalleryToday = Date::fromYmd(2026, 3, 10);

class GalleryAgendaDismissed : public DismissedEvents {
public:
    // Has to be an id from galleryTodayEvents; here it marks "Lunch with Sam" as the dismissed
    // event of the day.
    QSet<QString> build(Ref&) override { return {QStringLiteral("lunch")}; }
};

class GalleryDateRepository : public DateRepository {
public:
    GalleryDateRepository()
        : DateRepository(nullptr) {}
    // Answers with the date it was asked for, whatever that is, and ignores the cancel token. The
    // entities themselves are fixed to 1 March 2025, the day the date page opens.
    QCoro::Task<DateEntitiesResponse> getEntities(QString date, std::shared_ptr<CancelToken>) override {
        // Local time rather than UTC, so that an entry made at 9:05 reads 9:05 in any time zone
        // the gallery runs in, and none slips to a neighbouring day.
        const auto entity = [](const char* type, const char* id, const char* title, int hour, int minute) {
            return DateEntity(DateEntity::Fields{.entityType = QString::fromLatin1(type),
                                                 .entityId = QString::fromLatin1(id),
                                                 .title = QString::fromUtf8(title),
                                                 .createdAt = DateTime::local(2025, 3, 1, hour, minute)});
        };
        // The entries cover several types so that the page has several groups, with two tasks
        // sharing one. "gadget" is there as a type of its own beside the known ones, and one title
        // is long enough to test the row's width. The total is written by hand and must equal the
        // number of entries, seven.
        DateEntitiesResponse response(DateEntitiesResponse::Fields{
            .date = date,
            .entities = {entity("note", "n1", "Kick-off notes for the spring planning", 9, 5),
                         entity("task", "t1", "Book the venue for the offsite", 10, 30),
                         entity("task", "t2",
                                "Write the long overdue summary of everything the team learned during the migration "
                                "of the billing service, with links",
                                11, 0),
                         entity("task_completed", "t3", "Send invoices", 12, 0),
                         entity("person", "p1", "Ada Lovelace", 14, 45), entity("area", "a1", "Home", 16, 10),
                         entity("gadget", "g1", "Something the server knows", 18, 20)},
            .total = 7});
        co_return response;
    }
};

GoogleCalendarEvent galleryAgendaEvent(const char* id, const char* title, const char* start, const char* end,
                                       bool allDay = false) {
    // Sets one of two fields: an all-day event carries a plain date, another a date with a time.
    // Start and end go through the same lambda, so an event cannot mix the two forms.
    const auto when = [allDay](const char* text) {
        return allDay ? GoogleEventDateTime(GoogleEventDateTime::Fields{.date = QString::fromLatin1(text)})
                      : GoogleEventDateTime(GoogleEventDateTime::Fields{.dateTime = QString::fromLatin1(text)});
    };
    return GoogleCalendarEvent(GoogleCalendarEvent::Fields{.id = QString::fromLatin1(id),
                                                           .htmlLink = QStringLiteral("https://calendar.example.com"),
                                                           .summary = QString::fromUtf8(title),
                                                           .start = when(start),
                                                           .end = when(end)});
}

// An event counts as declined through the user's own answer, so it needs an attendee marked as
// self; the status on another guest would say nothing about the user. copyWith replaces the
// attendee list, which is empty for events made here.
GoogleCalendarEvent galleryDeclined(GoogleCalendarEvent event) {
    return event.copyWith({.attendees = QList<GoogleEventAttendee>{GoogleEventAttendee(GoogleEventAttendee::Fields{
                               .responseStatus = QStringLiteral("declined"), .isSelf = true})}});
}

// The order matters, as the week page picks tiles from this list by index. The end date of an
// all-day event is the day after its last, so the market from 10 to 11 March fills the 10th alone.
// The others cover a colour of its own, a dismissed event, a declined one and a title too long for
// a line.
QList<GoogleCalendarEvent> galleryTodayEvents() {
    return {galleryAgendaEvent("standup", "Team standup", "2026-03-10T09:00:00", "2026-03-10T09:15:00")
                .copyWith({.calendarColor = QStringLiteral("#4285F4"), .colorOverridden = true}),
            galleryAgendaEvent("holiday", "Spring market in the old town square", "2026-03-10", "2026-03-11", true),
            galleryAgendaEvent("lunch", "Lunch with Sam", "2026-03-10T12:30:00", "2026-03-10T13:30:00"),
            galleryDeclined(galleryAgendaEvent("review", "Quarterly business review", "2026-03-10T15:00:00",
                                               "2026-03-10T16:00:00")),
            galleryAgendaEvent("retro",
                               "Retrospective of the release with the whole product group and the people from "
                               "support who joined us this quarter",
                               "2026-03-10T17:05:00", "2026-03-10T18:00:00")};
}

// Takes today's events from the page and fixes the rest. The values are given as finished data, so
// the agendas skip their loading state. The container is handed the canvas and set as its scope,
// so call this before adding widgets.
ProviderContainer* agendaGalleryContainer(gallery::Page& page, QList<GoogleCalendarEvent> today) {
    std::vector<ProviderOverride> overrides;
    overrides.push_back(todayAnchorProvider.overrideWith([](Ref&) { return kAgendaGalleryToday; }));
    // Says that a calendar is connected, so that an empty day is shown as a free one and not as a
    // missing connection.
    overrides.push_back(googleCalendarConnectedProvider.overrideWithValue(AsyncValue<bool>::data(true)));
    overrides.push_back(
        todayEventsProvider.overrideWithValue(AsyncValue<QList<GoogleCalendarEvent>>::data(std::move(today))));
    overrides.push_back(tomorrowEventsProvider.overrideWithValue(AsyncValue<QList<GoogleCalendarEvent>>::data({})));
    // One day, two after the anchor: Thursday 12 March, which the week page asks for with the same
    // addDays(2). The trip ends on the 15th in the all-day form, so it covers the 12th to the
    // 14th.
    const QList<DayEvents> upcoming{
        DayEvents{kAgendaGalleryToday.addDays(2),
                  {galleryAgendaEvent("dentist", "Dentist", "2026-03-12T08:30:00", "2026-03-12T09:00:00"),
                   galleryAgendaEvent("trip", "Trip to Lisbon", "2026-03-12", "2026-03-15", true),
                   galleryDeclined(galleryAgendaEvent("drinks", "Drinks after work with the design team",
                                                      "2026-03-12T18:00:00", "2026-03-12T20:00:00"))
                       .copyWith({.calendarColor = QStringLiteral("#0B8043"), .colorOverridden = true})}}};
    overrides.push_back(upcomingEventsProvider.overrideWithValue(AsyncValue<QList<DayEvents>>::data(upcoming)));
    // Maps event ids to note ids. The keys have to match the ids above and in galleryTodayEvents,
    // or the event shows no note.
    overrides.push_back(eventNoteMapProvider.overrideWithValue({{QStringLiteral("standup"), QStringLiteral("n1")},
                                                                {QStringLiteral("dentist"), QStringLiteral("n2")},
                                                                {QStringLiteral("lunch"), QStringLiteral("n3")}}));
    overrides.push_back(
        dismissedEventsProvider.overrideWith([] { return std::make_shared<GalleryAgendaDismissed>(); }));
    overrides.push_back(dateRepositoryProvider.overrideWithValue(std::make_shared<GalleryDateRepository>()));
    auto* container = new ProviderContainer(std::move(overrides), page.canvas);
    setProviderScope(page.canvas, *container);
    return container;
}

// Six rounds of events and flushes carry the data from providers to widgets, each round picking up
// what the one before queued. The 400 ms come afterwards, so they are spent on widgets that
// already have their content.
void settleAgendaGallery(gallery::Page& page, ProviderContainer* container) {
    for (int i = 0; i < 6; ++i) {
        QCoreApplication::processEvents();
        container->flush();
    }
    page.advance(std::chrono::milliseconds(400));
}

QLabel* agendaGalleryCaption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(TextStyle::make(12, 600).font());
    // Works on a copy of the palette and sets it back, changing the text colour and leaving the
    // other roles alone. The colour comes from the parent's theme and is read once, when the
    // caption is made.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, AppColors::of(parent).textSecondary);
    label->setPalette(palette);
    return label;
}

} // namespace

KORVELLA_GALLERY_PAGE(calendar_agenda_today, QSize(900, 560), [](gallery::Page& page) {
    ProviderContainer* container = agendaGalleryContainer(page, galleryTodayEvents());
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(10);
    column->addWidget(agendaGalleryCaption(QStringLiteral("Today"), page.canvas));
    column->addWidget(makeDayAgenda(*container, kAgendaGalleryToday, QStringLiteral("No events today"), page.canvas));
    column->addWidget(agendaGalleryCaption(QStringLiteral("Tomorrow, free"), page.canvas));
    // Tomorrow's events are overridden with an empty list, so this agenda shows its message, next
    // to the filled one above.
    column->addWidget(
        makeDayAgenda(*container, kAgendaGalleryToday.addDays(1), QStringLiteral("No events tomorrow"), page.canvas));
    column->addStretch(1);
    settleAgendaGallery(page, container);
});

KORVELLA_GALLERY_PAGE(calendar_agenda_week, QSize(900, 720), [](gallery::Page& page) {
    ProviderContainer* container = agendaGalleryContainer(page, galleryTodayEvents());
    const AppColors& colors = AppColors::of(page.canvas);
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(6);
    column->addWidget(agendaGalleryCaption(QStringLiteral("Next 7 Days: Thursday"), page.canvas));
    // Falls on the single day in the upcoming list, so it shows the dentist, the trip and the
    // declined drinks.
    column->addWidget(makeDayEvents(*container, kAgendaGalleryToday.addDays(2), page.canvas));
    column->addWidget(agendaGalleryCaption(QStringLiteral("A day's list in the month view"), page.canvas));
    column->addWidget(new DayListHeading(*container, kAgendaGalleryToday, 3, colors.textPrimary, page.canvas));
    // Static because the tiles are still in use after this builder returns, and a local one would
    // be gone by then.
    static const TimezoneService zone([] { return QString(); });
    const QList<GoogleCalendarEvent> events = galleryTodayEvents();
    // Standup, market, review and retrospective. Index 2, the lunch, is the dismissed event and is
    // left out by hand, because tiles made directly do not pass through the agenda.
    for (int i : {0, 1, 3, 4}) {
        // The first tile also gets a recurring id and a meeting note, so one tile shows both marks
        // and the other three show the plain form.
        EventTileOptions options{
            .event = events[i].copyWith(
                {.recurringEventId = i == 0 ? std::optional<QString>(QStringLiteral("s")) : std::nullopt}),
            .primaryColor = colors.textPrimary,
            .secondaryColor = colors.textSecondary,
            .hasMeetingNote = i == 0,
            .meetingNoteId = QStringLiteral("n1")};
        column->addWidget(new EventTile(std::move(options), zone, page.canvas));
        // Dividers go between tiles, so the last index gets none: four tiles, three dividers. A
        // change to the index list has to change this 4 as well.
        if (i != 4)
            column->addWidget(new AgendaDivider(page.canvas));
    }
    // A day with a count of 0, followed by the line that takes the place of its tiles.
    column->addWidget(
        new DayListHeading(*container, kAgendaGalleryToday.addDays(1), 0, colors.textPrimary, page.canvas));
    column->addWidget(new NothingScheduled(colors.textPrimary, page.canvas));
    column->addStretch(1);
    settleAgendaGallery(page, container);
});

KORVELLA_GALLERY_PAGE(calendar_agenda_date_page, QSize(900, 820), [](gallery::Page& page) {
    ProviderContainer* container = agendaGalleryContainer(page, {});
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(0, 0, 0, 0);
    // The same date as the one given to the entities in GalleryDateRepository. Today's events are
    // passed as an empty list, since this page is about another day.
    column->addWidget(new DatePage(*container, nullptr, QStringLiteral("2025-03-01"), page.canvas));
    settleAgendaGallery(page, container);
});

KORVELLA_GALLERY_PAGE(calendar_agenda_date_page_not_a_date, QSize(900, 360), [](gallery::Page& page) {
    ProviderContainer* container = agendaGalleryContainer(page, {});
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(0, 0, 0, 0);
    // Not in year-month-day form, so there is no date to load entities for, and the page shows
    // what it has for such an address.
    column->addWidget(new DatePage(*container, nullptr, QStringLiteral("yesterday"), page.canvas));
    settleAgendaGallery(page, container);
});
