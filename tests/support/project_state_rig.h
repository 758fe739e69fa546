/*
 * Runs the real area, project and section state on top of fake repositories, inside one provider
 * container. A test builds the rig with its starting lists and calls load(), which subscribes to
 * both lists and runs their first load. It then acts through the mutation accessors, calls
 * settle() to let pending work finish, and reads the ids back. Scripted outcomes and recorded
 * writes are reached through the fakes, which the rig and the container share.
 */
#pragma once

#include "core/state/provider_container.h"
#include "core/storage/preferences_store.h"
#include "core/storage/storage_providers.h"
#include "core/time/clock.h"
#include "features/projects/project_mutations.h"
#include "features/projects/project_providers.h"
#include "features/projects/section_mutations.h"
#include "features/projects/section_providers.h"
#include "features/tasks/completed_tasks.h"
#include "features/tasks/tasks_notifier.h"
#include "support/manual_timers.h"
#include "support/project_fixtures.h"
#include "support/run_sync.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <memory>

namespace korvella::test {

// Replaces the task loading with a fixed list. Each build answers with a copy of it, so a rebuild
// starts again from the tasks given to the rig.
class ProjectRigTasks final : public TasksNotifier {
public:
    explicit ProjectRigTasks(QList<Task> tasks)
        : m_tasks(std::move(tasks)) {}
    QCoro::Task<QList<Task>> build(Ref&) override { co_return m_tasks; }

private:
    QList<Task> m_tasks;
};

// Does the same for the completed tasks, so active and completed lists are set independently.
class ProjectRigCompleted final : public CompletedTasks {
public:
    explicit ProjectRigCompleted(QList<Task> tasks)
        : m_tasks(std::move(tasks)) {}
    QCoro::Task<QList<Task>> build(Ref&) override { co_return m_tasks; }

private:
    QList<Task> m_tasks;
};

// A container whose area, project and section repositories are fakes, with a fixed clock, manual timers, a
// preferences store in a temporary folder and given active and completed tasks.
struct ProjectStateRig {
    // The container comes last because its overrides take the addresses of `clock` and `timers`
    // and the raw pointer from `store`, which must exist by then. The two task lists are captured
    // by value, so a notifier can be created more than once from the same data.
    explicit ProjectStateRig(QList<AreaWithProjects> tree = {}, QList<Project> projects = {},
                             QList<Section> sections = {}, QList<Task> active = {}, QList<Task> completed = {})
        : areas(std::make_shared<FakeAreaRepository>(std::move(tree)))
        , projectsRepo(std::make_shared<FakeProjectRepository>(std::move(projects)))
        , sectionsRepo(std::make_shared<FakeSectionRepository>(std::move(sections)))
        , store(std::make_unique<PreferencesStore>(dir.path()))
        , container{
              areaRepositoryProvider.overrideWithValue(std::static_pointer_cast<AreaRepository>(areas)),
              projectRepositoryProvider.overrideWithValue(std::static_pointer_cast<ProjectRepository>(projectsRepo)),
              sectionRepositoryProvider.overrideWithValue(std::static_pointer_cast<SectionRepository>(sectionsRepo)),
              projectClockProvider.overrideWithValue(&clock),
              projectTimersProvider.overrideWithValue(&timers),
              appPreferencesProvider.overrideWithValue(store.get()),
              tasksProvider.overrideWith([active] { return std::make_shared<ProjectRigTasks>(active); }),
              completedTasksProvider.overrideWith(
                  [completed] { return std::make_shared<ProjectRigCompleted>(completed); })} {}

    // Loads both lists (and keeps them loaded).
    void load() {
        // Both subscriptions are kept in members so that they last beyond this call, and both are
        // in place before either load is run to its end.
        areasSub = container.listen(areasWithProjectsProvider, [](const auto&) {});
        projectsSub = container.listen(projectsProvider, [](const auto&) {});
        runSync(container.future(areasWithProjectsProvider));
        runSync(container.future(projectsProvider));
    }
    void settle() {
        // Handling one event can post another, so several passes are made. They do not wait for
        // time to pass. The flush comes last to take in state changes made by those events.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        container.flush();
    }

    // A list without a value reads as empty, so an empty result can also mean that load() has not
    // run.
    QStringList projectIds() { return recordIds(container.read(projectsProvider).valueOr({})); }
    QStringList areaIds() { return recordIds(container.read(areasWithProjectsProvider).valueOr({})); }
    // Gives only the ids directly under the area, not those of nested sub-projects. An unknown
    // area gives the same empty list as one without projects.
    QStringList treeProjectIds(const char* areaId) {
        for (const AreaWithProjects& area : container.read(areasWithProjectsProvider).valueOr({}))
            if (area.id() == QString::fromLatin1(areaId))
                return recordIds(area.projects());
        return {};
    }
    AreaMutations& areaMutations() { return container.read(areaMutationsProvider.notifier()); }
    ProjectMutations& projectMutations() { return container.read(projectMutationsProvider.notifier()); }
    SectionMutations& sectionMutations() { return container.read(sectionMutationsProvider.notifier()); }

    // Time stands at noon UTC on 9 March 2026 unless a test moves the clock.
    ManualClock clock{DateTime::utc(2026, 3, 9, 12)};
    ManualTimers timers;
    QTemporaryDir dir;
    std::shared_ptr<FakeAreaRepository> areas;
    std::shared_ptr<FakeProjectRepository> projectsRepo;
    std::shared_ptr<FakeSectionRepository> sectionsRepo;
    // Declared after `dir`, which provides its path, and before `container`, which holds a raw
    // pointer to it. Destruction runs in reverse, so the container goes first, then the store,
    // then the folder.
    std::unique_ptr<PreferencesStore> store;
    ProviderContainer container;
    // Declared after the container so that the subscriptions are released before it is destroyed.
    Subscription areasSub;
    Subscription projectsSub;
};

} // namespace korvella::test
