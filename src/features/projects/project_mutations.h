#pragma once

#include "core/async/timer.h"
#include "core/state/notifier.h"
#include "core/state/provider.h"
#include "core/time/clock.h"
#include "data/models/area.h"
#include "data/models/project.h"
#include "data/writes/create_attempt.h"
#include "data/writes/optimistic_write.h"
#include "features/projects/project_list_notifiers.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>
#include <variant>

namespace korvella {

// "Now" of the area, project and section writes (the optimistic records' times), replaced in tests.
extern const Provider<const Clock*> projectClockProvider;
// The timers of the deletes that wait out their Undo window; tests give ManualTimers.
extern const Provider<TimerFactory*> projectTimersProvider;

// The area writes: each changes the area tree at once, then tells the server, and takes the server's view
// back with a silent refresh once it accepted. A write queued offline keeps its change; any other failure puts
// the tree back and reaches the caller, which shows it. A flow that resumes after its container went unwinds
// with a CancelledError.
class AreaMutations : public Notifier<std::monostate> {
public:
    // From the delete to its send: the toast's 4 s of Undo and a second more, for its way out and for a toast
    // that came up a little after the delete began, so a press on an Undo still shown always comes first.
    static constexpr std::chrono::milliseconds kUndoDeleteWindow{5000};

    std::monostate build(Ref&) override { return {}; }

    // The created area, or none when the create waits in the offline queue (the new area stays at the end).
    QCoro::Task<std::optional<Area>> createArea(CreateAreaRequest request,
                                                std::shared_ptr<CreateAttempt> attempt = nullptr);
    // Name, colour (an empty text clears it) and icon show at once; the sort order and default tab only once
    // the tree reloads. An area the tree does not hold is sent as it is, then the tree reloads. None when queued.
    QCoro::Task<std::optional<Area>> updateArea(QString areaId, UpdateAreaRequest request);
    // Takes the area out of the tree and deletes it; a failure puts it back where it was.
    QCoro::Task<> deleteArea(QString areaId);
    // The areas named in `areaIds` in that order, the others after them.
    QCoro::Task<> reorderAreas(QStringList areaIds);

    // Takes the area (with its projects) out of the tree at once and sends the delete only when the Undo window
    // has passed; undoDeleteArea within it puts the very same area back where it was, and nothing is sent.
    // A delete refused after the window puts it back and shows an error toast. False when the tree does not
    // hold the area.
    bool deleteAreaWithUndo(const QString& areaId);
    bool undoDeleteArea(const QString& areaId);

private:
    struct DeferredAreaDelete {
        AreaWithProjects area;
        qsizetype index = 0;
        std::shared_ptr<Timer> timer;
    };
    std::shared_ptr<AreaMutations> keepAlive();
    template <class T> OptimisticWrite<T> write();
    QCoro::Task<> sendDeferredDelete(DeferredAreaDelete pending);

    QHash<QString, DeferredAreaDelete> m_deferredDeletes;
};

extern const NotifierProvider<AreaMutations> areaMutationsProvider;

// The project writes: each changes the flat project list at once (a reorder also the area tree), then tells the
// server, and takes the server's view back with a silent refresh once it accepted. A write queued offline keeps
// its change; any other failure puts the lists back and reaches the caller, which shows it.
class ProjectMutations : public Notifier<std::monostate> {
public:
    static constexpr std::chrono::milliseconds kUndoDeleteWindow = AreaMutations::kUndoDeleteWindow;

    std::monostate build(Ref&) override { return {}; }

    // The created project, or the optimistic one when the create waits in the offline queue.
    QCoro::Task<Project> createProject(CreateProjectRequest request, std::shared_ptr<CreateAttempt> attempt = nullptr);
    // Applies the name, colour (an empty text clears it), view mode, default tab and archived flag of `changes`
    // (its other members are not sent) with the project's current version. A 409 shows the server's copy and
    // still reaches the caller (the old one stays when even that copy cannot be loaded). The updated project,
    // or the optimistic one when queued offline.
    QCoro::Task<Project> updateProject(QString projectId, UpdateProjectRequest changes);
    QCoro::Task<> setViewMode(QString projectId, QString viewMode);
    QCoro::Task<> setDefaultTab(QString projectId, QString tab);
    QCoro::Task<> archiveProject(QString projectId);
    QCoro::Task<> unarchiveProject(QString projectId);
    // Takes the project out of the list and deletes it; a failure puts it back where it was.
    QCoro::Task<> deleteProject(QString projectId);
    // The siblings of `areaId` (top level) or `parentProjectId` in the new order: the flat list numbers them
    // 0, 1, 2, … and the tree shows them in that order at once; a failure brings both orders back.
    QCoro::Task<> reorderProjects(QStringList projectIds, std::optional<QString> areaId,
                                  std::optional<QString> parentProjectId);

    // Takes the project and its sub-projects out of the list and the tree at once and sends the delete only
    // when the Undo window has passed; undoDeleteProject within it puts the very same records back where they
    // were, and nothing is sent. A delete refused after the window puts them back and shows an error toast.
    // False when neither the list nor the tree holds the project.
    bool deleteProjectWithUndo(const QString& projectId);
    bool undoDeleteProject(const QString& projectId);

    // The optimistic copy of an update: name, colour ("" clears it), view mode, default tab and the archive time
    // (now when archived, none when restored).
    static Project applyChanges(const Project& project, const UpdateProjectRequest& changes, const DateTime& now);

private:
    struct TakenProject {
        Project project;
        qsizetype index = 0;
    };
    struct DeferredProjectDelete {
        QList<TakenProject> taken; // the project first, then its sub-projects, at their list places
        std::optional<ProjectTreePlace> place;
        std::shared_ptr<Timer> timer;
    };
    std::shared_ptr<ProjectMutations> keepAlive();
    template <class T> OptimisticWrite<T> write();
    QCoro::Task<std::optional<Project>> locateProject(QString projectId);
    QCoro::Task<> sendDeferredDelete(QString projectId, DeferredProjectDelete pending);
    void putBack(const DeferredProjectDelete& pending);

    QHash<QString, DeferredProjectDelete> m_deferredDeletes;
};

extern const NotifierProvider<ProjectMutations> projectMutationsProvider;

// Refreshes the tree and the flat list without a loading state, the tree first; never fails.
QCoro::Task<> refreshProjectListsQuietly(std::shared_ptr<AreasNotifier> areas,
                                         std::shared_ptr<ProjectsNotifier> projects);

} // namespace korvella
