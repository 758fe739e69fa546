#pragma once

#include "data/models/enumerations.h"
#include "data/models/location_choice.h"
#include "data/models/tag.h"
#include "data/models/task.h"

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace korvella {

class ProviderContainer;
class TaskDetailView;

// What the panel's header, property rows and "More actions" menu do to the task the panel shows. Every action
// reads the task as the lists hold it when it acts, ends silently once the view has gone, and turns a failed write
// into an error toast while the view is still shown.
class TaskDetailPanelActions {
public:
    // The anchor of a popup as the distances of its edges from the overlay's edges.
    struct Slot {
        int left = 0;
        int top = 0;
        int right = 0;
        int bottom = 0;
        friend bool operator==(const Slot&, const Slot&) = default;
    };
    // The pickers' anchor at a tap point (window coordinates).
    static Slot slotAtTap(QPoint tap, QSize overlay);
    // The "More actions" menu: 120 px left of the row, 4 px under it.
    static Slot menuSlotUnder(QRect row, QSize overlay);
    // The location popover the menu's "move" opens: under the row, 4 px down.
    static Slot moveSlotUnder(QRect row, QSize overlay);
    // The move write for a chosen place: the area and project it names, and the clears of those it drops.
    static UpdateTaskRequest moveRequest(const Task& task, const LocationChoice& place);

    TaskDetailPanelActions(ProviderContainer& container, TaskDetailView* view);
    ~TaskDetailPanelActions();

    void toggleCompletion(const Task& task);
    void inlinePriority(const Task& task, TaskPriority priority);
    void inlineTag(const Task& task, const Tag& tag);
    void moveWrite(const Task& task, const LocationChoice& place);

    void openSchedule(const Task& task, QWidget* row);
    void openDeadline(const Task& task, QPoint globalTap);
    void openPriority(const Task& task, QPoint globalTap);
    void openLocation(const Task& task, QPoint globalTap);
    void openTags(const Task& task, QPoint globalTap);
    void openGoal(const Task& task, QPoint globalTap);
    void openMoreActions(const Task& task, QWidget* row);
    // One of the menu's results: "delete", "move", "duplicate", "version_history".
    void perform(const Task& task, const QString& result, QWidget* row);

    void deleteFlow(const Task& task);
    void duplicateFlow(const Task& task);
    void versionHistoryFlow(const Task& task);

    // The version history sheet; answers true when a version was restored. Tests put a fake in.
    std::function<QCoro::Task<bool>(QWidget* context, QString kind, QString id)> versionHistorySheet;

private:
    struct FieldActions;
    ProviderContainer& m_container;
    QPointer<TaskDetailView> m_view;
    std::unique_ptr<FieldActions> m_fields;
};

} // namespace korvella
