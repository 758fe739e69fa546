// Gallery pages of the area and project dialogs and of the archived projects page.
#include "app/app_theme.h"
#include "core/state/provider_container.h"
#include "features/projects/archived_projects_screen.h"
#include "features/projects/project_dialogs.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/pickers/icon_color_pickers.h"
#include "shared/components/scope/provider_scope.h"
#include "support/project_fixtures.h"
#include "support/project_overrides.h"
#include "ui/gallery.h"

#include <QLineEdit>
#include <QVBoxLayout>

#include <memory>
#include <vector>

using namespace korvella;

namespace {

// Shows the area and project dialogs and the archived projects screen with fixed data. Each page
// applies the light or dark theme to the canvas's window first, so that what is built next starts
// out with it, then opens its content and advances time until the opening animation is over. The
// dialogs get their values as arguments, while the archive screen reads its projects from a
// container with overridden providers.
void projectDialogGalleryTheme(gallery::Page& page) {
    AppTheme::forBrightness(page.dark ? Brightness::dark : Brightness::light).applyTo(page.canvas->window());
}

Project projectDialogGalleryArchived(const char* id, const char* name, const char* archivedAt,
                                     std::optional<const char*> color) {
    // Starts from the fixture's JSON and replaces two keys, so the project goes through the real
    // parser. A missing colour is written as an explicit null, which also clears any colour the
    // fixture may set.
    Json json = test::projectJson(id, name);
    json["archived_at"] = archivedAt;
    json["color"] = color ? Json(*color) : Json(nullptr);
    return Project::fromJson(json);
}

void projectDialogGalleryArchive(gallery::Page& page, QList<Project> projects) {
    projectDialogGalleryTheme(page);
    // The static list keeps each container alive after the page function returns, because the
    // screen refers to it. Holding them by pointer keeps their addresses stable when a later page
    // makes the vector grow.
    static std::vector<std::unique_ptr<ProviderContainer>> kept;
    kept.push_back(std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
        test::projectsOverride(std::move(projects)),
        test::areasWithProjectsOverride(QList<AreaWithProjects>{}),
    }));
    ProviderContainer& container = *kept.back();
    setProviderScope(page.canvas, container);
    auto* layout = new QVBoxLayout(page.canvas);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new ArchivedProjectsScreen(container, nullptr));
    // The first advance lets the screen start its work, the flush then applies pending provider
    // changes, and the second advance plays out what those changes set off.
    page.advance(std::chrono::milliseconds(100));
    container.flush();
    page.advance(std::chrono::milliseconds(400));
}

// Looks only at the topmost overlay, so it must be called after the dialog is opened and before
// anything covers it. Gives null when there is no overlay or its content is another type; callers
// have to check.
NameColorIconDialog* projectDialogGalleryTop(gallery::Page& page) {
    Overlay* top = OverlayHost::of(page.canvas)->topOverlay();
    return top ? qobject_cast<NameColorIconDialog*>(top->content()) : nullptr;
}

} // namespace

KORVELLA_GALLERY_PAGE(project_dialogs_create_area, QSize(560, 760), [](gallery::Page& page) {
    projectDialogGalleryTheme(page);
    showCreateAreaDialog(page.canvas, {});
    page.advance(std::chrono::milliseconds(400));
});

KORVELLA_GALLERY_PAGE(project_dialogs_edit_area, QSize(560, 760), [](gallery::Page& page) {
    projectDialogGalleryTheme(page);
    showEditAreaDialog(page.canvas, QStringLiteral("a1"), QStringLiteral("Personal"), QStringLiteral("#8CA381"),
                       QStringLiteral("58713"), {});
    page.advance(std::chrono::milliseconds(400));
});

KORVELLA_GALLERY_PAGE(project_dialogs_create_project, QSize(560, 800), [](gallery::Page& page) {
    projectDialogGalleryTheme(page);
    showCreateProjectDialog(page.canvas, QStringLiteral("area"), QStringLiteral("Work"), {});
    // The create call takes no initial name, only the parent's kind, id or name, so the text is
    // put into the field after opening. The page thus shows a filled form, whereas the subproject
    // page leaves the field as it opens.
    if (NameColorIconDialog* dialog = projectDialogGalleryTop(page))
        dialog->nameField()->setText(QStringLiteral("Marketing"));
    page.advance(std::chrono::milliseconds(400));
});

KORVELLA_GALLERY_PAGE(project_dialogs_create_subproject, QSize(560, 800), [](gallery::Page& page) {
    projectDialogGalleryTheme(page);
    showCreateProjectDialog(page.canvas, QStringLiteral("project"), QStringLiteral("Marketing"), {});
    page.advance(std::chrono::milliseconds(400));
});

KORVELLA_GALLERY_PAGE(project_dialogs_edit_project, QSize(560, 460), [](gallery::Page& page) {
    projectDialogGalleryTheme(page);
    showEditProjectDialog(page.canvas, QStringLiteral("p1"), QStringLiteral("Website relaunch"),
                          QStringLiteral("#6B7DA3"), {});
    page.advance(std::chrono::milliseconds(400));
});

KORVELLA_GALLERY_PAGE(project_dialogs_archived, QSize(720, 420), [](gallery::Page& page) {
    // The archive dates run from newest to oldest, and the last project has no colour, to show how
    // the list draws one without.
    projectDialogGalleryArchive(
        page, {projectDialogGalleryArchived("p1", "Old website", "2026-02-01T10:00:00.000Z", "#6B9DAE"),
               projectDialogGalleryArchived("p2", "Kitchen renovation", "2026-01-20T10:00:00.000Z", "#D99C3B"),
               projectDialogGalleryArchived("p3", "Reading list 2025", "2026-01-02T10:00:00.000Z", std::nullopt)});
});

KORVELLA_GALLERY_PAGE(project_dialogs_archived_empty, QSize(720, 420), [](gallery::Page& page) {
    // An active project is supplied rather than an empty list, so the empty state also shows that
    // projects that are not archived are left out.
    projectDialogGalleryArchive(page, {test::makeProject("p1", "Active")});
});
