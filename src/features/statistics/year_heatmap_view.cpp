/*
 * Presents one year's heatmap as a stack of three pages: a spinner, an error text and the data
 * page. A watch on the year's provider chooses the page for each value that arrives. New figures
 * pass through showData, which updates the stats row and builds a fresh grid, and fitGrid then
 * sizes that grid to the scroll viewport. The event filter calls fitGrid again when the viewport
 * is resized. Taps leave through the calendar notifier, one turn of the event loop later.
 */
#include "features/statistics/year_heatmap_view.h"

#include "core/state/watch.h"
#include "features/calendar/calendar_state.h"
#include "features/statistics/year_heatmap_data.h"
#include "features/statistics/year_heatmap_parts.h"
#include "features/tasks/task_days.h"
#include "shared/components/list/thin_scroll_bar.h"
#include "shared/components/page_states/loading_spinner.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"

#include <QEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace korvella {
namespace {

// "Failed to load year data", centred.
class YearHeatmapErrorText final : public QWidget {
public:
    explicit YearHeatmapErrorText(QWidget* parent)
        : QWidget(parent) {
        setObjectName(QStringLiteral("yearHeatmapError"));
        setAccessibleName(text());
    }
    static QString text() { return QStringLiteral("Failed to load year data"); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setFont(TextStyle::make(14, 500).font());
        p.setPen(AppColors::of(this).textSecondary);
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

} // namespace

YearHeatmapView::YearHeatmapView(ProviderContainer& container, int year, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_year(year) {
    setObjectName(QStringLiteral("yearHeatmapView"));
    setAccessibleName(QString::number(year));
    m_stack = new QStackedLayout(this);
    m_loading = centredLoadingSpinner(28, 2.5);
    m_loading->setParent(this);
    m_error = new YearHeatmapErrorText(this);
    m_dataPage = new QWidget(this);
    auto* column = new QVBoxLayout(m_dataPage);
    column->setContentsMargins(16, 8, 16, 12);
    column->setSpacing(12);
    m_stats = new YearStatsRow(m_dataPage);
    column->addWidget(m_stats);
    m_scroll = new QScrollArea(m_dataPage);
    m_scroll->setObjectName(QStringLiteral("yearHeatmapScroll"));
    // The grid keeps the size fitGrid gives it; with true the scroll area would resize the grid
    // itself.
    m_scroll->setWidgetResizable(false);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBar(new ThinScrollBar(Qt::Vertical, m_scroll));
    m_scroll->viewport()->setAutoFillBackground(false);
    // The grid's width follows the viewport, so its resizes are watched rather than this widget's
    // own.
    m_scroll->viewport()->installEventFilter(this);
    column->addWidget(m_scroll, 1);
    m_legend = new HeatmapLegend(m_dataPage);
    column->addWidget(m_legend);
    m_stack->addWidget(m_loading);
    m_stack->addWidget(m_error);
    m_stack->addWidget(m_dataPage);
    m_stack->setCurrentWidget(m_loading);

    // Comes last in the constructor, since the callback uses the stack, the stats row and the
    // scroll area.
    m_data = watch(container, yearHeatmapProvider(HeatmapYear(year)), this,
                   [this](const AsyncValue<YearHeatmapData>& value) {
                       // A reload keeps the figures shown until the new ones arrive.
                       if (const YearHeatmapData* data = value.valuePtr()) {
                           // The value is tested before the error, so figures that come together
                           // with an error still keep the data page. While loading, old figures
                           // are drawn only if no grid exists yet.
                           if (!value.isLoading() || !m_grid)
                               showData(*data);
                           m_stack->setCurrentWidget(m_dataPage);
                       } else if (value.hasError()) {
                           m_stack->setCurrentWidget(m_error);
                       } else {
                           m_stack->setCurrentWidget(m_loading);
                       }
                   });
}

bool YearHeatmapView::showsError() const {
    return m_stack->currentWidget() == m_error;
}

bool YearHeatmapView::showsLoading() const {
    return m_stack->currentWidget() == m_loading;
}

void YearHeatmapView::showData(const YearHeatmapData& data) {
    m_stats->setFigures(data.totalCompleted, data.currentStreak, data.bestStreak, data.averagePerDay);
    // The lambdas below outlive this call and `data` is only a reference, so they share ownership
    // of constant maps. A day missing from a map counts as 0.
    auto completed = std::make_shared<const QMap<QString, qint64>>(data.completedCounts);
    auto scheduled = std::make_shared<const QMap<QString, qint64>>(data.scheduledCounts);
    MonthHeatTile::Input input;
    input.year = m_year;
    input.today = m_container.read(todayAnchorProvider);
    input.completed = [completed](Date day) { return completed->value(heatmapDayKey(day), 0); };
    input.scheduled = [scheduled](Date day) { return scheduled->value(heatmapDayKey(day), 0); };
    input.averagePerDay = data.averagePerDay;
    // The calendar replaces this view on either tap: the state changes after the tap's event, not inside it.
    input.onDay = [this](Date day) {
        QTimer::singleShot(0, this, [this, day] { m_container.read(calendarProvider.notifier()).showDay(day); });
    };
    auto* grid = new YearHeatmapGrid(std::move(input), [this](int month) {
        QTimer::singleShot(0, this,
                           [this, month] { m_container.read(calendarProvider.notifier()).showMonth(m_year, month); });
    });
    // The position is saved before the swap and restored after fitGrid, because the scroll range
    // depends on the new grid's height. takeWidget gives up ownership, hence the delete; on the
    // first call it returns null, which delete accepts.
    const int scrollY = m_scroll->verticalScrollBar()->value();
    delete m_scroll->takeWidget();
    m_scroll->setWidget(grid);
    // Must follow setWidget, which turns the background fill on for the widget it receives.
    grid->setAutoFillBackground(false); // the page's background shows between the tiles
    m_grid = grid;
    fitGrid();
    m_scroll->verticalScrollBar()->setValue(scrollY);
}

void YearHeatmapView::fitGrid() {
    if (!m_grid)
        return;
    // A little room for the thin scroll bar beside the last column.
    const int width = std::max(0, m_scroll->viewport()->width() - 8);
    // A viewport 600 wide gives a grid 592 wide, as tall as that width asks for. Resizes before
    // the first data stop at the null check above.
    m_grid->resize(width, m_grid->heightForWidth(width));
}

bool YearHeatmapView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        fitGrid();
    // The base returns false, so the scroll area still gets the resize.
    return QWidget::eventFilter(watched, event);
}

} // namespace korvella
