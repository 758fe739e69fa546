/*
 * Builds the list of the navigation drawer from container state and lets its rows navigate, be
 * dragged or open project actions. CompactDrawer watches its providers and, when one of them or
 * the location changes, replaces the whole list below the account header. Project progress takes a
 * shorter path: each project row has a watch of its own that updates its ring in place. A tap on a
 * row with a route closes the drawer first and then hands that route to the router. In edit mode,
 * rows of destinations missing from the bottom bar can be held to start a drag.
 */
#include "app/shell/compact_drawer.h"

#include "app/app_router.h"
#include "app/shell/account_menu.h"
#include "app/shell/bottom_bar.h"
#include "app/shell/bottom_bar_config.h"
#include "app/shell/nav_actions.h"
#include "app/shell/panel_flags.h"
#include "app/shell/sidebar_config.h"
#include "core/async/detached.h"
#include "core/state/watch.h"
#include "features/favorites/favorite_providers.h"
#include "features/notes/scratch_pad_providers.h"
#include "features/projects/project_progress.h"
#include "features/projects/project_providers.h"
#include "shared/components/drag/drag_controller.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/page_states/error_state_view.h"
#include "shared/components/page_states/loading_spinner.h"
#include "shared/components/sidebar/drawer_section.h"
#include "shared/components/sidebar/project_progress_ring.h"
#include "shared/components/sidebar/sidebar_favorite_row.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/text_painting.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace korvella {

namespace {

constexpr char32_t folderGlyph = 0xE2C7;
constexpr char32_t stickyNoteGlyph = 0xE0F4;
constexpr char32_t compactDrawerSettingsGlyph = 0xE57F;
constexpr char32_t pinGlyph = 0xE4F4;

// The line has no paint code: autoFillBackground fills it with the palette's Window colour, so
// that role carries the border colour.
QWidget* thinDivider(QWidget* parent) {
    auto* line = new QWidget(parent);
    line->setObjectName(QStringLiteral("drawerDivider"));
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, AppColors::of(parent).border);
    line->setPalette(palette);
    return line;
}

} // namespace

DrawerRow::DrawerRow(Spec spec, std::function<void()> onTap, std::function<void()> onDragStart, QWidget* parent)
    : PressableControl(std::move(onTap), parent)
    , m_spec(std::move(spec))
    , m_onDragStart(std::move(onDragStart)) {
    // The count is painted, not a child widget, so it has to be part of the accessible name: a
    // label "Today" with a count of 3 reads "Today, 3".
    setAccessibleName(m_spec.count ? QStringLiteral("%1, %2").arg(m_spec.label).arg(*m_spec.count) : m_spec.label);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Only a draggable row gets the timer, which is why the mouse handlers test m_dragPress before
    // they use it.
    if (m_spec.draggable) {
        m_dragPress = new QTimer(this);
        m_dragPress->setSingleShot(true);
        m_dragPress->setInterval(dragPressMs);
        // The drag begins from the point of the press, not from where the pointer is when the
        // timer fires.
        connect(m_dragPress, &QTimer::timeout, this, [this] { startDrag(m_pressGlobal); });
    }
}

// Starts at most one drag at a time: a row that is not draggable, or whose drag is still running,
// returns early.
void DrawerRow::startDrag(QPoint globalPos) {
    if (!m_spec.draggable || m_dragged)
        return;
    // The card shows the row's icon and label; the row fades while it is dragged.
    const QPixmap card = grab();
    // Set only after the grab. paintEvent draws a dragged row at 40 % opacity, so setting it
    // earlier would fade the card as well.
    m_dragged = true;
    update();
    DragSession* drag = DragController::of(this)->start(this, DragPayload::of(*m_spec.draggable), card, globalPos);
    // The row is the connection's context object, so the handler is dropped with the row if a
    // rebuild deletes it before the drag ends.
    connect(drag, &DragSession::ended, this, [this] {
        m_dragged = false;
        update();
    });
    // The drawer gets out of the way, so the bar that takes the drop is visible.
    if (m_onDragStart)
        m_onDragStart();
}

// The hold is timed alongside the normal press handling. A release before dragPressMs stops the
// timer, and the base class still sees both events.
void DrawerRow::mousePressEvent(QMouseEvent* event) {
    if (m_dragPress && event->button() == Qt::LeftButton) {
        m_pressGlobal = event->globalPosition().toPoint();
        m_dragPress->start();
    }
    PressableControl::mousePressEvent(event);
}

void DrawerRow::mouseReleaseEvent(QMouseEvent* event) {
    if (m_dragPress)
        m_dragPress->stop();
    PressableControl::mouseReleaseEvent(event);
}

// Lays the row out from both ends: the icon from the left, then the count and the pin from the
// right, and the label gets what remains. In a row 300 wide without indent, the icon spans 20 to
// 40 and the right limit starts at 280; a pin moves the limit to 258, which leaves the label 206
// from x 52.
void DrawerRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_dragged)
        p.setOpacity(0.4);
    const AppColors& colors = AppColors::of(this);
    // The indent moves the left edge only, so counts and pins of nested rows stay aligned with
    // those of the other rows.
    const QRectF box = QRectF(rect()).adjusted(8 + m_spec.indent, 2, -8, -2);
    if (m_spec.current || hovered()) {
        p.setPen(Qt::NoPen);
        // The current row keeps its accent fill while hovered, as current is tested first.
        p.setBrush(m_spec.current ? colors.accentSoft : colors.surface);
        p.drawRoundedRect(box, 8, 8);
    }
    const QRectF icon(box.left() + 12, box.center().y() - 10, 20, 20);
    // A row without a glyph has a mark of its own there (a project's ring).
    if (m_spec.icon)
        IconPainter::paint(p, icon, m_spec.current ? m_spec.activeIcon : m_spec.icon, 20,
                           m_spec.current ? accentColor : colors.textSecondary, false);
    // The running right limit. Each mark drawn below moves it left by its own width plus a gap of
    // 8.
    double right = box.right() - 12;
    if (m_spec.count) {
        const QFont font = TextStyle::make(12.5, 600).font();
        p.setPen(colors.textTertiary);
        const QString text = QString::number(*m_spec.count);
        const double w = tabularFiguresWidth(font, text);
        const QFontMetricsF metrics(font);
        // The point is the text's baseline. With an ascent of 12 and a descent of 4 it lies 4
        // below the centre, so the figures reach 8 above and 8 below it.
        drawTabularFigures(p, QPointF(right - w, box.center().y() + (metrics.ascent() - metrics.descent()) / 2), font,
                           text);
        right -= w + 8;
    }
    if (m_spec.pinned) {
        IconPainter::paint(p, QRectF(right - 14, box.center().y() - 7, 14, 14), pinGlyph, 14, accentColor, false);
        right -= 14 + 8;
    }
    QFont label = TextStyle::make(14, m_spec.current ? 700 : 500).font();
    p.setFont(label);
    p.setPen(colors.textPrimary);
    // In a very narrow row the marks can use up all the space; the width then stops at 0 instead
    // of going negative.
    const QRectF text(icon.right() + 12, box.top(), std::max(0.0, right - icon.right() - 12), box.height());
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(label).elidedText(m_spec.label, Qt::ElideRight, int(text.width())));
}

// The spec parameter has already been moved into the base when the ring is made, so the ring reads
// this->spec(). It also reads m_project, which therefore has to be declared before m_ring in the
// class. The empty handler passed to the base means that nothing runs when a drag starts.
DrawerProjectRow::DrawerProjectRow(Spec spec, SidebarRowProject project, qint64 completed, qint64 total,
                                   std::function<void()> onTap, std::function<void()> onShowActions, QWidget* parent)
    : DrawerRow(std::move(spec), std::move(onTap), {}, parent)
    , m_project(std::move(project))
    , m_onShowActions(std::move(onShowActions))
    , m_ring(new ProjectProgressRing({m_project.color, this->spec().current, completed, total, 16}, this))
    , m_longPress(new QTimer(this)) {
    setObjectName(QStringLiteral("drawerProject_") + m_project.id);
    // Presses on the ring fall through to the row, so taps and long presses work there too.
    m_ring->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_longPress->setSingleShot(true);
    m_longPress->setInterval(longPressMs);
    connect(m_longPress, &QTimer::timeout, this, [this] {
        // Marks the press as used up, so that activateAt ignores the release that follows.
        m_longPressed = true;
        showActions();
    });
}

// Copies the ring's spec and replaces the two numbers, which keeps its colour, size and current
// state. This is how progress reaches a row without a rebuild of the list.
void DrawerProjectRow::setProgress(qint64 completed, qint64 total) {
    ProjectProgressRing::Spec ring = m_ring->spec();
    ring.completed = completed;
    ring.total = total;
    m_ring->setSpec(ring);
}

// Shared by the right click and the long press. The callback may be empty, as it is set after
// construction through setOnShowActions.
void DrawerProjectRow::showActions() {
    if (m_onShowActions)
        m_onShowActions();
}

// A right click opens the actions at once and never reaches the base class, so it starts neither a
// tap nor a hold. Any other press clears m_longPressed first; a flag left over from a long press
// that ended without an activation would otherwise swallow the next tap.
void DrawerProjectRow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        event->accept();
        showActions();
        return;
    }
    m_longPressed = false;
    if (event->button() == Qt::LeftButton)
        m_longPress->start();
    DrawerRow::mousePressEvent(event);
}

void DrawerProjectRow::mouseReleaseEvent(QMouseEvent* event) {
    // Without this, a quick tap would still open the actions once longPressMs had passed.
    m_longPress->stop();
    DrawerRow::mouseReleaseEvent(event);
}

// Reading the flag also clears it, so one long press swallows a single activation and the next
// goes through.
void DrawerProjectRow::activateAt(QPoint globalPos) {
    // The release that ends a long press opened the sheet; it does not also open the project.
    if (std::exchange(m_longPressed, false))
        return;
    DrawerRow::activateAt(globalPos);
}

// The ring is a child widget and has to be placed again whenever the height changes. With an
// indent of 20 it starts at x 42, two pixels into the 20 wide glyph box that begins at 40.
void DrawerProjectRow::resizeEvent(QResizeEvent* event) {
    DrawerRow::resizeEvent(event);
    // Where the glyph of other rows sits: 8 + indent + 12 into the row, centred in 20.
    m_ring->setGeometry(8 + spec().indent + 14, height() / 2 - 8, 16, 16);
}

// The header, the divider and the scroll area are made once; rebuild replaces only the body inside
// m_list.
CompactDrawer::CompactDrawer(ProviderContainer& container, std::function<void()> close, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_close(std::move(close)) {
    setObjectName(QStringLiteral("compactDrawer"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = new AccountHeader(container, container.read(appRouterProvider).get(), m_close, this);
    column->addWidget(m_header);
    column->addWidget(thinDivider(this));
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    m_list = new QWidget(scroll);
    m_list->setAutoFillBackground(false);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 12);
    m_listLayout->setSpacing(0);
    // The scroll area expects the widget to have its layout already, so this comes after the
    // layout is created.
    scroll->setWidget(m_list);
    column->addWidget(scroll, 1);

    // Every input rebuilds the list; the subscriptions fire once each here, so the first build waits for all.
    m_rebuildPending = true;
    // Generic because the watched values differ in type. The value itself is ignored, since
    // rebuild reads all providers afresh.
    auto again = [this](const auto&) { scheduleRebuild(); };
    m_config = watch(container, sidebarConfigProvider, this, again);
    m_counts = watch(container, navCountsProvider, this, again);
    m_projectCounts = watch(container, projectTaskCountsProvider, this, again);
    m_favorites = watch(container, resolvedFavoritesProvider, this, again);
    m_areas = watch(container, areasWithProjectsProvider, this, again);
    m_filters = watch(container, pinnedFiltersProvider, this, again);
    m_bar = watch(container, bottomBarConfigProvider, this, again);
    m_editMode = watch(container, bottomBarEditModeProvider, this, again);
    // From here on scheduleRebuild rebuilds synchronously on each call; changes that arrive
    // together are not collected into one.
    m_rebuildPending = false;
    rebuild();
}

// The location decides which rows are drawn as current, so a new one needs a rebuild, while an
// equal one is skipped.
void CompactDrawer::setLocation(const QString& location) {
    if (location == m_location)
        return;
    m_location = location;
    scheduleRebuild();
}

// A call made while the flag is set is dropped, not queued. The constructor makes up for that with
// its own rebuild at the end.
void CompactDrawer::scheduleRebuild() {
    if (m_rebuildPending)
        return;
    rebuild();
}

// Uses m_container and the route after m_close has run, so closing must not destroy the drawer on
// the spot. The route may refer to the string held in the tapped row's callback, which the
// deferred deletion in rebuild keeps alive.
void CompactDrawer::navigate(const QString& route) {
    if (m_close)
        m_close();
    goToLocation(m_container, route);
}

void CompactDrawer::rebuild() {
    // A row's tap can lead here while it still runs, so the old rows go after this turn.
    if (m_body) {
        // Deletion comes later, so the old body is hidden and taken out of the layout now;
        // otherwise it would show together with the new one.
        m_body->hide();
        m_listLayout->removeWidget(m_body);
        m_body->deleteLater();
    }
    m_areasBlock = nullptr;
    // Ends the progress watches of the old project rows. buildAreasBlock adds new ones for the
    // rows it makes.
    m_progress.clear();
    m_body = new QWidget(m_list);
    m_body->setAutoFillBackground(false);
    auto* body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);

    const SidebarConfig& config = m_container.read(sidebarConfigProvider);
    const NavCounts& counts = m_container.read(navCountsProvider);
    const bool editMode = m_container.read(bottomBarEditModeProvider);
    const QList<NavDestinationId> bar = m_container.read(bottomBarConfigProvider).items;
    // Makes a row for a route and, in edit mode, ties it to the bottom bar. A route that belongs
    // to no destination gets neither a pin nor a drag.
    auto routeRow = [this, editMode, &bar](DrawerRow::Spec spec, QWidget* parent) {
        if (editMode) {
            // Rows of destinations already in the bar show a pin; the others can be dragged into it.
            const auto destination = navDestinations::destinationForRoute(spec.route);
            spec.pinned = destination && bar.contains(*destination);
            if (destination && !spec.pinned)
                spec.draggable = destination;
        }
        // Copied before the spec is moved away, and captured by value because the tap runs long
        // after this function has returned.
        const QString route = spec.route;
        // m_close also serves as the drag start handler, which closes the drawer once a row is
        // lifted.
        return new DrawerRow(
            std::move(spec), [this, route] { navigate(route); }, m_close, parent);
    };

    auto* views = new DrawerSection(QStringLiteral("Views"), {}, m_body);
    body->addWidget(views);
    for (NavDestinationId id : navDestinations::visibleViewOrder()) {
        const NavDestination& d = navDestinations::of(id);
        // Only a destination with a sidebar item can be switched off in the config; one without is
        // listed regardless.
        if (d.sidebarItem && !config.isItemVisible(*d.sidebarItem))
            continue;
        DrawerRow::Spec spec{d.icon,
                             d.activeIcon,
                             QString::fromUtf8(d.label),
                             QString::fromLatin1(d.route),
                             navDestinations::matchesLocation(id, m_location),
                             navCountFor(counts, id)};
        auto* row = routeRow(std::move(spec), views);
        row->setObjectName(QStringLiteral("drawerRow_") + QString::fromLatin1(d.name));
        views->addRow(row);
    }
    body->addWidget(thinDivider(m_body));

    const QList<ResolvedFavorite>& favorites = m_container.read(resolvedFavoritesProvider);
    // No favourites means no section at all, not an empty one with a heading.
    if (!favorites.isEmpty()) {
        auto* section = new DrawerSection(QStringLiteral("Favorites"), {}, m_body);
        body->addWidget(section);
        for (const ResolvedFavorite& f : favorites) {
            // A favourite filter gets its route from the entity id, in the same form as the saved
            // filters below: id "a1" gives "/filters/a1". Other types bring their own route.
            const QString route = f.favorite.type() == FavoriteType::filter
                                      ? QStringLiteral("/filters/") + f.favorite.entityId()
                                      : f.route;
            const char32_t glyph = favoriteKindGlyph(f.favorite.type());
            // Favorites stand for no destination, so they are never pinned or dragged.
            section->addRow(new DrawerRow(
                {glyph, glyph, f.title, route, m_location == route, std::nullopt}, [this, route] { navigate(route); },
                {}, section));
        }
    }

    m_areasBlock = buildAreasBlock(m_body);
    if (m_areasBlock)
        body->addWidget(m_areasBlock);

    const AsyncValue<QList<PinnedFilter>>& filters = m_container.read(pinnedFiltersProvider);
    // Unlike the areas, the filters show neither a spinner nor an error. While they have no value,
    // or when loading them failed, the section is left out, even if an older value is still there.
    if (filters.hasValue() && !filters.hasError() && !filters.valuePtr()->isEmpty()) {
        auto* section = new DrawerSection(QStringLiteral("Saved Filters"), {}, m_body);
        body->addWidget(section);
        for (const PinnedFilter& filter : *filters.valuePtr()) {
            const QString route = QStringLiteral("/filters/") + filter.id();
            section->addRow(new DrawerFilterRow(
                filter, [this, route] { navigate(route); }, section));
        }
    }

    // The scratch pad is toggled, not navigated to, so the row has an empty route and is never
    // current. The drawer closes before the toggle.
    auto* scratch = new DrawerRow(
        {stickyNoteGlyph, stickyNoteGlyph, QStringLiteral("Scratch Pad"), QString(), false, std::nullopt},
        [this] {
            if (m_close)
                m_close();
            m_container.read(scratchPadVisibilityProvider.notifier()).toggle();
        },
        {}, m_body);
    scratch->setObjectName(QStringLiteral("drawerRow_scratchPad"));
    body->addWidget(scratch);
    // Compared by prefix, so a location below "/settings" highlights the row as well. It goes
    // through routeRow and can thus take part in edit mode.
    auto* settings =
        routeRow({compactDrawerSettingsGlyph, compactDrawerSettingsGlyph, QStringLiteral("Settings"),
                  QStringLiteral("/settings"), m_location.startsWith(QStringLiteral("/settings")), std::nullopt},
                 m_body);
    settings->setObjectName(QStringLiteral("drawerRow_settings"));
    body->addWidget(settings);
    // Index 0 keeps the body above the stretch. On the first build the count is 1 here and the
    // stretch is added; on later builds the stretch is still there, the count is 2, and no second
    // one is added.
    m_listLayout->insertWidget(0, m_body);
    if (m_listLayout->count() == 1)
        m_listLayout->addStretch(1);
}

// Returns a spinner, an error view, the section, or null when there are no areas; the caller must
// handle null. A reload that still has its old value keeps showing the list, while an error takes
// precedence over an old value.
QWidget* CompactDrawer::buildAreasBlock(QWidget* parent) {
    const AsyncValue<QList<AreaWithProjects>>& areas = m_container.read(areasWithProjectsProvider);
    if (areas.isLoading() && !areas.hasValue()) {
        auto* holder = new QWidget(parent);
        holder->setObjectName(QStringLiteral("drawerAreasLoading"));
        auto* row = new QHBoxLayout(holder);
        row->setContentsMargins(0, 12, 0, 12);
        row->addStretch(1);
        row->addWidget(new LoadingSpinner(20, 2, std::nullopt, holder));
        row->addStretch(1);
        return holder;
    }
    if (areas.hasError()) {
        auto* holder = new QWidget(parent);
        holder->setObjectName(QStringLiteral("drawerAreasError"));
        auto* row = new QVBoxLayout(holder);
        row->setContentsMargins(12, 8, 12, 8);
        // The retry reloads the areas: loading first, and the error again if the reload fails.
        row->addWidget(new ErrorStateView(
            areas.error(),
            [this] {
                detach(m_container.read(areasWithProjectsProvider.notifier()).refresh(), QStringLiteral("[Drawer]"));
            },
            true, holder));
        return holder;
    }
    const QList<AreaWithProjects> list = areas.valueOr({});
    if (list.isEmpty())
        return nullptr;
    // Areas and their projects are added to one flat section; only the indent shows which projects
    // belong to an area.
    auto* holder = new DrawerSection(QStringLiteral("Areas"), {}, parent);
    holder->setObjectName(QStringLiteral("drawerAreas"));
    const QHash<QString, int>& openCounts = m_container.read(projectTaskCountsProvider);
    for (const AreaWithProjects& area : list) {
        const QString route = QStringLiteral("/areas/") + area.id();
        holder->addRow(new DrawerRow(
            {folderGlyph, folderGlyph, area.name(), route, m_location == route, std::nullopt},
            [this, route] { navigate(route); }, {}, holder));
        for (const ProjectWithSubprojects& project : area.projects()) {
            const QString projectRoute = QStringLiteral("/projects/") + project.id();
            // The open count only when there is at least one open task.
            const int open = openCounts.value(project.id());
            // The two zeros leave the glyph out, as the ring takes its place. A project missing
            // from the hash has an open count of 0 and so shows no number.
            DrawerRow::Spec spec{0,
                                 0,
                                 project.name(),
                                 projectRoute,
                                 m_location == projectRoute,
                                 open >= 1 ? std::optional<int>(open) : std::nullopt};
            spec.indent = 20;
            SidebarRowProject rowProject = SidebarRowProject::of(project);
            // The area is known only from the enclosing loop, so it is filled in here before the
            // row stores the project for its actions.
            rowProject.areaId = area.id();
            // Read once so that the ring starts with the right numbers; the watch below carries
            // later changes.
            const TaskCounts progress = m_container.read(shownProjectProgressProvider(project.id()));
            auto* row = new DrawerProjectRow(
                std::move(spec), rowProject, progress.completed, progress.total,
                [this, projectRoute] { navigate(projectRoute); }, {}, holder);
            // Guards the callbacks below, which find null instead of a dangling pointer once the
            // row has been deleted.
            QPointer<DrawerProjectRow> guard = row;
            // Set after construction because the callback needs the pointer to the row itself.
            row->setOnShowActions([this, guard] {
                if (guard)
                    sidebarRowActions::openDrawerProjectActions(
                        {m_container, guard, this, m_container.read(appRouterProvider).get(), m_close},
                        guard->project());
            });
            // Goes straight to the ring, so a completed task does not rebuild the list. The
            // subscription is kept in m_progress until the next rebuild clears it.
            m_progress.push_back(
                watch(m_container, shownProjectProgressProvider(project.id()), row, [guard](const TaskCounts& counts) {
                    if (guard)
                        guard->setProgress(counts.completed, counts.total);
                }));
            holder->addRow(row);
        }
    }
    return holder;
}

QStringList CompactDrawer::sectionTitles() const {
    QStringList titles;
    if (!m_body)
        return titles;
    // Searches the current body only, so sections of an old body still waiting for deletion are
    // not reported.
    for (const DrawerSection* section : m_body->findChildren<DrawerSection*>())
        titles.append(section->shownTitle());
    return titles;
}

// The search is recursive and matches subclasses, so project rows inside the areas section are
// included.
QList<DrawerRow*> CompactDrawer::rows() const {
    return m_body ? m_body->findChildren<DrawerRow*>() : QList<DrawerRow*>{};
}

// Labels need not be unique: a project and a favourite can share a name, and the first match is
// returned. Null means that no row has the label.
DrawerRow* CompactDrawer::rowLabelled(const QString& label) const {
    for (DrawerRow* row : rows()) {
        if (row->spec().label == label)
            return row;
    }
    return nullptr;
}

void CompactDrawer::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), AppColors::of(this).surfaceSunken);
}

} // namespace korvella
