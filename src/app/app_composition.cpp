#include "app/app_composition.h"

#include "app/screen_registry.h"
#include "core/network/user_scoped_providers.h"
#include "core/services/change_dispatch.h"
#include "core/state/provider_container.h"
#include "data/session/session_providers.h"
#include "features/assistant/assistant_providers.h"
#include "features/connections/link_providers.h"
#include "features/favorites/favorite_providers.h"
#include "features/projects/project_providers.h"
#include "features/tags/entity_tags_cache.h"
#include "features/tasks/completed_tasks.h"
#include "features/tasks/task_list_sources.h"
#include "features/tasks/task_lookups.h"
#include "features/tasks/task_refresh_registration.h"
#include "features/tasks/tasks_notifier.h"
#include "shared/components/frames/page_header.h"

namespace korvella {

namespace {

void composeChangeDispatch(ChangeDispatch& dispatch) {
    registerTaskListRefreshes(dispatch);
    // The link and graph data go stale together; a reconnect of the realtime stream marks them too.
    dispatch.addInvalidation({ChangeKind::links}, entityLinksProvider, QStringLiteral("entityLinksProvider"));
    dispatch.addInvalidation({ChangeKind::links}, entitySuggestionsProvider,
                             QStringLiteral("entitySuggestionsProvider"));
    dispatch.addInvalidation({ChangeKind::links}, entityBacklinksProvider, QStringLiteral("entityBacklinksProvider"));
    dispatch.addInvalidation({ChangeKind::links}, suggestionsCountProvider, QStringLiteral("suggestionsCountProvider"));
    dispatch.addInvalidation({ChangeKind::links}, graphDataProvider, QStringLiteral("graphDataProvider"));
}

// The task lists' screens; each role shows its title until its screen is built.
void composeTaskScreens(ScreenRegistry& registry) {
    const auto placeholder = [](const RouteMatch& match, ProviderContainer&, AppRouter&) -> QWidget* {
        return new PlaceholderPage(match.route->title);
    };
    registry.add(QStringLiteral("today"), placeholder);
    registry.add(QStringLiteral("inbox"), placeholder);
    registry.add(QStringLiteral("tomorrow"), placeholder);
    registry.add(QStringLiteral("next7Days"), placeholder);
    registry.add(QStringLiteral("someday"), placeholder);
    registry.add(QStringLiteral("completed"), placeholder);
}

// In the order of the sign-out table; a stand-in goes where the list it stands for goes.
void composeUserScopedProviders(UserScopedProviders& providers) {
    providers.add(tasksProvider, QStringLiteral("tasksProvider"));
    providers.add(completedTasksProvider, QStringLiteral("completedTasksProvider"));
    providers.add(taskDescriptionCacheProvider, QStringLiteral("taskDescriptionCacheProvider"));
    providers.add(inboxNotesCountProvider, QStringLiteral("inboxNotesCountProvider"));
    providers.add(projectsProvider, QStringLiteral("projectsProvider"));
    providers.add(archivedProjectIdsProvider, QStringLiteral("archivedProjectIdsProvider"));
    providers.add(areasWithProjectsProvider, QStringLiteral("areasWithProjectsProvider"));
    providers.add(entityTagsCacheProvider, QStringLiteral("entityTagsCacheProvider"));
    providers.add(resolvedFavoritesProvider, QStringLiteral("resolvedFavoritesProvider"));
    providers.add(patchStatsProvider, QStringLiteral("patchStatsProvider"));
    providers.add(pinnedFiltersProvider, QStringLiteral("pinnedFiltersProvider"));
    providers.add(interactionsLoggerProvider, QStringLiteral("interactionsLoggerProvider"));
    providers.add(graphDataProvider, QStringLiteral("graphDataProvider"));
    providers.add(entityLinksProvider, QStringLiteral("entityLinksProvider"));
    providers.add(entitySuggestionsProvider, QStringLiteral("entitySuggestionsProvider"));
    providers.add(entityBacklinksProvider, QStringLiteral("entityBacklinksProvider"));
    providers.add(suggestionsCountProvider, QStringLiteral("suggestionsCountProvider"));
}

} // namespace

void composeApp(ProviderContainer& container) {
    addSessionScreens(*container.read(screenRegistryProvider));
    composeTaskScreens(*container.read(screenRegistryProvider));
    composeChangeDispatch(*container.read(changeDispatchProvider));
    composeUserScopedProviders(*container.read(userScopedProvidersProvider));
}

} // namespace korvella
