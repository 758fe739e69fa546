/*
 * Shows the results of one saved filter: a header with its name, count and summary, and below it
 * the matching tasks or notes, under two tabs when both kinds apply. A rebuild finds the filter by
 * id in the saved list, points the listeners at its criteria, reads both result lists and derives
 * the header and the rows from them. Changes to the saved filters, the completed tasks or the
 * results lead back to a rebuild, and a short task list asks for more completed pages, whose
 * arrival runs it again.
 */
#include "features/filters/filter_results_screen.h"

#include "core/async/detached.h"
#include "core/state/provider_container.h"
#include "features/filters/filter_editor_sheet.h"
#include "features/filters/filter_evaluation.h"
#include "features/filters/filter_providers.h"
#include "features/notes/note_list_item.h"
#include "features/tasks/completed_tasks.h"
#include "features/tasks/task_bulk_action_items.h"
#include "features/tasks/tasks_notifier.h"
#include "shared/components/page_states/empty_state.h"
#include "shared/components/search/icon_button.h"
#include "shared/components/search/pressable_control.h"
#include "shared/components/sidebar/route_navigator.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace korvella {
namespace {

const QString kFilterResultsSource = QStringLiteral("[FilterResultsScreen]");

// A tab label in the accent while selected, else the secondary text colour, over a 2-pixel underline.
class FilterResultsTab : public PressableControl {
public:
    FilterResultsTab(QString label, bool selected, std::function<void()> onPressed, QWidget* parent)
        : PressableControl(std::move(onPressed), parent)
        , m_label(std::move(label))
        , m_selected(selected) {
        // Read from the member because `label` has been moved from by now.
        setAccessibleName(m_label);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setFixedHeight(40);
    }
    QSize sizeHint() const override { return {120, 40}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QColor ink = m_selected ? accentColor : AppColors::of(this).textSecondary;
        p.setFont(TextStyle::make(14, m_selected ? 600 : 500).font());
        p.setPen(ink);
        p.drawText(rect(), Qt::AlignCenter, m_label);
        // At the fixed height of 40 the underline fills pixel rows 38 and 39.
        if (m_selected)
            p.fillRect(QRect(0, height() - 2, width(), 2), accentColor);
    }

private:
    QString m_label;
    bool m_selected;
};

class FilterDot : public QWidget {
public:
    FilterDot(QColor color, QWidget* parent)
        : QWidget(parent)
        , m_color(color) {
        setFixedSize(12, 12);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_color);
        p.drawEllipse(rect());
    }

private:
    QColor m_color;
};

} // namespace

// No types listed means both kinds. A list of only "note" gives notes alone, and one that names
// neither gives no kind at all, which the screen answers with a line of text.
FilterResultKinds FilterResultKinds::of(const FilterCriteria& criteria) {
    const QList<QString>& types = criteria.entityTypes();
    return {types.isEmpty() || types.contains(QStringLiteral("task")),
            types.isEmpty() || types.contains(QStringLiteral("note"))};
}

QColor filterColorOf(const PinnedFilter& filter) {
    return parseRgbHexColor(filter.color()).value_or(accentColor);
}

// The base is built before the members, so the list key still gets the whole `filterId` before it
// is moved from.
FilterResultsScreen::FilterResultsScreen(ProviderContainer& container, RouteNavigator* navigator, QString filterId,
                                         QWidget* parent)
    : ListScreenFrame(container, navigator, QStringLiteral("filter_") + filterId, parent)
    , m_filterId(std::move(filterId))
    , m_navigator(navigator) {
    setObjectName(QStringLiteral("filterResultsScreen"));
    setBulkActions(bulkActionItems(container, this, listKey()));
    rebuildOn(pinnedFiltersProvider);
    rebuildOn(completedTasksProvider);
    rebuild();
}

// The press comes from a tab inside the header that a rebuild replaces; calling `rebuild` here
// directly would replace that header while the tab's callback is still running.
void FilterResultsScreen::setCurrentTab(int tab) {
    if (tab == m_tab)
        return;
    m_tab = tab;
    m_headerKey.clear();
    scheduleRebuild();
}

void FilterResultsScreen::editFilter() {
    const QList<PinnedFilter> filters = container().read(pinnedFiltersProvider).valueOr({});
    for (const PinnedFilter& filter : filters)
        if (filter.id() == m_filterId)
            showFilterEditorSheet(this, container(), filter);
}

// Runs in each rebuild that finds the filter, so unchanged criteria must keep their listeners.
// Edited criteria drop the old pair and listen to the two providers keyed by the new ones. An
// empty `m_watched` equals no criteria, so the first call subscribes.
void FilterResultsScreen::watchResults(const FilterCriteria& criteria) {
    if (m_watched == criteria)
        return;
    m_results.clear();
    m_watched = criteria;
    QPointer<FilterResultsScreen> self(this);
    const auto again = [self](const auto&) {
        if (self)
            self->scheduleRebuild();
    };
    m_results.push_back(container().listen(filterResultsTasksProvider(criteria), again));
    m_results.push_back(container().listen(filterResultsNotesProvider(criteria), again));
}

// `matched` counts tasks after filtering, so a page whose tasks all fail the criteria leaves it as
// low as before and the next rebuild asks for another. The chain ends at `kScreenful` matches, at
// the last page or at an error, which is not retried here; a load under way is not doubled.
void FilterResultsScreen::loadMoreCompletedIfShort(const FilterCriteria& criteria, qsizetype matched) {
    if (criteria.completionStatus() == CompletionStatus::active || matched >= kScreenful)
        return;
    CompletedTasks& completed = container().read(completedTasksProvider.notifier());
    const AsyncValue<QList<Task>>& state = container().read(completedTasksProvider);
    if (state.isLoading() || state.hasError() || !completed.hasMore() || completed.isLoadingMore())
        return;
    // Each page that lands rebuilds the page, which asks again while it is still short.
    detach(completed.loadMore(), kFilterResultsSource);
}

// Forgets what was tied to the criteria. Clearing the header key and `m_watched` matters if the
// filter is listed again: with the old values kept, `rebuild` could take the header as still shown
// and `watchResults` could return without listening.
void FilterResultsScreen::showNotFound() {
    clearHeader();
    m_headerKey.clear();
    m_results.clear();
    m_watched.reset();
    setSelectionIds({});
    QVector<TaskListItem> items;
    QPointer<FilterResultsScreen> self(this);
    items.append(fill(QStringLiteral("notFound"), [self]() -> QWidget* {
        auto* button = new QPushButton(QStringLiteral("Go to Today"));
        button->setObjectName(QStringLiteral("filterGoToToday"));
        // The button is the connection's context, so the connection ends with it, while `self`
        // guards against a destroyed screen. With a null navigator the press does nothing.
        QObject::connect(button, &QPushButton::clicked, button, [self] {
            if (self && self->m_navigator)
                self->m_navigator->go(QStringLiteral("/tasks/today"));
        });
        return new EmptyState({.icon = char32_t(0xF0500), .title = QStringLiteral("Filter not found")}, button);
    }));
    m_shownKeys = QStringList{QStringLiteral("notFound")};
    showItems(std::move(items));
}

void FilterResultsScreen::rebuild() {
    ProviderContainer& c = container();
    const AsyncValue<QList<PinnedFilter>>& filters = c.read(pinnedFiltersProvider);
    // An error is shown even when an older value is still held. The header key is cleared along
    // with the header, so the next usable list builds it anew.
    if (!filters.hasValue() || filters.hasError()) {
        clearHeader();
        m_headerKey.clear();
        showDataState(filters, [this] { container().invalidate(pinnedFiltersProvider); });
        return;
    }
    // A copy, so that `criteria`, a reference into it, stays valid through the whole rebuild even
    // if the provider's list is replaced.
    std::optional<PinnedFilter> filter;
    for (const PinnedFilter& listed : *filters.valuePtr()) {
        if (listed.id() == m_filterId) {
            filter = listed;
            break;
        }
    }
    if (!filter) {
        showNotFound();
        return;
    }
    const FilterCriteria& criteria = filter->criteria();
    watchResults(criteria);
    const QList<Task> tasks = c.read(filterResultsTasksProvider(criteria));
    const QList<Note> notes = c.read(filterResultsNotesProvider(criteria));
    const FilterResultKinds kinds = FilterResultKinds::of(criteria);
    // Both result lists are read whatever the kinds, but only the chosen ones count: 4 tasks and 3
    // notes give 7 with both kinds and 4 with tasks alone.
    m_total = int((kinds.tasks ? tasks.size() : 0) + (kinds.notes ? notes.size() : 0));
    m_summary = describeFilterCriteria(criteria);
    m_tabsShown = kinds.tasks && kinds.notes;
    // Without tabs the tab index is ignored: a filter edited down to tasks while tab 1 was open
    // still shows its tasks.
    const bool showTasks = kinds.tasks && (!m_tabsShown || m_tab == 0);
    const bool showNotes = kinds.notes && (!m_tabsShown || m_tab == 1);

    // Each value the header displays must be in this key, since an equal key leaves the old header
    // standing. The separator keeps neighbours apart: 1 task with 12 notes and 11 tasks with 2
    // notes both total 13, and without it their counts would both read "112".
    const QString headerKey = QStringList{filter->name(),
                                          filterColorOf(*filter).name(),
                                          QString::number(m_total),
                                          m_summary,
                                          m_tabsShown ? QString::number(tasks.size()) : QString(),
                                          m_tabsShown ? QString::number(notes.size()) : QString(),
                                          QString::number(m_tab)}
                                  .join(QChar(0x1F));
    if (headerKey != m_headerKey) {
        m_headerKey = headerKey;
        auto* header = new QWidget;
        header->setObjectName(QStringLiteral("filterResultsHeader"));
        auto* column = new QVBoxLayout(header);
        column->setContentsMargins(20, 16, 20, 8);
        column->setSpacing(4);
        auto* row = new QHBoxLayout();
        row->setSpacing(12);
        row->addWidget(new FilterDot(filterColorOf(*filter), header), 0, Qt::AlignVCenter);
        auto* name = new QLabel(filter->name(), header);
        name->setObjectName(QStringLiteral("filterResultsName"));
        name->setFont(TextStyle::make(28, 800).font());
        name->setWordWrap(true);
        row->addWidget(name, 1);
        auto* total = new QLabel(QString::number(m_total), header);
        total->setObjectName(QStringLiteral("filterResultsTotal"));
        total->setFont(TextStyle::make(12.5, 600).font());
        row->addWidget(total);
        QPointer<FilterResultsScreen> self(this);
        auto* edit = new IconButton(
            0xF00D, 20, QSize(36, 36), QStringLiteral("Edit filter"),
            [self] {
                if (self)
                    self->editFilter();
            },
            header);
        edit->setObjectName(QStringLiteral("filterResultsEdit"));
        edit->setToolTip(QStringLiteral("Edit filter"));
        row->addWidget(edit);
        column->addLayout(row);
        auto* summary = new QLabel(m_summary, header);
        summary->setObjectName(QStringLiteral("filterResultsSummary"));
        summary->setFont(TextStyle::make(12, 400).font());
        column->addWidget(summary);
        if (m_tabsShown) {
            auto* tabs = new QHBoxLayout();
            tabs->setSpacing(0);
            // The index is the value `m_tab` is compared with above, 0 for tasks and 1 for notes,
            // so the order here cannot change alone.
            for (int i = 0; i < 2; ++i) {
                const QString label = i == 0 ? QStringLiteral("Tasks (%1)").arg(tasks.size())
                                             : QStringLiteral("Notes (%1)").arg(notes.size());
                auto* tab = new FilterResultsTab(
                    label, m_tab == i,
                    [self, i] {
                        if (self)
                            self->setCurrentTab(i);
                    },
                    header);
                tab->setObjectName(i == 0 ? QStringLiteral("filterTabTasks") : QStringLiteral("filterTabNotes"));
                tabs->addWidget(tab, 1);
            }
            column->addLayout(tabs);
        }
        setHeaderWidget(header);
    }

    QVector<TaskListItem> items;
    if (!kinds.tasks && !kinds.notes) {
        setSelectionIds({});
        items.append(text(QStringLiteral("noKinds"), QStringLiteral("No entity types selected")));
    } else if (showTasks) {
        // Each branch sets the selectable ids for what it shows, so those of the other tab do not
        // linger.
        setSelectionIds(taskIdsOf(tasks));
        if (tasks.isEmpty()) {
            items.append(fill(QStringLiteral("emptyTasks"), [] {
                return new EmptyState(
                    {.icon = char32_t(0xE15A), .title = QStringLiteral("No tasks match this filter")});
            }));
        } else {
            const bool zones = !isSelecting();
            appendGroup(items, {.key = QStringLiteral("filter"), .tasks = tasks, .draggable = zones, .zones = zones});
        }
    } else if (showNotes) {
        QStringList ids;
        for (const Note& note : notes)
            ids << note.id();
        setSelectionIds(ids);
        if (notes.isEmpty()) {
            items.append(fill(QStringLiteral("emptyNotes"), [] {
                return new EmptyState(
                    {.icon = char32_t(0xE15A), .title = QStringLiteral("No notes match this filter")});
            }));
        }
        for (const Note& note : notes) {
            // Keyed by the note's change, so an edited note is shown afresh.
            const QString key = QStringLiteral("note:") + note.id() + QLatin1Char('@') +
                                QString::number(note.updatedAt().microsecondsSinceEpoch());
            // The note is captured by value because the row may be made after `notes` is gone.
            items.append(slot(key, [&c, note]() -> QWidget* {
                auto* row = new NoteListItem(c);
                row->bind(note);
                return row;
            }));
        }
    }
    // Runs with the notes tab open too, as the task count on the other tab also depends on the
    // pages loaded.
    if (kinds.tasks)
        loadMoreCompletedIfShort(criteria, tasks.size());
    items.append(spacer());
    // The keys must be collected before `items` is moved from.
    m_shownKeys.clear();
    for (const TaskListItem& item : items)
        m_shownKeys << item.key;
    showItems(std::move(items));
}

} // namespace korvella
