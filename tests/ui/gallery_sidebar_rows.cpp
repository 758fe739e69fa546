// Gallery pages of the sidebar's rows: area rows in each state, project trailing blocks with their progress
// rings, favourite and saved-filter rows with their menus, the drawer's sections and filter rows (also in the
// compact drawer), and the colour and icon pickers with their tiles.
#include "app/app_router.h"
#include "app/app_theme.h"
#include "app/shell/compact_frame.h"
#include "app/shell/main_frame.h"
#include "features/favorites/favorite_providers.h"
#include "features/projects/project_providers.h"
#include "shared/components/frames/page_header.h"
#include "shared/components/icon/material_icon_resolver.h"
#include "shared/components/pickers/icon_color_pickers.h"
#include "shared/components/sidebar/drawer_section.h"
#include "shared/components/sidebar/project_progress_ring.h"
#include "shared/components/sidebar/sidebar_add_button.h"
#include "shared/components/sidebar/sidebar_area_row.h"
#include "shared/components/sidebar/sidebar_favorite_row.h"
#include "shared/components/sidebar/sidebar_filter_row.h"
#include "shared/components/sidebar/sidebar_project_trailing.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/tiles/color_swatch_tile.h"
#include "shared/components/tiles/icon_choice_tile.h"
#include "support/filter_fixtures.h"
#include "support/project_overrides.h"
#include "support/shell_fakes.h"
#include "ui/gallery.h"

#include <QApplication>
#include <QBoxLayout>
#include <QEnterEvent>
#include <QLabel>

using namespace korvella;
using namespace std::chrono_literals;

namespace {

// The label has no parent yet, so each caller must put it in a layout, which hands it to a widget.
// The context widget is read only for its theme colour and must already carry the page's theme.
QLabel* rowsCaption(const QString& text, const QWidget* context) {
    auto* label = new QLabel(text);
    QFont f(QStringLiteral("Satoshi"));
    f.setPixelSize(12);
    label->setFont(f);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, AppColors::of(context).textTertiary);
    label->setPalette(pal);
    return label;
}

// Gives a row its hovered look without a real pointer. sendEvent delivers at once, so an event on
// the stack is enough. The same point serves as local and global position, so a handler that reads
// the global one gets no true screen place.
void rowsHover(QWidget* w) {
    QEnterEvent e(QPointF(60, 16), QPointF(60, 16), QPointF(60, 16));
    QApplication::sendEvent(w, &e);
}

// Builds an area through its JSON reader. Project ids are the area id, a "p" and the index: "a1"
// with two projects gives a1p0 "Launch" and a1p1 "Hiring". Any index above zero is "Hiring" too.
// The compact drawer page keys a task count on a1p0, so the id pattern and that key must change
// together.
AreaWithProjects rowsGalleryArea(const char* id, const char* name, int projects, const char* color, const char* icon) {
    Json list = Json::array();
    for (int i = 0; i < projects; ++i)
        list.push_back({{"id", std::string(id) + "p" + std::to_string(i)},
                        {"name", i == 0 ? "Launch" : "Hiring"},
                        {"area_id", id}});
    Json json{{"id", id}, {"name", name}, {"projects", list}};
    // A null colour or icon leaves the key out of the JSON altogether instead of writing a null
    // value.
    if (color)
        json["color"] = color;
    if (icon)
        json["icon"] = icon;
    return AreaWithProjects::fromJson(json);
}

// Only the entity type goes through the JSON; title, colour, icon and completion are set on the
// resolved object afterwards. All favourites made here share the id "f" and the entity id "e", so
// they can't be told apart by id.
ResolvedFavorite rowsGalleryFavorite(const char* type, const char* title, const char* color = nullptr,
                                     const char* icon = nullptr, bool done = false) {
    ResolvedFavorite f{Favorite::fromJson(
        Json{{"id", "f"}, {"entity_id", "e"}, {"entity_type", type}, {"created_at", "2026-01-01T00:00:00Z"}})};
    f.title = QString::fromUtf8(title);
    if (color)
        f.color = QString::fromLatin1(color);
    if (icon)
        f.icon = QString::fromLatin1(icon);
    f.isCompleted = done;
    return f;
}

// Criteria stay an empty object and both timestamps are fixed, so the name and colour are what
// differ on screen. A null colour omits the key, which is how the rows without a colour of their
// own are made.
PinnedFilter rowsGalleryFilter(const char* id, const char* name, const char* color) {
    Json json{{"id", id},
              {"name", name},
              {"criteria", Json::object()},
              {"created_at", "2026-01-01T00:00:00Z"},
              {"updated_at", "2026-01-01T00:00:00Z"}};
    if (color)
        json["color"] = color;
    return PinnedFilter::fromJson(json);
}

// A plain child widget paints no background by itself, so the sunken Window colour shows only
// because autoFillBackground is on. The canvas is the parent from the start; callers still set the
// width and add the panel to their layout.
QWidget* rowsSidebarColumn(gallery::Page& page) {
    auto* panel = new QWidget(page.canvas);
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, AppColors::of(page.canvas).surfaceSunken);
    panel->setPalette(pal);
    return panel;
}

} // namespace

KORVELLA_GALLERY_PAGE(sidebar_area_rows, QSize(620, 520), [](gallery::Page& page) {
    auto* outer = new QHBoxLayout(page.canvas);
    auto* panel = rowsSidebarColumn(page);
    panel->setFixedWidth(280);
    outer->addWidget(panel);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(2);
    // Takes the state by value and moves it into the row, so a caller can pass `work` and go on
    // using it as the base for the next variant.
    const auto area = [&](const char* caption, SidebarAreaRow::State state) {
        column->addWidget(rowsCaption(QString::fromUtf8(caption), page.canvas));
        auto* row = new SidebarAreaRow(std::move(state), {}, nullptr);
        column->addWidget(row);
        return row;
    };
    // The base state for the selected, hovered and dragged rows. Each of those copies it and
    // changes one flag, so a difference between those rows comes from that flag alone.
    SidebarAreaRow::State work{rowsGalleryArea("a1", "Work", 2, "#6B9DAE", "59715")};
    work.openCount = 12;
    area("with projects and 12 open", work);
    SidebarAreaRow::State selected = work;
    selected.selected = true;
    area("selected", selected);
    // Hover is part of the state here, so this row needs no enter event, unlike the favourite and
    // filter rows on the next page.
    SidebarAreaRow::State hovered = work;
    hovered.hovered = true;
    area("hovered: Add project and the handle", hovered);
    // Long name and three-digit count together test how the row shares its 256 pixels: 280 for the
    // panel less a margin of 12 on each side.
    SidebarAreaRow::State collapsed{rowsGalleryArea("a2", "Home and family errands", 1, "#8E6B8E", "58713")};
    collapsed.expanded = false;
    collapsed.openCount = 250;
    area("collapsed, long name, 250 open", collapsed);
    // Zero projects gives an empty list, and the two nulls leave colour and icon out. The rest of
    // the state keeps its defaults.
    area("no projects, no colour", {rowsGalleryArea("a3", "Someday", 0, nullptr, nullptr)});
    SidebarAreaRow::State dragging = work;
    dragging.dragging = true;
    area("being dragged", dragging);
    column->addStretch(1);

    auto* rings = new QVBoxLayout;
    outer->addLayout(rings, 1);
    rings->addWidget(rowsCaption(QStringLiteral("progress: 0/0, 1/3, 3/4, 9/10, 10/10"), page.canvas));
    auto* ringRow = new QHBoxLayout;
    rings->addLayout(ringRow);
    // Done and total pairs. 0/0 is the case where a plain division for the share would fail, 9/10
    // is close to full without being full, and 10/10 is complete.
    const std::pair<qint64, qint64> counts[] = {{0, 0}, {1, 3}, {3, 4}, {9, 10}, {10, 10}};
    for (const auto& [done, total] : counts)
        ringRow->addWidget(new ProjectProgressRing({QStringLiteral("#AE5F4D"), false, done, total, 24}));
    ringRow->addStretch(1);
    rings->addWidget(rowsCaption(QStringLiteral("project trailing: ring and count, hovered, selected"), page.canvas));
    // Puts a name and a trailing block on one line as a project row would. The ring and the add
    // button are created without a parent and handed to the trailing block. Hover is set by a call
    // after construction, because it isn't among the constructor's arguments.
    const auto trailing = [&](ProjectProgressRing::Spec spec, std::optional<int> count, bool hover) {
        auto* t = new SidebarProjectTrailing(new ProjectProgressRing(spec), count, QColor(),
                                             new SidebarAddButton(QStringLiteral("Add sub-project"), {}));
        t->setHovered(hover);
        auto* line = new QHBoxLayout;
        // Reuses the caption for its font, then replaces the tertiary colour with the primary one
        // so that it reads as a project name.
        auto* name = rowsCaption(QStringLiteral("Launch"), page.canvas);
        QPalette pal = name->palette();
        pal.setColor(QPalette::WindowText, AppColors::of(page.canvas).textPrimary);
        name->setPalette(pal);
        line->addWidget(name);
        line->addStretch(1);
        line->addWidget(t);
        rings->addLayout(line);
    };
    trailing({QStringLiteral("#6B9DAE"), false, 2, 3}, 4, false);
    trailing({QStringLiteral("#6B9DAE"), false, 2, 3}, 4, true);
    // The count is a present zero, not an empty optional, so this line covers a project whose
    // tasks are all done, 4 of 4, with none open.
    trailing({QStringLiteral("#6B9DAE"), true, 4, 4}, 0, false);
    // Without a colour or tasks the ring has nothing of its own to show, while 137 tests the width
    // of a three-digit count.
    trailing({std::nullopt, false, 0, 0}, 137, false);
    rings->addStretch(1);
    // Time moves on only after all rows are in place, so anything they animate from the start gets
    // the same 400 ms.
    page.advance(400ms);
});

KORVELLA_GALLERY_PAGE(sidebar_favorite_rows, QSize(620, 560), [](gallery::Page& page) {
    auto* outer = new QHBoxLayout(page.canvas);
    auto* panel = rowsSidebarColumn(page);
    panel->setFixedWidth(280);
    outer->addWidget(panel);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 12, 12, 12);
    column->setSpacing(0);
    // Returns the row so that a caller can hover it; the other calls ignore the result. The row
    // gets its parent from the layout.
    const auto favorite = [&](ResolvedFavorite f, bool selected = false) {
        auto* row = new SidebarFavoriteRow({std::move(f), selected}, {}, {});
        column->addWidget(row);
        return row;
    };
    favorite(rowsGalleryFavorite("project", "Website relaunch", "#6B9DAE", "57948"));
    favorite(rowsGalleryFavorite("area", "Work", "#AE5F4D"), true);
    favorite(rowsGalleryFavorite("person", "Ada Lovelace"));
    favorite(rowsGalleryFavorite("organization", "Analytical Engines Ltd"));
    favorite(rowsGalleryFavorite("filter", "Urgent this week", "#D99C3B"));
    // The two nulls are there only to reach the last parameter, which marks the task as done. The
    // next row is done and selected at once, to show both looks together.
    favorite(rowsGalleryFavorite("task", "File the tax return", nullptr, nullptr, true));
    favorite(rowsGalleryFavorite("task", "Book flights", nullptr, nullptr, true), true);
    // Hovering the row with the overlong title shows how the text is cut when the hover look is on
    // as well.
    rowsHover(favorite(rowsGalleryFavorite("note", "Meeting notes with a title far too long to fit")));
    column->addSpacing(12);
    const auto filter = [&](PinnedFilter f, bool selected = false) {
        auto* row = new SidebarFilterRow({std::move(f), selected}, {}, {}, {});
        column->addWidget(row);
        return row;
    };
    filter(rowsGalleryFilter("f1", "Urgent", "#AE5F4D"));
    rowsHover(filter(rowsGalleryFilter("f2", "Waiting for others", "#6B7DA3")));
    filter(rowsGalleryFilter("f3", "This week", "#8CA381"), true);
    filter(rowsGalleryFilter("f4", "No colour", nullptr));
    column->addStretch(1);

    auto* drawer = rowsSidebarColumn(page);
    drawer->setFixedWidth(300);
    outer->addWidget(drawer);
    auto* drawerColumn = new QVBoxLayout(drawer);
    drawerColumn->setContentsMargins(0, 0, 0, 0);
    // The rows are made without a parent and passed to the section as a list. Besides a hex colour
    // they cover the two cases captioned as falling back to the accent: no colour, and "teal",
    // which is a name and not a hex value.
    drawerColumn->addWidget(
        new DrawerSection(QStringLiteral("Saved Filters"),
                          {new DrawerFilterRow(rowsGalleryFilter("f1", "Urgent", "#AE5F4D"), {}),
                           new DrawerFilterRow(rowsGalleryFilter("f2", "No colour: the accent", nullptr), {}),
                           new DrawerFilterRow(rowsGalleryFilter("f3", "A colour name: the accent", "teal"), {})}));
    drawerColumn->addStretch(1);
    page.advance(300ms);
});

KORVELLA_GALLERY_PAGE(sidebar_row_menus, QSize(560, 360), [](gallery::Page& page) {
    auto* column = new QVBoxLayout(page.canvas);
    auto* favorite =
        new SidebarFavoriteRow({rowsGalleryFavorite("project", "Website relaunch", "#6B9DAE"), false}, {}, {});
    auto* filter = new SidebarFilterRow({rowsGalleryFilter("f1", "Urgent", "#AE5F4D"), false}, {}, {}, {});
    favorite->setFixedWidth(260);
    filter->setFixedWidth(260);
    column->addWidget(favorite);
    column->addWidget(filter);
    column->addStretch(1);
    // The rows have no final geometry until the window is shown and the pending events have run.
    // mapToGlobal below would otherwise start from unplaced rows.
    page.canvas->window()->show();
    QApplication::processEvents();
    // Opened at a point inside the favourite row, as a right click there would do.
    favorite->showContextMenu(favorite->mapToGlobal(QPoint(60, 30)));
    // Placed from the canvas instead of the row: x = 320 lies to the right of the 260 pixel wide
    // rows, which keeps the second menu away from the first one's corner.
    filter->showContextMenu(page.canvas->mapToGlobal(QPoint(320, 120)));
});

KORVELLA_GALLERY_PAGE(shell_compact_drawer_full, QSize(420, 900), [](gallery::Page& page) {
    // The frame works on the container after this function has returned, so containers are kept in
    // a static list. Each run of the page appends its own, and earlier ones stay alive.
    static std::vector<std::unique_ptr<test::ShellContainer>> kept;
    // Fixed values replace the providers behind the drawer's sections. The count key a1p0 is the
    // id rowsGalleryArea gives the first project of "a1"; the second project, a1p1, has no entry.
    std::vector<ProviderOverride> extra{
        resolvedFavoritesProvider.overrideWithValue(
            QList<ResolvedFavorite>{rowsGalleryFavorite("project", "Website relaunch", "#6B9DAE"),
                                    rowsGalleryFavorite("person", "Ada Lovelace")}),
        test::areasWithProjectsOverride(
            AsyncValue<QList<AreaWithProjects>>::data({rowsGalleryArea("a1", "Work", 2, "#6B9DAE", nullptr),
                                                       rowsGalleryArea("a2", "Home", 0, nullptr, nullptr)})),
        projectTaskCountsProvider.overrideWithValue(QHash<QString, int>{{"a1p0", 3}}),
        test::pinnedFiltersOverride(AsyncValue<QList<PinnedFilter>>::data(
            {rowsGalleryFilter("f1", "Urgent", "#AE5F4D"), rowsGalleryFilter("f2", "Waiting", nullptr)})),
    };
    kept.push_back(std::make_unique<test::ShellContainer>(QStringLiteral("u1"), std::move(extra)));
    ProviderContainer& container = *kept.back()->container;
    AppTheme::forBrightness(page.dark ? Brightness::dark : Brightness::light).applyTo(page.canvas->window());
    auto* layout = new QVBoxLayout(page.canvas);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* frame = new MainFrame(container, *container.read(appRouterProvider));
    layout->addWidget(frame);
    // The layout has not placed the frame yet, so it is given the page's 420 by 900 by hand before
    // the compact frame is asked for its drawer.
    frame->resize(420, 900);
    frame->setPage(new PlaceholderPage(QStringLiteral("Today")), QStringLiteral("/tasks/today"));
    // The page is set first so that the drawer opens over content; the 400 ms that follow give the
    // opening time to run.
    frame->compactFrame()->openDrawer();
    page.advance(400ms);
});

KORVELLA_GALLERY_PAGE(pickers_tiles_and_fields, QSize(720, 560), [](gallery::Page& page) {
    auto* column = new QVBoxLayout(page.canvas);
    column->addWidget(rowsCaption(QStringLiteral("swatches: no colour, selected no colour, colour, selected colour "
                                                 "(white ring, given ring)"),
                                  page.canvas));
    auto* swatches = new QHBoxLayout;
    column->addLayout(swatches);
    // The same colour as #8CA381, shared by the swatches and the last icon tile so that they can
    // be compared.
    const QColor sage(0x8C, 0xA3, 0x81);
    swatches->addWidget(new ColorSwatchTile({std::nullopt, false}, {}));
    swatches->addWidget(new ColorSwatchTile({std::nullopt, true}, {}));
    swatches->addWidget(new ColorSwatchTile({sage, false}, {}));
    swatches->addWidget(new ColorSwatchTile({sage, true}, {}));
    // The third value gives the ring a colour of its own; the swatch before it leaves it out and
    // shows the default ring.
    swatches->addWidget(new ColorSwatchTile({sage, true, AppColors::of(page.canvas).textPrimary}, {}));
    swatches->addStretch(1);
    column->addWidget(rowsCaption(
        QStringLiteral("icon tiles: idle, selected without colour, selected in the item's colour"), page.canvas));
    auto* tiles = new QHBoxLayout;
    column->addLayout(tiles);
    tiles->addWidget(new IconChoiceTile({61585, false}, {}));
    tiles->addWidget(new IconChoiceTile({61585, true}, {}));
    tiles->addWidget(new IconChoiceTile({59124, true, sage}, {}));
    tiles->addStretch(1);
    auto* fields = new QWidget;
    fields->setFixedWidth(420);
    auto* fieldColumn = new QVBoxLayout(fields);
    fieldColumn->setContentsMargins(0, 12, 0, 0);
    fieldColumn->setSpacing(16);
    const AppColors& colors = AppColors::of(page.canvas);
    // Index 5 needs at least six colours in the list, and index 11 below needs at least twelve
    // icons. Both fields use the same colour, so the icon preview can be checked against the
    // colour field above it.
    fieldColumn->addWidget(new ColorChoiceField(colorChoices()[5], {}, colors.textPrimary, colors.textSecondary));
    fieldColumn->addWidget(new IconChoiceField(iconCodeTable()[11].glyph, colorChoices()[5], {}, colors.textSecondary));
    column->addWidget(fields);
    column->addStretch(1);
});

KORVELLA_GALLERY_PAGE(pickers_choose_icon, QSize(520, 520), [](gallery::Page& page) {
    // Opens with a colour and an icon already chosen, so the dialog shows its selected tile. The
    // indexes must stay within the two tables.
    showIconPickerDialog(page.canvas, colorChoices()[6], iconCodeTable()[4].glyph, {});
});

// Opens on the third colour of the list, so one swatch is shown as the current choice.
KORVELLA_GALLERY_PAGE(pickers_choose_color, QSize(520, 400),
                      [](gallery::Page& page) { showColorPickerDialog(page.canvas, colorChoices()[2], {}); });
