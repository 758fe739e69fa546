#pragma once

#include "core/state/subscription.h"
#include "core/time/date.h"
#include "features/tasks/task_view_options.h"
#include "shared/components/search/pressable_control.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace korvella {

class ProviderContainer;
class Overlay;

// What the "View options" menu can do, in menu order.
enum class ViewOptionsAction {
    toggleCompleted,
    addSection,
    priorityAll,
    priorityHigh,
    priorityMedium,
    priorityLow,
    sortManual,
    sortDueDate,
    sortDueDateDesc,
    sortPriority,
    sortPriorityAsc,
    sortAlphabetical,
    sortAlphabeticalDesc,
    sortDateCreated,
    sortDateCreatedAsc
};

// The choices of one list as the menu shows them.
struct ViewOptionsState {
    TaskSortOption sort = TaskSortOption::priority;
    TaskPriorityFilter filter = TaskPriorityFilter::all;
    bool showCompleted = false;
    std::optional<qint64> completedCount;
    bool showSort = true;
    bool canAddSection = false; // the list is a project's
};

// One line of the menu: a choosable entry, a divider or a heading.
struct ViewOptionsEntry {
    enum class Kind { entry, divider, heading };
    Kind kind = Kind::entry;
    std::optional<ViewOptionsAction> action;
    QString label;
    QString description;         // the sort options' second line
    char32_t glyph = 0;          // 0: none
    std::optional<QColor> dot;   // the priority filters' dot
    std::optional<QColor> color; // the entry's text colour; none: the normal text colour
    bool semibold = false;
    bool checked = false;
    friend bool operator==(const ViewOptionsEntry&, const ViewOptionsEntry&) = default;
};

// The menu's lines for `state`, top to bottom.
QList<ViewOptionsEntry> viewOptionsEntries(const ViewOptionsState& state);
// The option sharing a field with `option` (manual pairs with itself).
TaskSortOption sortPairOf(TaskSortOption option);
// Applies a choice to the list's preferences; "Add section" runs `onAddSection` instead.
void applyViewOptionsAction(ProviderContainer& container, const QString& listKey, ViewOptionsAction action,
                            const std::function<void()>& onAddSection);

// The popup's content: the entries, each choosable line reporting its action.
class ViewOptionsMenuList : public QWidget {
    Q_OBJECT
public:
    ViewOptionsMenuList(const ViewOptionsState& state, std::function<void(ViewOptionsAction)> onChosen,
                        QWidget* parent = nullptr);
    const QList<ViewOptionsEntry>& entries() const { return m_entries; }
    // Chooses the entry of `action`, as a tap would; false when the menu does not offer it.
    bool choose(ViewOptionsAction action);

private:
    QList<ViewOptionsEntry> m_entries;
};

// The "View options" button of a list header: a tune icon with an accent dot while the list's choices differ
// from the defaults; it opens the menu under itself and applies the choice.
class ViewOptionsMenu : public PressableControl {
    Q_OBJECT
public:
    struct Config {
        QString listKey;
        bool showSort = true;
        std::optional<QString> projectId; // offers "Add section"
        // Opens the project's add-section dialog; without one the entry only logs.
        std::function<void(const QString& projectId)> onAddSection;
    };

    ViewOptionsMenu(ProviderContainer& container, Config config, QWidget* parent = nullptr);

    void setCompletedCount(std::optional<qint64> count);
    ViewOptionsState state() const;
    bool hasNonDefault() const;
    // Opens the menu; returns its overlay.
    Overlay* open();

    // As large as the Add item button beside it.
    QSize sizeHint() const override { return {44, 44}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ProviderContainer& m_container;
    Config m_config;
    std::optional<qint64> m_completedCount;
    TaskSortOption m_sort = TaskSortOption::priority;
    TaskPriorityFilter m_filter = TaskPriorityFilter::all;
    bool m_showCompleted = false;
    Subscription m_sortWatch;
    Subscription m_filterWatch;
    Subscription m_completedWatch;
};

} // namespace korvella
