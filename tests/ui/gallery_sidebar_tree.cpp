// Gallery page of the sidebar's area tree: areas with their projects and sub-projects, counts and rings, the
// selected project, a hovered project with its add button, a collapsed area and an area without projects.
#include "app/app_router.h"
#include "app/app_theme.h"
#include "app/shell/sidebar_areas_section.h"
#include "app/shell/sidebar_project_rows.h"
#include "app/shell/sidebar_row_actions.h"
#include "features/projects/project_progress.h"
#include "features/projects/project_providers.h"
#include "shared/components/frames/sheet_frame.h"
#include "shared/components/menus/context_menu.h"
#include "shared/components/theme/app_colors.h"
#include "support/project_fixtures.h"
#include "support/project_overrides.h"
#include "support/shell_fakes.h"
#include "ui/gallery.h"

#include <QApplication>
#include <QBoxLayout>
#include <QEnterEvent>
#include <QVBoxLayout>

using namespace korvella;
using namespace std::chrono_literals;

namespace {

// The colour is always written, as a string or as an explicit JSON null. A null argument therefore
// overrides whatever colour the fixture put in, instead of leaving it there.
Json treeGalleryProject(const char* id, const char* name, const char* color, std::optional<const char*> parent) {
    Json json = test::projectJson(id, name, std::nullopt, parent);
    json["color"] = color ? Json(color) : Json(nullptr);
    return json;
}

// Three areas: "a1" holds p1, p2 and p3, with s1 and s2 under p1; "a2" holds p4; "a3" holds
// nothing. The overrides of the page below use these ids as keys, so renaming one here drops its
// count or ring there.
QList<AreaWithProjects> treeGalleryAreas() {
    Json launch = test::projectNodeJson("p1", "Website relaunch", "a1",
                                        {treeGalleryProject("s1", "Research", "#8E6B8E", "p1"),
                                         treeGalleryProject("s2", "Build and ship the new pages", nullptr, "p1")});
    launch["color"] = "#6B9DAE";
    Json hiring = test::projectNodeJson("p2", "Hiring", "a1");
    Json budget = test::projectNodeJson("p3", "Budget", "a1");
    // An explicit null clears the fixture's colour, while "Hiring" and "Garden" keep whatever the
    // fixture gives them.
    budget["color"] = nullptr;
    Json garden = test::projectNodeJson("p4", "Garden", "a2");
    // The array copies the projects, so their colours have to be set before this line; later
    // changes to `launch` or `budget` would not reach the area.
    Json work = test::areaTreeJson("a1", "Work", Json::array({launch, hiring, budget}));
    work["color"] = "#6B9DAE";
    work["icon"] = "59715";
    Json home = test::areaTreeJson("a2", "Home", Json::array({garden}));
    return {AreaWithProjects::fromJson(work), AreaWithProjects::fromJson(home),
            AreaWithProjects::fromJson(test::areaTreeJson("a3", "Someday"))};
}

} // namespace

KORVELLA_GALLERY_PAGE(sidebar_area_tree, QSize(320, 560), [](gallery::Page& page) {
    static std::vector<std::unique_ptr<test::ShellContainer>> kept;
    // Static because the section receives its address and stays on the canvas after this function
    // has returned.
    static test::RecordingNavigator navigator;
    // Counts and progress leave gaps on purpose of coverage: s2 has progress 4 of 4 but no count,
    // and p3 has neither. The last override isn't a coroutine, so it throws at the call itself,
    // and the rings are left with the local progress figures given above it.
    std::vector<ProviderOverride> extra{
        test::areasWithProjectsOverride(treeGalleryAreas()),
        projectTaskCountsProvider.overrideWithValue(QHash<QString, int>{{"p1", 3}, {"s1", 2}, {"p2", 12}, {"p4", 1}}),
        projectTaskProgressProvider.overrideWithValue(QHash<QString, TaskCounts>{
            {"p1", {2, 5}}, {"s1", {1, 3}}, {"s2", {4, 4}}, {"p2", {0, 12}}, {"p4", {9, 10}}}),
        projectProgressCountsProvider.overrideWith(
            [](Ref&, const QString&) -> QCoro::Task<TaskCounts> { throw std::runtime_error("local tally only"); }),
    };
    kept.push_back(std::make_unique<test::ShellContainer>(QStringLiteral("u1"), std::move(extra)));
    ProviderContainer& container = *kept.back()->container;
    AppTheme::forBrightness(page.dark ? Brightness::dark : Brightness::light).applyTo(page.canvas->window());
    auto* layout = new QVBoxLayout(page.canvas);
    layout->setContentsMargins(8, 12, 12, 12);
    auto* body = new SidebarAreasBody(container, &navigator, page.canvas);
    body->setFixedWidth(280);
    layout->addWidget(body);
    layout->addStretch(1);
    // The rows are built from provider values, so events and a flush have to run before rows can
    // be looked up. The second processEvents handles what the flush has posted.
    page.advance(50ms);
    QApplication::processEvents();
    container.flush();
    QApplication::processEvents();
    // Selects a sub-project, which lies one level below p1, so the selected look is shown on an
    // indented row.
    body->setLocation(QStringLiteral("/projects/s1"));
    // The lookup can return null, in which case the page is drawn without a hovered row. The
    // global point is mapped from the row, so the event matches its real place.
    if (SidebarProjectRow* hiring = body->list()->projectRow(QStringLiteral("p2"))) {
        QEnterEvent e(QPointF(80, 15), QPointF(80, 15), hiring->mapToGlobal(QPointF(80, 15)));
        QApplication::sendEvent(hiring, &e);
    }
    page.advance(400ms);
});

KORVELLA_GALLERY_PAGE(sidebar_tree_menus, QSize(560, 300), [](gallery::Page& page) {
    auto* row = new QHBoxLayout(page.canvas);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(24);
    // The menu is placed in the layout as an ordinary widget instead of being popped up, so it can
    // be drawn beside the sheet. It then needs a background of its own, which the palette below
    // supplies.
    auto* menu = new ContextMenu(sidebarRowActions::rowMenuEntries(false), {});
    menu->setAutoFillBackground(true);
    QPalette pal = menu->palette();
    pal.setColor(QPalette::Window, AppColors::of(page.canvas).surfaceRaised);
    menu->setPalette(pal);
    row->addWidget(menu, 0, Qt::AlignTop);
    auto* sheet = new SheetFrame(new ContextMenu(sidebarRowActions::drawerSheetEntries(page.canvas, true), {}),
                                 QMargins(0, 12, 0, 12));
    sheet->setAutoFillBackground(true);
    // Uses the menu's palette again, so both surfaces have the same raised colour. AlignTop below
    // keeps the sheet at its own height instead of stretching it to the page's.
    sheet->setPalette(pal);
    sheet->setFixedWidth(280);
    row->addWidget(sheet, 0, Qt::AlignTop);
    row->addStretch(1);
    page.advance(100ms);
});
