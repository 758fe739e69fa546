// Gallery pages of the scheduling views: the schedule popover without a date, with a timed date, duration and
// reminders, and with a weekly repeat rule; the time picker; the deadline card; the Jump to a day button and card.
#include "core/time/clock.h"
#include "core/time/timezone_service.h"
#include "features/scheduling/deadline_picker.h"
#include "features/scheduling/jump_to_day.h"
#include "features/scheduling/schedule_dialog.h"
#include "features/scheduling/time_picker_dialog.h"
#include "shared/components/overlay/overlay_host.h"
#include "ui/gallery.h"

#include <QHBoxLayout>

using namespace korvella;

namespace {

const ManualClock& schedulingGalleryClock() {
    static const ManualClock clock{DateTime::local(2026, 3, 4, 10, 15)};
    return clock;
}

const TimezoneService& machineZone() {
    static const TimezoneService zone([] { return QString(); });
    return zone;
}

ScheduleDialogEnvironment environment() {
    return {&schedulingGalleryClock(), &machineZone(), {0, 15}};
}

void openSchedule(gallery::Page& page, ScheduleDialogRequest request, QRect anchor) {
    request.anchor = anchor;
    auto* marker = new QWidget(page.canvas);
    marker->setGeometry(anchor);
    marker->setAutoFillBackground(true);
    openScheduleDialog(page.canvas, request, environment(), {});
}

SetRecurrenceRequest weeklyRule() {
    SetRecurrenceRequest::Fields f;
    f.frequency = RecurrenceFrequency::weekly;
    f.weekdays = QList<qint64>{0, 2, 4};
    f.endCount = 12;
    return SetRecurrenceRequest(std::move(f));
}

} // namespace

KORVELLA_GALLERY_PAGE(scheduling_schedule_empty, QSize(480, 760),
                      [](gallery::Page& page) { openSchedule(page, {}, QRect(40, 20, 120, 28)); });

KORVELLA_GALLERY_PAGE(scheduling_schedule_timed, QSize(480, 1000), [](gallery::Page& page) {
    ScheduleDialogRequest request;
    request.initialDate = DateTime::local(2026, 3, 5, 9, 30).toUtc();
    request.hasTime = true;
    request.durationMinutes = 90;
    request.reminderOffsets = {0, 60};
    openSchedule(page, request, QRect(40, 20, 120, 28));
});

KORVELLA_GALLERY_PAGE(scheduling_schedule_repeat, QSize(480, 1240), [](gallery::Page& page) {
    ScheduleDialogRequest request;
    request.initialDate = DateTime::utc(2026, 3, 7);
    request.isRecurring = true;
    request.recurrence = weeklyRule();
    openSchedule(page, request, QRect(40, 20, 120, 28));
});

KORVELLA_GALLERY_PAGE(scheduling_schedule_scrolls, QSize(700, 560), [](gallery::Page& page) {
    // Too little room either way: centred, cut to the window and scrolling.
    ScheduleDialogRequest request;
    request.initialDate = DateTime::utc(2026, 3, 9);
    openSchedule(page, request, QRect(200, 250, 120, 28));
});

KORVELLA_GALLERY_PAGE(scheduling_time_picker, QSize(420, 260), [](gallery::Page& page) {
    TimePickerDialog::show(page.canvas, TimeOfDay{14, 45});
});

KORVELLA_GALLERY_PAGE(scheduling_deadline_picker, QSize(760, 440), [](gallery::Page& page) {
    auto* left = new QWidget(page.canvas);
    left->setGeometry(20, 10, 100, 20);
    auto* right = new QWidget(page.canvas);
    right->setGeometry(400, 10, 100, 20);
    showDeadlinePicker(left, std::nullopt, schedulingGalleryClock(), {});
    showDeadlinePicker(right, Date::fromYmd(2026, 3, 20), schedulingGalleryClock(), {});
});

KORVELLA_GALLERY_PAGE(scheduling_jump_to_day, QSize(520, 440), [](gallery::Page& page) {
    auto* button = new JumpToDayButton(Date::fromYmd(2026, 3, 2), {}, schedulingGalleryClock(), page.canvas);
    button->move(120, 16);
    button->show();
    button->open();
});

KORVELLA_GALLERY_PAGE(scheduling_schedule_timed_low_window, QSize(700, 420), [](gallery::Page& page) {
    // A timed task in a window lower than the panel: the header stays, the body scrolls.
    ScheduleDialogRequest request;
    request.initialDate = DateTime::local(2026, 3, 5, 17, 0).toUtc();
    request.hasTime = true;
    request.durationMinutes = 30;
    request.reminderOffsets = {15};
    openSchedule(page, request, QRect(200, 180, 120, 28));
});

KORVELLA_GALLERY_PAGE(scheduling_deadline_at_the_edges, QSize(640, 360), [](gallery::Page& page) {
    // Opened from the right edge and from the bottom of a small window: shifted and flipped inside it.
    auto* right = new QWidget(page.canvas);
    right->setGeometry(560, 40, 80, 20);
    auto* bottom = new QWidget(page.canvas);
    bottom->setGeometry(20, 330, 80, 20);
    showDeadlinePicker(right, Date::fromYmd(2026, 3, 20), schedulingGalleryClock(), {});
    showDeadlinePicker(bottom, std::nullopt, schedulingGalleryClock(), {});
});
