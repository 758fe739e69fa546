#pragma once

#include "core/time/date.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace korvella {

class AddItemButton;
class ProviderContainer;
class ViewOptionsMenu;

// The header controls of a task list: "Add item (Q)" with the list's presets and the "View options" button.
// On its own it is a right-aligned bar above the list; inside a screen header it is the bare row.
class TaskListViewOptions : public QWidget {
    Q_OBJECT
public:
    struct Config {
        QString listKey;
        bool showSort = true;
        std::optional<qint64> completedCount;
        std::optional<QString> projectId; // also offers "Add section"
        std::optional<QString> areaId;
        std::optional<Date> defaultDueDate;
        bool inHeader = false;
        std::function<void(const QString& projectId)> onAddSection;
    };

    TaskListViewOptions(ProviderContainer& container, Config config, QWidget* parent = nullptr);

    void setCompletedCount(std::optional<qint64> count);
    AddItemButton* addButton() const { return m_add; }
    ViewOptionsMenu* menu() const { return m_menu; }

private:
    AddItemButton* m_add;
    ViewOptionsMenu* m_menu;
};

} // namespace korvella
