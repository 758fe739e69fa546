/*
 * Creates, edits, reorders and deletes areas and projects, showing most changes locally before the
 * server has answered. A method takes a snapshot of the current lists, fills an OptimisticWrite
 * with steps (apply, commit, what follows success, rollback) and awaits runOptimisticWrite. Two
 * notifiers share the local state: the areas notifier holds the sidebar tree and the projects
 * notifier a flat list, so many project writes have to keep both in step. Deletes with undo remove
 * the item at once and park it in m_deferredDeletes with a timer; whichever of undo and timer
 * takes the entry out first decides whether a request is sent.
 */
#include "features/projects/project_mutations.h"

#include "core/async/cancelled_error.h"
#include "core/async/detached.h"
#include "core/log/log.h"
#include "core/state/provider_container.h"
#include "features/projects/project_providers.h"
#include "shared/components/overlay/toast_channel.h"
#include "shared/utils/pending_delete.h"

#include <algorithm>

namespace korvella {
namespace {

const QString kAreaMutationsSource = QStringLiteral("[AreaMutations]");
const QString kProjectMutationsSource = QStringLiteral("[ProjectMutations]");

// Returns shared ownership instead of a reference, so the step lambdas can hold the notifier for
// as long as a request is under way. The static cast is sound because this provider's notifier is
// an AreasNotifier.
std::shared_ptr<AreasNotifier> areasNotifierOf(ProviderContainer& container) {
    return std::static_pointer_cast<AreasNotifier>(
        container.read(areasWithProjectsProvider.notifier()).shared_from_this());
}

std::shared_ptr<ProjectsNotifier> projectsNotifierOf(ProviderContainer& container) {
    return std::static_pointer_cast<ProjectsNotifier>(container.read(projectsProvider.notifier()).shared_from_this());
}

// The parameter is taken by value so that the coroutine frame owns the notifier while it is
// suspended; a reference could dangle once the calling lambda is gone.
QCoro::Task<> refreshAreasQuietly(std::shared_ptr<AreasNotifier> areas) {
    auto refreshing = areas->silentRefresh();
    co_await refreshing;
}

// The refreshes run one after the other, flat list first. An exception from the first would leave
// the second undone.
QCoro::Task<> refreshProjectsThenAreas(std::shared_ptr<ProjectsNotifier> projects,
                                       std::shared_ptr<AreasNotifier> areas) {
    auto first = projects->silentRefresh();
    co_await first;
    auto second = areas->silentRefresh();
    co_await second;
}

// Returns a copy, not a pointer into the list, so callers can keep it as a rollback snapshot after
// the list has changed.
std::optional<AreaWithProjects> areaIn(const QList<AreaWithProjects>& areas, const QString& id) {
    for (const AreaWithProjects& area : areas)
        if (area.id() == id)
            return area;
    return std::nullopt;
}

std::optional<Project> projectIn(const QList<Project>& projects, const QString& id) {
    for (const Project& project : projects)
        if (project.id() == id)
            return project;
    return std::nullopt;
}

// The area's look as an update shows it at once: an empty colour text clears the colour.
AreaWithProjects areaWithChanges(const AreaWithProjects& area, const UpdateAreaRequest& request) {
    AreaWithProjects::Fields f = area.fields();
    if (request.name())
        f.name = *request.name();
    // Three cases: no colour in the request keeps the old one, an empty text clears it, and other
    // text replaces it. The test for presence has to come first, since an absent colour has no
    // text to inspect.
    if (request.color()) {
        if (request.color()->isEmpty())
            f.color.reset();
        else
            f.color = request.color();
    }
    // Unlike the colour, an empty icon text is stored as it is and does not clear the field.
    if (request.icon())
        f.icon = request.icon();
    return AreaWithProjects(std::move(f));
}

// Builds the Area that onQueued has to return. The tree is not asked for timestamps, so both are
// set to the given time. createArea and updateArea drop this result and return nullopt for a
// queued write.
Area areaFromTree(const AreaWithProjects& area, const DateTime& at) {
    Area::Fields f;
    f.id = area.id();
    f.name = area.name();
    f.color = area.color();
    f.icon = area.icon();
    f.sortOrder = area.sortOrder();
    f.defaultTab = area.defaultTab();
    f.createdAt = at;
    f.updatedAt = at;
    return Area(std::move(f));
}

} // namespace

// The counterpart of refreshProjectsThenAreas with the tree first, used after deletes that also
// remove projects on the server.
QCoro::Task<> refreshProjectListsQuietly(std::shared_ptr<AreasNotifier> areas,
                                         std::shared_ptr<ProjectsNotifier> projects) {
    auto first = areas->silentRefresh();
    co_await first;
    auto second = projects->silentRefresh();
    co_await second;
}

// ---- areas -------------------------------------------------------------------------------------

std::shared_ptr<AreaMutations> AreaMutations::keepAlive() {
    return std::static_pointer_cast<AreaMutations>(shared_from_this());
}

// Starts the steps with the liveness test they share. Surviving and being mounted are different
// things: the captured pointer keeps the object valid, while mounted() tells whether its container
// still uses it.
template <class T> OptimisticWrite<T> AreaMutations::write() {
    OptimisticWrite<T> steps;
    steps.alive = [self = keepAlive()] { return self->mounted(); };
    return steps;
}

// Returns the server's area, or nullopt when the write was queued and no server answer exists yet.
// Other failures leave as exceptions from the awaited run. The request is taken by value because
// it must outlive the suspensions.
QCoro::Task<std::optional<Area>> AreaMutations::createArea(CreateAreaRequest request,
                                                           std::shared_ptr<CreateAttempt> attempt) {
    auto self = keepAlive();
    ProviderContainer& c = ref().container();
    CreateSend send = CreateSend::begin(attempt);
    // The id is fixed before anything is sent, and the same one goes into the local row, the
    // request, the rollback and the lookup, so they all speak of one area.
    const QString id = send.id;
    const DateTime at = c.read(projectClockProvider)->nowUtc();
    AreaWithProjects::Fields f;
    f.id = id;
    f.name = request.name();
    f.color = request.color();
    f.icon = request.icon();
    f.sortOrder = 999;
    f.defaultTab = QStringLiteral("tasks");
    const AreaWithProjects optimistic(std::move(f));
    auto areas = areasNotifierOf(c);
    // Shared because the onQueued lambda sets it and the coroutine reads it after the await; the
    // lambda itself has been moved into the write by then.
    auto queued = std::make_shared<bool>(false);
    OptimisticWrite<Area> steps = write<Area>();
    steps.apply = [areas, optimistic] { areas->insertLocal(optimistic); };
    const CreateAreaRequest sent = request.copyWith({.id = id});
    // Must come before the send lambda below, which copies send.idempotencyKey when it is created.
    // The key is derived from the body with the id already in it.
    send.keyFor(sent.toJson());
    steps.afterSuccess = [areas](const Area&) { return refreshAreasQuietly(areas); };
    steps.onQueued = [queued, optimistic, at] {
        *queued = true;
        return areaFromTree(optimistic, at);
    };
    steps.rollback = [areas, id] { areas->removeLocal(id); };
    // Gives the helper two calls: one that sends the create with its key, and one that looks for
    // the area under the same id.
    steps = withCreateSend<Area>(
        std::move(steps), send,
        [repo = c.read(areaRepositoryProvider), sent, key = send.idempotencyKey, token = requestToken()] {
            return repo->createArea(sent, token, key);
        },
        [repo = c.read(areaRepositoryProvider), id, token = requestToken()] { return repo->getArea(id, token); });
    auto run = runOptimisticWrite<Area>(std::move(steps));
    Area created = co_await run;
    // Checked before the result is used: for a queued write, created is just the local copy built
    // by onQueued.
    if (*queued)
        co_return std::nullopt;
    co_return created;
}

// An area in the local tree is changed there at once and put back on failure. Returns nullopt if
// that write was queued.
QCoro::Task<std::optional<Area>> AreaMutations::updateArea(QString areaId, UpdateAreaRequest request) {
    auto self = keepAlive();
    ProviderContainer& c = ref().container();
    auto areas = areasNotifierOf(c);
    auto repo = c.read(areaRepositoryProvider);
    const std::optional<AreaWithProjects> found = areaIn(areas->currentList(), areaId);
    // With no local copy there is nothing to show early or to roll back, so the request goes
    // straight to the repository and its errors pass to the caller.
    if (!found) {
        auto sending = repo->updateArea(areaId, request, requestToken());
        Area updated = co_await sending;
        // The object may have been disposed during the await. Throwing a cancellation here skips
        // the refresh and tells the caller apart from a real failure.
        if (!mounted())
            throw CancelledError("area mutations disposed while an update waited");
        auto refreshing = refreshAreasQuietly(areas);
        co_await refreshing;
        co_return updated;
    }
    const AreaWithProjects before = *found;
    const AreaWithProjects copy = areaWithChanges(before, request);
    auto queued = std::make_shared<bool>(false);
    OptimisticWrite<Area> steps = write<Area>();
    steps.apply = [areas, copy] { areas->replaceLocal(copy); };
    steps.commit = [repo, areaId, request, token = requestToken()] { return repo->updateArea(areaId, request, token); };
    steps.afterSuccess = [areas](const Area&) { return refreshAreasQuietly(areas); };
    steps.onQueued = [queued, copy, at = c.read(projectClockProvider)->nowUtc()] {
        *queued = true;
        return areaFromTree(copy, at);
    };
    // Puts back the whole former area, not just the changed fields, so anything else that changed
    // on it in the meantime is overwritten too.
    steps.rollback = [areas, before] { areas->replaceLocal(before); };
    auto run = runOptimisticWrite<Area>(std::move(steps));
    Area updated = co_await run;
    if (*queued)
        co_return std::nullopt;
    co_return updated;
}

QCoro::Task<> AreaMutations::deleteArea(QString areaId) {
    auto self = keepAlive();
    ProviderContainer& c = ref().container();
    auto areas = areasNotifierOf(c);
    auto projects = projectsNotifierOf(c);
    // The area and its place are read before apply removes it. An area that is not listed gets
    // index 0, which is not used, as the rollback inserts only when something was found.
    const std::optional<AreaWithProjects> found = areaIn(areas->currentList(), areaId);
    const qsizetype index = areas->indexOf(areaId).value_or(0);
    OptimisticWrite<void> steps = write<void>();
    steps.apply = [areas, areaId] { areas->removeLocal(areaId); };
    steps.commit = [repo = c.read(areaRepositoryProvider), areaId, token = requestToken()] {
        return repo->deleteArea(areaId, token);
    };
    // The server took the area's projects with it.
    steps.afterSuccess = [areas, projects] { return refreshProjectListsQuietly(areas, projects); };
    steps.rollback = [areas, found, index] {
        if (found)
            areas->insertLocalAt(index, *found);
    };
    auto run = runOptimisticWrite<void>(std::move(steps));
    co_await run;
}

// The new order is the listed ids first, then the areas the caller left out, in their old order.
// With A, B, C, D and ids C, A, X, C the result is C, A, B, D: the unknown X and the second C are
// skipped. The server still gets the ids as given.
QCoro::Task<> AreaMutations::reorderAreas(QStringList areaIds) {
    auto self = keepAlive();
    ProviderContainer& c = ref().container();
    auto areas = areasNotifierOf(c);
    const QList<AreaWithProjects> before = areas->currentList();
    QList<AreaWithProjects> next;
    for (const QString& id : areaIds)
        if (const auto area = areaIn(before, id); area && !next.contains(*area))
            next.append(*area);
    for (const AreaWithProjects& area : before)
        if (!areaIds.contains(area.id()))
            next.append(area);
    OptimisticWrite<void> steps = write<void>();
    steps.apply = [areas, next] { areas->setList(next); };
    steps.commit = [repo = c.read(areaRepositoryProvider), areaIds, token = requestToken()] {
        return repo->reorderAreas(areaIds, token);
    };
    steps.afterSuccess = [areas] { return refreshAreasQuietly(areas); };
    steps.rollback = [areas, before] { areas->setList(before); };
    auto run = runOptimisticWrite<void>(std::move(steps));
    co_await run;
}

// Removes the area locally and puts off the request until the undo window has passed. Returns
// false, with nothing changed, if this area is already waiting or is not in the tree.
bool AreaMutations::deleteAreaWithUndo(const QString& areaId) {
    if (m_deferredDeletes.contains(areaId))
        return false;
    ProviderContainer& c = ref().container();
    auto areas = areasNotifierOf(c);
    const std::optional<AreaWithProjects> found = areaIn(areas->currentList(), areaId);
    if (!found)
        return false;
    // The index has to be read before removeLocal, since undo and rollback use it to put the area
    // back in its old place.
    DeferredAreaDelete pending{*found, areas->indexOf(areaId).value_or(0), nullptr};
    areas->removeLocal(areaId);
    // The timer sits in m_deferredDeletes, which this object owns. A strong pointer in its
    // callback would close a cycle and keep both alive.
    std::weak_ptr<AreaMutations> weak = keepAlive();
    pending.timer = std::shared_ptr<Timer>(c.read(projectTimersProvider)->createTimer([weak, areaId] {
        auto me = weak.lock();
        if (!me)
            return;
        auto it = me->m_deferredDeletes.find(areaId);
        // An undo has already taken the entry out, so there is nothing left to send.
        if (it == me->m_deferredDeletes.end())
            return;
        // Copied before the erase, which invalidates the iterator. The copy also holds a share of
        // the timer, so erasing the entry does not destroy the timer in the middle of its own
        // callback.
        DeferredAreaDelete due = *it;
        me->m_deferredDeletes.erase(it);
        detach(me->sendDeferredDelete(std::move(due)), kAreaMutationsSource);
    }));
    pending.timer->start(kUndoDeleteWindow);
    m_deferredDeletes.insert(areaId, std::move(pending));
    // The id stays marked as pending through the window and the request that follows, until
    // undoDeleteArea or sendDeferredDelete removes it.
    c.read(pendingDeleteIdsProvider.notifier()).add(areaId);
    return true;
}

// Returns false once the window has ended, because the timer has taken the entry and the request
// is on its way.
bool AreaMutations::undoDeleteArea(const QString& areaId) {
    auto it = m_deferredDeletes.find(areaId);
    if (it == m_deferredDeletes.end())
        return false;
    DeferredAreaDelete pending = *it;
    m_deferredDeletes.erase(it);
    // Stopped explicitly, so that the callback does not run for a delete that was taken back.
    pending.timer->stop();
    ProviderContainer& c = ref().container();
    c.read(pendingDeleteIdsProvider.notifier()).remove(areaId);
    areasNotifierOf(c)->insertLocalAt(pending.index, pending.area);
    return true;
}

// Has no apply step, as deleteAreaWithUndo already took the area out of the tree; the rollback
// here undoes that earlier removal.
QCoro::Task<> AreaMutations::sendDeferredDelete(DeferredAreaDelete pending) {
    auto self = keepAlive();
    // A delete whose container went before its window ended is never sent.
    if (!mounted())
        co_return;
    ProviderContainer& c = ref().container();
    auto areas = areasNotifierOf(c);
    auto projects = projectsNotifierOf(c);
    const QString id = pending.area.id();
    OptimisticWrite<void> steps = write<void>();
    steps.commit = [repo = c.read(areaRepositoryProvider), id, token = requestToken()] {
        return repo->deleteArea(id, token);
    };
    steps.afterSuccess = [areas, projects] { return refreshProjectListsQuietly(areas, projects); };
    steps.rollback = [areas, pending] { areas->insertLocalAt(pending.index, pending.area); };
    std::exception_ptr failure;
    try {
        auto run = runOptimisticWrite<void>(std::move(steps));
        co_await run;
    } catch (const CancelledError&) {
        // A cancellation passes through untouched, without clearing the pending id or showing a
        // toast. Other failures are kept so that success and failure can share the clean-up below.
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    // Needed again after the await: ref() is used below, and the container may have gone in the
    // meantime.
    if (!mounted())
        co_return;
    ref().container().read(pendingDeleteIdsProvider.notifier()).remove(id);
    if (!failure)
        co_return;
    // The toast said the area was deleted; it is back, so the user is told.
    logError(kAreaMutationsSource, QStringLiteral("deleteArea failed"), failure);
    showErrorToast(ToastTarget(ref().container()), QStringLiteral("Could not delete area. Please try again."));
}

// ---- projects ----------------------------------------------------------------------------------

std::shared_ptr<ProjectMutations> ProjectMutations::keepAlive() {
    return std::static_pointer_cast<ProjectMutations>(shared_from_this());
}

template <class T> OptimisticWrite<T> ProjectMutations::write() {
    OptimisticWrite<T> steps;
    steps.alive = [self = keepAlive()] { return self->mounted(); };
    return steps;
}

// Computes the project as it should look before the server answers. Fields absent from the request
// keep their value, and the version is carried over unchanged, since a new one comes with the
// server's project.
Project ProjectMutations::applyChanges(const Project& project, const UpdateProjectRequest& changes,
                                       const DateTime& now) {
    Project::Fields f = project.fields();
    if (changes.name())
        f.name = *changes.name();
    if (changes.color()) {
        if (changes.color()->isEmpty())
            f.color.reset();
        else
            f.color = changes.color();
    }
    if (changes.viewMode())
        f.viewMode = *changes.viewMode();
    if (changes.defaultTab())
        f.defaultTab = *changes.defaultTab();
    // An optional bool with three meanings: true stamps the archive time, false clears it, and
    // absent leaves it alone. Testing only the inner value would lose the difference between the
    // last two.
    if (changes.archived()) {
        if (*changes.archived())
            f.archivedAt = now;
        else
            f.archivedAt.reset();
    }
    f.updatedAt = now;
    return Project(std::move(f));
}

// Follows the same path as createArea, but a queued write returns the local project instead of
// nullopt, so the caller cannot tell the two results apart.
QCoro::Task<Project> ProjectMutations::createProject(CreateProjectRequest request,
                                                     std::shared_ptr<CreateAttempt> attempt) {
    auto self = keepAlive();
    ProviderContainer& c = ref().container();
    CreateSend send = CreateSend::begin(attempt);
    const QString id = send.id;
    const DateTime at = c.read(projectClockProvider)->nowUtc();
    Project::Fields f;
    f.id = id;
    f.name = request.name();
    f.color = request.color();
    f.icon = request.icon();
    f.areaId = request.areaId();
    f.parentProjectId = request.parentProjectId();
    f.viewMode = QStringLiteral("list");
    f.sortOrder = 999;
    f.defaultTab = QStringLiteral("tasks");
    f.createdAt = at;
    f.updatedAt = at;
    f.version = 1;
    const Project optimistic(std::move(f));
    auto projects = projectsNotifierOf(c);
    auto areas = areasNotifierOf(c);
    OptimisticWrite<Project> steps = write<Project>();
    steps.apply = [projects, optimistic] { projects->appendLocal(optimistic); };
    const CreateProjectRequest sent = request.copyWith({.id = id});
    send.keyFor(sent.toJson());
    // The local project goes before the server's is added. Both can carry the same id, and
    // appending first would let the removal hit the wrong one or leave the project listed twice.
    steps.onSuccess = [projects, id](const Project& server) {
        projects->removeLocal(id);
        projects->appendLocal(server);
    };
    // The sidebar's tree shows the new project once it reloads.
    steps.afterSuccess = [areas](const Project&) { return refreshAreasQuietly(areas); };
    steps.onQueued = [optimistic] { return optimistic; };
    steps.rollback = [projects, id] { projects->removeLocal(id); };
    steps = withCreateSend<Project>(
        std::move(steps), send,
        [repo = c.read(projectRepositoryProvider), sent, key = send.idempotencyKey, token = requestToken()] {
            return repo->createProject(sent, token, key);
        },
        [repo = c.read(projectRepositoryProvider), id, token = requestToken()] { return repo->getProject(id, token); });
    auto run = runOptimisticWrite<Project>(std::move(steps));
    Project created = co_await run;
    co_return created;
}

// Looks in the local list first and asks the server only if the project is not there. Although the
// type is optional, it either returns a value or throws, and updateProject relies on that when it
// dereferences the result.
QCoro::Task<std::optional<Project>> ProjectMutations::locateProject(QString projectId) {
    auto self = keepAlive();
    if (auto listed = projectIn(projectsNotifierOf(ref().container())->currentList(), projectId))
        co_return listed;
    auto repo = ref().read(projectRepositoryProvider);
    auto fetching = repo->getProject(projectId, requestToken());
    Project fetched = co_await fetching;
    if (!mounted())
        throw CancelledError("project mutations disposed while a project was fetched");
    co_return fetched;
}

// All single-field changes below come through here. The steps cover four endings: the server's
// project replaces the local copy on success and on conflict, the local copy stands while queued,
// and the former project returns on rollback.
QCoro::Task<Project> ProjectMutations::updateProject(QString projectId, UpdateProjectRequest changes) {
    auto self = keepAlive();
    auto locating = locateProject(projectId);
    const std::optional<Project> located = co_await locating;
    const Project before = *located;
    ProviderContainer& c = ref().container();
    const Project copy = applyChanges(before, changes, c.read(projectClockProvider)->nowUtc());
    // The request is rebuilt field by field so that the expected version can be added. A field
    // missing from this list is not sent, so a new one must be added here as well as in
    // applyChanges.
    UpdateProjectRequest::Fields body;
    body.name = changes.name();
    body.color = changes.color();
    body.viewMode = changes.viewMode();
    body.defaultTab = changes.defaultTab();
    body.archived = changes.archived();
    // The version the edit was based on. If the project was at version 4 when it was read, the
    // request says 4, which lets a change made elsewhere since then show up as a conflict.
    body.expectedVersion = before.version();
    const UpdateProjectRequest sent(std::move(body));
    auto projects = projectsNotifierOf(c);
    auto areas = areasNotifierOf(c);
    auto repo = c.read(projectRepositoryProvider);
    OptimisticWrite<Project> steps = write<Project>();
    steps.apply = [projects, copy] { projects->replaceLocal(copy); };
    steps.commit = [repo, projectId, sent, token = requestToken()] {
        return repo->updateProject(projectId, sent, token);
    };
    steps.onSuccess = [projects](const Project& server) { projects->replaceLocal(server); };
    steps.afterSuccess = [areas](const Project&) { return refreshAreasQuietly(areas); };
    steps.onQueued = [copy] { return copy; };
    // Conflict handling takes two steps: refetch gets the server's present project, and onConflict
    // puts that in the list in place of the local edit.
    steps.refetch = [repo, projectId, token = requestToken()] { return repo->getProject(projectId, token); };
    steps.onConflict = [projects](const Project& server) { projects->replaceLocal(server); };
    steps.rollback = [projects, before] { projects->replaceLocal(before); };
    auto run = runOptimisticWrite<Project>(std::move(steps));
    Project updated = co_await run;
    co_return updated;
}

// Sends a request with this one field set. The others stay absent, which applyChanges and the
// request body treat as unchanged.
QCoro::Task<> ProjectMutations::setViewMode(QString projectId, QString viewMode) {
    auto self = keepAlive();
    UpdateProjectRequest::Fields f;
    f.viewMode = viewMode;
    const UpdateProjectRequest changes(std::move(f));
    auto updating = updateProject(projectId, changes);
    co_await updating;
}

QCoro::Task<> ProjectMutations::setDefaultTab(QString projectId, QString tab) {
    auto self = keepAlive();
    UpdateProjectRequest::Fields f;
    f.defaultTab = tab;
    const UpdateProjectRequest changes(std::move(f));
    auto updating = updateProject(projectId, changes);
    co_await updating;
}

QCoro::Task<> ProjectMutations::archiveProject(QString projectId) {
    auto self = keepAlive();
    UpdateProjectRequest::Fields f;
    f.archived = true;
    const UpdateProjectRequest changes(std::move(f));
    auto updating = updateProject(projectId, changes);
    co_await updating;
}

QCoro::Task<> ProjectMutations::unarchiveProject(QString projectId) {
    auto self = keepAlive();
    UpdateProjectRequest::Fields f;
    // False has to be set explicitly: leaving the field absent would mean no change to the archive
    // state.
    f.archived = false;
    const UpdateProjectRequest changes(std::move(f));
    auto updating = updateProject(projectId, changes);
    co_await updating;
}

// Takes just the project itself out of the flat list at first. Its sub-projects and its place in
// the tree change when the refresh after success brings the server's lists.
QCoro::Task<> ProjectMutations::deleteProject(QString projectId) {
    auto self = keepAlive();
    ProviderContainer& c = ref().container();
    auto projects = projectsNotifierOf(c);
    auto areas = areasNotifierOf(c);
    const std::optional<Project> found = projectIn(projects->currentList(), projectId);
    const qsizetype index = projects->indexOf(projectId).value_or(0);
    OptimisticWrite<void> steps = write<void>();
    steps.apply = [projects, projectId] { projects->removeLocal(projectId); };
    steps.commit = [repo = c.read(projectRepositoryProvider), projectId, token = requestToken()] {
        return repo->deleteProject(projectId, token);
    };
    // The server took the sub-projects with it; the tree follows.
    steps.afterSuccess = [areas, projects] { return refreshProjectListsQuietly(areas, projects); };
    steps.rollback = [projects, found, index] {
        if (found)
            projects->insertLocalAt(index, *found);
    };
    auto run = runOptimisticWrite<void>(std::move(steps));
    co_await run;
}

// Renumbers the named projects and leaves the flat list's own sequence alone. For P1, P2, P3
// numbered 0, 1, 2 and ids P3, P1, the new numbers are 1 for P1 and 0 for P3, while P2 keeps 1.
QCoro::Task<> ProjectMutations::reorderProjects(QStringList projectIds, std::optional<QString> areaId,
                                                std::optional<QString> parentProjectId) {
    auto self = keepAlive();
    ProviderContainer& c = ref().container();
    auto projects = projectsNotifierOf(c);
    auto areas = areasNotifierOf(c);
    const QList<Project> before = projects->currentList();
    // Read before apply reorders the tree, as the flat list's numbers alone could not restore the
    // order the tree was showing.
    const QStringList treeBefore = areas->siblingIds(areaId, parentProjectId);
    QList<Project> next;
    next.reserve(before.size());
    for (const Project& project : before) {
        // A project that is not among the ids gives -1 and is copied over unchanged.
        const qsizetype position = projectIds.indexOf(project.id());
        next.append(position < 0 ? project : project.copyWith({.sortOrder = static_cast<qint64>(position)}));
    }
    OptimisticWrite<void> steps = write<void>();
    steps.apply = [projects, areas, next, areaId, parentProjectId, projectIds] {
        projects->setList(next);
        areas->orderProjectsLocal(areaId, parentProjectId, projectIds);
    };
    steps.commit = [repo = c.read(projectRepositoryProvider), projectIds, areaId, parentProjectId,
                    token = requestToken()] {
        return repo->reorderProjects(projectIds, areaId, parentProjectId, token);
    };
    steps.afterSuccess = [projects, areas] { return refreshProjectsThenAreas(projects, areas); };
    // Both orders come back: the flat list's numbers and the siblings as the tree showed them.
    steps.rollback = [projects, areas, before, areaId, parentProjectId, treeBefore] {
        projects->setList(before);
        areas->orderProjectsLocal(areaId, parentProjectId, treeBefore);
    };
    auto run = runOptimisticWrite<void>(std::move(steps));
    co_await run;
}

// Takes the project and its direct sub-projects out of the flat list, and the project out of the
// tree, then waits for the undo window. Returns false if a delete is already waiting or if neither
// place knows the project.
bool ProjectMutations::deleteProjectWithUndo(const QString& projectId) {
    if (m_deferredDeletes.contains(projectId))
        return false;
    ProviderContainer& c = ref().container();
    auto projects = projectsNotifierOf(c);
    auto areas = areasNotifierOf(c);
    DeferredProjectDelete pending;
    const QList<Project> listed = projects->currentList();
    // Records each index in the untouched list, before the removals below shift anything; putBack
    // depends on that. The project itself is prepended, so it leads the list wherever its
    // sub-projects were found.
    for (qsizetype i = 0; i < listed.size(); ++i)
        if (listed[i].id() == projectId)
            pending.taken.prepend(TakenProject{listed[i], i});
        else if (listed[i].parentProjectId() == projectId)
            pending.taken.append(TakenProject{listed[i], i});
    // This both removes the project from the tree and returns what is needed to restore it. Being
    // in either the tree or the flat list is enough to go on.
    pending.place = areas->takeProjectLocal(projectId);
    if (pending.taken.isEmpty() && !pending.place)
        return false;
    for (const TakenProject& taken : pending.taken)
        projects->removeLocal(taken.project.id());
    // Weak for the same reason as in deleteAreaWithUndo: the timer belongs to an entry that this
    // object owns.
    std::weak_ptr<ProjectMutations> weak = keepAlive();
    pending.timer = std::shared_ptr<Timer>(c.read(projectTimersProvider)->createTimer([weak, projectId] {
        auto me = weak.lock();
        if (!me)
            return;
        auto it = me->m_deferredDeletes.find(projectId);
        if (it == me->m_deferredDeletes.end())
            return;
        // The copy must be made before the erase, and it carries the taken projects on to the
        // request, where a failure needs them for putBack.
        DeferredProjectDelete due = *it;
        me->m_deferredDeletes.erase(it);
        detach(me->sendDeferredDelete(projectId, std::move(due)), kProjectMutationsSource);
    }));
    pending.timer->start(kUndoDeleteWindow);
    m_deferredDeletes.insert(projectId, std::move(pending));
    c.read(pendingDeleteIdsProvider.notifier()).add(projectId);
    return true;
}

// Reverses the local removal, both for an undo and for a failed request.
void ProjectMutations::putBack(const DeferredProjectDelete& pending) {
    ProviderContainer& c = ref().container();
    auto projects = projectsNotifierOf(c);
    // Lowest place first, so each goes back where it was.
    QList<TakenProject> byPlace = pending.taken;
    // The indexes belong to the full list, so the lower ones must be filled first. Taken from 2, 0
    // and 5, the projects go in at 0, 2, 5; inserting at 2 first and then at 0 would push that
    // project to 3.
    std::stable_sort(byPlace.begin(), byPlace.end(),
                     [](const TakenProject& a, const TakenProject& b) { return a.index < b.index; });
    for (const TakenProject& taken : byPlace)
        projects->insertLocalAt(taken.index, taken.project);
    if (pending.place)
        areasNotifierOf(c)->restoreProjectLocal(*pending.place);
}

// Returns false when no delete is waiting, including when its window has just ended.
bool ProjectMutations::undoDeleteProject(const QString& projectId) {
    auto it = m_deferredDeletes.find(projectId);
    if (it == m_deferredDeletes.end())
        return false;
    DeferredProjectDelete pending = *it;
    m_deferredDeletes.erase(it);
    pending.timer->stop();
    // The pending mark goes before the projects come back, so they do not reappear while still
    // marked as being deleted.
    ref().container().read(pendingDeleteIdsProvider.notifier()).remove(projectId);
    putBack(pending);
    return true;
}

// Sends one delete, for the project's own id; the sub-projects taken along locally are not sent
// separately. The local lists were changed earlier, so there is no apply step.
QCoro::Task<> ProjectMutations::sendDeferredDelete(QString projectId, DeferredProjectDelete pending) {
    auto self = keepAlive();
    if (!mounted())
        co_return;
    ProviderContainer& c = ref().container();
    auto areas = areasNotifierOf(c);
    auto projects = projectsNotifierOf(c);
    OptimisticWrite<void> steps = write<void>();
    steps.commit = [repo = c.read(projectRepositoryProvider), projectId, token = requestToken()] {
        return repo->deleteProject(projectId, token);
    };
    steps.afterSuccess = [areas, projects] { return refreshProjectListsQuietly(areas, projects); };
    // A strong pointer is fine here, unlike in the timer: the steps belong to this one write and
    // not to the object, so no cycle arises.
    steps.rollback = [self, pending] { self->putBack(pending); };
    std::exception_ptr failure;
    try {
        auto run = runOptimisticWrite<void>(std::move(steps));
        co_await run;
    } catch (const CancelledError&) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    // Without this, a container that went away during the request would be used for the pending
    // ids and the toast.
    if (!mounted())
        co_return;
    // Cleared after success as well as failure; left in place, the id would count as pending and
    // outlast the delete.
    ref().container().read(pendingDeleteIdsProvider.notifier()).remove(projectId);
    if (!failure)
        co_return;
    logError(kProjectMutationsSource, QStringLiteral("deleteProject failed"), failure);
    showErrorToast(ToastTarget(ref().container()), QStringLiteral("Could not delete project. Please try again."));
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

// A const at namespace scope has internal linkage by default, and extern gives these definitions
// the external linkage that other source files need. The pointer is not owned by the provider: it
// refers to the system clock.
extern const Provider<const Clock*> projectClockProvider =
    Provider<const Clock*>([](Ref&) { return &Clock::system(); });

// Supplies the timers for both kinds of undo window, so the two mutation classes take their timing
// from one place.
extern const Provider<TimerFactory*> projectTimersProvider =
    Provider<TimerFactory*>([](Ref&) { return &systemTimers(); });

extern const NotifierProvider<AreaMutations> areaMutationsProvider =
    NotifierProvider<AreaMutations>(ProviderOptions{.name = "areaMutationsProvider"});

extern const NotifierProvider<ProjectMutations> projectMutationsProvider =
    NotifierProvider<ProjectMutations>(ProviderOptions{.name = "projectMutationsProvider"});

} // namespace korvella
