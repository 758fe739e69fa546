/*
 * Builds the desktop navigation column: product header, search, a scrolling list of destinations
 * and sections, and a footer. Configuration, counts and the current location all feed into
 * rebuild(), which creates the list's lasting parts on its first run and afterwards replaces just
 * the destination rows, so sections keep their open state. A collapsible section animates its own
 * height and reports each user toggle through a callback that stores it. Refreshing has a separate
 * path: a pull starts it, and a spinner laid over the list shows it until the refresh state turns
 * false.
 */
#include "app/shell/desktop_sidebar.h"

#include "app/shell/nav_actions.h"
#include "app/shell/navigate_to_picker.h"
#include "app/shell/sidebar_areas_section.h"
#include "app/shell/sidebar_config.h"
#include "app/shell/sidebar_feature_sections.h"
#include "app/shell/sidebar_footer.h"
#include "app/shell/sidebar_refresh.h"
#include "app/shell/sidebar_search_button.h"
#include "core/async/detached.h"
#include "core/state/watch.h"
#include "data/session/session_providers.h"
#include "shared/components/animation/animation_controller.h"
#include "shared/components/icon/icon_view.h"
#include "shared/components/list/pull_to_refresh.h"
#include "shared/components/logo/logo_picture.h"
#include "shared/components/page_states/hairline_divider.h"
#include "shared/components/page_states/loading_spinner.h"
#include "shared/components/search/icon_button.h"
#include "shared/components/search/pressable_control.h"
#include "shared/components/sidebar/route_navigator.h"
#include "shared/components/sidebar/sidebar_destination_row.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QSvgRenderer>
#include <QVBoxLayout>

namespace korvella {

namespace {

constexpr char32_t sidebarGlyph = 0xE15E;     // the collapse toggle
constexpr char32_t expandedChevron = 0xE245;  // expand_less
constexpr char32_t collapsedChevron = 0xE246; // expand_more

// The header of a collapsible section: upper-case title and a chevron, with a hover tint.
class SectionHeader : public PressableControl {
public:
    // The header keeps no open state of its own: a press runs the callback, and the owning section
    // then calls setExpanded() to set the chevron.
    SectionHeader(QString title, std::function<void()> onPressed, QWidget* parent)
        : PressableControl(std::move(onPressed), parent)
        , m_title(std::move(title)) {
        setAccessibleName(m_title);
        setFixedHeight(28);
        setCursor(Qt::PointingHandCursor);
        m_chevron = new IconView(expandedChevron, 14, this);
    }
    void setExpanded(bool expanded) {
        m_chevron->setCodePoint(expanded ? expandedChevron : collapsedChevron);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppColors& colors = AppColors::of(this);
        if (hovered()) {
            QColor tint = colors.textPrimary;
            tint.setAlphaF(0.03);
            p.setPen(Qt::NoPen);
            p.setBrush(tint);
            p.drawRoundedRect(QRectF(rect()).adjusted(8, 0, -8, 0), 6, 6);
        }
        QFont font = TextStyle::make(10.5, 700, 1.47, 1.2).font();
        p.setFont(font);
        p.setPen(colors.textTertiary);
        // The title starts at 20 and stops 36 before the right edge, which keeps it clear of the
        // chevron placed in resizeEvent().
        p.drawText(QRect(20, 0, width() - 56, height()), Qt::AlignVCenter | Qt::AlignLeft, m_title.toUpper());
    }
    void resizeEvent(QResizeEvent*) override {
        const QSize size = m_chevron->sizeHint();
        // The header has no layout, so the chevron is placed by hand: 20 from the right edge and
        // centred vertically.
        m_chevron->setGeometry(width() - 20 - size.width(), (height() - size.height()) / 2, size.width(),
                               size.height());
    }

private:
    QString m_title;
    IconView* m_chevron;
};

} // namespace

// The reveal value runs from 0 (closed) to 1 (open) and starts at the end that matches
// startsExpanded, so a section appears in its first state without an animation.
CollapsibleSidebarSection::CollapsibleSidebarSection(SidebarSection key, QString title, bool startsExpanded,
                                                     std::function<void(bool)> onToggle, QWidget* parent)
    : QWidget(parent)
    , m_key(key)
    , m_body(new QWidget(this))
    , m_bodyLayout(new QVBoxLayout(m_body))
    , m_reveal(new AnimationController(this, std::chrono::milliseconds(200), std::nullopt, startsExpanded ? 1.0 : 0.0))
    , m_onToggle(std::move(onToggle))
    , m_expanded(startsExpanded) {
    auto* header = new SectionHeader(
        title, [this] { toggle(); }, this);
    header->setExpanded(startsExpanded);
    m_header = header;
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_bodyLayout->setSpacing(0);
    setObjectName(QStringLiteral("section_") + QString::fromLatin1(sidebarSectionName(key)));
    // Each animation step changes sizeHint(), so the enclosing layout has to be told before the
    // section fixes its new height.
    connect(m_reveal, &AnimationController::valueChanged, this, [this] {
        updateGeometry();
        relayout();
    });
    m_body->installEventFilter(this);
}

// The base result is returned even for a handled request, so the event still goes on to the body
// and its own layout.
bool CollapsibleSidebarSection::eventFilter(QObject* watched, QEvent* event) {
    // The body's content changed size (the areas finished loading): follow it.
    if (watched == m_body && event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        relayout();
    }
    return QWidget::eventFilter(watched, event);
}

// Adopts the stored state without animation and without calling m_onToggle, so a value that was
// just loaded is not written back. Once the user has toggled the section, m_touched makes the
// user's choice win. With collapsed true and the section open, m_expanded becomes false and the
// reveal jumps to 0.
void CollapsibleSidebarSection::followStoredFlag(bool collapsed) {
    if (m_touched || m_expanded == !collapsed)
        return;
    m_expanded = !collapsed;
    static_cast<SectionHeader*>(m_header)->setExpanded(m_expanded);
    m_reveal->setValue(m_expanded ? 1.0 : 0.0);
    updateGeometry();
    relayout();
}

// The chevron turns at once while the height follows over the animation; a second press midway
// reverses it from where it stands.
void CollapsibleSidebarSection::toggle() {
    m_touched = true;
    m_expanded = !m_expanded;
    static_cast<SectionHeader*>(m_header)->setExpanded(m_expanded);
    if (m_expanded)
        m_reveal->forward();
    else
        m_reveal->reverse();
    // The callback receives the collapsed state, the opposite of m_expanded: opening a section
    // reports false.
    if (m_onToggle)
        m_onToggle(!m_expanded);
}

// The header's height plus the revealed share of the body. With a header of 28 and a body of 200,
// the hint is 28 when closed and 228 when fully open. The eased value is applied here, so m_reveal
// itself stays linear.
QSize CollapsibleSidebarSection::sizeHint() const {
    static const Curve curve = Curves::easeInOut();
    const int bodyHeight = m_body->sizeHint().height();
    return {DesktopSidebar::fixedWidth, m_header->height() + qRound(bodyHeight * curve.transform(m_reveal->value()))};
}

void CollapsibleSidebarSection::resizeEvent(QResizeEvent*) {
    relayout();
}

// The body gets its full height even while the section is partly closed, so its rows are uncovered
// rather than squeezed. Equal minimum and maximum heights stop the enclosing layout from
// stretching or shrinking the section.
void CollapsibleSidebarSection::relayout() {
    m_header->setGeometry(0, 0, width(), m_header->height());
    const int bodyHeight = m_body->sizeHint().height();
    m_body->setGeometry(0, m_header->height(), width(), bodyHeight);
    setMinimumHeight(sizeHint().height());
    setMaximumHeight(sizeHint().height());
    // The body is clipped by the section's own bounds.
}

// The order matters: rebuild() uses the list and the footer's siblings made here, and the spinner
// callback uses m_pull and m_indicator, so the watches come last.
DesktopSidebar::DesktopSidebar(ProviderContainer& container, RouteNavigator* navigator,
                               std::function<void()> onCollapse, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_navigator(navigator) {
    setObjectName(QStringLiteral("desktopSidebar"));
    setFixedWidth(fixedWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 4, 12, 8);
    headerRow->setSpacing(0);
    headerRow->addWidget(new LogoPicture(32, header));
    headerRow->addSpacing(10);
    auto* name = new QLabel(QStringLiteral("Korvella"), header);
    name->setObjectName(QStringLiteral("sidebarProductName"));
    name->setFont(TextStyle::make(15, 800, -0.225).font());
    // The stretch gives the name the spare width and so pushes the collapse button to the right
    // edge.
    headerRow->addWidget(name, 1);
    auto* collapse = new IconButton(sidebarGlyph, 18, QSize(34, 34), QStringLiteral("Collapse sidebar (Ctrl+B)"),
                                    std::move(onCollapse), header);
    collapse->setObjectName(QStringLiteral("sidebarCollapseButton"));
    collapse->setToolTip(QStringLiteral("Collapse sidebar (Ctrl+B)"));
    headerRow->addWidget(collapse);
    column->addWidget(header);

    auto* searchRow = new QHBoxLayout();
    searchRow->setContentsMargins(12, 0, 12, 8);
    m_search = new SidebarSearchButton(this);
    searchRow->addWidget(m_search);
    column->addLayout(searchRow);

    auto* scroll = new QScrollArea(this);
    m_scroll = scroll;
    scroll->setObjectName(QStringLiteral("sidebarScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list = new QWidget(scroll);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 4, 0, 8);
    m_listLayout->setSpacing(2);
    scroll->setWidget(m_list);
    column->addWidget(scroll, 1);

    auto* divider = new QWidget(this);
    // This widget just reserves the line's place. paintEvent() finds it by its object name and
    // fills its area, so the name has to match there.
    divider->setFixedHeight(1);
    divider->setObjectName(QStringLiteral("sidebarDivider"));
    column->addWidget(divider);

    // Both callbacks read the members when they run, so the picker opens with the location of that
    // moment, not the one at construction.
    m_footer = new SidebarFooter(
        container, navigator, [this] { m_navigator->go(QStringLiteral("/settings")); },
        [this] { openNavigateToPicker(this, m_navigator, m_location); }, this);
    column->addWidget(m_footer);

    m_pull = new PullToRefresh(
        scroll,
        [this] { detach(m_container.read(sidebarRefreshProvider.notifier()).refresh(), QStringLiteral("[Sidebar]")); },
        this);
    // A direct child of the sidebar and in no layout, so that it can float over the list;
    // placeIndicator() therefore sets its geometry.
    m_indicator = new LoadingSpinner(28, 2.5, accentColor, this);
    m_indicator->setObjectName(QStringLiteral("sidebarRefreshIndicator"));
    m_indicator->hide();
    // Visible while a pull is under way or a refresh is running, so it does not vanish when the
    // finger lets go but the work goes on. The lambda captures just `this`, so copies of it can
    // outlive the constructor.
    auto showIndicator = [this] {
        m_indicator->setVisible(m_refreshing || m_pull->pullDistance() > 0);
        placeIndicator();
        m_indicator->raise();
    };
    connect(m_pull, &PullToRefresh::pullChanged, this, showIndicator);
    m_refresh = watch(container, sidebarRefreshProvider, this, [this, showIndicator](bool refreshing) {
        m_refreshing = refreshing;
        showIndicator();
    });

    // From here on a configuration change rebuilds the list; the scroll area, list layout and
    // footer already exist.
    m_config = watch(container, sidebarConfigProvider, this, [this](const SidebarConfig&) { rebuild(); });
    m_counts = watch(container, navCountsProvider, this, [this](const NavCounts&) {
        if (m_views)
            rebuild(); // the first rebuild above already read them
    });
}

QWidget* DesktopSidebar::refreshIndicator() const {
    return m_indicator;
}

// The selected mark is fixed when a row is made, so a new location needs new rows. The same
// location returns early and keeps the existing ones, and m_location is set first because
// rebuild() reads it.
void DesktopSidebar::setLocation(const QString& location) {
    if (location == m_location)
        return;
    m_location = location;
    m_footer->setLocation(location);
    rebuild();
}

// Null for a key that has no collapsible section here, so callers check the result.
CollapsibleSidebarSection* DesktopSidebar::section(SidebarSection key) const {
    return key == SidebarSection::views ? m_views : key == SidebarSection::areas ? m_areas : nullptr;
}

// The cast relies on m_rows holding nothing but the rows made in rebuild(). Labels come in build
// order: the top group first, then the Views section.
QStringList DesktopSidebar::rowLabels() const {
    QStringList labels;
    for (QWidget* row : m_rows)
        labels.append(static_cast<SidebarDestinationRow*>(row)->destination().label);
    return labels;
}

// Brings the list in line with the current configuration, counts and location, all read afresh
// here or taken from members, so whichever of them changed the same call serves.
void DesktopSidebar::rebuild() {
    const SidebarConfig config = m_container.read(sidebarConfigProvider);
    const SidebarFeatureHooks hooks = m_container.read(sidebarFeatureHooksProvider);
    // Sections keep their open state while they stay on the screen; only their rows are rebuilt.
    for (QWidget* row : m_rows)
        delete row;
    // The pointers are dead after the deletes, so the list is emptied before makeRow() fills it
    // again. Deleting a widget also takes it out of its layout.
    m_rows.clear();
    const NavCounts counts = m_container.read(navCountsProvider);
    // Makes one row and records it in m_rows for the next rebuild and for rowLabels(). The counts
    // are captured by reference, which holds because the lambda is used just within this call.
    auto makeRow = [this, &counts](NavDestinationId id, QWidget* parent) {
        const NavDestination& d = navDestinations::of(id);
        SidebarDestinationRow::Destination destination;
        destination.icon = d.icon;
        destination.activeIcon = d.activeIcon;
        destination.label = QString::fromUtf8(d.label);
        destination.route = QString::fromLatin1(d.route);
        destination.selected = navDestinations::matchesLocation(id, m_location);
        destination.count = navCountFor(counts, id);
        auto* row = new SidebarDestinationRow(destination, m_navigator, parent);
        row->setObjectName(QStringLiteral("row_") + QString::fromLatin1(d.name));
        m_rows.push_back(row);
        return row;
    };
    // A destination tied to no sidebar item cannot be hidden and is listed without asking the
    // configuration.
    auto listed = [&config](NavDestinationId id) {
        const auto item = navDestinations::of(id).sidebarItem;
        return !item || config.isItemVisible(*item);
    };

    // Returns one callback per section. The key is copied into it because the section keeps the
    // callback long after this call has ended.
    auto storeCollapsed = [this](SidebarSection key) {
        return [this, key](bool collapsed) {
            detach(m_container.read(sidebarConfigProvider.notifier()).setSectionVisible(key, collapsed),
                   QStringLiteral("SidebarConfig:"));
        };
    };
    // Runs once: m_views also serves as the mark that the lasting parts exist. The order of the
    // additions below is the order on the screen.
    if (!m_views) {
        m_topRows = new QWidget(m_list);
        auto* top = new QVBoxLayout(m_topRows);
        top->setContentsMargins(0, 0, 0, 0);
        top->setSpacing(2);
        m_listLayout->addWidget(m_topRows);
        auto* divider = new QWidget(m_list);
        divider->setObjectName(QStringLiteral("topDivider"));
        auto* dividerBox = new QVBoxLayout(divider);
        dividerBox->setContentsMargins(16, 8, 16, 8);
        dividerBox->addWidget(new HairlineDivider(0, 0, divider));
        m_listLayout->addWidget(divider);

        // The hook may be unset or may return null; both lead to the hidden placeholder, so
        // m_favorites can be used without a check from here on.
        m_favorites = hooks.favorites ? hooks.favorites(m_container, m_navigator) : nullptr;
        if (!m_favorites) {
            m_favorites = new SidebarFavoritesSection(m_list);
            m_favorites->hide(); // nothing to show until favourites exist
        }
        // The hook is given no parent, so its widget is adopted here; for the placeholder this
        // changes nothing.
        m_favorites->setParent(m_list);
        m_listLayout->addWidget(m_favorites);

        m_views = new CollapsibleSidebarSection(SidebarSection::views, QStringLiteral("Views"),
                                                !config.isSectionCollapsed(SidebarSection::views),
                                                storeCollapsed(SidebarSection::views), m_list);
        m_listLayout->addSpacing(8);
        m_listLayout->addWidget(m_views);
        // The slot stays in the list for good and holds the place between Views and Areas, so a
        // filters section made later still appears there and not at the end.
        m_filtersSlot = new QWidget(m_list);
        m_filtersSlot->setObjectName(QStringLiteral("filtersSlot"));
        auto* slot = new QVBoxLayout(m_filtersSlot);
        slot->setContentsMargins(0, 0, 0, 0);
        m_listLayout->addWidget(m_filtersSlot);
        m_areas = new CollapsibleSidebarSection(SidebarSection::areas, QStringLiteral("Areas"),
                                                !config.isSectionCollapsed(SidebarSection::areas),
                                                storeCollapsed(SidebarSection::areas), m_list);
        m_areasBody = new SidebarAreasBody(m_container, m_navigator, m_areas);
        m_areas->body()->addWidget(m_areasBody);
        m_listLayout->addSpacing(8);
        m_listLayout->addWidget(m_areas);
        // Takes up the spare height of a short list, so the sections stay at the top.
        m_listLayout->addStretch(1);
    }
    // The configuration starts from its defaults and is replaced when its load settles: the sections follow
    // that first load once; later changes (another device) leave a section on the screen as it is.
    if (!m_followedLoad && m_container.read(sidebarConfigProvider.notifier()).hasLoaded()) {
        // Set before anything else so that later rebuilds skip this block. A section the user
        // toggled while the load was running keeps that choice, since followStoredFlag() ignores
        // it.
        m_followedLoad = true;
        m_views->followStoredFlag(config.isSectionCollapsed(SidebarSection::views));
        m_areas->followStoredFlag(config.isSectionCollapsed(SidebarSection::areas));
    }
    auto* top = static_cast<QVBoxLayout*>(m_topRows->layout());
    // Two passes over the same order split the destinations: the top group goes above the divider,
    // the others into Views. A listed destination therefore gets exactly one row, and the relative
    // order holds within each group.
    for (NavDestinationId id : navDestinations::visibleViewOrder()) {
        if (!navDestinations::isTopGroup(id) || !listed(id))
            continue;
        top->addWidget(makeRow(id, m_topRows));
    }
    for (NavDestinationId id : navDestinations::visibleViewOrder()) {
        if (navDestinations::isTopGroup(id) || !listed(id))
            continue;
        // The row starts as a child of the section, and the body's layout then moves it into the
        // widget it manages.
        m_views->body()->addWidget(makeRow(id, m_views));
    }

    // The saved filters come and go with their visibility item, header included.
    const bool filtersShown = config.isItemVisible(SidebarItem::savedFilters);
    // Hiding deletes the section, and showing it again makes a new one, so it keeps no state in
    // between. The pointer is cleared because the next rebuild decides by it whether to create
    // one.
    if (!filtersShown && m_filters) {
        delete m_filters;
        m_filters = nullptr;
    } else if (filtersShown && !m_filters) {
        // Works as for the favourites: an unset hook or a null result gives a hidden placeholder.
        m_filters = hooks.filters ? hooks.filters(m_container, m_navigator) : nullptr;
        if (!m_filters) {
            m_filters = new SidebarFiltersSection(m_filtersSlot);
            m_filters->hide(); // nothing to show until saved filters exist
        }
        m_filters->setParent(m_filtersSlot);
        m_filtersSlot->layout()->addWidget(m_filters);
    }

    // Done after the sections are settled, so a filters section created in this very call also
    // learns the location.
    m_favorites->setLocation(m_location);
    if (m_filters)
        m_filters->setLocation(m_location);
    m_areasBody->setLocation(m_location);
    // The new rows changed the body's height hint. The enclosing layout is told, and the section
    // is asked to take its new height now rather than at the next layout pass.
    m_views->updateGeometry();
    m_views->resize(m_views->width(), m_views->sizeHint().height());
}

void DesktopSidebar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // No layout moves the spinner, so each change of size places it again.
    placeIndicator();
}

// Centres the spinner on a point 40 below the list's top. With the list at 90, a sidebar 240 wide
// and a 28 by 28 hint, the spinner goes to x = 106 and y = 90 + 40 - 14 = 116.
void DesktopSidebar::placeIndicator() {
    const QSize size = m_indicator->sizeHint();
    // 40 below the list's top edge, centred.
    m_indicator->setGeometry((width() - size.width()) / 2, m_scroll->geometry().top() + 40 - size.height() / 2,
                             size.width(), size.height());
}

void DesktopSidebar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const AppColors& colors = AppColors::of(this);
    p.fillRect(rect(), colors.surfaceSunken);
    // The divider is a direct child, so its geometry is already in the sidebar's coordinates.
    // Filling it here takes the border colour of the current theme at each paint.
    if (auto* divider = findChild<QWidget*>(QStringLiteral("sidebarDivider")))
        p.fillRect(divider->geometry(), colors.border);
}

} // namespace korvella
