#pragma once

#include "core/state/subscription.h"
#include "data/models/task.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace korvella {

class ProviderContainer;
class RouteNavigator;
class TaskRowHoverActions;
class HoverActionButton;

// Where a task lives, as a small chip: its project, else its area, else the Inbox; a tap opens that list.
class TaskLocationBreadcrumb : public QWidget {
    Q_OBJECT
public:
    struct Target {
        QString text;
        QString route;
        std::optional<QColor> color;
        bool inbox = false;
        friend bool operator==(const Target&, const Target&) = default;
    };

    TaskLocationBreadcrumb(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent = nullptr);
    void setLocation(const std::optional<QString>& projectId, const std::optional<QString>& areaId);
    // A recycled row learns its list's navigator when it is bound.
    void setNavigator(RouteNavigator* navigator) { m_navigator = navigator; }
    const Target& target() const { return m_target; }
    void activate();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    ProviderContainer& m_container;
    RouteNavigator* m_navigator;
    std::optional<QString> m_projectId;
    std::optional<QString> m_areaId;
    Target m_target;
    bool m_pressed = false;
    Subscription m_projectsWatch;
    Subscription m_areasWatch;
};

// The end of a task row: its four hover actions while the pointer is over an open task's row, and the location
// breadcrumb when the row shows where the task lives.
class TaskRowTrailingArea : public QWidget {
    Q_OBJECT
public:
    struct Handlers {
        std::function<void(QWidget* anchor)> schedule;
        std::function<void(QWidget* anchor)> priority;
        std::function<void(QWidget* anchor)> move;
        std::function<void(QWidget* anchor)> more;
    };

    TaskRowTrailingArea(ProviderContainer& container, RouteNavigator* navigator, Handlers handlers,
                        QWidget* parent = nullptr);

    // A recycled row calls this whenever its task, its hover or its completed look changes.
    void setState(const Task& task, bool rowHovered, bool completedRow, bool showLocation);

    bool showsHoverActions() const;
    TaskRowHoverActions* hoverActions() const { return m_actions; }
    TaskLocationBreadcrumb* breadcrumb() const { return m_breadcrumb; }
    // The anchors of what the schedule, priority and more actions open.
    HoverActionButton* scheduleAnchor() const;
    HoverActionButton* priorityAnchor() const;
    HoverActionButton* moreAnchor() const;

private:
    TaskRowHoverActions* m_actions;
    TaskLocationBreadcrumb* m_breadcrumb;
};

} // namespace korvella
