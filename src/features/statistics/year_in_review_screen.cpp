/*
 * Runs the year in review page: a fixed header with the title and the year menu, and below it one
 * body that is replaced as the state changes. selectYear sets the year and the title and watches
 * that year's summary. Each value goes to showValue, which builds a body for data, no data, an
 * error or loading and hands it to setBody for the swap. Retry only invalidates the provider, and
 * the standing watch brings the outcome back along the same path. YearInReviewBody turns an
 * existing summary into the hero, the tiles and up to two cards.
 */
#include "features/statistics/year_in_review_screen.h"

#include "core/state/watch.h"
#include "features/statistics/analytics_providers.h"
#include "features/statistics/stats_number_forms.h"
#include "features/statistics/year_in_review_parts.h"
#include "features/tasks/task_days.h"
#include "shared/components/frames/detail_back_button.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/list/thin_scroll_bar.h"
#include "shared/components/menus/context_menu.h"
#include "shared/components/menus/dialog_text_button.h"
#include "shared/components/page_states/loading_spinner.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/text_painting.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace korvella {
namespace {

constexpr char32_t kReviewTasksCreatedGlyph = 0xE05B; // add_task
constexpr char32_t kReviewNotesGlyph = 0xE0F4;        // sticky_note_2
constexpr char32_t kReviewStreakGlyph = 0xE392;       // local_fire_department
constexpr char32_t kReviewActiveDaysGlyph = 0xE66A;   // today
constexpr char32_t kReviewAiGlyph = 0xE5C5;           // smart_toy
constexpr char32_t kReviewBestMonthGlyph = 0xEF11;    // calendar_month
constexpr char32_t kReviewStandoutDayGlyph = 0xE5F9;  // star
constexpr char32_t kReviewPeakHourGlyph = 0xE050;     // schedule
constexpr char32_t kReviewBestWeekdayGlyph = 0xF02C;  // date_range
constexpr char32_t kReviewErrorGlyph = 0xE238;        // error_outline
// Lies above 0xFFFF, so a 16-bit character type could not hold it.
constexpr char32_t kReviewEmptyGlyph = 0xF0314;       // insights
constexpr char32_t kReviewYearMenuGlyph = 0xEF11;     // calendar_month
constexpr int kReviewMaxWidth = 720;

// The count passes through a double, which is exact for whole numbers up to 2^53.
QString reviewWhole(qint64 value) {
    return statsNumberText(double(value), StatsNumberForm::whole);
}

// A glyph above one or two centred lines: the error and the empty states.
class ReviewStateMessage final : public QWidget {
public:
    // An invalid glyphColor stands for the theme's tertiary text colour. It is looked up at paint
    // time, so it follows the theme in use then.
    ReviewStateMessage(char32_t glyph, QColor glyphColor, QString line, QString detail, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_glyph(glyph)
        , m_glyphColor(std::move(glyphColor))
        , m_line(std::move(line))
        , m_detail(std::move(detail)) {
        setAccessibleName(m_detail.isEmpty() ? m_line : m_line + QStringLiteral(". ") + m_detail);
        setMinimumHeight(120);
    }
    const QString& line() const { return m_line; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppColors& colors = AppColors::of(this);
        const TextStyle lineStyle = TextStyle::make(16, 600);
        const TextStyle detailStyle = TextStyle::make(13, 400);
        // The total must match the steps of y below. With lines of 19 and 16 it is 44 + 12 + 19 +
        // 6 + 16 = 97, which starts at 11.5 in a height of 120. An empty detail takes its gap with
        // it.
        const double total = 44 + 12 + lineStyle.lineHeight() + (m_detail.isEmpty() ? 0 : 6 + detailStyle.lineHeight());
        // When the widget is shorter than the content, the block starts at the top, so the glyph
        // stays visible and the overflow is at the bottom.
        double y = std::max(0.0, (height() - total) / 2);
        IconPainter::paint(p, QRectF(width() / 2.0 - 22, y, 44, 44), m_glyph, 44,
                           m_glyphColor.isValid() ? m_glyphColor : colors.textTertiary);
        y += 44 + 12;
        p.setFont(lineStyle.font());
        p.setPen(colors.textPrimary);
        p.drawText(QRectF(0, y, width(), lineStyle.lineHeight()), Qt::AlignCenter, m_line);
        if (!m_detail.isEmpty()) {
            y += lineStyle.lineHeight() + 6;
            p.setFont(detailStyle.font());
            p.setPen(colors.textSecondary);
            p.drawText(QRectF(0, y, width(), detailStyle.lineHeight()), Qt::AlignCenter, m_detail);
        }
    }

private:
    char32_t m_glyph;
    QColor m_glyphColor;
    QString m_line;
    QString m_detail;
};

// The page title, large and extra-bold, cut with "…" when the row is narrow.
class ReviewTitle final : public QWidget {
public:
    explicit ReviewTitle(QWidget* parent)
        : QWidget(parent) {
        setObjectName(QStringLiteral("yearInReviewTitle"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Rounded up to whole pixels with 4 to spare: a line height of 31.2 gives 36.
        setFixedHeight(int(std::ceil(style().lineHeight())) + 4);
    }
    // The text is painted by hand, so a change needs its own update() and accessible name.
    void setText(const QString& text) {
        m_text = text;
        setAccessibleName(text);
        update();
    }
    // Hides QWidget::style(): within this class style() means the text style, not the widget's
    // QStyle.
    static TextStyle style() { return TextStyle::make(26, 800, -0.3); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        TextBlock title{.style = style(), .text = m_text, .maxLines = 1};
        title.paint(p, QRectF(rect()), AppColors::of(this).textPrimary);
    }

private:
    QString m_text;
};

} // namespace

QString reviewCompletionRateText(double completionRate) {
    return statsNumberText(completionRate, StatsNumberForm::percent) + QStringLiteral(" completion rate");
}

// Five years, newest first: 2024 gives 2024, 2023, 2022, 2021 and 2020.
QList<int> reviewYearChoices(int currentYear) {
    return {currentYear, currentYear - 1, currentYear - 2, currentYear - 3, currentYear - 4};
}

// The order is fixed and an absent field is skipped without a gap. With none present the list is
// empty, and the body then leaves the whole card out.
QList<ReviewHighlight> reviewHighlights(const YearlySummaryData& summary) {
    QList<ReviewHighlight> out;
    if (summary.bestMonth())
        out.append({kReviewBestMonthGlyph, QStringLiteral("Best Month"), *summary.bestMonth()});
    if (summary.bestDay())
        out.append({kReviewStandoutDayGlyph, QStringLiteral("Standout Day"), *summary.bestDay()});
    if (summary.mostProductiveHour())
        out.append({kReviewPeakHourGlyph, QStringLiteral("Peak Hour"), *summary.mostProductiveHour()});
    if (summary.mostProductiveDay())
        out.append({kReviewBestWeekdayGlyph, QStringLiteral("Best Day of Week"), *summary.mostProductiveDay()});
    return out;
}

// ---- YearInReviewBody -------------------------------------------------------------------------------------

YearInReviewBody::YearInReviewBody(const YearlySummaryData& summary, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("yearInReviewBody"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);
    column->addWidget(new YearInReviewHero(reviewWhole(summary.totalTasksCompleted()),
                                           reviewCompletionRateText(summary.completionRate()), this));

    auto* grid = new QWidget(this);
    grid->setObjectName(QStringLiteral("yearInReviewStatGrid"));
    auto* tiles = new QGridLayout(grid);
    tiles->setContentsMargins(0, 0, 0, 0);
    tiles->setHorizontalSpacing(12);
    tiles->setVerticalSpacing(12);
    // Equal stretch keeps both columns the same width whatever their labels need.
    tiles->setColumnStretch(0, 1);
    tiles->setColumnStretch(1, 1);
    // The tiles are created without a parent; the layout hands them to the grid widget, which then
    // owns them.
    tiles->addWidget(new ReviewStatTile(kReviewTasksCreatedGlyph, reviewWhole(summary.totalTasksCreated()),
                                        QStringLiteral("Tasks Created")),
                     0, 0);
    tiles->addWidget(new ReviewStatTile(kReviewNotesGlyph, reviewWhole(summary.totalNotesCreated()),
                                        QStringLiteral("Notes Created")),
                     0, 1);
    tiles->addWidget(new ReviewStatTile(kReviewStreakGlyph, reviewWhole(summary.longestCompletionStreak()),
                                        QStringLiteral("Best Streak"), accentColor),
                     1, 0);
    tiles->addWidget(new ReviewStatTile(kReviewActiveDaysGlyph, reviewWhole(summary.totalActiveDays()),
                                        QStringLiteral("Active Days")),
                     1, 1);
    tiles->addWidget(
        new ReviewStatTile(kReviewAiGlyph, reviewWhole(summary.totalAiInteractions()), QStringLiteral("AI Chats")), 2,
        0);
    // Five figures leave the sixth cell of the two columns open; a zero glyph makes this tile a
    // blank placeholder.
    tiles->addWidget(new ReviewStatTile(0, QString(), QString()), 2, 1);
    column->addWidget(grid);

    const QList<ReviewHighlight> highlights = reviewHighlights(summary);
    // Without this check the caption would stand above a bare card.
    if (!highlights.isEmpty()) {
        QList<QWidget*> rows;
        // The rows have no parent yet; ReviewCard adopts them.
        for (const ReviewHighlight& h : highlights)
            rows << new ReviewHighlightRow(h.glyph, h.label, h.text);
        auto* card = new ReviewCard(QStringLiteral("HIGHLIGHTS"), rows, this);
        card->setObjectName(QStringLiteral("reviewHighlights"));
        column->addWidget(card);
    }
    if (!summary.topProjects().isEmpty()) {
        QList<QWidget*> rows;
        // The rank is the position in the summary's list, counted from 1. Nothing is sorted here,
        // so the list has to arrive with the best project first.
        int rank = 0;
        for (const TopProjectSummary& project : summary.topProjects())
            rows << new ReviewTopProjectRow(++rank, project.projectName(), reviewWhole(project.tasksCompleted()));
        auto* card = new ReviewCard(QStringLiteral("TOP PROJECTS"), rows, this);
        card->setObjectName(QStringLiteral("reviewTopProjects"));
        column->addWidget(card);
    }
}

// ---- YearInReviewScreen -----------------------------------------------------------------------------------

YearInReviewScreen::YearInReviewScreen(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_navigator(navigator)
    , m_currentYear(int(container.read(todayAnchorProvider).year()))
    , m_year(m_currentYear) {
    setObjectName(QStringLiteral("yearInReviewScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("yearInReviewScroll"));
    // The page follows the viewport's size, which lets the short states fill its height and be
    // centred in it.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBar(new ThinScrollBar(Qt::Vertical, scroll));
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);

    auto* page = new QWidget;
    page->setAutoFillBackground(false);
    auto* centre = new QHBoxLayout(page);
    centre->setContentsMargins(20, 12, 20, 32);
    auto* content = new QWidget(page);
    // Up to this width the content takes all the room, since it alone has a stretch factor. Beyond
    // it, the two side stretches share the rest: 960 available leaves 720 for the content and
    // about 120 on each side.
    content->setMaximumWidth(kReviewMaxWidth);
    centre->addStretch(0);
    centre->addWidget(content, 1);
    centre->addStretch(0);
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(20);

    auto* header = new QWidget(content);
    header->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new DetailBackButton({}, navigator, QStringLiteral("/statistics"), QStringLiteral("Back"), header));
    auto* title = new ReviewTitle(header);
    m_titleLabel = title;
    row->addWidget(title, 1);
    m_yearMenu = new IconButton(
        kReviewYearMenuGlyph, 22, {40, 40}, QStringLiteral("Choose year"), [this] { openYearMenu(); }, header);
    m_yearMenu->setObjectName(QStringLiteral("yearInReviewYearMenu"));
    m_yearMenu->setToolTip(QStringLiteral("Choose year"));
    row->addWidget(m_yearMenu);
    m_column->addWidget(header);
    scroll->setWidget(page);
    // Repeated on purpose: setWidget turns the background fill back on for the page.
    page->setAutoFillBackground(false);

    // Last, because it needs the title and the column built above.
    selectYear(m_year);
}

QString YearInReviewScreen::title() const {
    return QStringLiteral("Your ") + QString::number(m_year) + QStringLiteral(" in Korvella");
}

void YearInReviewScreen::selectYear(int year) {
    // Set before the watch starts, since the title and the "No data for" message both read m_year.
    m_year = year;
    // The cast holds because the constructor stores a ReviewTitle in m_titleLabel; another widget
    // type there would break it.
    static_cast<ReviewTitle*>(m_titleLabel)->setText(title());
    // Assigning over m_summary replaces the subscription to the year shown before, so only the
    // chosen year goes on feeding the body.
    m_summary = watch(m_container, yearlySummaryProvider(SummaryYear(year)), this,
                      [this](const AsyncValue<std::optional<YearlySummaryData>>& value) { showValue(value); });
}

// No body changes here: the subscription made by selectYear reports the new state to showValue.
void YearInReviewScreen::retry() {
    m_container.invalidate(yearlySummaryProvider(SummaryYear(m_year)));
}

void YearInReviewScreen::showValue(const AsyncValue<std::optional<YearlySummaryData>>& value) {
    // Two levels are told apart: a null pointer means no value has arrived, while an empty
    // optional inside it means the year has no summary. A value that is still loading is passed
    // over, so a reload shows the spinner instead of the old figures.
    if (const std::optional<YearlySummaryData>* summary = value.valuePtr(); summary && !value.isLoading()) {
        if (*summary)
            setBody(new YearInReviewBody(**summary), QStringLiteral("data"));
        else
            setBody(new ReviewStateMessage(kReviewEmptyGlyph, QColor(),
                                           QStringLiteral("No data for ") + QString::number(m_year) +
                                               QStringLiteral(" yet"),
                                           QStringLiteral("Start using Korvella to see your yearly summary!")),
                    QStringLiteral("empty"));
        return;
    }
    // Only a settled error counts. During a retry the state is loading again and falls through to
    // the spinner, which also removes the button.
    if (value.hasError() && !value.isLoading()) {
        auto* box = new QWidget;
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        // This stretch and the one after the button keep the message and the button together in
        // the middle of the page.
        column->addStretch(1);
        column->addWidget(
            new ReviewStateMessage(kReviewErrorGlyph, warningRed, QStringLiteral("Failed to load summary"), QString()));
        auto* again = new DialogTextButton(QStringLiteral("Try again"), accentColor, [this] { retry(); });
        again->setObjectName(QStringLiteral("yearInReviewRetry"));
        column->addWidget(again, 0, Qt::AlignHCenter);
        column->addStretch(1);
        setBody(box, QStringLiteral("error"));
        return;
    }
    auto* spinner = new LoadingSpinner(32, 3, accentColor);
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->addStretch(1);
    column->addWidget(spinner, 0, Qt::AlignCenter);
    column->addStretch(1);
    setBody(box, QStringLiteral("loading"));
}

// Takes over a body that has no parent yet and retires the previous one. The state names the body
// and also decides how it is aligned.
void YearInReviewScreen::setBody(QWidget* body, const QString& state) {
    if (m_body) {
        // Later: the old body may hold the "Try again" button whose press brought us here.
        m_column->removeWidget(m_body);
        // deleteLater leaves the old body alive until control returns to the event loop, so it is
        // hidden now to keep it from showing beside the new one.
        m_body->hide();
        m_body->deleteLater();
    }
    m_body = body;
    m_state = state;
    m_body->setParent(m_column->parentWidget());
    // The loading, error and empty states fill the rest of the page; the data takes its own height.
    const bool data = state == QStringLiteral("data");
    // The stretch is 1 in each case; the alignment makes the difference. AlignTop holds the data
    // at its own height, while no alignment lets the other bodies grow to fill the space.
    m_column->addWidget(m_body, 1, data ? Qt::AlignTop : Qt::Alignment());
    // Changing the parent leaves a widget hidden, so it has to be shown explicitly.
    m_body->show();
}

void YearInReviewScreen::openYearMenu() {
    QList<ContextMenuEntry> entries;
    // The choices count back from the current year, not from the selected one, so picking an older
    // year does not shift the list.
    for (const int year : reviewYearChoices(m_currentYear))
        entries << contextMenuItem(kReviewYearMenuGlyph, QString::number(year), QString::number(year));
    // The point lies at the button's bottom edge, 180 left of its right edge: for a button 40
    // wide, x is 40 - 180 = -140. A menu up to 180 wide therefore does not reach past the button's
    // right side.
    const QPoint at = m_yearMenu->mapToGlobal(QPoint(m_yearMenu->width() - 180, m_yearMenu->height()));
    showContextMenuAt(m_yearMenu, at, entries, [this](std::optional<QString> chosen) {
        // Without a choice the year on show stays. Both strings of an entry are the year itself,
        // so the chosen one converts straight back to a number.
        if (chosen)
            selectYear(chosen->toInt());
    });
}

} // namespace korvella
