#pragma once
// Stand-ins for the detail parts built beside the full screen (side section, subtasks); they go once those land.

#include "data/models/location_choice.h"
#include "data/models/task.h"

#include <QColor>
#include <QPoint>
#include <QWidget>

#include <functional>
#include <optional>

namespace korvella {

class ProviderContainer;
class RouteNavigator;

namespace screen_stand_in {

class TaskDetailSideSection : public QWidget {
public:
    struct Handlers {
        std::function<void()> openSchedule;
        std::function<void(std::optional<QPoint>)> openDeadline, openPriority, openLocation, openTags, openGoal;
    };
    explicit TaskDetailSideSection(ProviderContainer&, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_tile(new QWidget(this)) {
        setMinimumSize(260, 120);
        m_tile->setGeometry(0, 0, 260, 40);
    }
    void setTask(const Task&) {}
    void setHandlers(Handlers handlers) { m_handlers = std::move(handlers); }
    QWidget* scheduleTile() const { return m_tile; }
    QSize sizeHint() const override { return {280, 200}; }

private:
    QWidget* m_tile;
    Handlers m_handlers;
};

class DetailSubtasksSection : public QWidget {
public:
    DetailSubtasksSection(ProviderContainer&, RouteNavigator*, QWidget* parent = nullptr)
        : QWidget(parent) {
        setMinimumHeight(40);
    }
    void setParentTask(const Task&, QColor) {}
};

} // namespace screen_stand_in
} // namespace korvella
