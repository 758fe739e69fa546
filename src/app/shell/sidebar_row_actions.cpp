#include "app/shell/sidebar_row_actions.h"

#include "app/app_router.h"
#include "core/async/detached.h"
#include "core/log/log.h"
#include "features/favorites/favorite_providers.h"
#include "features/favorites/favorite_toggle_button.h"
#include "features/projects/project_mutations.h"
#include "shared/components/frames/sheet_frame.h"
#include "shared/components/overlay/choice_dialog.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/toast_channel.h"
#include "shared/components/scope/provider_scope.h"
#include "shared/components/sidebar/route_navigator.h"
#include "shared/components/theme/app_colors.h"

#include <QPointer>

#include <memory>

namespace korvella {

namespace {

constexpr char32_t kRowActionsEditGlyph = 0xF00D;    // edit
constexpr char32_t kRowActionsArchiveGlyph = 0xEE82; // archive
constexpr char32_t kRowActionsDeleteGlyph = 0xE1BB;  // delete_outline

QString rowActionsSource() {
    return QStringLiteral("[SidebarRowActions]");
}

std::shared_ptr<AreaMutations> rowAreaMutations(ProviderContainer& c) {
    return std::static_pointer_cast<AreaMutations>(c.read(areaMutationsProvider.notifier()).shared_from_this());
}

std::shared_ptr<ProjectMutations> rowProjectMutations(ProviderContainer& c) {
    return std::static_pointer_cast<ProjectMutations>(c.read(projectMutationsProvider.notifier()).shared_from_this());
}

// The pushes of a creation toast's "View": the router may be gone by the time it is pressed.
std::function<void(const QString&)> rowLaterPush(RouteNavigator* navigator) {
    auto* object = dynamic_cast<QObject*>(navigator);
    QPointer<QObject> guard = object;
    return [navigator, object, guard](const QString& location) {
        if (navigator && (!object || guard))
            navigator->push(location);
    };
}

// Awaits one write for the flow; its failure becomes an error toast while the list is still shown.
void runRowWrite(QWidget* host, std::function<QCoro::Task<>()> write) {
    detach(runWithErrorToast(host, std::move(write)), rowActionsSource());
}

bool rowIsFavorite(ProviderContainer& c, const QString& id, FavoriteType type) {
    return c.read(isFavoritedProvider(FavoriteKey{id, type}));
}

QCoro::Task<> rowToggleFavorite(ProviderContainer* c, QString id, FavoriteType type) {
    auto toggling = c->read(favoritesProvider.notifier()).toggleFavorite(std::move(id), type);
    co_await toggling;
}

// The favourite entry's choice: the toggle, its failure an error toast while the list is still shown.
void runRowFavoriteToggle(const RowFlowContext& context, const QString& id, FavoriteType type) {
    ProviderContainer* c = &context.container;
    runRowWrite(context.host, [c, id, type] { return rowToggleFavorite(c, id, type); });
}

QCoro::Task<> rowUpdateArea(std::shared_ptr<AreaMutations> mutations, QString id, UpdateAreaRequest request) {
    auto run = mutations->updateArea(std::move(id), std::move(request));
    co_await run;
}

QCoro::Task<> rowUpdateProject(std::shared_ptr<ProjectMutations> mutations, QString id, UpdateProjectRequest request) {
    auto run = mutations->updateProject(std::move(id), std::move(request));
    co_await run;
}

QCoro::Task<> rowCreateArea(std::shared_ptr<AreaMutations> mutations, QPointer<QWidget> host,
                            std::function<void(const QString&)> push, CreateAreaRequest request) {
    std::optional<Area> created;
    try {
        auto run = mutations->createArea(std::move(request));
        created = co_await run;
    } catch (const CancelledError&) {
        throw;
    } catch (...) {
        if (host)
            showMutationErrorToast(host, std::current_exception());
        co_return;
    }
    // The list still shown also means its container is still there.
    ProviderContainer* shownIn = host ? providerContainerOf(host) : nullptr;
    if (!shownIn || !created)
        co_return;
    const QString id = created->id();
    showCreatedToast(*shownIn, QStringLiteral("Area \"%1\" created").arg(created->name()),
                     [push, id] { push(QStringLiteral("/areas/") + id); });
}

// `message` gets the created project's name.
QCoro::Task<> rowCreateProject(std::shared_ptr<ProjectMutations> mutations, QPointer<QWidget> host,
                               std::function<void(const QString&)> push, CreateProjectRequest request,
                               std::function<QString(const QString&)> message) {
    std::optional<Project> created;
    try {
        auto run = mutations->createProject(std::move(request));
        created = co_await run;
    } catch (const CancelledError&) {
        throw;
    } catch (...) {
        if (host)
            showMutationErrorToast(host, std::current_exception());
        co_return;
    }
    ProviderContainer* shownIn = host ? providerContainerOf(host) : nullptr;
    if (!shownIn || !created)
        co_return;
    const QString id = created->id();
    showCreatedToast(*shownIn, message(created->name()), [push, id] { push(QStringLiteral("/projects/") + id); });
}

void confirmRowDelete(QWidget* row, QString title, QString message, std::function<void()> onConfirmed) {
    QList<DialogChoice> choices{DialogChoice{QStringLiteral("Cancel"), QStringLiteral("cancel")},
                                DialogChoice{QStringLiteral("Delete"), QStringLiteral("delete"), warningRed}};
    askChoice(row, std::move(title), std::move(message), std::move(choices),
              [onConfirmed = std::move(onConfirmed)](const std::optional<QString>& answer) {
                  if (answer == QStringLiteral("delete") && onConfirmed)
                      onConfirmed();
              });
}

// The record leaves the tree at once; the delete goes out once the toast's Undo window has passed, and Undo puts
// the very same record back with everything under it.
void deleteProjectWithToast(ProviderContainer& container, const SidebarRowProject& project, const QString& message) {
    auto mutations = rowProjectMutations(container);
    if (!mutations->deleteProjectWithUndo(project.id))
        return;
    std::weak_ptr<ProjectMutations> weak = mutations;
    showDestructiveToast(container, message, [weak, id = project.id] {
        if (auto me = weak.lock(); me && me->mounted())
            me->undoDeleteProject(id);
    });
}

QString projectRoute(const QString& id) {
    return QStringLiteral("/projects/") + id;
}

void archiveProjectFlow(const RowFlowContext& context, const SidebarRowProject& project) {
    if (context.closeDrawer)
        context.closeDrawer();
    if (context.navigator && context.navigator->location() == projectRoute(project.id))
        context.navigator->go(QStringLiteral("/tasks/today"));
    auto mutations = rowProjectMutations(context.container);
    runRowWrite(context.host, [mutations, id = project.id] { return mutations->archiveProject(id); });
}

void editProjectFlow(const RowFlowContext& context, const SidebarRowProject& project, bool fromDrawer) {
    const SidebarRowDialogs dialogs = context.container.read(sidebarRowDialogsProvider);
    if (!dialogs.editProject)
        return;
    QPointer<QWidget> row = context.row;
    QPointer<QWidget> host = context.host;
    RowFlowContext later = context;
    dialogs.editProject(context.row, project.id, project.name, project.color.value_or(QString()),
                        [row, host, later, project, fromDrawer](std::optional<EditProjectResult> result) {
                            if (!result || !host)
                                return;
                            // The drawer's flow and every archive read the row's place: they stop once it went.
                            if ((fromDrawer || result->archive) && !row)
                                return;
                            if (result->archive) {
                                archiveProjectFlow(later, project);
                                return;
                            }
                            UpdateProjectRequest changes({.name = result->name, .color = result->color});
                            auto mutations = rowProjectMutations(later.container);
                            runRowWrite(host, [mutations, id = project.id, changes] {
                                return rowUpdateProject(mutations, id, changes);
                            });
                        });
}

void editAreaFlow(const RowFlowContext& context, const AreaWithProjects& area) {
    const SidebarRowDialogs dialogs = context.container.read(sidebarRowDialogsProvider);
    if (!dialogs.editArea)
        return;
    QPointer<QWidget> host = context.host;
    ProviderContainer* container = &context.container;
    dialogs.editArea(context.row, area.id(), area.name(), area.color().value_or(QString()),
                     area.icon().value_or(QString()),
                     [host, container, id = area.id()](std::optional<AreaDialogResult> result) {
                         if (!result || !host)
                             return;
                         // No colour chosen is sent as "", which clears the stored one.
                         UpdateAreaRequest changes(
                             {.name = result->name, .color = result->color.value_or(QString()), .icon = result->icon});
                         auto mutations = rowAreaMutations(*container);
                         runRowWrite(host, [mutations, id, changes] { return rowUpdateArea(mutations, id, changes); });
                     });
}

} // namespace

SidebarRowProject SidebarRowProject::of(const ProjectWithSubprojects& project) {
    return {project.id(), project.name(), project.color(), project.icon(), project.areaId(), project.parentProjectId()};
}

SidebarRowProject SidebarRowProject::of(const Project& project) {
    return {project.id(), project.name(), project.color(), project.icon(), project.areaId(), project.parentProjectId()};
}

namespace sidebarRowActions {

ContextMenuEntry favoriteMenuEntry(bool favorited) {
    return favorited ? contextMenuItem(FavoriteToggleButton::kFilledStar, QStringLiteral("Remove from favorites"),
                                       QStringLiteral("toggle_favorite"))
                     : contextMenuItem(FavoriteToggleButton::kOutlinedStar, QStringLiteral("Add to favorites"),
                                       QStringLiteral("toggle_favorite"));
}

QList<ContextMenuEntry> rowMenuEntries(bool favorited) {
    return {favoriteMenuEntry(favorited), contextMenuDivider(),
            contextMenuItem(kRowActionsEditGlyph, QStringLiteral("Edit"), QStringLiteral("edit")), contextMenuDivider(),
            contextMenuItem(kRowActionsDeleteGlyph, QStringLiteral("Delete"), QStringLiteral("delete"), warningRed,
                            warningRed)};
}

QList<ContextMenuEntry> drawerSheetEntries(const QWidget* context, bool favorited) {
    const QColor secondary = AppColors::of(context).textSecondary;
    return {favoriteMenuEntry(favorited),
            contextMenuDivider(),
            contextMenuItem(kRowActionsEditGlyph, QStringLiteral("Edit project"), QStringLiteral("edit")),
            contextMenuDivider(),
            contextMenuItem(kRowActionsArchiveGlyph, QStringLiteral("Archive"), QStringLiteral("archive"), secondary,
                            secondary),
            contextMenuItem(kRowActionsDeleteGlyph, QStringLiteral("Delete"), QStringLiteral("delete"), warningRed,
                            warningRed)};
}

void openAreaMenu(const RowFlowContext& context, const AreaWithProjects& area, QPoint globalPos) {
    RowFlowContext later = context;
    const bool favorited = rowIsFavorite(context.container, area.id(), FavoriteType::area);
    showContextMenuAt(context.row, globalPos, rowMenuEntries(favorited), [later, area](std::optional<QString> value) {
        if (value == QStringLiteral("toggle_favorite")) {
            runRowFavoriteToggle(later, area.id(), FavoriteType::area);
        } else if (value == QStringLiteral("edit")) {
            editAreaFlow(later, area);
        } else if (value == QStringLiteral("delete")) {
            ProviderContainer* container = &later.container;
            confirmRowDelete(
                later.row, QStringLiteral("Delete Area?"),
                QStringLiteral("This will permanently delete this area and all its projects."), [container, area] {
                    auto mutations = rowAreaMutations(*container);
                    if (!mutations->deleteAreaWithUndo(area.id()))
                        return;
                    std::weak_ptr<AreaMutations> weak = mutations;
                    showDestructiveToast(*container, QStringLiteral("Area \"%1\" deleted").arg(area.name()),
                                         [weak, id = area.id()] {
                                             if (auto me = weak.lock(); me && me->mounted())
                                                 me->undoDeleteArea(id);
                                         });
                });
        }
    });
}

void openProjectMenu(const RowFlowContext& context, const SidebarRowProject& project, bool subproject,
                     QPoint globalPos) {
    RowFlowContext later = context;
    const bool favorited = rowIsFavorite(context.container, project.id, FavoriteType::project);
    showContextMenuAt(
        context.row, globalPos, rowMenuEntries(favorited), [later, project, subproject](std::optional<QString> value) {
            if (value == QStringLiteral("toggle_favorite")) {
                runRowFavoriteToggle(later, project.id, FavoriteType::project);
            } else if (value == QStringLiteral("edit")) {
                editProjectFlow(later, project, false);
            } else if (value == QStringLiteral("delete")) {
                ProviderContainer* container = &later.container;
                const QString message = subproject ? QStringLiteral("This will permanently delete this project.")
                                                   : QStringLiteral("This will permanently delete this project and "
                                                                    "all its sub-projects.");
                // The sidebar's delete leaves the project's page open, whatever it shows then.
                confirmRowDelete(later.row, QStringLiteral("Delete Project?"), message,
                                 [container, project, subproject] {
                                     deleteProjectWithToast(*container, project,
                                                            (subproject ? QStringLiteral("Subproject \"%1\" deleted")
                                                                        : QStringLiteral("Project \"%1\" deleted"))
                                                                .arg(project.name));
                                 });
            }
        });
}

void openDrawerProjectActions(const RowFlowContext& context, const SidebarRowProject& project) {
    QWidget* row = context.row;
    if (!row)
        return;
    auto overlayRef = std::make_shared<QPointer<Overlay>>();
    const bool favorited = rowIsFavorite(context.container, project.id, FavoriteType::project);
    auto* sheet = new ContextMenu(drawerSheetEntries(row, favorited), [overlayRef](const QString& value) {
        if (*overlayRef && (*overlayRef)->isOpen())
            (*overlayRef)->close(value);
    });
    sheet->setObjectName(QStringLiteral("drawerProjectSheet"));
    Overlay* overlay = showAppBottomSheet(row, new SheetFrame(sheet, QMargins(0, 12, 0, 12)));
    if (!overlay)
        return;
    *overlayRef = overlay;
    RowFlowContext later = context;
    QObject::connect(overlay, &Overlay::finished, row, [later, project](const QVariant& result, bool dismissed) {
        if (dismissed || !result.isValid())
            return;
        const QString value = result.toString();
        if (value == QStringLiteral("toggle_favorite")) {
            runRowFavoriteToggle(later, project.id, FavoriteType::project);
        } else if (value == QStringLiteral("edit")) {
            editProjectFlow(later, project, true);
        } else if (value == QStringLiteral("archive")) {
            archiveProjectFlow(later, project);
        } else if (value == QStringLiteral("delete")) {
            QPointer<QWidget> row = later.row;
            confirmRowDelete(later.row, QStringLiteral("Delete Project?"),
                             QStringLiteral("This will permanently delete this project."), [later, project, row] {
                                 if (!row)
                                     return;
                                 const QString location = later.navigator ? later.navigator->location() : QString();
                                 if (later.closeDrawer)
                                     later.closeDrawer();
                                 if (later.navigator && location == projectRoute(project.id))
                                     later.navigator->go(QStringLiteral("/tasks/today"));
                                 deleteProjectWithToast(later.container, project,
                                                        QStringLiteral("Project \"%1\" deleted").arg(project.name));
                             });
        }
    });
}

void addArea(QWidget* view) {
    ProviderContainer* container = providerContainerOf(view);
    if (!container) {
        logLine(QStringLiteral("[Sidebar] Add Area outside a state scope"));
        return;
    }
    addArea(*container, view, container->read(appRouterProvider).get());
}

void addArea(ProviderContainer& container, QWidget* view, RouteNavigator* navigator) {
    const SidebarRowDialogs dialogs = container.read(sidebarRowDialogsProvider);
    if (!dialogs.createArea)
        return;
    QPointer<QWidget> host = view;
    ProviderContainer* c = &container;
    auto push = rowLaterPush(navigator);
    dialogs.createArea(view, [host, c, push](std::optional<AreaDialogResult> result) {
        if (!result || !host)
            return;
        CreateAreaRequest request({.name = result->name, .color = result->color, .icon = result->icon});
        detach(rowCreateArea(rowAreaMutations(*c), host, push, request), rowActionsSource());
    });
}

void addProject(const RowFlowContext& context, const AreaWithProjects& area) {
    const SidebarRowDialogs dialogs = context.container.read(sidebarRowDialogsProvider);
    if (!dialogs.createProject)
        return;
    QPointer<QWidget> host = context.host;
    ProviderContainer* c = &context.container;
    auto push = rowLaterPush(context.navigator);
    dialogs.createProject(
        context.row, QStringLiteral("area"), area.name(),
        [host, c, push, areaId = area.id(), areaName = area.name()](std::optional<ProjectDialogResult> result) {
            if (!result || !host)
                return;
            CreateProjectRequest request(
                {.name = result->name, .color = result->color, .icon = result->icon, .areaId = areaId});
            std::function<QString(const QString&)> message = [areaName](const QString& name) {
                return QStringLiteral("Project \"%1\" added to %2").arg(name, areaName);
            };
            detach(rowCreateProject(rowProjectMutations(*c), host, push, request, message), rowActionsSource());
        });
}

void addSubproject(const RowFlowContext& context, const SidebarRowProject& parent) {
    const SidebarRowDialogs dialogs = context.container.read(sidebarRowDialogsProvider);
    if (!dialogs.createProject)
        return;
    QPointer<QWidget> host = context.host;
    ProviderContainer* c = &context.container;
    auto push = rowLaterPush(context.navigator);
    dialogs.createProject(
        context.row, QStringLiteral("project"), parent.name,
        [host, c, push, parentId = parent.id](std::optional<ProjectDialogResult> result) {
            if (!result || !host)
                return;
            CreateProjectRequest request(
                {.name = result->name, .color = result->color, .icon = result->icon, .parentProjectId = parentId});
            std::function<QString(const QString&)> message = [](const QString& name) {
                return QStringLiteral("Subproject \"%1\" added").arg(name);
            };
            detach(rowCreateProject(rowProjectMutations(*c), host, push, request, message), rowActionsSource());
        });
}

} // namespace sidebarRowActions

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const Provider<SidebarRowDialogs> sidebarRowDialogsProvider = Provider<SidebarRowDialogs>([](Ref&) {
    SidebarRowDialogs dialogs;
    dialogs.createArea = showCreateAreaDialog;
    dialogs.editArea = showEditAreaDialog;
    dialogs.createProject = showCreateProjectDialog;
    dialogs.editProject = showEditProjectDialog;
    return dialogs;
});

} // namespace korvella
