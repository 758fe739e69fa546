/*
 * Puts the add button and the view options menu in one row, handing each its part of the config,
 * and lays the row out for a screen header or as a bar of its own.
 */
#include "features/tasks/task_list_view_options.h"

#include "features/tasks/view_options_menu.h"
#include "shared/components/frames/add_item_button.h"

#include <QBoxLayout>

#include <algorithm>

namespace korvella {

TaskListViewOptions::TaskListViewOptions(ProviderContainer& container, Config config, QWidget* parent)
    : QWidget(parent)
    , m_add(new AddItemButton(container, {config.areaId, config.defaultDueDate, config.projectId}, this))
    , m_menu(new ViewOptionsMenu(
          container, {config.listKey, config.showSort, config.projectId, std::move(config.onAddSection)}, this)) {
    setObjectName(QStringLiteral("taskListViewOptions"));
    m_menu->setCompletedCount(config.completedCount);
    auto* row = new QHBoxLayout(this);
    row->setSpacing(4);
    if (config.inHeader) {
        row->setContentsMargins(0, 0, 0, 0);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    } else {
        // A bar of its own above the list, at least 36 px high with the row at its right, 8 px above the list.
        row->setContentsMargins(20, 0, 4, 8);
        // The stretch takes the spare width and pushes both controls to the right.
        row->addStretch(1);
        // The added 8 is the bottom margin set above: a 32 px button gives 36 + 8 = 44, a 40 px
        // one gives 48.
        setFixedHeight(std::max(36, m_add->sizeHint().height()) + 8);
    }
    row->addWidget(m_add, 0, Qt::AlignVCenter);
    row->addWidget(m_menu, 0, Qt::AlignVCenter);
}

void TaskListViewOptions::setCompletedCount(std::optional<qint64> count) {
    m_menu->setCompletedCount(count);
}

} // namespace korvella
