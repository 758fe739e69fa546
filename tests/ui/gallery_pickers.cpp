// Gallery pages of the month calendar: a month with today and a selected day, a six-row month, a month cut by
// bounds, and the date picker dialog.
#include "core/time/clock.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/pickers/date_picker_dialog.h"
#include "shared/components/pickers/month_date_picker.h"
#include "ui/gallery.h"

#include <QHBoxLayout>

using namespace korvella;

namespace {

const ManualClock& fixedClock() {
    static const ManualClock clock{DateTime::local(2026, 1, 15, 12)};
    return clock;
}

} // namespace

KORVELLA_GALLERY_PAGE(pickers_month_date_picker, QSize(920, 260), [](gallery::Page& page) {
    auto* layout = new QHBoxLayout(page.canvas);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(24);
    // January 2026: today (15th) ringed, the 20th selected, leading days of December.
    layout->addWidget(new MonthDatePicker(Date::fromYmd(2026, 1, 20), {}, fixedClock()), 0, Qt::AlignTop);
    // August 2026: six rows, leading and trailing days.
    layout->addWidget(new MonthDatePicker(Date::fromYmd(2026, 8, 1), {}, fixedClock()), 0, Qt::AlignTop);
    // Bounds from the 10th to the 5th of February: the days outside are faded, "previous" is off.
    auto* bounded = new MonthDatePicker(std::nullopt, {}, fixedClock());
    bounded->setBounds(Date::fromYmd(2026, 1, 10), Date::fromYmd(2026, 2, 5));
    layout->addWidget(bounded, 0, Qt::AlignTop);
});

KORVELLA_GALLERY_PAGE(pickers_date_picker_dialog, QSize(520, 560), [](gallery::Page& page) {
    DatePickerDialog::show(page.canvas,
                           {QStringLiteral("Set due date"), Date::fromYmd(2026, 1, 15), Date::fromYmd(2025, 1, 15),
                            Date::fromYmd(2031, 1, 14)},
                           fixedClock());
});
