/*
 * Shows the coming occurrences of one event's series in a bottom sheet. The constructor builds the
 * fixed heading and summary, then watches the calendar events of the range that starts today. Each
 * value from that watch goes to showValue, which empties the body and fills it again with rows, an
 * empty text, an error or a spinner. The choice of events and their wording come from
 * nextOccurrences and occurrenceText, so the sheet itself only lays them out.
 */
#include "features/calendar/next_occurrences_sheet.h"

#include "core/network/app_failure.h"
#include "core/state/watch.h"
#include "core/time/clock.h"
#include "features/calendar/calendar_event_providers.h"
#include "features/calendar/calendar_settings_text.h"
#include "features/calendar/meeting_notes.h"
#include "features/tasks/task_days.h"
#include "features/tasks/task_providers.h"
#include "shared/components/frames/sheet_frame.h"
#include "shared/components/icon/icon_view.h"
#include "shared/components/page_states/loading_spinner.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace korvella {

namespace {

constexpr char32_t kOccurrencesHeadingGlyph = 0xE3BB; // repeat
constexpr char32_t kOccurrenceRowGlyph = 0xE23E;      // event
// The empty text in showValue spells out the same number and has to change along with this one.
constexpr int kOccurrencesRangeDays = 365;

} // namespace

// The text is worked out once, here. A new value from the watch brings new rows instead of
// updating these.
OccurrenceRow::OccurrenceRow(const GoogleCalendarEvent& event, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("occurrenceRow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 8, 0, 8);
    row->setSpacing(12);
    row->addWidget(new IconView(kOccurrenceRowGlyph, 18, this), 0, Qt::AlignVCenter);
    m_text = new CalendarPaintedText(occurrenceText(event), TextStyle::make(14, 400), &AppColors::textPrimary, 1, this);
    m_text->setObjectName(QStringLiteral("occurrenceText"));
    row->addWidget(m_text, 1, Qt::AlignVCenter);
}

QString OccurrenceRow::text() const {
    return m_text->text();
}

NextOccurrencesSheet::NextOccurrencesSheet(ProviderContainer& container, GoogleCalendarEvent event, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_event(std::move(event)) {
    setObjectName(QStringLiteral("nextOccurrencesSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* heading = new QHBoxLayout();
    heading->setSpacing(10);
    auto* icon = new IconView(kOccurrencesHeadingGlyph, 20, this);
    icon->setColor(accentColor);
    heading->addWidget(icon, 0, Qt::AlignVCenter);
    auto* title = new CalendarPaintedText(QStringLiteral("Next occurrences"), TextStyle::make(18, 700),
                                          &AppColors::textPrimary, 1, this);
    title->setObjectName(QStringLiteral("nextOccurrencesTitle"));
    heading->addWidget(title, 1, Qt::AlignVCenter);
    column->addLayout(heading);

    auto* summary = new CalendarPaintedText(m_event.summary().value_or(QStringLiteral("(No title)")),
                                            TextStyle::make(14, 400), &AppColors::textSecondary, 2, this);
    summary->setObjectName(QStringLiteral("nextOccurrencesSummary"));
    column->addWidget(summary);

    m_body = new QVBoxLayout();
    m_body->setContentsMargins(0, 4, 0, 0);
    m_body->setSpacing(0);
    column->addLayout(m_body);
    column->addStretch(1);

    const Date today = m_container.read(todayAnchorProvider);
    // Subscribed last, because showValue writes into m_body, which has to exist by then. The range
    // is fixed at this point, so a sheet left open past midnight keeps the day it began with.
    m_events = watch(m_container, googleCalendarEventsProvider(calendarDayRange(today, kOccurrencesRangeDays)), this,
                     [this](const AsyncValue<QList<GoogleCalendarEvent>>& value) { showValue(value); });
}

NextOccurrencesSheet::~NextOccurrencesSheet() = default;

void NextOccurrencesSheet::clearBody() {
    // takeAt hands the layout item to the caller, and deleting that item does not delete its
    // widget, so the two are disposed of separately.
    while (QLayoutItem* item = m_body->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            // The widget is hidden and detached at once but deleted from the event loop, so code
            // of its own that is still running does not lose it midway.
            w->deleteLater();
        }
        delete item;
    }
}

void NextOccurrencesSheet::showValue(const AsyncValue<QList<GoogleCalendarEvent>>& value) {
    clearBody();
    // Data is tested before the error, so a state that carries both shows its rows. The spinner is
    // left for a state with neither.
    if (const QList<GoogleCalendarEvent>* events = value.valuePtr()) {
        // The clock is read for each value, so a refresh also drops occurrences that have begun
        // since the last one.
        const QList<GoogleCalendarEvent> next =
            nextOccurrences(*events, m_event, m_container.read(taskClockProvider)->nowUtc());
        if (next.isEmpty()) {
            auto* none = new CalendarPaintedText(QStringLiteral("No upcoming occurrences in the next 365 days."),
                                                 TextStyle::make(14, 400), &AppColors::textSecondary, 0, this);
            none->setObjectName(QStringLiteral("nextOccurrencesEmpty"));
            m_body->addWidget(none);
            return;
        }
        for (const GoogleCalendarEvent& e : next)
            m_body->addWidget(new OccurrenceRow(e, this));
        return;
    }
    if (value.hasError()) {
        auto* error = new CalendarPaintedText(QStringLiteral("Could not load occurrences. ") +
                                                  AppFailure::from(value.error()).message(),
                                              TextStyle::make(14, 400), nullptr, 0, this);
        error->setFixedColor(warningRed);
        error->setObjectName(QStringLiteral("nextOccurrencesError"));
        m_body->addWidget(error);
        return;
    }
    auto* spinner = new LoadingSpinner(24, 2.5, std::nullopt, this);
    spinner->setObjectName(QStringLiteral("nextOccurrencesLoading"));
    m_body->addWidget(spinner, 0, Qt::AlignHCenter);
}

Overlay* openNextOccurrencesSheet(ProviderContainer& container, QWidget* context, const GoogleCalendarEvent& event) {
    // Checked before anything is built, so no sheet or frame is created without a window to show
    // it in.
    if (!context)
        return nullptr;
    return showAppBottomSheet(context, new SheetFrame(new NextOccurrencesSheet(container, event)), 560);
}

} // namespace korvella
