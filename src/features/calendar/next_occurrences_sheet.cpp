#include "features/calendar/next_occurrences_sheet.h"

#include "core/network/app_failure.h"
#include "core/state/watch.h"
#include "core/time/clock.h"
#include "features/calendar/calendar_event_providers.h"
#include "features/calendar/meeting_notes.h"
#include "features/tasks/task_days.h"
#include "features/tasks/task_providers.h"
#include "shared/components/frames/sheet_frame.h"
#include "shared/components/icon/icon_view.h"
#include "shared/components/page_states/loading_spinner.h"
#include "shared/components/text/wrapped_label.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace korvella {

namespace {

constexpr char32_t kOccurrencesHeadingGlyph = 0xE040; // repeat
constexpr char32_t kOccurrenceRowGlyph = 0xE878;      // event
constexpr int kOccurrencesRangeDays = 365;

void colorLabel(QLabel* label, const QColor& color) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

} // namespace

OccurrenceRow::OccurrenceRow(const GoogleCalendarEvent& event, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("occurrenceRow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 8, 0, 8);
    row->setSpacing(12);
    auto* icon = new IconView(kOccurrenceRowGlyph, 18, this);
    icon->setColor(AppColors::of(this).textSecondary);
    row->addWidget(icon, 0, Qt::AlignVCenter);
    m_text = new QLabel(occurrenceText(event), this);
    m_text->setObjectName(QStringLiteral("occurrenceText"));
    m_text->setFont(TextStyle::make(14, 400).font());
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
    const AppColors& colors = AppColors::of(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* heading = new QHBoxLayout();
    heading->setSpacing(10);
    auto* icon = new IconView(kOccurrencesHeadingGlyph, 20, this);
    icon->setColor(accentColor);
    heading->addWidget(icon, 0, Qt::AlignVCenter);
    auto* title = new QLabel(QStringLiteral("Next occurrences"), this);
    title->setObjectName(QStringLiteral("nextOccurrencesTitle"));
    title->setFont(TextStyle::make(18, 700).font());
    heading->addWidget(title, 1, Qt::AlignVCenter);
    column->addLayout(heading);

    // At most two lines: the label is sized to two lines and cuts what is longer.
    auto* summary = new WrappedLabel(m_event.summary().value_or(QStringLiteral("(No title)")), this);
    summary->setObjectName(QStringLiteral("nextOccurrencesSummary"));
    summary->setFont(TextStyle::make(14, 400).font());
    summary->setMaximumHeight(QFontMetrics(summary->font()).lineSpacing() * 2);
    colorLabel(summary, colors.textSecondary);
    column->addWidget(summary);

    m_body = new QVBoxLayout();
    m_body->setContentsMargins(0, 4, 0, 0);
    m_body->setSpacing(0);
    column->addLayout(m_body);
    column->addStretch(1);

    const Date today = m_container.read(todayAnchorProvider);
    m_events = watch(m_container, googleCalendarEventsProvider(calendarDayRange(today, kOccurrencesRangeDays)), this,
                     [this](const AsyncValue<QList<GoogleCalendarEvent>>& value) { showValue(value); });
}

NextOccurrencesSheet::~NextOccurrencesSheet() = default;

void NextOccurrencesSheet::clearBody() {
    while (QLayoutItem* item = m_body->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
}

void NextOccurrencesSheet::showValue(const AsyncValue<QList<GoogleCalendarEvent>>& value) {
    clearBody();
    const AppColors& colors = AppColors::of(this);
    if (const QList<GoogleCalendarEvent>* events = value.valuePtr()) {
        const QList<GoogleCalendarEvent> next =
            nextOccurrences(*events, m_event, m_container.read(taskClockProvider)->nowUtc());
        if (next.isEmpty()) {
            auto* none = new WrappedLabel(QStringLiteral("No upcoming occurrences in the next 365 days."), this);
            none->setObjectName(QStringLiteral("nextOccurrencesEmpty"));
            none->setFont(TextStyle::make(14, 400).font());
            colorLabel(none, colors.textSecondary);
            m_body->addWidget(none);
            return;
        }
        for (const GoogleCalendarEvent& e : next)
            m_body->addWidget(new OccurrenceRow(e, this));
        return;
    }
    if (value.hasError()) {
        auto* error = new WrappedLabel(
            QStringLiteral("Could not load occurrences. ") + AppFailure::from(value.error()).message(), this);
        error->setObjectName(QStringLiteral("nextOccurrencesError"));
        error->setFont(TextStyle::make(14, 400).font());
        colorLabel(error, warningRed);
        m_body->addWidget(error);
        return;
    }
    auto* spinner = new LoadingSpinner(24, 2.5, std::nullopt, this);
    spinner->setObjectName(QStringLiteral("nextOccurrencesLoading"));
    m_body->addWidget(spinner, 0, Qt::AlignHCenter);
}

Overlay* openNextOccurrencesSheet(ProviderContainer& container, QWidget* context, const GoogleCalendarEvent& event) {
    if (!context)
        return nullptr;
    return showAppBottomSheet(context, new SheetFrame(new NextOccurrencesSheet(container, event)), 560);
}

} // namespace korvella
