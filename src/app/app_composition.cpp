#include "app/app_composition.h"

#include "app/app_router.h"
#include "app/notification_host.h"
#include "app/reminder_composition.h"
#include "app/screen_registry.h"
#include "app/settings/quick_capture_settings.h"
#include "app/settings/settings_screen.h"
#include "app/shell/customize_bottom_bar_screen.h"
#include "app/shell/customize_sidebar_screen.h"
#include "core/async/detached.h"
#include "core/network/user_scoped_providers.h"
#include "core/services/change_dispatch.h"
#include "core/state/provider_container.h"
#include "core/storage/storage_providers.h"
#include "data/session/session_providers.h"
#include "data/sync/sync_providers.h"
#include "features/account/active_sessions_screen.h"
#include "features/account/profile_screen.h"
#include "features/assistant/assistant_providers.h"
#include "features/assistant/chat_registration.h"
#include "features/assistant/permissions/action_permissions_screen.h"
#include "features/assistant/permissions/ai_data_access_rows.h"
#include "features/attachments/attachment_providers.h"
#include "features/attachments/attachments_sheet.h"
#include "features/calendar/calendar_event_providers.h"
#include "features/calendar/calendar_preferences.h"
#include "features/calendar/calendar_screen.h"
#include "features/calendar/calendar_settings_section.h"
#include "features/calendar/calendar_state.h"
#include "features/calendar/date_page.h"
#include "features/calendar/event_agenda.h"
#include "features/connections/alias_providers.h"
#include "features/connections/link_providers.h"
#include "features/favorites/favorite_providers.h"
#include "features/favorites/favorites_screen.h"
#include "features/filters/filter_editor_sheet.h"
#include "features/filters/filter_results_screen.h"
#include "features/goals/goal_celebration.h"
#include "features/goals/goal_detail_screen.h"
#include "features/goals/goal_providers.h"
#include "features/goals/goals_notifier.h"
#include "features/goals/goals_screen.h"
#include "features/graph/connections_graph_screen.h"
#include "features/graph/graph_view_state.h"
#include "features/habits/habit_detail_screen.h"
#include "features/habits/habit_editor.h"
#include "features/habits/habit_milestones.h"
#include "features/habits/habit_mutations.h"
#include "features/habits/habit_providers.h"
#include "features/habits/habit_reminders.h"
#include "features/habits/habits_screen.h"
#include "features/habits/today_habits_section.h"
#include "features/help/help_guides.h"
#include "features/help/help_pages.h"
#include "features/knowledge/knowledge_providers.h"
#include "features/knowledge/knowledge_screen.h"
#include "features/memories/looking_back_bar.h"
#include "features/memories/looking_back_setting_row.h"
#include "features/memories/memories_history_screen.h"
#include "features/memories/memories_manage_screen.h"
#include "features/memories/memory_providers.h"
#include "features/notes/daily_note_cards.h"
#include "features/notes/daily_note_notifier.h"
#include "features/notes/daily_note_preferences.h"
#include "features/notes/daily_note_save_location.h"
#include "features/notes/note_detail_providers.h"
#include "features/notes/note_detail_screen.h"
#include "features/notes/note_providers.h"
#include "features/notes/notes_notifier.h"
#include "features/notes/notes_screen.h"
#include "features/notes/scratch_pad_notifier.h"
#include "features/notifications/reminder_passes.h"
#include "features/people/archived_organizations_screen.h"
#include "features/people/archived_people_screen.h"
#include "features/people/organization_detail_screen.h"
#include "features/people/organization_providers.h"
#include "features/people/organizations_screen.h"
#include "features/people/people_dialogs.h"
#include "features/people/people_providers.h"
#include "features/people/people_screen.h"
#include "features/people/person_detail_screen.h"
#include "features/projects/archived_projects_screen.h"
#include "features/projects/area_screen.h"
#include "features/projects/move_to_picker.h"
#include "features/projects/note_group_list.h"
#include "features/projects/project_providers.h"
#include "features/projects/project_screen.h"
#include "features/projects/section_providers.h"
#include "features/quick_add/quick_add_modal.h"
#include "features/scheduling/scheduling_views.h"
#include "features/search/search_providers.h"
#include "features/settings/synced_toggles.h"
#include "features/statistics/activity_card.h"
#include "features/statistics/gamification_providers.h"
#include "features/statistics/statistics_screen.h"
#include "features/statistics/year_in_review_screen.h"
#include "features/tags/entity_tags_cache.h"
#include "features/tags/tag_contents_screen.h"
#include "features/tags/tag_providers.h"
#include "features/task_detail/task_detail_screen.h"
#include "features/tasks/completed_tasks.h"
#include "features/tasks/completed_tasks_screen.h"
#include "features/tasks/inbox_screen.h"
#include "features/tasks/next7_days_screen.h"
#include "features/tasks/someday_screen.h"
#include "features/tasks/task_list_sources.h"
#include "features/tasks/task_lookups.h"
#include "features/tasks/task_refresh_registration.h"
#include "features/tasks/tasks_notifier.h"
#include "features/tasks/today_screen.h"
#include "features/tasks/tomorrow_screen.h"
#include "features/updates/update_providers.h"
#include "features/updates/update_settings_card.h"
#include "features/versions/version_sheets.h"
#include "features/weather/weather_chip.h"
#include "features/weather/weather_providers.h"
#include "features/weather/weather_settings.h"
#include "shared/components/hooks/entity_sheets_hooks.h"
#include "shared/components/hooks/filter_editor_hooks.h"
#include "shared/components/hooks/list_slot_hooks.h"
#include "shared/components/hooks/profile_hooks.h"
#include "shared/components/hooks/quick_add_hook.h"
#include "shared/components/hooks/scheduling_hooks.h"
#include "shared/components/hooks/settings_screen_hooks.h"
#include "shared/utils/network_image.h"

namespace korvella {

namespace {

void composeChangeDispatch(ChangeDispatch& dispatch) {
    registerTaskListRefreshes(dispatch);
    dispatch.addRefresh({ChangeKind::goals}, goalsProvider, QStringLiteral("goalsProvider"),
                        [](ProviderContainer& c) { return c.read(goalsProvider.notifier()).silentRefresh(); });
    // An open goal page reads its progress log and linked tasks from the server: a progress entry replayed from the
    // offline queue, or a linked task changed on another device, shows there too.
    dispatch.addInvalidation({ChangeKind::goals}, goalProgressHistoryProvider,
                             QStringLiteral("goalProgressHistoryProvider"));
    dispatch.addInvalidation({ChangeKind::goals, ChangeKind::tasks}, goalTasksProvider,
                             QStringLiteral("goalTasksProvider"));
    // A person's organization name is joined by the server: an organization's change reloads the people too.
    dispatch.addRefresh({ChangeKind::people, ChangeKind::organizations}, peopleProvider,
                        QStringLiteral("peopleProvider"),
                        [](ProviderContainer& c) { return c.read(peopleProvider.notifier()).silentRefresh(); });
    dispatch.addRefresh({ChangeKind::organizations}, organizationsProvider, QStringLiteral("organizationsProvider"),
                        [](ProviderContainer& c) { return c.read(organizationsProvider.notifier()).silentRefresh(); });
    // The server counts a habit's figures from its check-ins: a change of either reloads the list.
    dispatch.addRefresh({ChangeKind::habits, ChangeKind::habitCheckins}, habitsProvider,
                        QStringLiteral("habitsProvider"),
                        [](ProviderContainer& c) { return c.read(habitsProvider.notifier()).refresh(); });
    dispatch.addRefresh({ChangeKind::tags}, tagsProvider, QStringLiteral("tagsProvider"),
                        [](ProviderContainer& c) { return c.read(tagsProvider.notifier()).silentRefresh(); });
    dispatch.addRefresh({ChangeKind::favorites}, favoritesProvider, QStringLiteral("favoritesProvider"),
                        [](ProviderContainer& c) { return c.read(favoritesProvider.notifier()).silentRefresh(); });
    // The link and graph data go stale together; a reconnect of the realtime stream marks them too.
    dispatch.addInvalidation({ChangeKind::links}, entityLinksProvider, QStringLiteral("entityLinksProvider"));
    dispatch.addInvalidation({ChangeKind::links}, entitySuggestionsProvider,
                             QStringLiteral("entitySuggestionsProvider"));
    dispatch.addInvalidation({ChangeKind::links}, entityBacklinksProvider, QStringLiteral("entityBacklinksProvider"));
    dispatch.addInvalidation({ChangeKind::links}, suggestionsCountProvider, QStringLiteral("suggestionsCountProvider"));
    dispatch.addInvalidation({ChangeKind::links}, graphDataProvider, QStringLiteral("graphDataProvider"));
    // The server logs alias writes, and the aliases it derives from notes, as "links" changes.
    dispatch.addInvalidation({ChangeKind::links}, entityAliasesProvider, QStringLiteral("entityAliasesProvider"));
    // Read and waited for like the other cached lists: a re-read cut short (the connection dropped right after the
    // feed named the change) holds the cursor, instead of leaving the cache without the change for good.
    dispatch.addRefresh({ChangeKind::filters}, pinnedFiltersProvider, QStringLiteral("pinnedFiltersProvider"),
                        [](ProviderContainer& c) { return c.read(pinnedFiltersProvider.notifier()).silentRefresh(); });
}

// The task lists' screens.
void composeTaskScreens(ScreenRegistry& registry) {
    registry.add(QStringLiteral("today"), [](const RouteMatch&, ProviderContainer& c, AppRouter& router) -> QWidget* {
        return new TodayScreen(c, &router);
    });
    registry.add(QStringLiteral("inbox"), [](const RouteMatch&, ProviderContainer& c, AppRouter& router) -> QWidget* {
        return new InboxScreen(c, &router);
    });
    registry.add(QStringLiteral("tomorrow"),
                 [](const RouteMatch&, ProviderContainer& c, AppRouter& router) -> QWidget* {
                     return new TomorrowScreen(c, &router);
                 });
    registry.add(QStringLiteral("next7Days"),
                 [](const RouteMatch&, ProviderContainer& c, AppRouter& router) -> QWidget* {
                     return new Next7DaysScreen(c, &router);
                 });
    registry.add(QStringLiteral("someday"), [](const RouteMatch&, ProviderContainer& c, AppRouter& router) -> QWidget* {
        return new SomedayScreen(c, &router);
    });
    registry.add(QStringLiteral("completed"),
                 [](const RouteMatch&, ProviderContainer& c, AppRouter& router) -> QWidget* {
                     return new CompletedTasksScreen(c, &router);
                 });
    registry.add(QStringLiteral("taskDetail"),
                 [](const RouteMatch& match, ProviderContainer& c, AppRouter& router) -> QWidget* {
                     return new TaskDetailScreen(c, &router, match.param(QStringLiteral("id")).value_or(QString()));
                 });
}

// In the order of the sign-out table; a stand-in goes where the list it stands for goes.
void composeUserScopedProviders(UserScopedProviders& providers) {
    providers.add(tasksProvider, QStringLiteral("tasksProvider"));
    providers.add(completedTasksProvider, QStringLiteral("completedTasksProvider"));
    providers.add(taskDescriptionCacheProvider, QStringLiteral("taskDescriptionCacheProvider"));
    providers.add(inboxNotesCountProvider, QStringLiteral("inboxNotesCountProvider"));
    providers.add(goalsProvider, QStringLiteral("goalsProvider"));
    providers.add(habitsProvider, QStringLiteral("habitsProvider"));
    providers.add(habitsTouchedTodayProvider, QStringLiteral("habitsTouchedTodayProvider"));
    providers.add(habitMilestoneProvider, QStringLiteral("habitMilestoneProvider"));
    providers.add(habitMutationsProvider, QStringLiteral("habitMutationsProvider"));
    providers.add(archivedProjectIdsProvider, QStringLiteral("archivedProjectIdsProvider"));
    providers.add(tagsProvider, QStringLiteral("tagsProvider"));
    providers.add(entityTagsCacheProvider, QStringLiteral("entityTagsCacheProvider"));
    providers.add(favoritesProvider, QStringLiteral("favoritesProvider"));
    providers.add(resolvedFavoritesProvider, QStringLiteral("resolvedFavoritesProvider"));
    // The calendar's view state, display preferences, today's dismissals and connected accounts. Events are not
    // in the change feed: a range is fetched whenever it is watched.
    providers.add(calendarProvider, QStringLiteral("calendarProvider"));
    providers.add(calendarPreferencesProvider, QStringLiteral("calendarPreferencesProvider"));
    providers.add(dismissedEventsProvider, QStringLiteral("dismissedEventsProvider"));
    providers.add(googleCalendarAccountsProvider, QStringLiteral("googleCalendarAccountsProvider"));
    providers.add(patchStatsProvider, QStringLiteral("patchStatsProvider"));
    providers.add(pinnedFiltersProvider, QStringLiteral("pinnedFiltersProvider"));
    providers.add(activeFilterProvider, QStringLiteral("activeFilterProvider"));
    providers.add(activePinnedFilterIdProvider, QStringLiteral("activePinnedFilterIdProvider"));
    providers.add(interactionsLoggerProvider, QStringLiteral("interactionsLoggerProvider"));
    providers.add(graphDataProvider, QStringLiteral("graphDataProvider"));
    providers.add(entityLinksProvider, QStringLiteral("entityLinksProvider"));
    providers.add(entitySuggestionsProvider, QStringLiteral("entitySuggestionsProvider"));
    providers.add(entityBacklinksProvider, QStringLiteral("entityBacklinksProvider"));
    providers.add(suggestionsCountProvider, QStringLiteral("suggestionsCountProvider"));
    providers.add(entityAliasesProvider, QStringLiteral("entityAliasesProvider"));
    // The graph's view state goes with its user; the kinds shown and the two switches stay.
    providers.add(graphSelectedNodeProvider, QStringLiteral("graphSelectedNodeProvider"));
    providers.add(graphFocusEntityProvider, QStringLiteral("graphFocusEntityProvider"));
    providers.add(graphContextEntityProvider, QStringLiteral("graphContextEntityProvider"));
    providers.add(graphSearchQueryProvider, QStringLiteral("graphSearchQueryProvider"));
    providers.add(graphHighlightedPathProvider, QStringLiteral("graphHighlightedPathProvider"));
    providers.add(graphDensityProvider, QStringLiteral("graphDensityProvider"));
    providers.add(filteredGraphDataProvider, QStringLiteral("filteredGraphDataProvider"));
    providers.add(graphSearchResultsProvider, QStringLiteral("graphSearchResultsProvider"));
    providers.add(graphSearchMatchesProvider, QStringLiteral("graphSearchMatchesProvider"));
    // A card still open at sign-out would show one user's goal to the next.
    providers.add(goalCelebrationProvider, QStringLiteral("goalCelebrationProvider"));
    providers.add(gamificationProgressProvider, QStringLiteral("gamificationProgressProvider"));
    // What the assistant knows about the user. Not in the change feed: the chat refreshes it after its tools ran.
    providers.add(knowledgeEntitiesProvider, QStringLiteral("knowledgeEntitiesProvider"));
    providers.add(pendingPatchesProvider, QStringLiteral("pendingPatchesProvider"));
    providers.add(profileSummaryProvider, QStringLiteral("profileSummaryProvider"));
}

// Areas, projects and sections: the change feed's refreshes and the user's lists that sign-out drops.
void composeProjects(ChangeDispatch& dispatch, UserScopedProviders& providers) {
    dispatch.addRefresh({ChangeKind::projects}, projectsProvider, QStringLiteral("projectsProvider"),
                        [](ProviderContainer& c) { return c.read(projectsProvider.notifier()).silentRefresh(); });
    // The tree carries the projects too: a project made or changed elsewhere reaches the sidebar with it.
    dispatch.addRefresh({ChangeKind::areas, ChangeKind::projects}, areasWithProjectsProvider,
                        QStringLiteral("areasWithProjectsProvider"), [](ProviderContainer& c) {
                            return c.read(areasWithProjectsProvider.notifier()).silentRefresh();
                        });
    dispatch.addInvalidation({ChangeKind::sections}, projectSectionsProvider,
                             QStringLiteral("projectSectionsProvider"));
    // The server's counts behind the progress rings: tasks changed elsewhere move them too.
    dispatch.addInvalidation({ChangeKind::tasks}, projectProgressCountsProvider,
                             QStringLiteral("projectProgressCountsProvider"));
    providers.add(projectsProvider, QStringLiteral("projectsProvider"));
    providers.add(areasWithProjectsProvider, QStringLiteral("areasWithProjectsProvider"));
    // Contacts and their organizations follow the areas and projects.
    providers.add(peopleProvider, QStringLiteral("peopleProvider"));
    providers.add(organizationsProvider, QStringLiteral("organizationsProvider"));
    providers.add(projectSectionsProvider, QStringLiteral("projectSectionsProvider"));
    providers.add(allAreasProvider, QStringLiteral("allAreasProvider"));
    providers.add(projectProgressCountsProvider, QStringLiteral("projectProgressCountsProvider"));
}

// Notes: the change feed's refresh of the list (also run by the global refresh) and the user's notes that
// sign-out drops. The daily note registers its own refresh.
void composeNotes(ChangeDispatch& dispatch, UserScopedProviders& providers) {
    dispatch.addRefresh({ChangeKind::notes}, notesProvider, QStringLiteral("notesProvider"),
                        [](ProviderContainer& c) { return c.read(notesProvider.notifier()).silentRefresh(); });
    providers.add(notesProvider, QStringLiteral("notesProvider"));
    providers.add(noteDetailFullProvider, QStringLiteral("noteDetailFullProvider"));
    providers.add(noteFilterProvider, QStringLiteral("noteFilterProvider"));
}

// Today's daily note and the scratch pad: refreshed with the notes, one user's state dropped at sign-out (the
// daily note's destination and collapsed flag, the scratch pad's visibility, focus requests and hotkey stay).
void composeDailyNoteAndScratchPad(ProviderContainer& container) {
    container.read(changeDispatchProvider)
        ->addRefresh({ChangeKind::notes}, dailyNoteProvider, QStringLiteral("dailyNoteProvider"),
                     &refreshDailyNoteIfLoaded, RefreshCounting::ignored);
    UserScopedProviders& providers = *container.read(userScopedProvidersProvider);
    providers.add(dailyNoteProvider, QStringLiteral("dailyNoteProvider"));
    providers.add(dailyNoteEnabledProvider, QStringLiteral("dailyNoteEnabledProvider"));
    providers.add(scratchPadProvider, QStringLiteral("scratchPadProvider"));
    container.read(settingsScreenHooksProvider)->dailyNote = dailyNoteSettingsToggle();
}

// The notes screen. The palette's "Create Note" (an "Untitled" note, opened) is in commandPaletteHooksProvider.
void composeNotesScreens(ScreenRegistry& screens) {
    screens.add(QStringLiteral("notes"), [](const RouteMatch&, ProviderContainer& c, AppRouter& router) -> QWidget* {
        return new NotesScreen(c, &router);
    });
}

// The daily note's views in other features' screens: the "Today's note" card in the day lists (collapsible on
// compact windows) and the "Save location" row of the settings screen.
void composeDailyNoteViews(ProviderContainer& container) {
    container.read(listSlotHooksProvider)->dailyNoteCard = [](ProviderContainer& c, bool compact,
                                                              QWidget* parent) -> QWidget* {
        return new TodayNoteCard(c, c.read(appRouterProvider).get(), compact, parent);
    };
    container.read(settingsScreenHooksProvider)->dailyNoteSaveLocation =
        [](ProviderContainer& c, RouteNavigator*) -> QWidget* { return new DailyNoteSaveLocationSetting(c); };
}

// Notes in the task lists' places: the Inbox's Notes group (the project and area screens show theirs directly).
void composeNotePlaces(ProviderContainer& container) {
    container.read(listSlotHooksProvider)->inboxNotes = &makeInboxNoteGroup;
}

// Attachments: the lists and the private folder of downloads (removed with its files at sign-out), and the
// "Attachments" sheet of a task's or a note's menu.
void composeAttachments(ProviderContainer& container) {
    UserScopedProviders& providers = *container.read(userScopedProvidersProvider);
    providers.add(entityAttachmentsProvider, QStringLiteral("entityAttachmentsProvider"));
    providers.add(attachmentDownloadFolderProvider, QStringLiteral("attachmentDownloadFolderProvider"));
    container.read(entitySheetsHooksProvider)->showAttachmentsSheet = [](ProviderContainer& c, QWidget* context,
                                                                         QString kind, QString id) {
        return attachmentsSheetClosed(openAttachmentsSheet(c, context, kind, id));
    };
}

// The forecast's views: the chips of Today, Tomorrow and Next 7 Days, and the place and unit rows of the
// settings screen's "Weather" card.
void composeWeatherViews(ProviderContainer& container) {
    ListSlotHooks& lists = *container.read(listSlotHooksProvider);
    lists.weatherChip = &makeWeatherChip;
    lists.dayWeatherChip = &makeDayWeatherChip;
    SettingsScreenHooks& settings = *container.read(settingsScreenHooksProvider);
    settings.weatherLocation = &makeWeatherLocationSetting;
    settings.weatherUnits = &makeWeatherUnitsSetting;
}

// The calendar screen ("/calendar") and the calendar's views in other screens: the day agendas above Today and
// Tomorrow, the events under each day of Next 7 Days, a date's page ("/dates/<yyyy-MM-dd>"), and the connected accounts
// in the settings screen's "Integrations" card.
void composeCalendarViews(ProviderContainer& container) {
    ListSlotHooks& lists = *container.read(listSlotHooksProvider);
    lists.dayAgenda = [](ProviderContainer& c, Date day, const QString& emptyText, QWidget* parent) -> QWidget* {
        return makeDayAgenda(c, day, emptyText, parent, c.read(appRouterProvider).get());
    };
    lists.dayEvents = [](ProviderContainer& c, Date day, QWidget* parent) -> QWidget* {
        return makeDayEvents(c, day, parent, c.read(appRouterProvider).get());
    };
    container.read(screenRegistryProvider)
        ->add(QStringLiteral("calendar"), [](const RouteMatch&, ProviderContainer& c, AppRouter& router) -> QWidget* {
            return new CalendarScreen(c, &router);
        });
    container.read(screenRegistryProvider)
        ->add(QStringLiteral("date"), [](const RouteMatch& match, ProviderContainer& c, AppRouter& router) -> QWidget* {
            return new DatePage(c, &router, match.param(QStringLiteral("date")).value_or(QString()));
        });
    container.read(settingsScreenHooksProvider)->calendarIntegrations =
        [](ProviderContainer& c, RouteNavigator*) -> QWidget* { return new GoogleCalendarSettingsSection(c); };
}

// Lays the habit reminders out again after the habit-tracking switch changed.
QCoro::Task<> rerunHabitReminderScheduler(ProviderContainer& container) {
    const std::shared_ptr<HabitReminderScheduler> scheduler = container.read(habitReminderSchedulerProvider);
    if (!scheduler)
        co_return;
    auto running = scheduler->run(container);
    co_await running;
}

// The habit views in other features' screens and the settings switch's follow-up; the list's refresh and the
// user's habit state are registered with the other lists.
void composeHabits(ProviderContainer& container) {
    container.read(settingsScreenHooksProvider)->rerunHabitReminders = &rerunHabitReminderScheduler;
    // Today shows the habits still due; opening it fetches the figures again when they are older than 30 s.
    container.read(listSlotHooksProvider)->habits = [](ProviderContainer& c, bool collapsed,
                                                       std::function<void()> onToggle, QWidget* parent) -> QWidget* {
        if (c.read(habitTrackingProvider) && !c.read(habitsProvider).isLoading())
            detach(c.read(habitsProvider.notifier()).refreshIfStale(), QStringLiteral("[TodayHabits]"));
        return makeTodayHabitsSection(c, collapsed, std::move(onToggle), parent, c.read(appRouterProvider).get());
    };
    ScreenRegistry& screens = *container.read(screenRegistryProvider);
    screens.add(QStringLiteral("habits"), [](const RouteMatch&, ProviderContainer& c, AppRouter& router) -> QWidget* {
        return new HabitsScreen(c, &router, &openHabitEditor);
    });
    screens.add(QStringLiteral("habit"),
                [](const RouteMatch& match, ProviderContainer& c, AppRouter& router) -> QWidget* {
                    return new HabitDetailPage(c, &router, match.param(QStringLiteral("id")).value_or(QString()));
                });
}

// The goals page ("/goals") and a goal's page ("/goals/<id>").
void composeGoalScreens(ScreenRegistry& screens) {
    screens.add(QStringLiteral("goals"), [](const RouteMatch&, ProviderContainer& c, AppRouter& router) -> QWidget* {
        return new GoalsScreen(c, &router);
    });
    screens.add(QStringLiteral("goal"),
                [](const RouteMatch& match, ProviderContainer& c, AppRouter& router) -> QWidget* {
                    return new GoalDetailPage(c, &router, match.param(QStringLiteral("id")).value_or(QString()));
                });
}

// The people and organization pages: the lists, a person's and an organization's page, and their archives.
void composePeopleScreens(ScreenRegistry& screens) {
    screens.add(QStringLiteral("organizations"),
                [](const RouteMatch&, ProviderContainer& c, AppRouter& router) -> QWidget* {
                    return new OrganizationsScreen(c, &router);
                });
    screens.add(QStringLiteral("archivedOrganizations"),
                [](const RouteMatch&, ProviderContainer& c, AppRouter& router) -> QWidget* {
                    return new ArchivedOrganizationsScreen(c, &router);
                });
    screens.add(QStringLiteral("person"),
                [](const RouteMatch& match, ProviderContainer& c, AppRouter& router) -> QWidget* {
                    return new PersonDetailPage(c, &router, match.param(QStringLiteral("id")).value_or(QString()));
                });
    screens.add(QStringLiteral("organization"),
                [](const RouteMatch& match, ProviderContainer& c, AppRouter& router) -> QWidget* {
                    return new OrganizationDetailPage(c, &router,
                                                      match.param(QStringLiteral("id")).value_or(QString()));
                });
    screens.add(QStringLiteral("people"), [](const RouteMatch&, ProviderContainer& c, AppRouter& router) -> QWidget* {
        return new PeopleScreen(c, &router);
    });
    screens.add(QStringLiteral("archivedPeople"),
                [](const RouteMatch&, ProviderContainer& c, AppRouter& router) -> QWidget* {
                    return new ArchivedPeopleScreen(c, &router);
                });
}

// The project and area screens.
void composeProjectScreens(ScreenRegistry& screens) {
    screens.add(QStringLiteral("project"),
                [](const RouteMatch& match, ProviderContainer& c, AppRouter& router) -> QWidget* {
                    return new ProjectScreen(c, &router, match.param(QStringLiteral("id")).value_or(QString()));
                });
    screens.add(QStringLiteral("area"),
                [](const RouteMatch& match, ProviderContainer& c, AppRouter& router) -> QWidget* {
                    return new AreaScreen(c, &router, match.param(QStringLiteral("id")).value_or(QString()));
                });
}

// The connections graph ("/graph").
void composeGraphScreen(ScreenRegistry& screens) {
    screens.add(QStringLiteral("graph"), [](const RouteMatch&, ProviderContainer& c, AppRouter& router) -> QWidget* {
        return new ConnectionsGraphScreen(c, &router);
    });
}

// The note page ("/notes/<id>", with the mention to reveal).
void composeNoteDetailScreen(ScreenRegistry& screens) {
    screens.add(QStringLiteral("noteDetail"),
                [](const RouteMatch& match, ProviderContainer& c, AppRouter& router) -> QWidget* {
                    return new NoteDetailScreen(c, &router, match.param(QStringLiteral("id")).value_or(QString()),
                                                match.queryValue(QStringLiteral("mention")),
                                                match.queryValue(QStringLiteral("mentionName")));
                });
}

// The Move-to sheet behind a row's and the bulk bar's "Move to location". The hooks live in this container.
void composeLocationHooks(ProviderContainer& container, SchedulingHooks& hooks) {
    hooks.showMoveToPicker = [&container](QWidget* context) { return showMoveToPickerSheet(container, context); };
}

// The people dialogs' created toasts: their "View" pushes on this container's router.
void composePeopleDialogs(ProviderContainer& container) {
    *container.read(peopleRouteOpenerProvider) = [](ProviderContainer& c, const QString& location) {
        pushRoute(c, location);
    };
}

// Quick add: the modal behind openQuickAdd; its "View" pushes on this container's router.
void composeQuickAdd(ProviderContainer& container) {
    *container.read(quickAddBindingProvider) =
        quickAddHandler([](ProviderContainer& c, const QString& location) { pushRoute(c, location); });
}

// The search state the palette keeps for the signed-in user; the help guides' list and reader.
void composeSearchAndHelp(ProviderContainer& container) {
    container.read(userScopedProvidersProvider)->add(recentSearchesProvider, QStringLiteral("recentSearchesProvider"));
    ScreenRegistry& screens = *container.read(screenRegistryProvider);
    screens.add(QStringLiteral("help"), [](const RouteMatch&, ProviderContainer&, AppRouter& router) -> QWidget* {
        return new HelpCenterPage(helpGuides(), &router);
    });
    screens.add(QStringLiteral("helpGuide"),
                [](const RouteMatch& match, ProviderContainer& c, AppRouter& router) -> QWidget* {
                    return new GuidePage(helpGuides(), match.param(QStringLiteral("slug")).value_or(QString()), &router,
                                         *c.read(helpTimersProvider));
                });
}

// The Favorites page.
void composeFavoritesScreen(ScreenRegistry& screens) {
    screens.add(QStringLiteral("favorites"),
                [](const RouteMatch&, ProviderContainer& c, AppRouter& router) -> QWidget* {
                    return new FavoritesScreen(c, &router);
                });
}

// The pages that customise the sidebar and the bottom bar.
void composeCustomizeScreens(ScreenRegistry& screens) {
    screens.add(QStringLiteral("sidebarSettings"),
                [](const RouteMatch&, ProviderContainer& c, AppRouter& router) -> QWidget* {
                    return new CustomizeSidebarScreen(c, &router);
                });
    screens.add(QStringLiteral("bottomBarSettings"),
                [](const RouteMatch&, ProviderContainer& c, AppRouter& router) -> QWidget* {
                    return new CustomizeBottomBarScreen(c, &router);
                });
}

// The account pages: the profile and its list of signed-in sessions.
void composeAccountScreens(ScreenRegistry& screens) {
    screens.add(QStringLiteral("profile"), [](const RouteMatch&, ProviderContainer& c, AppRouter& router) -> QWidget* {
        return new ProfileScreen(c, &router);
    });
    screens.add(QStringLiteral("sessions"), [](const RouteMatch&, ProviderContainer& c, AppRouter& router) -> QWidget* {
        return new ActiveSessionsScreen(c, &router);
    });
}

// Looking Back's history ("/memories", the sidebar's Looking Back), its hidden dates and items
// ("/memories/manage") and the settings switch.
void composeMemoryScreens(ProviderContainer& container) {
    ScreenRegistry& screens = *container.read(screenRegistryProvider);
    screens.add(QStringLiteral("memories"), [](const RouteMatch&, ProviderContainer& c, AppRouter& router) -> QWidget* {
        return new MemoriesHistoryScreen(c, &router);
    });
    screens.add(QStringLiteral("memoriesManage"),
                [](const RouteMatch&, ProviderContainer& c, AppRouter& router) -> QWidget* {
                    return new MemoriesManageScreen(c, &router);
                });
    container.read(settingsScreenHooksProvider)->lookingBackRow =
        [](ProviderContainer& c, RouteNavigator*) -> QWidget* { return new LookingBackSettingRow(c); };
}

// The year in review ("/analytics/yearly") and the profile's all-time activity card.
void composeYearInReviewAndActivity(ProviderContainer& container) {
    container.read(screenRegistryProvider)
        ->add(QStringLiteral("yearInReview"),
              [](const RouteMatch&, ProviderContainer& c, AppRouter& router) -> QWidget* {
                  return new YearInReviewScreen(c, &router);
              });
    container.read(profileHooksProvider)->activityCard = [](ProviderContainer& c, QWidget* parent) -> QWidget* {
        return new ActivityCard(c, ActivityCardColors(), parent);
    };
}

// The updater: its settings card, and the realtime notice that a new version is out (a forced check).
void composeUpdates(ProviderContainer& container) {
    container.read(settingsScreenHooksProvider)->updateCard = [](ProviderContainer& c, RouteNavigator*) {
        return makeUpdateSettingsCard(c);
    };
    container.read(syncHooksProvider)->checkForUpdate = [](ProviderContainer& c) {
        detach(c.read(updateControllerProvider.notifier()).check(true), QStringLiteral("[UpdateController]"));
    };
}

} // namespace

void composeApp(ProviderContainer& container) {
    addSessionScreens(*container.read(screenRegistryProvider));
    composeTaskScreens(*container.read(screenRegistryProvider));
    composeChangeDispatch(*container.read(changeDispatchProvider));
    composeUserScopedProviders(*container.read(userScopedProvidersProvider));
    composeProjects(*container.read(changeDispatchProvider), *container.read(userScopedProvidersProvider));
    composeProjectScreens(*container.read(screenRegistryProvider));
    composeNotes(*container.read(changeDispatchProvider), *container.read(userScopedProvidersProvider));
    composeNoteDetailScreen(*container.read(screenRegistryProvider));
    composeGraphScreen(*container.read(screenRegistryProvider));
    composeNotesScreens(*container.read(screenRegistryProvider));
    composeGoalScreens(*container.read(screenRegistryProvider));
    composePeopleScreens(*container.read(screenRegistryProvider));
    // A tag's page ("/tags/:id"): everything that carries the tag.
    container.read(screenRegistryProvider)
        ->add(QStringLiteral("tag"), [](const RouteMatch& match, ProviderContainer& c, AppRouter& router) -> QWidget* {
            return new TagContentsScreen(c, &router, match.param(QStringLiteral("id")).value_or(QString()));
        });
    composePeopleDialogs(container);
    composeHabits(container);
    composeWeatherViews(container);
    composeCalendarViews(container);
    composeLocationHooks(container, *container.read(schedulingHooksProvider));
    installSchedulingViews(*container.read(schedulingHooksProvider), container);
    composeQuickAdd(container);
    composeDailyNoteAndScratchPad(container);
    composeDailyNoteViews(container);
    composeNotePlaces(container);
    // The picture caches: wiped with the user's other data at sign-out.
    registerImageCaches(*container.read(userScopedProvidersProvider), container);
    composeAttachments(container);
    // Version history of tasks and notes, opened from their detail views' menus.
    container.read(entitySheetsHooksProvider)->showVersionHistorySheet = &openVersionHistoryForKind;
    composeSearchAndHelp(container);
    composeCustomizeScreens(*container.read(screenRegistryProvider));
    composeAccountScreens(*container.read(screenRegistryProvider));
    composeYearInReviewAndActivity(container);
    // A saved filter's page, and the editor the notes lists borrow.
    installFilterEditorHooks(*container.read(filterEditorHooksProvider));
    container.read(screenRegistryProvider)
        ->add(QStringLiteral("filter"),
              [](const RouteMatch& match, ProviderContainer& c, AppRouter& router) -> QWidget* {
                  return new FilterResultsScreen(c, &router, match.param(QStringLiteral("id")).value_or(QString()));
              });
    composeFavoritesScreen(*container.read(screenRegistryProvider));
    // The feature toggles and the assistant's data-access switches: one user's, dropped with the rest at sign-out.
    registerUserToggles(container);
    // Reminders and notification preferences.
    composeReminders(container);
    // The settings page; rows of other features come from settingsScreenHooksProvider.
    container.read(screenRegistryProvider)
        ->add(QStringLiteral("settings"), [](const RouteMatch&, ProviderContainer& c, AppRouter& router) -> QWidget* {
            return new SettingsScreen(c, &router);
        });
    // The archived projects, which the settings screen opens.
    container.read(screenRegistryProvider)
        ->add(QStringLiteral("archivedProjects"),
              [](const RouteMatch&, ProviderContainer& c, AppRouter& router) -> QWidget* {
                  return new ArchivedProjectsScreen(c, &router);
              });
    // Looking Back: today's memory, the history and the setting are one user's.
    registerMemoryProviders(container);
    container.read(listSlotHooksProvider)->lookingBackBar = [](ProviderContainer& c, QWidget* parent) -> QWidget* {
        return new LookingBackBar(c, c.read(appRouterProvider).get(), parent);
    };
    composeMemoryScreens(container);
    // What the assistant knows ("/settings/knowledge"): the settings row, the palette and the panel lead there.
    container.read(screenRegistryProvider)
        ->add(QStringLiteral("knowledge"), [](const RouteMatch&, ProviderContainer& c, AppRouter& router) -> QWidget* {
            return new KnowledgeScreen(c, &router);
        });
    // The assistant's chat: one user's sessions, messages, draft and reply; a reply still streaming ends at quit.
    registerChatProviders(container);
    // The assistant's action permissions ("/settings/action-permissions") and the people row and provider notice of
    // the settings' data access.
    container.read(screenRegistryProvider)
        ->add(QStringLiteral("actionPermissions"),
              [](const RouteMatch&, ProviderContainer& c, AppRouter& router) -> QWidget* {
                  return new ActionPermissionsScreen(c, &router);
              });
    installAiDataAccessRows(container);
    // The statistics page ("/statistics"): the sidebar, the settings row and the level-up toast's "View" lead there.
    container.read(screenRegistryProvider)
        ->add(QStringLiteral("statistics"), [](const RouteMatch&, ProviderContainer& c, AppRouter& router) -> QWidget* {
            return new StatisticsScreen(c, &router);
        });
    composeUpdates(container);
    // The desktop: the tray, start-at-login and global-shortcut rows of the settings' "Quick capture" card.
    container.read(settingsScreenHooksProvider)->quickCaptureRows = &quickCaptureSettingsRows;
    // Desktop notifications: the realtime reminders through the notification service.
    composeNotifications(container);
}

ProviderOverride appSignOutHooksOverride() {
    return signOutHooksProvider.overrideWith([](Ref& ref) {
        SignOutHooks hooks = defaultSignOutHooks(ref);
        hooks.clearRecentSearches = [store = ref.watch(appPreferencesProvider)](const QString& userId) {
            RecentSearches::clearPersisted(store, userId);
        };
        hooks.clearBadge = [badge = ref.read(badgeServiceProvider)] {
            detach(badge->setBadge(0), QStringLiteral("[BadgeService]"));
        };
        hooks.clearFeatureData = [](ProviderContainer& container) {
            clearCalendarAtSignOut(container);
            clearWeatherAtSignOut(container);
            abortChatReply(container);
            cancelRemindersAtSignOut(container);
        };
        return hooks;
    });
}

} // namespace korvella
