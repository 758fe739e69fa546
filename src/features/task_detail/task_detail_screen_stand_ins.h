#pragma once
// Stand-ins for the detail parts built beside the full screen (side section, description field, subtasks, field
// actions); they go once those land.

#include "data/models/location_choice.h"
#include "data/models/task.h"
#include "data/text/mention_markup.h"

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace korvella {

class ProviderContainer;
class RouteNavigator;
class UnifiedEditorController;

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

class TaskDescriptionField : public QWidget {
public:
    explicit TaskDescriptionField(ProviderContainer&, QWidget* parent = nullptr)
        : QWidget(parent) {
        setMinimumHeight(96);
    }
    void setEditor(UnifiedEditorController*) {}
    void setTask(const Task&) {}
    void focusEditor() { setFocus(); }
    void setLeftInset(int) {}
    std::function<void()> onChanged;
    std::function<void(QList<MentionToken>)> onLinksChanged;
    std::function<void(const MentionToken&)> onLinkTapped;
};

class DetailSubtasksSection : public QWidget {
public:
    DetailSubtasksSection(ProviderContainer&, RouteNavigator*, QWidget* parent = nullptr)
        : QWidget(parent) {
        setMinimumHeight(40);
    }
    void setParentTask(const Task&, QColor) {}
};

class TaskDetailFieldActions {
public:
    TaskDetailFieldActions(ProviderContainer&, QWidget*) {}
    static QCoro::Task<> nothing() { co_return; }
    QCoro::Task<> openPriority(Task, std::optional<QPoint>, bool) { return nothing(); }
    QCoro::Task<> openDeadline(Task, std::optional<QPoint>, bool) { return nothing(); }
    QCoro::Task<> openGoal(Task, std::optional<QPoint>, bool) { return nothing(); }
    QCoro::Task<> openTags(Task, std::optional<QPoint>, bool) { return nothing(); }
    QCoro::Task<> openLocation(Task, std::optional<QPoint>, bool) { return nothing(); }
    QCoro::Task<> openSchedule(Task, QRect) { return nothing(); }
    QCoro::Task<> inlinePriority(Task, TaskPriority) { return nothing(); }
    QCoro::Task<> inlineTag(Task, QString, QString) { return nothing(); }
};

} // namespace screen_stand_in
} // namespace korvella
