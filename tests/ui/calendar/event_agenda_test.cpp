/*
 * Checks the event lists that show a day's calendar events: the agenda card for today or tomorrow,
 * and the compact list for a later day. In the view tests `AgendaRig` feeds the lists fixed
 * provider values and records what the actions open, while dismissals go through a live notifier,
 * so choosing one changes the container and the list follows on a later turn. Rows can be replaced
 * by such a change, so they are looked up again after every turn. The wiring tests use the real
 * actions with a recording navigator instead, one of them against a server whose reply can be held
 * back.
 */
#include "core/state/provider_container.h"
#include "core/time/device_timezone.h"
#include "core/time/timezone_service.h"
#include "core/time/zone_provider.h"
#include "features/calendar/calendar_event_providers.h"
#include "features/calendar/calendar_preferences.h"
#include "features/calendar/event_agenda.h"
#include "features/calendar/meeting_notes.h"
#include "features/tasks/task_days.h"
#include "support/next_turn.h"
#include "support/note_state_rig.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"
#include "support/shell_fakes.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace korvella {
namespace {

// The rigs' today. The other days are counted from it, so nothing here depends on the real date.
const Date kAgendaToday = Date::fromYmd(2026, 1, 15);

// The day's dismissed ids as the test sets them; the real notifier stores them in the preferences.
class AgendaTestDismissed : public DismissedEvents {
public:
    explicit AgendaTestDismissed(QSet<QString> initial)
        : m_initial(std::move(initial)) {}
    // Gives only the starting set; later changes come through `setState` from the rig's actions.
    QSet<QString> build(Ref&) override { return m_initial; }

private:
    QSet<QString> m_initial;
};

// `start` must be a bare date for an all-day event and an ISO time otherwise: it fills either
// `date` or `dateTime`, and that choice is what makes the event all-day. No end is set.
GoogleCalendarEvent agendaTestEvent(const char* id, const char* start, bool allDay = false) {
    GoogleEventDateTime when =
        allDay ? GoogleEventDateTime(GoogleEventDateTime::Fields{.date = QString::fromLatin1(start)})
               : GoogleEventDateTime(GoogleEventDateTime::Fields{.dateTime = QString::fromLatin1(start)});
    return GoogleCalendarEvent(GoogleCalendarEvent::Fields{
        .id = QString::fromLatin1(id), .summary = QStringLiteral("Event ") + QString::fromLatin1(id), .start = when});
}

// Everything but the dismissed ids is a fixed value, so a dismissal or a restore is the only thing
// that can change a list during a test.
struct AgendaRig {
    AgendaRig(QList<GoogleCalendarEvent> today, bool connected = true, QSet<QString> dismissed = {},
              QHash<QString, QString> notes = {}, QList<DayEvents> upcoming = {})
        : container({todayAnchorProvider.overrideWithValue(kAgendaToday),
                     googleCalendarConnectedProvider.overrideWithValue(AsyncValue<bool>::data(connected)),
                     todayEventsProvider.overrideWithValue(AsyncValue<QList<GoogleCalendarEvent>>::data(today)),
                     upcomingEventsProvider.overrideWithValue(AsyncValue<QList<DayEvents>>::data(upcoming)),
                     eventNoteMapProvider.overrideWithValue(notes), dismissedEventsProvider.overrideWith([dismissed] {
                         // The factory keeps its own copy of the set, because the notifier may be
                         // built after the constructor's argument is gone.
                         return std::make_shared<AgendaTestDismissed>(dismissed);
                     })}) {
        window->resize(480, 400);
    }

    // The handlers capture the rig, so it must outlive the widgets that hold them. `dismiss` and
    // `restore` change the container; the other three only log to `opened`, as a bare id for an
    // event and with the prefix "note " or "meeting " for the rest, so a test can tell which one
    // ran.
    EventAgendaActions actions() {
        EventAgendaActions a;
        a.dismiss = [this](const QString& id) {
            auto& notifier = container.read(dismissedEventsProvider.notifier());
            // Works on a copy and hands the whole set back through `setState`, which is how the
            // listening lists learn of the change. Being a set, it holds an id once however often
            // it is dismissed.
            QSet<QString> ids = notifier.state();
            ids.insert(id);
            notifier.setState(ids);
        };
        a.restore = [this](const QString& id) {
            auto& notifier = container.read(dismissedEventsProvider.notifier());
            QSet<QString> ids = notifier.state();
            ids.remove(id);
            notifier.setState(ids);
        };
        a.open = [this](const GoogleCalendarEvent& event) { opened << event.id(); };
        a.openNote = [this](const QString& noteId) { opened << QStringLiteral("note ") + noteId; };
        a.meetingNote = [this](QWidget*, const GoogleCalendarEvent& event) {
            opened << QStringLiteral("meeting ") + event.id();
        };
        return a;
    }

    // The slot belongs to the window. No layout sizes it, so its height is asked for at the width
    // it is given; without that, clicks placed by row geometry could miss.
    DayAgendaSlot* agenda(const QString& emptyText = QStringLiteral("No events today")) {
        auto* slot = new DayAgendaSlot(container, kAgendaToday, emptyText, actions(), window.get());
        slot->resize(460, slot->heightForWidth(460));
        window->show();
        return slot;
    }

    // Goes through the slot's card at each call, so after a rebuild it reads the current rows and
    // not old ones.
    QStringList rowIds(DayAgendaSlot* slot) const {
        QStringList ids;
        for (EventAgendaRow* row : slot->card()->rows())
            ids << row->state().event.id();
        return ids;
    }

    ProviderContainer container;
    // Declared after the container so that the slots inside it are destroyed before the container
    // they read from.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QStringList opened;
};

TEST(EventAgendaView, ShowsTheDaysEventsAllDayFirstAndTapOpensTheEvent) {
    AgendaRig rig({agendaTestEvent("ten", "2026-01-15T10:00:00Z"), agendaTestEvent("all", "2026-01-15", true),
                   agendaTestEvent("nine", "2026-01-15T09:00:00Z")});
    DayAgendaSlot* slot = rig.agenda();
    EXPECT_FALSE(slot->isHidden());
    // Given as ten, all, nine: the all-day event moves to the front and the timed ones are ordered
    // by start.
    EXPECT_EQ(rig.rowIds(slot), (QStringList{"all", "nine", "ten"}));
    EXPECT_EQ(slot->card()->rows()[0]->timeText(), QStringLiteral("ALL DAY"));
    EXPECT_GT(slot->heightForWidth(460), 0);
    EventAgendaRow* row = slot->card()->row(QStringLiteral("nine"));
    QTest::mouseClick(row, Qt::LeftButton, Qt::NoModifier, QPoint(100, row->height() / 2));
    EXPECT_EQ(rig.opened, (QStringList{"nine"}));
}

TEST(EventAgendaView, DismissKeepsTheRowFadedAndRestoreBringsItBack) {
    AgendaRig rig({agendaTestEvent("a", "2026-01-15T09:00:00Z"), agendaTestEvent("b", "2026-01-15T11:00:00Z")}, true,
                  {}, {{QStringLiteral("a"), QStringLiteral("n1")}});
    DayAgendaSlot* slot = rig.agenda();
    EventAgendaRow* a = slot->card()->row(QStringLiteral("a"));
    EXPECT_TRUE(a->showsNoteIcon());
    EXPECT_EQ(a->menuEntries().last().label, QStringLiteral("Dismiss for today"));
    a->choose(QStringLiteral("dismiss"));
    // The card follows the dismissal on a later turn and may replace its rows, so `a` is fetched
    // again below before it is used.
    test::nextTurn();

    a = slot->card()->row(QStringLiteral("a"));
    ASSERT_TRUE(a);
    EXPECT_EQ(rig.rowIds(slot), (QStringList{"a", "b"})) << "a dismissed event stays in the card";
    EXPECT_TRUE(a->state().dismissed);
    EXPECT_DOUBLE_EQ(a->rowOpacity(), 0.3);
    EXPECT_FALSE(a->showsNoteIcon()) << "no note icon while dismissed";
    EXPECT_EQ(a->menuEntries()[0].label, QStringLiteral("Open meeting note")) << "the menu still offers the note";
    EXPECT_EQ(a->menuEntries().last().label, QStringLiteral("Restore"));

    // The click lands inside the restore icon, which has to take it before the row does; otherwise
    // "a" would appear in `opened`.
    QTest::mouseClick(a, Qt::LeftButton, Qt::NoModifier, a->restoreRect().center());
    test::nextTurn();
    a = slot->card()->row(QStringLiteral("a"));
    EXPECT_FALSE(a->state().dismissed);
    EXPECT_DOUBLE_EQ(a->rowOpacity(), 1.0);
    EXPECT_TRUE(rig.opened.isEmpty()) << "the restore icon does not open the event";
}

TEST(EventAgendaView, HiddenWhileNotConnectedAndTheEmptyTextWhenFree) {
    // An event is supplied although the calendar is not connected, so the slot can only be hidden
    // because of the connection, not for lack of events.
    AgendaRig offline({agendaTestEvent("a", "2026-01-15T09:00:00Z")}, false);
    DayAgendaSlot* hidden = offline.agenda();
    EXPECT_TRUE(hidden->isHidden());
    EXPECT_EQ(hidden->heightForWidth(460), 0);

    // Connected but with no events: the card stays visible and takes up room for its text.
    AgendaRig free({});
    DayAgendaSlot* empty = free.agenda(QStringLiteral("No events tomorrow"));
    EXPECT_FALSE(empty->isHidden());
    EXPECT_TRUE(empty->card()->rows().isEmpty());
    EXPECT_EQ(empty->card()->emptyText(), QStringLiteral("No events tomorrow"));
    EXPECT_GT(empty->heightForWidth(460), 0);
}

TEST(EventAgendaView, DeclinedAndDismissedOpacitiesAndTheMachineClock) {
    // Cairo is two hours ahead of UTC in January, so 23:30 UTC reads 1:30 AM. The zone must be in
    // place before the rows are built and stay until their text is checked.
    ScopedLocalZone machine(QByteArrayLiteral("Africa/Cairo"));
    GoogleCalendarEvent declined = agendaTestEvent("d", "2026-01-15T23:30:00Z");
    // The refusal counts because the attendee is marked `isSelf`. `copyWith` leaves the other
    // fields alone, so `both` differs from `declined` only in its id.
    declined =
        declined.copyWith({.attendees = QList<GoogleEventAttendee>{GoogleEventAttendee(GoogleEventAttendee::Fields{
                               .responseStatus = QStringLiteral("declined"), .isSelf = true})}});
    GoogleCalendarEvent both = declined.copyWith({.id = QStringLiteral("both")});
    AgendaRig rig({declined, both}, true, {QStringLiteral("both")});
    DayAgendaSlot* slot = rig.agenda();
    EXPECT_DOUBLE_EQ(slot->card()->row(QStringLiteral("d"))->rowOpacity(), 0.55);
    // Dismissal wins over the refusal and the two are not multiplied, which would give 0.3 * 0.55
    // = 0.165.
    EXPECT_DOUBLE_EQ(slot->card()->row(QStringLiteral("both"))->rowOpacity(), 0.3);
    EXPECT_EQ(slot->card()->row(QStringLiteral("d"))->timeText(), QStringLiteral("1:30 AM"));
}

TEST(EventAgendaView, NextSevenDaysListsTheDaysEventsNotDismissed) {
    // January 17. The data also holds an event on the 18th, which this slot must leave out.
    const Date day = kAgendaToday.addDays(2);
    const QList<DayEvents> upcoming{
        DayEvents{day,
                  {agendaTestEvent("x", "2026-01-17T15:00:00Z"), agendaTestEvent("all", "2026-01-17", true),
                   agendaTestEvent("gone", "2026-01-17T08:00:00Z")}},
        DayEvents{day.addDays(1), {agendaTestEvent("later", "2026-01-18T08:00:00Z")}}};
    AgendaRig rig({}, true, {QStringLiteral("gone")}, {{QStringLiteral("x"), QStringLiteral("n9")}}, upcoming);
    auto* slot = new DayEventsSlot(rig.container, day, rig.actions(), rig.window.get());
    slot->resize(400, slot->heightForWidth(400));
    rig.window->show();
    QStringList ids;
    for (CompactEventRow* row : slot->list()->rows())
        ids << row->state().event.id();
    // Unlike the agenda card, which keeps a dismissed event as a faded row, this list drops "gone"
    // altogether.
    EXPECT_EQ(ids, (QStringList{"all", "x"}));
    // 40 for the two rows that are left; the dismissed event adds no height.
    EXPECT_EQ(slot->heightForWidth(400), 2 * 18 + 4);
    ASSERT_EQ(slot->list()->rows().size(), 2);
    // The second row, since the all-day event comes first.
    CompactEventRow* x = slot->list()->rows()[1];
    ASSERT_EQ(x->menuEntries().size(), 3);
    EXPECT_EQ(x->menuEntries()[0].label, QStringLiteral("Open meeting note"));
    // The icon opens the note and keeps the click from the row: only "note n9" is logged, without
    // the event's own id.
    QTest::mouseClick(x, Qt::LeftButton, Qt::NoModifier, x->noteIconRect().center());
    EXPECT_EQ(rig.opened, (QStringList{"note n9"}));
    // `alphaF` returns a float in Qt 6, so the literal has to be one too: 0.8 as a double is a
    // different value and would not compare equal.
    EXPECT_EQ(x->rowColor().alphaF(), 0.8f);

    // The last ones dismissed: the list takes no room.
    slot->list()->rows()[0]->choose(QStringLiteral("dismiss"));
    // Once "all" is gone, "x" moves up to index 0, so the next line dismisses the other event.
    // Without this turn it could act on the same row again.
    test::nextTurn();
    slot->list()->rows()[0]->choose(QStringLiteral("dismiss"));
    test::nextTurn();
    EXPECT_TRUE(slot->isHidden());
    EXPECT_EQ(slot->heightForWidth(400), 0);

    // January 20 has no entry in the upcoming days, so the slot is hidden from the start, with no
    // dismissal needed.
    auto* empty = new DayEventsSlot(rig.container, kAgendaToday.addDays(5), rig.actions(), rig.window.get());
    EXPECT_TRUE(empty->isHidden());
}

TEST(EventAgendaActionsWiring, OpenGoesToTheCalendarOnTheEventsLocalDayAndNotesArePushed) {
    // The machine and the user are in different zones on purpose: with UTC the late event would
    // stay on the 15th, so the 16th can only come from the user's zone.
    ScopedLocalZone machine(QByteArrayLiteral("UTC"));
    TimezoneService user([] { return QStringLiteral("Asia/Tokyo"); });
    // The container is given only a pointer to the service, so the service is initialized first
    // and declared before the container to outlive it.
    runSync(user.init());
    ProviderContainer container(
        {todayAnchorProvider.overrideWithValue(kAgendaToday), timezoneServiceProvider.overrideWithValue(&user)});
    test::RecordingNavigator navigator;
    // 23:30 UTC on the 15th is the 16th in Tokyo, where the calendar places it.
    const GoogleCalendarEvent late = agendaTestEvent("late", "2026-01-15T23:30:00Z");
    EXPECT_EQ(eventAgendaOpenDay(container, late), Date::fromYmd(2026, 1, 16));
    // An all-day event keeps its own date, with no shift between zones.
    EXPECT_EQ(eventAgendaOpenDay(container, agendaTestEvent("all", "2026-01-20", true)), Date::fromYmd(2026, 1, 20));
    // An event without a start has no day of its own and falls back to today.
    EXPECT_EQ(
        eventAgendaOpenDay(container, GoogleCalendarEvent(GoogleCalendarEvent::Fields{.id = QStringLiteral("x")})),
        kAgendaToday);

    const EventAgendaActions actions = eventAgendaActions(container, &navigator);
    actions.open(late);
    actions.openNote(QStringLiteral("n1"));
    // "/calendar" has no "push" in front, while the note is pushed on top, so going back from the
    // note returns to where the user was.
    EXPECT_EQ(navigator.went, (QStringList{"/calendar", "push /notes/n1"})) << "the calendar replaces the location";
}

// "Create meeting note" from the day lists: the new note rebuilds the list, and the row that asked goes with it,
// yet the note opens; once the user has gone elsewhere, nothing is pushed over where they are.
TEST(EventAgendaActionsWiring, ACreatedMeetingNoteOpensThoughItsRowWasRebuilt) {
    enum class List { today, tomorrow, nextSevenDays };
    struct Case {
        const char* name;
        List list;
        bool userMovesOn;
    };
    // Only the last case expects no navigation; it repeats the first with the location changed
    // while the request is pending.
    const Case cases[] = {
        {"Today", List::today, false},
        {"Tomorrow", List::tomorrow, false},
        {"Next 7 Days", List::nextSevenDays, false},
        {"Today, the user went elsewhere meanwhile", List::today, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // January 15, 16 or 18, so each case has a day that belongs to the list under test.
        const Date day = c.list == List::today      ? kAgendaToday
                         : c.list == List::tomorrow ? kAgendaToday.addDays(1)
                                                    : kAgendaToday.addDays(3);
        // The start stays on the 15th in all cases: the overridden providers decide which list
        // shows the event, not its time.
        const GoogleCalendarEvent event = agendaTestEvent("ev1", "2026-01-15T10:00:00Z");
        const auto events = AsyncValue<QList<GoogleCalendarEvent>>::data({event});
        test::NoteStateRig rig(
            {}, {},
            {todayAnchorProvider.overrideWithValue(kAgendaToday),
             googleCalendarConnectedProvider.overrideWithValue(AsyncValue<bool>::data(true)),
             todayEventsProvider.overrideWithValue(
                 c.list == List::today ? events : AsyncValue<QList<GoogleCalendarEvent>>::data({})),
             tomorrowEventsProvider.overrideWithValue(
                 c.list == List::tomorrow ? events : AsyncValue<QList<GoogleCalendarEvent>>::data({})),
             upcomingEventsProvider.overrideWithValue(AsyncValue<QList<DayEvents>>::data({DayEvents{day, {event}}})),
             dismissedEventsProvider.overrideWith(
                 [] { return std::make_shared<AgendaTestDismissed>(QSet<QString>{}); })});
        rig.load();
        test::RecordingNavigator navigator;
        // The location at the time of the choice. The last case moves away from it before the
        // reply arrives.
        navigator.at = QStringLiteral("/tasks/today");
        QWidget window;
        window.resize(480, 400);
        const EventAgendaActions actions = eventAgendaActions(rig.container, &navigator);
        // A `QPointer` turns null when its widget is deleted, which lets the test see the row go;
        // a plain pointer would be left dangling.
        QPointer<QWidget> row;
        if (c.list == List::nextSevenDays) {
            auto* slot = new DayEventsSlot(rig.container, day, actions, &window);
            ASSERT_EQ(slot->list()->rows().size(), 1);
            row = slot->list()->rows().first();
        } else {
            auto* slot = new DayAgendaSlot(rig.container, day, QStringLiteral("No events"), actions, &window);
            ASSERT_EQ(slot->card()->rows().size(), 1);
            row = slot->card()->rows().first();
        }
        window.show();
        // Must be set before the choice, so that the reply stays pending and there is a moment in
        // which the user can move on.
        rig.server.hold = true;
        runEventAgendaChoice(actions, row, event, QStringLiteral("note"));
        // Runs the creation up to the held reply. Changing the location before this would test a
        // user who had left before the request was under way.
        rig.settle();
        if (c.userMovesOn)
            navigator.at = QStringLiteral("/notes");
        // Lets the reply through; the next `settle` then stores the note, rebuilds the list and
        // runs whatever follows the creation.
        rig.server.held.resolve();
        rig.settle();
        ASSERT_EQ(rig.container.read(eventNoteMapProvider).size(), 1) << "the note was made";
        EXPECT_TRUE(row.isNull()) << "the list was rebuilt";
        // The id is not known in advance, so it is read from the map under the event's id.
        const QString noteId = rig.container.read(eventNoteMapProvider).value(QStringLiteral("ev1"));
        // Moving on cancels only the navigation: the checks above require the note and the rebuilt
        // list in that case too.
        EXPECT_EQ(navigator.went, c.userMovesOn ? QStringList() : QStringList{QStringLiteral("push /notes/") + noteId});
    }
}

} // namespace
} // namespace korvella
