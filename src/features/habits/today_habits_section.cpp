/*
 * Keeps a stack of due-habit rows in step with two watched providers. A change in either one runs
 * the same rebuild, which reads the state afresh, reuses rows by habit id, retires the rest and
 * sets the section's visibility. There is no layout: a placing step stacks header and rows by
 * hand, and the height reported to the parent adds up the same parts, so the two must stay in
 * agreement. The collapsed state and the toggle callback are set only at construction.
 */
#include "features/habits/today_habits_section.h"

#include "core/state/provider_container.h"
#include "features/habits/due_habit_row.h"
#include "features/habits/habit_providers.h"
#include "features/settings/synced_toggles.h"
#include "shared/components/list/virtual_list_view.h"
#include "shared/components/sections/collapsible_section_header.h"

#include <QEvent>

namespace korvella {

TodayHabitsSection::TodayHabitsSection(ProviderContainer& container, bool collapsed, std::function<void()> onToggle,
                                       QWidget* parent, RouteNavigator* navigator)
    : QWidget(parent)
    , m_container(container)
    , m_navigator(navigator)
    , m_collapsed(collapsed)
    , m_onToggle(std::move(onToggle))
    , m_header(new CollapsibleSectionHeader({.title = QStringLiteral("Habits")}, this)) {
    setObjectName(QStringLiteral("todayHabitsSection"));
    // The callback holds a guarded pointer, so a notification that arrives after the widget is
    // gone does nothing.
    QPointer<TodayHabitsSection> self(this);
    const auto later = [self](const auto&) {
        if (self)
            self->rebuild();
    };
    m_watches.push_back(container.listen(habitTrackingProvider, later));
    m_watches.push_back(container.listen(habitsDueTodayProvider, later));
    rebuild();
}

TodayHabitsSection::~TodayHabitsSection() {
    // The guarded pointer in the callback is still set while this body runs, so the subscriptions
    // end here, before the header and rows are deleted by the base destructor.
    m_watches.clear();
}

QList<DueHabitRow*> TodayHabitsSection::rows() const {
    QList<DueHabitRow*> shown;
    for (const QPointer<DueHabitRow>& row : m_rows)
        if (row)
            shown << row.data();
    return shown;
}

DueHabitRow* TodayHabitsSection::row(const QString& habitId) const {
    for (const QPointer<DueHabitRow>& row : m_rows)
        if (row && row->habit().id() == habitId)
            return row.data();
    return nullptr;
}

void TodayHabitsSection::rebuild() {
    const bool tracking = m_container.read(habitTrackingProvider);
    // With tracking off the due list is not read at all; the empty list then takes the same path
    // as a day with nothing due.
    const QList<Habit> due = tracking ? m_container.read(habitsDueTodayProvider) : QList<Habit>{};
    m_header->setFields({.title = QStringLiteral("Habits"),
                         .count = int(due.size()),
                         .onToggle = m_onToggle,
                         .showChevron = bool(m_onToggle),
                         .collapsed = m_collapsed});
    // Rows by habit id: a row that stays keeps its widget (and its leaving animation).
    QList<QPointer<DueHabitRow>> next;
    if (!m_collapsed) {
        for (const Habit& habit : due) {
            // The lookup runs against the previous rows, as m_rows is replaced only after both
            // loops.
            DueHabitRow* existing = row(habit.id());
            if (existing) {
                existing->setHabit(habit);
            } else {
                existing = new DueHabitRow(m_container, m_navigator, habit, this);
                // A child added to a parent that is already visible stays hidden until it is
                // shown.
                existing->show();
            }
            next << QPointer<DueHabitRow>(existing);
        }
    }
    for (const QPointer<DueHabitRow>& old : m_rows)
        if (old && !next.contains(old)) {
            old->hide();
            // Deferred deletion keeps the row alive until control returns to the event loop, in
            // case the rebuild was reached from the row's own code.
            old->deleteLater();
        }
    m_rows = std::move(next);
    const bool empty = due.isEmpty();
    // Hidden explicitly, also before the first show: a section made without a parent would otherwise show with the
    // frame that takes it and draw its header over no habits.
    if (isHidden() != empty || !testAttribute(Qt::WA_WState_ExplicitShowHide))
        setVisible(!empty);
    // Comes after the visibility change because heightForWidth looks at isHidden().
    updateGeometry();
    place();
    VirtualListView::rowSizeChanged(this);
}

int TodayHabitsSection::heightForWidth(int width) const {
    if (isHidden() && m_rows.isEmpty())
        return 0;
    // With a header of 40 and rows of 60 and 56 the height is 156; collapsed, it is the header's
    // 40 alone.
    int h = m_header->sizeHint().height();
    for (const QPointer<DueHabitRow>& row : m_rows)
        if (row)
            h += row->heightForWidth(width);
    return h;
}

QSize TodayHabitsSection::sizeHint() const {
    const int w = width() > 0 ? width() : 400;
    return {w, heightForWidth(w)};
}

void TodayHabitsSection::resizeEvent(QResizeEvent*) {
    place();
}

bool TodayHabitsSection::event(QEvent* event) {
    // A row shrinking or coming back asks for a layout: the rows below it move.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        place();
    }
    return QWidget::event(event);
}

void TodayHabitsSection::place() {
    int y = 0;
    const int headerHeight = m_header->sizeHint().height();
    m_header->setGeometry(0, y, width(), headerHeight);
    y += headerHeight;
    for (const QPointer<DueHabitRow>& row : m_rows) {
        if (!row)
            continue;
        const int h = row->heightForWidth(width());
        // A row already in its slot is left alone, so a layout request that moves nothing resizes
        // nothing.
        if (row->geometry() != QRect(0, y, width(), h))
            row->setGeometry(0, y, width(), h);
        y += h;
    }
}

QWidget* makeTodayHabitsSection(ProviderContainer& container, bool collapsed, std::function<void()> onToggle,
                                QWidget* parent, RouteNavigator* navigator) {
    return new TodayHabitsSection(container, collapsed, std::move(onToggle), parent, navigator);
}

} // namespace korvella
