#include "features/tasks/completed_tasks_screen.h"

#include "core/async/cancelled_error.h"
#include "core/async/detached.h"
#include "core/time/device_timezone.h"
#include "features/tasks/completed_tasks.h"
#include "features/tasks/task_bulk_action_items.h"
#include "features/tasks/task_days.h"
#include "features/tasks/task_lists.h"
#include "features/tasks/task_screen_labels.h"
#include "shared/components/hooks/scheduling_hooks.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/list/virtual_list_model.h"
#include "shared/components/list/virtual_list_view.h"
#include "shared/components/page_states/empty_state.h"
#include "shared/components/page_states/loading_placeholder.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace korvella {

namespace {
constexpr char32_t kCompletedTasksScreenCloseGlyph = 0xE5CD;
constexpr char32_t kDoneGlyph = 0xE876;
const QColor kDoneGreen{0x7A, 0x85, 0x60};
const TextStyle kChipStyle = TextStyle::make(13, 600, 0, 1.3);

// The "Showing …" chip: red text and a close glyph on the accent at 8 %.
class ShowingChip : public PressableControl {
public:
    using PressableControl::PressableControl;
    void setText(const QString& text) {
        m_text = text;
        setAccessibleName(text + QStringLiteral(", clear"));
        updateGeometry();
        update();
    }
    const QString& text() const { return m_text; }
    QSize sizeHint() const override {
        return {int(std::ceil(QFontMetricsF(kChipStyle.font()).horizontalAdvance(m_text))) + 12 + 6 + 16 + 10, 32};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = accentColor;
        fill.setAlphaF(hovered() ? 0.14 : 0.08);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()), 8, 8);
        p.setFont(kChipStyle.font());
        p.setPen(warningRed);
        const QRectF text(12, 0, width() - 12 - 6 - 16 - 10, height());
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, m_text);
        IconPainter::paint(p, QRectF(width() - 10 - 16, (height() - 16) / 2.0, 16, 16), kCompletedTasksScreenCloseGlyph,
                           16, warningRed);
    }

private:
    QString m_text;
};
} // namespace

CompletedDayFilterBar::CompletedDayFilterBar(std::function<void()> onClear, JumpButtonFactory makeJumpButton,
                                             QWidget* parent)
    : QWidget(parent)
    , m_chip(new ShowingChip(std::move(onClear), this))
    , m_makeJump(std::move(makeJumpButton)) {
    m_chip->hide();
}

void CompletedDayFilterBar::setDay(std::optional<Date> day, Date today) {
    const bool changed = !m_built || day != m_day;
    m_day = day;
    m_today = today;
    if (changed && m_makeJump) {
        // The button marks the set day: a new day makes a new button.
        delete m_jump;
        m_jump = m_makeJump(day, this);
        if (m_jump)
            m_jump->show();
    }
    m_built = true;
    updateGeometry();
    VirtualListView::rowSizeChanged(this);
    static_cast<ShowingChip*>(m_chip)->setText(chipText());
    m_chip->setVisible(day.has_value());
    resizeEvent(nullptr);
}

QString CompletedDayFilterBar::chipText() const {
    return m_day ? QStringLiteral("Showing ") + formatCompletedDayLabel(*m_day, m_today) : QString();
}

void CompletedDayFilterBar::resizeEvent(QResizeEvent* event) {
    if (event)
        QWidget::resizeEvent(event);
    const QSize c = m_chip->sizeHint();
    m_chip->setGeometry(20, (height() - c.height()) / 2, std::min(c.width(), std::max(0, width() - 40)), c.height());
    if (m_jump) {
        const QSize j = m_jump->sizeHint();
        m_jump->setGeometry(width() - 20 - j.width(), (height() - j.height()) / 2, j.width(), j.height());
    }
}

CompletedTasksScreen::CompletedTasksScreen(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent)
    : ListScreenFrame(container, navigator, QStringLiteral("completed"), parent) {
    setBulkActions(bulkActionItems(container, this, QStringLiteral("completed"), true));
    rebuildOn(completedTasksProvider);
    rebuildOn(filteredCompletedTasksProvider);
    rebuildOn(todayAnchorProvider);
    onLoadMore = [this](const QString&) { loadMore(); };
    rebuild();
}

namespace {
// Waits for the next page and then lets the screen, if it is still there, drop its ring.
QCoro::Task<> awaitLoadMore(std::shared_ptr<CompletedTasks> completed, QPointer<CompletedTasksScreen> screen,
                            std::function<void()> done) {
    try {
        co_await completed->loadMore();
    } catch (const CancelledError&) {
        throw;
    } catch (...) {
        // CompletedTasks logs its own failure and keeps what it had.
    }
    if (screen)
        done();
}
} // namespace

void CompletedTasksScreen::loadMore() {
    if (m_loadingMore)
        return;
    m_loadingMore = true;
    rebuild();
    auto completed = std::static_pointer_cast<CompletedTasks>(
        container().read(completedTasksProvider.notifier()).shared_from_this());
    detach(awaitLoadMore(std::move(completed), QPointer<CompletedTasksScreen>(this), [this] { finishLoadMore(); }),
           QStringLiteral("[CompletedTasksScreen]"));
}

void CompletedTasksScreen::finishLoadMore() {
    m_loadingMore = false;
    rebuild();
}

void CompletedTasksScreen::rebuild() {
    ProviderContainer& c = container();
    const auto& state = c.read(completedTasksProvider);
    CompletedTasks& notifier = c.read(completedTasksProvider.notifier());
    if (!state.hasValue()) {
        clearHeader();
        if (state.hasError())
            showError(state.error(), [this] { container().invalidate(completedTasksProvider); });
        else
            showLoading(QStringLiteral("Completed"));
        return;
    }
    const QList<Task> tasks = c.read(filteredCompletedTasksProvider);
    const Date today = c.read(todayAnchorProvider);
    const TimezoneService& zone = *c.read(timezoneServiceProvider);
    const std::optional<Date> day =
        notifier.completedBefore() ? std::optional<Date>(localDayOf(*notifier.completedBefore(), zone)) : std::nullopt;
    setSelectionIds(taskIdsOf(tasks));

    QVector<TaskListItem> items;
    Header header;
    header.title = QStringLiteral("Completed");
    header.showViewOptions = false;
    if (tasks.isEmpty() && !day) {
        header.subtitle = QStringLiteral("Nothing finished yet");
        setHeader(header);
        QColor green = kDoneGreen;
        green.setAlphaF(0.7);
        items.append(fill(QStringLiteral("empty"), [green] {
            return new EmptyState({.icon = kDoneGlyph,
                                   .title = QStringLiteral("No completed tasks"),
                                   .subtitle = QStringLiteral("Tasks you complete will appear here."),
                                   .iconColor = green,
                                   .iconSize = 64});
        }));
        showItems(std::move(items));
        return;
    }
    header.subtitle = countLabel(notifier.total(), QStringLiteral("task"), QStringLiteral("tasks"));
    setHeader(header);

    QPointer<CompletedTasksScreen> self(this);
    items.append(slot(QStringLiteral("filter-bar"), [self, day, today] {
        auto* bar = new CompletedDayFilterBar(
            [self] {
                if (self)
                    detach(self->container().read(completedTasksProvider.notifier()).clearCompletedBefore(),
                           QStringLiteral("[CompletedTasksScreen]"));
            },
            [self](std::optional<Date> day, QWidget* parent) -> QWidget* {
                if (!self)
                    return nullptr;
                return jumpToDayButton(
                    self->container(), day,
                    [self](Date chosen) {
                        if (self)
                            detach(self->container().read(completedTasksProvider.notifier()).setCompletedBefore(chosen),
                                   QStringLiteral("[CompletedTasksScreen]"));
                    },
                    parent);
            });
        if (self)
            self->m_filterBar = bar;
        // The list makes the bar when it first shows the row, after this rebuild set the day: the bar starts
        // with it, so its button is there and the row is measured with it.
        bar->setDay(day, today);
        return bar;
    }));
    if (m_filterBar)
        m_filterBar->setDay(day, today);
    const QList<CompletedDayGroup> groups = groupCompletedByDay(tasks, today, zone);
    if (groups.isEmpty())
        items.append(
            text(QStringLiteral("nothing-on-day"), QStringLiteral("Nothing completed on or before this day.")));
    int position = 0;
    for (const CompletedDayGroup& g : groups) {
        appendGroup(items, {.key = g.day.toString(),
                            .tasks = g.tasks,
                            .title = g.label,
                            .count = int(g.tasks.size()),
                            .completedStyle = true,
                            .firstPosition = position,
                            .firstEntrance = position});
        position += int(g.tasks.size());
    }
    if (notifier.hasMore()) {
        TaskListItem more;
        more.kind = TaskListRowKind::loadMore;
        more.key = QStringLiteral("load-more");
        more.title = QStringLiteral("Load more (") + QString::number(tasks.size()) + QStringLiteral(" of ") +
                     QString::number(notifier.total()) + QLatin1Char(')');
        more.busy = m_loadingMore || notifier.isLoadingMore();
        items.append(std::move(more));
    }
    items.append(spacer());
    showItems(std::move(items));
    if (m_filterBar)
        m_filterBar->setDay(day, today);
}

} // namespace korvella
