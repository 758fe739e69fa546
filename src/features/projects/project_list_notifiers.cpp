/*
 * Reads the area tree and the flat project list from their repositories, and edits the loaded tree
 * locally without a repository call. In both notifiers build passes the items it read through
 * listedIn, while fetch hands back the whole read. The tree edits share one path: stop unless
 * editable(), copy currentList(), change the nested lists, rebuild their parents with copyWith and
 * give the copy to setList. takeProjectLocal returns the place restoreProjectLocal needs to undo a
 * removal, and siblingIds returns an order that orderProjectsLocal accepts.
 */
#include "features/projects/project_list_notifiers.h"

#include "core/async/cancelled_error.h"
#include "core/log/log.h"
#include "features/projects/cached_list_notifier_impl.h"
#include "features/projects/project_providers.h"
#include "shared/utils/pending_delete.h"

#include <algorithm>

namespace korvella {

// The member definitions come from cached_list_notifier_impl.h; instantiating them here lets code
// that includes only cached_list_notifier.h link against these two lists.
template class CachedListNotifier<AreaWithProjects>;
template class CachedListNotifier<Project>;

namespace {

// Moves the element at `from` to `to` (an index after the removal); false when an index is out of range.
template <class T> bool moveTreeEntry(QList<T>& list, qsizetype from, qsizetype to) {
    // Both indexes are checked against the size before the removal. The largest `to` therefore
    // equals the shortened list's size, which insert accepts as an append: moving 0 to 2 in [A, B,
    // C] leaves [B, C], then gives [B, C, A].
    if (from < 0 || from >= list.size() || to < 0 || to >= list.size())
        return false;
    T moved = list.takeAt(from);
    list.insert(to, std::move(moved));
    return true;
}

// The named elements in `ids` order, then the others in their order.
template <class T> QList<T> treeOrderedByIds(const QList<T>& list, const QStringList& ids) {
    // Ids that match nothing are skipped, so a stale order does no harm: [A, B, C] with ids [C, X,
    // A] becomes [C, A, B]. The contains test keeps an id that is repeated in `ids` from adding
    // its element twice.
    QList<T> out;
    for (const QString& id : ids)
        for (const T& item : list)
            if (item.id() == id && !out.contains(item)) {
                out.append(item);
                break;
            }
    for (const T& item : list)
        if (!ids.contains(item.id()))
            out.append(item);
    return out;
}

template <class T> QStringList treeIdsOf(const QList<T>& list) {
    QStringList ids;
    for (const T& item : list)
        ids.append(item.id());
    return ids;
}

} // namespace

QCoro::Task<QList<AreaWithProjects>> AreasNotifier::build(Ref& ref) {
    m_repository = ref.watch(areaRepositoryProvider);
    // Holds the notifier alive across the co_await, because listedIn is called on it after the
    // read resumes. The local `repo` likewise keeps the repository alive for the read even if
    // m_repository is reassigned.
    auto keep = shared_from_this();
    auto repo = m_repository;
    auto reading = repo->readAreasWithProjects(ref.cancelToken());
    CachedListRead<AreaWithProjects> read = co_await reading;
    co_return listedIn(ref.container(), std::move(read.items));
}

QList<AreaWithProjects> AreasNotifier::withoutTaken(QList<AreaWithProjects> items, const QSet<QString>& taken) const {
    items.removeIf([&taken](const AreaWithProjects& area) { return taken.contains(area.id()); });
    // Works from the outside in: a removed area or project takes its nested entries with it, so
    // just the survivors are searched further. The nested lists are edited as copies and must be
    // written back with copyWith; `changed` limits that to areas that lost something.
    for (AreaWithProjects& area : items) {
        QList<ProjectWithSubprojects> projects = area.projects();
        bool changed = projects.removeIf([&taken](const ProjectWithSubprojects& p) { return taken.contains(p.id()); });
        for (ProjectWithSubprojects& project : projects) {
            QList<Project> subprojects = project.subprojects();
            if (subprojects.removeIf([&taken](const Project& p) { return taken.contains(p.id()); }) > 0) {
                project = project.copyWith({.subprojects = subprojects});
                changed = true;
            }
        }
        if (changed)
            area = area.copyWith({.projects = projects});
    }
    return items;
}

std::shared_ptr<AreaRepository> AreasNotifier::repository() {
    return ref().read(areaRepositoryProvider);
}

QCoro::Task<CachedListRead<AreaWithProjects>> AreasNotifier::fetch(std::shared_ptr<CancelToken> cancel) {
    // The local shared_ptr keeps the repository alive until the read finishes, and nothing after
    // the co_await touches the notifier.
    auto repo = repository();
    auto reading = repo->readAreasWithProjects(std::move(cancel));
    CachedListRead<AreaWithProjects> read = co_await reading;
    co_return read;
}

void AreasNotifier::moveProjectLocal(const QString& areaId, qsizetype fromIndex, qsizetype toIndex) {
    if (!editable())
        return;
    QList<AreaWithProjects> next = currentList();
    for (AreaWithProjects& area : next) {
        if (area.id() != areaId)
            continue;
        QList<ProjectWithSubprojects> projects = area.projects();
        // An index out of range leaves before setList, so the working copy is dropped and the
        // current list stays as it was.
        if (!moveTreeEntry(projects, fromIndex, toIndex))
            return;
        area = area.copyWith({.projects = projects});
    }
    setList(std::move(next));
}

void AreasNotifier::moveSubprojectLocal(const QString& areaId, const QString& parentProjectId, qsizetype fromIndex,
                                        qsizetype toIndex) {
    if (!editable())
        return;
    QList<AreaWithProjects> next = currentList();
    for (AreaWithProjects& area : next) {
        if (area.id() != areaId)
            continue;
        QList<ProjectWithSubprojects> projects = area.projects();
        for (ProjectWithSubprojects& project : projects) {
            if (project.id() != parentProjectId)
                continue;
            QList<Project> subprojects = project.subprojects();
            // As in moveProjectLocal, a bad index abandons the copy. A successful move has to be
            // written back twice, first into the project and then into its area.
            if (!moveTreeEntry(subprojects, fromIndex, toIndex))
                return;
            project = project.copyWith({.subprojects = subprojects});
        }
        area = area.copyWith({.projects = projects});
    }
    setList(std::move(next));
}

void AreasNotifier::orderProjectsLocal(const std::optional<QString>& areaId,
                                       const std::optional<QString>& parentProjectId, const QStringList& projectIds) {
    if (!editable())
        return;
    QList<AreaWithProjects> next = currentList();
    bool changed = false;
    for (AreaWithProjects& area : next) {
        // Without a parent the area decides which siblings are sorted; with one, `areaId` is
        // ignored and the parent is looked for in each area.
        if (!parentProjectId) {
            if (!areaId || area.id() != *areaId)
                continue;
            const QList<ProjectWithSubprojects> ordered = treeOrderedByIds(area.projects(), projectIds);
            // Comparing whole lists means an order that is already in place never reaches setList.
            if (ordered != area.projects()) {
                area = area.copyWith({.projects = ordered});
                changed = true;
            }
            continue;
        }
        QList<ProjectWithSubprojects> projects = area.projects();
        bool areaChanged = false;
        for (ProjectWithSubprojects& project : projects) {
            if (project.id() != *parentProjectId)
                continue;
            const QList<Project> ordered = treeOrderedByIds(project.subprojects(), projectIds);
            if (ordered != project.subprojects()) {
                project = project.copyWith({.subprojects = ordered});
                areaChanged = true;
            }
        }
        if (areaChanged) {
            area = area.copyWith({.projects = projects});
            changed = true;
        }
    }
    if (changed)
        setList(std::move(next));
}

QStringList AreasNotifier::siblingIds(const std::optional<QString>& areaId,
                                      const std::optional<QString>& parentProjectId) const {
    // Follows the same lookup as orderProjectsLocal, so ids read before a move can be passed back
    // with the same area and parent to bring the earlier order back.
    for (const AreaWithProjects& area : currentList()) {
        if (!parentProjectId) {
            if (areaId && area.id() == *areaId)
                return treeIdsOf(area.projects());
            continue;
        }
        for (const ProjectWithSubprojects& project : area.projects())
            if (project.id() == *parentProjectId)
                return treeIdsOf(project.subprojects());
    }
    return {};
}

std::optional<ProjectTreePlace> AreasNotifier::takeProjectLocal(const QString& projectId) {
    if (!editable())
        return std::nullopt;
    QList<AreaWithProjects> next = currentList();
    for (AreaWithProjects& area : next) {
        QList<ProjectWithSubprojects> projects = area.projects();
        for (qsizetype i = 0; i < projects.size(); ++i) {
            if (projects[i].id() == projectId) {
                // The place is filled before removeAt, while `i` still points at the project.
                // Taking B from [A, B, C] records index 1, the position at which
                // restoreProjectLocal inserts it again.
                ProjectTreePlace place{area.id(), std::nullopt, i, projects[i], std::nullopt};
                projects.removeAt(i);
                area = area.copyWith({.projects = projects});
                setList(std::move(next));
                // The search has to end here, since `next` was moved into setList and the loop is
                // iterating over it.
                return place;
            }
            QList<Project> subprojects = projects[i].subprojects();
            for (qsizetype j = 0; j < subprojects.size(); ++j) {
                if (subprojects[j].id() != projectId)
                    continue;
                ProjectTreePlace place{area.id(), projects[i].id(), j, std::nullopt, subprojects[j]};
                subprojects.removeAt(j);
                projects[i] = projects[i].copyWith({.subprojects = subprojects});
                area = area.copyWith({.projects = projects});
                setList(std::move(next));
                return place;
            }
        }
    }
    return std::nullopt;
}

void AreasNotifier::restoreProjectLocal(const ProjectTreePlace& place) {
    if (!editable())
        return;
    QList<AreaWithProjects> next = currentList();
    for (AreaWithProjects& area : next) {
        if (area.id() != place.areaId)
            continue;
        QList<ProjectWithSubprojects> projects = area.projects();
        if (place.node) {
            // The project may be back in the list by now, so an entry with its id is removed first
            // and the captured copy takes its place without a duplicate. The clamp follows that
            // removal because the list may have shrunk: index 3 with one project left becomes 1,
            // the end.
            projects.removeIf([&place](const ProjectWithSubprojects& p) { return p.id() == place.node->id(); });
            projects.insert(std::clamp<qsizetype>(place.index, 0, projects.size()), *place.node);
        } else if (place.subproject && place.parentProjectId) {
            for (ProjectWithSubprojects& project : projects) {
                if (project.id() != *place.parentProjectId)
                    continue;
                QList<Project> subprojects = project.subprojects();
                // Same order as for a top-level project: remove by id, then clamp against the
                // shortened list. If the parent is no longer in this area, nothing is inserted.
                subprojects.removeIf([&place](const Project& p) { return p.id() == place.subproject->id(); });
                subprojects.insert(std::clamp<qsizetype>(place.index, 0, subprojects.size()), *place.subproject);
                project = project.copyWith({.subprojects = subprojects});
            }
        }
        area = area.copyWith({.projects = projects});
        setList(std::move(next));
        return;
    }
}

QCoro::Task<QList<Project>> ProjectsNotifier::build(Ref& ref) {
    m_repository = ref.watch(projectRepositoryProvider);
    // Keeps the notifier alive until listedIn has run after the read, as in AreasNotifier::build.
    auto keep = shared_from_this();
    auto repo = m_repository;
    auto reading = repo->readProjects(ref.cancelToken());
    CachedListRead<Project> read = co_await reading;
    co_return listedIn(ref.container(), std::move(read.items));
}

QList<Project> ProjectsNotifier::withoutTaken(QList<Project> items, const QSet<QString>& taken) const {
    // In a flat list a sub-project doesn't vanish with its parent, so the parent's id is tested
    // too. With P taken, [P, S under P, Q] becomes [Q].
    items.removeIf([&taken](const Project& project) {
        return taken.contains(project.id()) ||
               (project.parentProjectId() && taken.contains(*project.parentProjectId()));
    });
    return items;
}

std::shared_ptr<ProjectRepository> ProjectsNotifier::repository() {
    return ref().read(projectRepositoryProvider);
}

QCoro::Task<CachedListRead<Project>> ProjectsNotifier::fetch(std::shared_ptr<CancelToken> cancel) {
    auto repo = repository();
    auto reading = repo->readProjects(std::move(cancel));
    CachedListRead<Project> read = co_await reading;
    co_return read;
}

} // namespace korvella
