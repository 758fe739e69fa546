#pragma once

#include "core/state/future_provider.h"
#include "data/models/area.h"
#include "data/models/project.h"
#include "data/repositories/area_repository.h"
#include "data/repositories/project_repository.h"
#include "features/projects/cached_list_notifier.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace korvella {

// Where a project sat in the area tree: top level of an area, or under a parent project.
struct ProjectTreePlace {
    QString areaId;
    std::optional<QString> parentProjectId; // set for a sub-project
    qsizetype index = 0;
    std::optional<ProjectWithSubprojects> node; // a top-level project with its sub-projects
    std::optional<Project> subproject;          // a sub-project
};

// The areas with their project trees, as the sidebar draws them, in the server's order.
class AreasNotifier : public CachedListNotifier<AreaWithProjects> {
public:
    QCoro::Task<QList<AreaWithProjects>> build(Ref& ref) override;

    // Appends the area at the end.
    void insertLocal(const AreaWithProjects& area) { appendLocal(area); }
    // Inside that area's top-level projects: removes the one at fromIndex and inserts it at toIndex (an index
    // after the removal). Does nothing while nothing is loaded or when an index is out of range.
    void moveProjectLocal(const QString& areaId, qsizetype fromIndex, qsizetype toIndex);
    // The same inside the sub-projects of that top-level project of that area.
    void moveSubprojectLocal(const QString& areaId, const QString& parentProjectId, qsizetype fromIndex,
                             qsizetype toIndex);
    // Puts the siblings named in `projectIds` in that order: the top-level projects of `areaId`, or the
    // sub-projects of `parentProjectId` wherever it is. Siblings not named keep their place after the named
    // ones. Does nothing while nothing is loaded.
    void orderProjectsLocal(const std::optional<QString>& areaId, const std::optional<QString>& parentProjectId,
                            const QStringList& projectIds);
    // The sibling ids of that area (top level) or that parent, in tree order; empty when not found.
    QStringList siblingIds(const std::optional<QString>& areaId, const std::optional<QString>& parentProjectId) const;
    // Takes the project out of the tree; where it was, or none when the tree does not hold it.
    std::optional<ProjectTreePlace> takeProjectLocal(const QString& projectId);
    // Puts a taken project back where it was; nothing when its area (or parent) is gone meanwhile.
    void restoreProjectLocal(const ProjectTreePlace& place);

protected:
    QCoro::Task<CachedListRead<AreaWithProjects>> fetch(std::shared_ptr<CancelToken> cancel) override;
    QString logTag() const override { return QStringLiteral("[AreasNotifier]"); }
    QString createPath() const override { return QStringLiteral("/areas"); }
    // Drops taken areas, top-level projects and sub-projects.
    QList<AreaWithProjects> withoutTaken(QList<AreaWithProjects> items, const QSet<QString>& taken) const override;

private:
    std::shared_ptr<AreaRepository> repository();
    std::shared_ptr<AreaRepository> m_repository;
};

// Every project, top level and sub-projects alike, archived ones included, in the server's order.
class ProjectsNotifier : public CachedListNotifier<Project> {
public:
    QCoro::Task<QList<Project>> build(Ref& ref) override;

protected:
    QCoro::Task<CachedListRead<Project>> fetch(std::shared_ptr<CancelToken> cancel) override;
    QString logTag() const override { return QStringLiteral("[ProjectsNotifier]"); }
    QString createPath() const override { return QStringLiteral("/projects"); }
    // Drops taken projects and the sub-projects taken with them.
    QList<Project> withoutTaken(QList<Project> items, const QSet<QString>& taken) const override;

private:
    std::shared_ptr<ProjectRepository> repository();
    std::shared_ptr<ProjectRepository> m_repository;
};

} // namespace korvella
