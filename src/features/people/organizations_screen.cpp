/*
 * Shows the organizations page as one virtual list: a header with count, search and sort, an add
 * row, and below them an empty page, a tree, a flat list or a no-match line. rebuild() reads the
 * providers and the screen's search state, describes the whole page as a list of rows and hands it
 * to the model, whose delegates create and fill the widgets. Actions do not edit rows: they change
 * a provider or a field of the screen, and a rebuild follows. Callbacks that may run later hold
 * the screen through a QPointer and check it first.
 */
#include "features/people/organizations_screen.h"

#include "core/async/detached.h"
#include "core/state/provider_container.h"
#include "data/sync/sync_providers.h"
#include "features/people/organization_row.h"
#include "features/people/organization_tree.h"
#include "features/people/people_dialogs.h"
#include "features/people/people_sort_options.h"
#include "shared/components/frames/page_header.h"
#include "shared/components/frames/page_scroll_registry.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/icon/icon_view.h"
#include "shared/components/list/pull_to_refresh.h"
#include "shared/components/list/virtual_list_view.h"
#include "shared/components/menus/sort_menu_button.h"
#include "shared/components/page_states/empty_state.h"
#include "shared/components/page_states/loading_placeholder.h"
#include "shared/components/rows/add_entity_row.h"
#include "shared/components/rows/skeleton_bar.h"
#include "shared/components/search/search_field.h"
#include "shared/components/search/search_toggle_button.h"
#include "shared/components/sidebar/route_navigator.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/focus_node.h"
#include "shared/utils/text_controller.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QTextOption>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace korvella {

namespace {

const QString kOrganizationsScreenTag = QStringLiteral("[OrganizationsScreen]");
constexpr char32_t kOrganizationsSearchGlyph = 0xE567;
constexpr char32_t kOrganizationsNoMatchGlyph = 0xE568;

// The loading row: a 40 px block and two shimmering bars.
class OrganizationRowPlaceholder : public QWidget {
public:
    // The insets add up the real row's margin and padding constants, so a change to
    // OrganizationRow moves the placeholder with it.
    OrganizationRowPlaceholder() {
        setObjectName(QStringLiteral("organizationRowPlaceholder"));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(OrganizationRow::kMarginX + OrganizationRow::kPadding,
                                OrganizationRow::kMarginY + OrganizationRow::kPadding,
                                OrganizationRow::kMarginX + OrganizationRow::kPadding,
                                OrganizationRow::kMarginY + OrganizationRow::kPadding);
        row->setSpacing(14);
        row->addWidget(new SkeletonBar({.width = 40, .height = 40, .radius = 8, .phase = 0}), 0, Qt::AlignVCenter);
        auto* column = new QVBoxLayout;
        column->setSpacing(8);
        // The stretches above and below centre the two bars beside the block: 14 + 8 + 10 = 32 px
        // of content against its 40.
        column->addStretch(1);
        column->addWidget(new SkeletonBar({.width = 150, .height = 14, .radius = 4, .phase = 0.2}), 0,
                          Qt::AlignLeading);
        column->addWidget(new SkeletonBar({.width = 100, .height = 10, .radius = 4, .phase = 0.4}), 0,
                          Qt::AlignLeading);
        column->addStretch(1);
        row->addLayout(column, 1);
    }
};

// The search field's row: the field with 20 px at the sides.
class OrganizationsSearchRow : public QWidget {
public:
    // Adding the field to the layout makes it a child of this row, so it is deleted along with the
    // row.
    explicit OrganizationsSearchRow(SearchField* field) {
        setObjectName(QStringLiteral("organizationsSearchRow"));
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(20, 0, 20, 8);
        row->addWidget(field);
    }
    // The 8 is the layout's bottom margin, which leaves 44 px for the field. With the fixed
    // vertical policy this sum is the row's height, so margin and sum change together.
    QSize sizeHint() const override { return {300, 44 + 8}; }
};

// "No organizations matching …": the search-off icon over the centred line, 32 px around.
class OrganizationsNoMatchView : public QWidget {
public:
    OrganizationsNoMatchView() {
        setObjectName(QStringLiteral("organizationsNoMatch"));
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    void setQuery(const QString& query) {
        m_text = organizationNoMatchText(query);
        setAccessibleName(m_text);
        // A longer query can wrap onto more lines and change heightForWidth, so both the layout
        // and the virtual list are told to measure the row again.
        updateGeometry();
        VirtualListView::rowSizeChanged(this);
        update();
    }
    const QString& text() const { return m_text; }

    bool hasHeightForWidth() const override { return true; }
    // From top to bottom: 32 px of margin, the 48 px icon, a 12 px gap, the wrapped text and 32 px
    // of margin, so 124 px plus the text. At a width of 300 the text has 300 - 64 = 236 px. The
    // floor of 40 keeps a very narrow list from asking for a huge height.
    int heightForWidth(int width) const override { return 32 + 48 + 12 + textHeight(std::max(40, width - 64)) + 32; }
    QSize sizeHint() const override { return {300, heightForWidth(300)}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppColors& colors = AppColors::of(this);
        // The offsets here and in the text rectangle repeat the sum in heightForWidth; change them
        // together, or the text will leave the row. At a width of 300 the icon starts at 150 - 24
        // = 126.
        IconPainter::paint(p, QRectF(width() / 2.0 - 24, 32, 48, 48), kOrganizationsNoMatchGlyph, 48,
                           withOpacity(colors.textSecondary, 0.5));
        p.setFont(style().font());
        p.setPen(colors.textSecondary);
        QTextOption option(Qt::AlignHCenter | Qt::AlignTop);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        p.drawText(QRectF(32, 32 + 48 + 12, width() - 64, textHeight(width() - 64)), m_text, option);
    }

private:
    static TextStyle style() { return TextStyle::make(14, 400); }
    // Measures the wrapped text with the font that paintEvent uses. The height of 10000 is only
    // room to measure in, and the width is at least 1 so the rectangle is never empty. The wrap
    // flags here and the wrap mode in paintEvent belong together.
    int textHeight(int width) const {
        const QFontMetrics metrics(style().font());
        return metrics
            .boundingRect(QRect(0, 0, std::max(1, width), 10000),
                          Qt::AlignHCenter | Qt::TextWrapAnywhere | Qt::TextWordWrap, m_text)
            .height();
    }

    QString m_text;
};

} // namespace

// Only 1 takes the singular, so 0 would read "0 organizations"; the screen's countText has its own
// wording for an empty page.
QString organizationCountText(int count) {
    return count == 1 ? QStringLiteral("1 organization") : QString::number(count) + QStringLiteral(" organizations");
}

QString organizationNoMatchText(const QString& query) {
    return QStringLiteral("No organizations matching \"") + query + QStringLiteral("\"");
}

// ---- OrganizationsHeaderRow -------------------------------------------------------------------------------

OrganizationsHeaderRow::OrganizationsHeaderRow(Actions actions, QWidget* parent)
    : QWidget(parent)
    , m_actions(std::move(actions)) {
    setObjectName(QStringLiteral("organizationsHeaderRow"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Builds a first header from the default state, so m_header is set from here on; sizeHint,
    // heightForWidth and resizeEvent use it unchecked.
    setState(State{});
}

void OrganizationsHeaderRow::setState(const State& state) {
    // m_built lets the constructor's call through, although its state equals the default m_state.
    // Later an equal state returns early, which keeps the present controls in place.
    if (m_built && state == m_state)
        return;
    m_built = true;
    m_state = state;
    PageHeader::Fields fields;
    fields.title = QStringLiteral("Organizations");
    if (!state.subtitle.isEmpty())
        fields.subtitle = state.subtitle;
    fields.insets = QMargins(20, 12, 20, 14);
    // Both point into the header that is about to be replaced, and they stay null when the new
    // state has no controls.
    m_toggle = nullptr;
    m_sort = nullptr;
    if (state.controls) {
        auto* controls = new QWidget;
        auto* row = new QHBoxLayout(controls);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        m_toggle = new SearchToggleButton(QStringLiteral("Search organizations"), m_actions.onToggleSearch);
        m_toggle->setObjectName(QStringLiteral("organizationsSearchToggle"));
        m_toggle->setSearchShown(state.searchShown);
        // The menu reports a position, which is looked up in orgSortMenuOrder(); a position
        // outside it is dropped. The action is copied into the lambda, so the menu does not reach
        // back into this row.
        std::function<void(int)> onSort = [onSort = m_actions.onSort](int index) {
            if (onSort && index >= 0 && index < orgSortMenuOrder().size())
                onSort(orgSortMenuOrder()[index]);
        };
        m_sort = new SortMenuButton(orgSortMenuOptions(), orgSortMenuIndex(state.sort),
                                    QStringLiteral("Sort organizations"), false, std::move(onSort));
        m_sort->setObjectName(QStringLiteral("organizationsSortButton"));
        row->addWidget(m_toggle, 0, Qt::AlignVCenter);
        row->addWidget(m_sort, 0, Qt::AlignVCenter);
        fields.action = controls;
    }
    // A press on the old controls may still be running: the old header goes after it.
    if (m_header) {
        // deleteLater leaves the old header a child until control returns to the event loop, so it
        // is hidden now to keep it from showing along with the new one.
        m_header->hide();
        m_header->deleteLater();
    }
    m_header = new PageHeader(std::move(fields), this);
    m_header->setGeometry(rect());
    // A child made while its parent is already visible stays hidden until it is shown explicitly.
    m_header->show();
    updateGeometry();
    // A header with another subtitle or without controls may need another height, so the list has
    // to measure this row again.
    VirtualListView::rowSizeChanged(this);
}

QSize OrganizationsHeaderRow::sizeHint() const {
    return m_header->sizeHint();
}

int OrganizationsHeaderRow::heightForWidth(int width) const {
    return m_header->heightForWidth(width);
}

void OrganizationsHeaderRow::resizeEvent(QResizeEvent*) {
    m_header->setGeometry(0, 0, width(), height());
}

// ---- OrganizationsScreen ----------------------------------------------------------------------------------

bool OrganizationsScreenRow::sameContent(const OrganizationsScreenRow& other) const {
    // The make function is not compared, since functions have no equality. A slot row with the
    // same key therefore counts as the same content, although rebuild() gives it a new function
    // each time.
    return kind == other.kind && key == other.key && index == other.index && depth == other.depth &&
           height == other.height && organization == other.organization && header == other.header &&
           query == other.query;
}

OrganizationsScreen::OrganizationsScreen(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent)
    : PeopleListScreenBase(container, navigator, parent)
    , m_model(new OrganizationsScreenModel(this))
    , m_entrances(std::make_shared<OrganizationRowEntrances>()) {
    setObjectName(QStringLiteral("organizationsScreen"));
    m_model->setView(m_list);
    // The delegates are in place and the model is attached to the list before the first rebuild()
    // fills it with rows.
    installDelegates();
    m_list->setModel(m_model);
    finishList(QStringLiteral("Organizations"), kOrganizationsScreenTag);

    // These are the three providers that rebuild() reads. One that is added there needs its line
    // here too, or the page will not follow its changes.
    rebuildOn(organizationsProvider);
    rebuildOn(activeOrganizationsProvider);
    rebuildOn(organizationSortProvider);
    // Called directly and not scheduled, so the first pass has run by the time the constructor
    // returns.
    rebuild();
}

OrganizationsScreen::~OrganizationsScreen() {
    // The watches end while the screen is still whole; without this a change could call into it
    // after its own members are gone.
    m_watches.clear();
}

QString OrganizationsScreen::countText() const {
    // Reads what the last rebuild() stored, so both fields have to be set before the header row
    // asks for the text. The number counts all active organizations, not just those that match a
    // search.
    return m_emptyPage ? QStringLiteral("No organizations yet") : organizationCountText(m_activeCount);
}

void OrganizationsScreen::setSearchShown(bool shown) {
    if (m_searchShown == shown)
        return;
    m_searchShown = shown;
    if (shown) {
        QPointer<OrganizationsScreen> self(this);
        // The field is made only once the rebuild scheduled below has added its row, so the focus
        // has to wait. When the timer fires, the search may be hidden again, the page may be out
        // of sight or the field may not exist yet, so all of it is checked anew. Passing this as
        // context cancels the timer with the screen.
        QTimer::singleShot(searchFocusDelayMs, this, [self] {
            if (self && self->m_searchShown && self->isVisible() && self->m_searchField)
                self->m_searchFocus->requestFocus(Qt::OtherFocusReason);
        });
    } else {
        // Hiding the search clears it, so the whole list (or the hierarchy) comes back.
        m_searchText->clear();
        // Cleared here as well, so the next rebuild does not depend on the field reporting its
        // emptied text.
        m_query.clear();
    }
    scheduleRebuild();
}

void OrganizationsScreen::toggleSearch() {
    setSearchShown(!m_searchShown);
}

void OrganizationsScreen::setQuery(const QString& query) {
    // Rebuilds only when takeQuery reports true, so a text it does not take up costs no new list.
    if (takeQuery(query))
        scheduleRebuild();
}

void OrganizationsScreen::addOrganization() {
    const std::shared_ptr<PeopleDialogs> dialogs = m_container.read(peopleDialogsProvider);
    // Without dialogs, or without an organization editor among them, the add row does nothing.
    if (!dialogs || !dialogs->organizationEditor)
        return;
    QPointer<OrganizationsScreen> self(this);
    // The answer comes later: the screen may be gone or covered by then, or nothing may have been
    // created. The new organization's page opens only if the screen still exists and is visible.
    dialogs->organizationEditor(this, m_container, [self](std::optional<Organization> created) {
        if (self && created && self->isVisible())
            self->openOrganization(created->id());
    });
}

void OrganizationsScreen::openOrganization(const QString& organizationId) {
    // The screen can be built without a navigator; opening then does nothing, as with an empty id.
    if (m_navigator && !organizationId.isEmpty())
        m_navigator->push(organizationPagePath(organizationId));
}

// Called through the search slot whenever its widget is needed. Text and focus live in
// m_searchText and m_searchFocus, outside the field, so a field made again continues with the same
// text.
QWidget* OrganizationsScreen::makeSearchField() {
    QPointer<OrganizationsScreen> self(this);
    SearchField::Options options;
    options.hintText = QStringLiteral("Search organizations…");
    options.variant = SearchFieldVariant::filled;
    options.showClear = true;
    options.leadingIcon = new IconView(kOrganizationsSearchGlyph, 20);
    auto* field = new SearchField(
        m_searchText, m_searchFocus,
        [self](const QString& text) {
            if (self)
                self->setQuery(text);
        },
        options);
    field->setObjectName(QStringLiteral("organizationsSearchField"));
    // Keeps the inner field, which setSearchShown looks for before it asks for focus; the list
    // gets the row around it.
    m_searchField = field;
    return new OrganizationsSearchRow(field);
}

// Sets up one delegate for each row kind with a widget type of its own: create makes a widget
// without data, bind fills it from a row and may run again for another one. The slot and fill
// kinds get none here, as their rows carry a make function. The lambdas hold the container by
// reference, so it has to outlive the model.
void OrganizationsScreen::installDelegates() {
    QPointer<OrganizationsScreen> self(this);
    ProviderContainer& container = m_container;
    RouteNavigator* navigator = m_navigator;
    // Flat rows and tree rows share this one record, so it stays the same when the page changes
    // between search results and the tree.
    std::shared_ptr<OrganizationRowEntrances> entrances = m_entrances;
    m_model->setDelegate(int(OrganizationsScreenRowKind::header),
                         {.create = [self, &container](QWidget* parent) -> QWidget* {
                              OrganizationsHeaderRow::Actions actions;
                              actions.onToggleSearch = [self] {
                                  if (self)
                                      self->toggleSearch();
                              };
                              // The choice goes through setOrganizationSort and is not kept in the
                              // screen; the page follows through its watch on
                              // organizationSortProvider.
                              actions.onSort = [&container](OrgSortOption option) {
                                  setOrganizationSort(container, option);
                              };
                              return new OrganizationsHeaderRow(std::move(actions), parent);
                          },
                          .bind =
                              [](QWidget* w, const OrganizationsScreenRow& item) {
                                  static_cast<OrganizationsHeaderRow*>(w)->setState(item.header);
                              }});
    m_model->setDelegate(int(OrganizationsScreenRowKind::organization),
                         {.create = [&container, navigator](QWidget* parent) -> QWidget* {
                              return new OrganizationRow(container, navigator, parent);
                          },
                          .bind =
                              [entrances](QWidget* w, const OrganizationsScreenRow& item) {
                                  if (!item.organization)
                                      return;
                                  OrganizationRowOptions options;
                                  options.animateEntrance = true;
                                  options.entranceDelay = organizationRowEntranceDelay(item.index);
                                  options.entrances = entrances;
                                  static_cast<OrganizationRow*>(w)->setOrganization(*item.organization, options);
                              }});
    m_model->setDelegate(int(OrganizationsScreenRowKind::treeRow),
                         {.create = [&container, navigator](QWidget* parent) -> QWidget* {
                              return new OrganizationTreeRow(container, navigator, parent);
                          },
                          .bind =
                              [entrances](QWidget* w, const OrganizationsScreenRow& item) {
                                  // The row's organization is optional, so an entry without one
                                  // leaves the widget as it is.
                                  if (item.organization)
                                      static_cast<OrganizationTreeRow*>(w)->setEntry(
                                          {*item.organization, item.depth}, entrances,
                                          organizationRowEntranceDelay(item.index));
                              }});
    // The drop zone shows nothing from its row, so there is nothing to bind.
    m_model->setDelegate(int(OrganizationsScreenRowKind::rootZone),
                         {.create = [&container](QWidget* parent) -> QWidget* {
                              return new OrganizationTreeRootDropZone(container, parent);
                          },
                          .bind = {}});
    m_model->setDelegate(int(OrganizationsScreenRowKind::noMatch),
                         {.create = [](QWidget* parent) -> QWidget* {
                              auto* view = new OrganizationsNoMatchView;
                              // The view's constructor takes no parent, so it is set here, before
                              // the model gets the widget.
                              view->setParent(parent);
                              return view;
                          },
                          .bind =
                              [](QWidget* w, const OrganizationsScreenRow& item) {
                                  static_cast<OrganizationsNoMatchView*>(w)->setQuery(item.query);
                              }});
    m_model->setDelegate(int(OrganizationsScreenRowKind::spacer), {.create = &makeSpacer, .bind = {}});
}

void OrganizationsScreen::showLoading() {
    m_stack->showLoading([] {
        auto* placeholder = new LoadingPlaceholder(
            QStringLiteral("Organizations"), [](int) -> QWidget* { return new OrganizationRowPlaceholder; }, 5);
        placeholder->setObjectName(QStringLiteral("organizationsLoading"));
        return placeholder;
    });
}

void OrganizationsScreen::showError(std::exception_ptr error) {
    ProviderContainer* container = &m_container;
    // Holds the container and not the screen, so a retry does not depend on the screen.
    // Invalidating organizationsProvider comes back to rebuild() through the watch set in the
    // constructor.
    const auto retry = [container] { container->invalidate(organizationsProvider); };
    m_stack->showError(error, retry, QStringLiteral("organizationsErrorView"));
}

void OrganizationsScreen::rebuild() {
    // While the organizations are not ready, this function stops here and leaves the row list, the
    // counts and m_shown as the last full pass made them.
    if (!readyForRows(m_container.read(organizationsProvider)))
        return;
    const QList<Organization> active = m_container.read(activeOrganizationsProvider);
    const OrgSortOption sort = m_container.read(organizationSortProvider);
    // Count and empty flag are set before the header is built, because countText() reads them.
    m_activeCount = int(active.size());
    m_emptyPage = active.isEmpty();
    QPointer<OrganizationsScreen> self(this);

    QVector<OrganizationsScreenRow> rows;
    // Besides the organizations the page has at most five rows (header, search, add, root zone and
    // end), so 8 leaves some room.
    rows.reserve(8 + active.size());
    OrganizationsScreenRow header;
    header.kind = OrganizationsScreenRowKind::header;
    header.key = QStringLiteral("page:header");
    header.header.subtitle = countText();
    // An empty page has nothing to search or sort, so the header drops both controls.
    header.header.controls = !m_emptyPage;
    header.header.searchShown = m_searchShown;
    header.header.sort = sort;
    rows.append(std::move(header));

    // On an empty page the field stays away even while m_searchShown is set; it returns as soon as
    // there is an organization again.
    if (m_searchShown && !m_emptyPage) {
        OrganizationsScreenRow search;
        search.kind = OrganizationsScreenRowKind::slot;
        search.key = QStringLiteral("slot:search");
        // Runs later, when the list needs the widget, so the screen is checked first.
        search.make = [self]() -> QWidget* { return self ? self->makeSearchField() : nullptr; };
        rows.append(std::move(search));
    }

    OrganizationsScreenRow add;
    add.kind = OrganizationsScreenRowKind::slot;
    add.key = QStringLiteral("slot:add");
    add.make = [self]() -> QWidget* {
        auto* row = new AddEntityRow(QStringLiteral("Add organization"), [self] {
            if (self)
                self->addOrganization();
        });
        row->setObjectName(QStringLiteral("addOrganizationRow"));
        return row;
    };
    // Added in every state of the page, so an empty list and a search without matches also offer
    // it.
    rows.append(std::move(add));

    // m_shown follows the organizations on the page in their order; it stays empty for the empty
    // page and for a search without matches.
    m_shown.clear();
    m_hierarchy = false;
    if (m_emptyPage) {
        OrganizationsScreenRow fill;
        fill.kind = OrganizationsScreenRowKind::fill;
        fill.key = QStringLiteral("page:empty");
        fill.height = 240;
        fill.make = []() -> QWidget* {
            EmptyState::Content content;
            content.title = QStringLiteral("No organizations yet");
            content.subtitle = QStringLiteral("Add companies and teams");
            content.iconSize = 64;
            auto* empty = new EmptyState(content);
            empty->setObjectName(QStringLiteral("organizationsEmptyState"));
            return empty;
        };
        rows.append(std::move(fill));
    } else {
        // The query as typed decides the view (spaces alone still mean a search); the match ignores them.
        const QList<Organization> sorted = sortOrganizations(filterOrganizations(active, m_query), sort);
        // The tree needs an empty query and at least one organization with a parent id; whether
        // that parent is in the list is not asked. With three organizations and one parent id the
        // tree shows; typing a letter turns the page into a flat list of matches.
        m_hierarchy = m_query.isEmpty() && std::any_of(sorted.cbegin(), sorted.cend(), [](const Organization& o) {
                          return o.parentOrganizationId().has_value();
                      });
        if (m_hierarchy) {
            OrganizationsScreenRow zone;
            zone.kind = OrganizationsScreenRowKind::rootZone;
            zone.key = QStringLiteral("tree:root");
            rows.append(std::move(zone));
            // The entries come in tree order, so m_shown follows that order here and not the plain
            // sort.
            for (const OrganizationTreeEntry& entry : organizationTreeEntries(sorted)) {
                OrganizationsScreenRow row;
                row.kind = OrganizationsScreenRowKind::treeRow;
                // The prefix gives an organization another key here than in the flat list, so a
                // change between the two views does not take one row for the other. The index is
                // left at its default, so all rows of the tree get the same entrance delay.
                row.key = QStringLiteral("tree:") + entry.organization.id();
                row.depth = entry.depth;
                row.organization = entry.organization;
                m_shown.append(entry.organization);
                rows.append(std::move(row));
            }
        } else if (sorted.isEmpty()) {
            OrganizationsScreenRow none;
            none.kind = OrganizationsScreenRowKind::noMatch;
            none.key = QStringLiteral("page:noMatch");
            // The key is the same for each failed search, so the query is what tells two such rows
            // apart in sameContent and brings the new text into the line.
            none.query = m_query;
            rows.append(std::move(none));
        } else {
            // Without a search the rows can be dragged onto each other, so the first sub-organization is made here
            // too; they stay in the sort's order, each with its entrance delay.
            const bool draggable = m_query.isEmpty();
            for (int i = 0; i < sorted.size(); ++i) {
                OrganizationsScreenRow row;
                // Both kinds show the same organizations, but only the tree row takes part in
                // dragging, so search results use the plain one. The depth is not set, as a flat
                // list has no levels.
                row.kind = draggable ? OrganizationsScreenRowKind::treeRow : OrganizationsScreenRowKind::organization;
                row.key = sorted[i].id(); // ids hold no ':', so they never meet the other keys
                // The position in the sorted list sets the entrance delay when the row is bound.
                row.index = i;
                row.organization = sorted[i];
                rows.append(std::move(row));
            }
            m_shown = sorted;
        }
    }
    OrganizationsScreenRow end;
    end.kind = OrganizationsScreenRowKind::spacer;
    end.key = QStringLiteral("page:end");
    end.height = bottomSpace;
    rows.append(std::move(end));

    // The model gets the complete list before the page turns to the rows, so they appear with the
    // new content.
    m_model->setItems(std::move(rows));
    showRows();
}

} // namespace korvella
