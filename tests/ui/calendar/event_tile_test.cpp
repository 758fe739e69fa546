/*
 * Checks how an event tile and the day list pieces present their data and pass clicks on. Each
 * tile test builds a TileRig, feeds it a variation of one constant event, then reads the tile's
 * text, colour and menu back or clicks it. The rig's callbacks write into one string list, so
 * kind, target and order of the calls are compared at once. The last test drives the day heading
 * and the task circles without the rig.
 */
#include "core/state/provider_container.h"
#include "core/time/timezone_service.h"
#include "core/time/zone_provider.h"
#include "data/models/task.h"
#include "features/calendar/event_tile.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace korvella {
namespace {

// The id is e1 and the times are 14:00 to 15:30 UTC for every event made here, so the tests can
// write out expected calls and times. A nullopt summary gives an event without a title.
GoogleCalendarEvent tileEvent(std::optional<QString> summary) {
    return GoogleCalendarEvent(GoogleCalendarEvent::Fields{
        .id = QStringLiteral("e1"),
        .htmlLink = QStringLiteral("https://calendar.example.com/e1"),
        .summary = std::move(summary),
        .start = GoogleEventDateTime(GoogleEventDateTime::Fields{.dateTime = QStringLiteral("2026-01-15T14:00:00Z")}),
        .end = GoogleEventDateTime(GoogleEventDateTime::Fields{.dateTime = QStringLiteral("2026-01-15T15:30:00Z")})});
}

// Member order matters: the window comes after the timezone service, so the tiles it owns are
// destroyed before the service they were given. The callbacks capture this, so a rig must stay
// where it was built.
struct TileRig {
    TileRig()
        : machine(QByteArrayLiteral("Asia/Tokyo"))
        , user([] { return QStringLiteral("America/New_York"); }) {
        runSync(user.init());
        window->resize(420, 200);
    }

    // The window owns the returned tile, so callers must not delete it. A second call adds another
    // tile at the same place and leaves the first alive.
    EventTile* tile(GoogleCalendarEvent event, bool hasNote = false, std::optional<QString> noteId = std::nullopt) {
        EventTileOptions options{.event = std::move(event),
                                 .primaryColor = Qt::black,
                                 .secondaryColor = Qt::darkGray,
                                 .hasMeetingNote = hasNote,
                                 .meetingNoteId = std::move(noteId)};
        // The first three callbacks log the event id, the fourth the note id: a note click gives
        // "open n1", a link click "link e1".
        options.onMeetingNote = [this](const GoogleCalendarEvent& e) { calls << QStringLiteral("note ") + e.id(); };
        options.onNextOccurrences = [this](const GoogleCalendarEvent& e) { calls << QStringLiteral("next ") + e.id(); };
        options.onOpenLink = [this](const GoogleCalendarEvent& e) { calls << QStringLiteral("link ") + e.id(); };
        options.onOpenNote = [this](const QString& id) { calls << QStringLiteral("open ") + id; };
        auto* made = new EventTile(std::move(options), user, window.get());
        made->setGeometry(0, 0, 400, made->heightForWidth(400));
        window->show();
        return made;
    }

    ScopedLocalZone machine;
    TimezoneService user;
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QStringList calls;
};

TEST(EventTileView, TimeInTheUsersZoneTitleFallbackAndDefaultDot) {
    TileRig rig;
    EventTile* tile = rig.tile(tileEvent(std::nullopt));
    // 14:00 UTC in January is 9 AM in New York (UTC-5) but 11 PM in Tokyo (UTC+9), so a tile that
    // read the machine's zone would fail here.
    EXPECT_EQ(tile->timeText(), QStringLiteral("9 AM - 10:30 AM")) << "the user's zone, not the machine's";
    EXPECT_EQ(tile->titleText(), QStringLiteral("(No title)"));
    EXPECT_EQ(tile->dotColor(), QColor(0x3E, 0x57, 0x66)) << "no calendar colour";
    EventTile* odd = rig.tile(tileEvent(QStringLiteral("x")).copyWith({.calendarColor = QStringLiteral("#4285F")}));
    EXPECT_EQ(odd->dotColor(), QColor(0x3E, 0x57, 0x66)) << "five digits";
}

TEST(EventTileView, IconsAndMenuChoices) {
    TileRig rig;
    EventTile* single = rig.tile(tileEvent(QStringLiteral("Standup")), true, QStringLiteral("n1"));
    EXPECT_EQ(single->menuEntries().size(), 2);
    QTest::mouseClick(single, Qt::LeftButton, Qt::NoModifier, single->noteIconRect().center());
    QTest::mouseClick(single, Qt::LeftButton, Qt::NoModifier, single->linkIconRect().center());
    single->choose(QStringLiteral("note"));
    single->choose(QStringLiteral("occurrences")); // not offered for a single event
    EXPECT_EQ(rig.calls, (QStringList{"open n1", "link e1", "note e1"}));

    rig.calls.clear();
    // A recurringEventId makes the event part of a series, which adds the third menu entry. The
    // note id is left out although a note is said to exist.
    EventTile* series =
        rig.tile(tileEvent(QStringLiteral("Weekly")).copyWith({.recurringEventId = QStringLiteral("s1")}), true);
    EXPECT_EQ(series->menuEntries().size(), 3);
    QTest::mouseClick(series, Qt::LeftButton, Qt::NoModifier, series->noteIconRect().center());
    EXPECT_TRUE(rig.calls.isEmpty()) << "without a known note id the icon does nothing";
    series->choose(QStringLiteral("occurrences"));
    series->choose(QStringLiteral("external"));
    EXPECT_EQ(rig.calls, (QStringList{"next e1", "link e1"}));
}

TEST(EventTileView, DeclinedTitleIsDrawnStruck) {
    TileRig rig;
    // Only the attendee marked isSelf is present, so the declined state comes from the user's own
    // answer.
    const GoogleCalendarEvent declined =
        tileEvent(QStringLiteral("Offsite"))
            .copyWith({.attendees = QList<GoogleEventAttendee>{GoogleEventAttendee(GoogleEventAttendee::Fields{
                           .responseStatus = QStringLiteral("declined"), .isSelf = true})}});
    EventTile* tile = rig.tile(declined);
    EXPECT_TRUE(tile->declined());
    EXPECT_TRUE(tile->findChildren<QWidget*>().isEmpty()) << "the struck title is painted, not a chip text";
}

TEST(DayListPieces, HeadingCountAndAddButtonTakeTheDate) {
    ProviderContainer container;
    auto window = std::make_unique<QWidget>();
    auto* heading = new DayListHeading(container, Date::fromYmd(2025, 3, 5), 1, Qt::black, window.get());
    heading->resize(400, 40);
    window->show();
    EXPECT_EQ(heading->dateText(), QStringLiteral("Wednesday, March 5"));
    EXPECT_EQ(heading->countText(), QStringLiteral("1 item"));
    auto* add = heading->findChild<AddToDayButton*>();
    ASSERT_TRUE(add);
    // QRect::right() is left + width - 1, so a button flush with the edge of a 400 wide heading
    // gives 399.
    EXPECT_EQ(add->geometry().right(), heading->width() - 1) << "at the far end";
    // Starts empty, so the comparison below also fails if the click never reaches the callback.
    std::optional<Date> asked;
    add->onAdd = [&asked](Date day) { asked = day; };
    QTest::mouseClick(add, Qt::LeftButton, Qt::NoModifier, add->rect().center());
    EXPECT_EQ(asked, Date::fromYmd(2025, 3, 5));

    int taps = 0;
    auto* open = new TaskCheckCircle(
        Task(), [&taps] { ++taps; }, window.get());
    auto* done = new TaskCheckCircle(Task(Task::Fields{.completedAt = DateTime::utc(2025, 3, 5, 9)}), {}, window.get());
    EXPECT_FALSE(open->completed());
    EXPECT_TRUE(done->completed());
    QTest::mouseClick(open, Qt::LeftButton, Qt::NoModifier, QPoint(9, 9));
    EXPECT_EQ(taps, 1);
}

} // namespace
} // namespace korvella
