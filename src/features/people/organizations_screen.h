#pragma once

#include "core/state/subscription.h"
#include "data/models/organization.h"
#include "features/people/organization_providers.h"
#include "features/people/people_list_base.h"
#include "shared/components/list/keyed_rows_model.h"
#include "shared/components/search/search_field.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace korvella {

class OrganizationRowEntrances;
class PageHeader;
class ProviderContainer;
class RouteNavigator;
class SearchToggleButton;
class SortMenuButton;

// "1 organization", otherwise the count followed by " organizations".
QString organizationCountText(int count);
// The no-match line, quoting the query as typed.
QString organizationNoMatchText(const QString& query);

// The organizations page's header: "Organizations" over the count and, while there are organizations, the
// search switch and the sort button.
class OrganizationsHeaderRow : public QWidget {
    Q_OBJECT
public:
    struct State {
        QString subtitle;
        bool controls = false;
        bool searchShown = false;
        OrgSortOption sort = OrgSortOption::alphabetical;
        friend bool operator==(const State&, const State&) = default;
    };
    struct Actions {
        std::function<void()> onToggleSearch;
        std::function<void(OrgSortOption)> onSort;
    };

    explicit OrganizationsHeaderRow(Actions actions, QWidget* parent = nullptr);
    void setState(const State& state);
    const State& state() const { return m_state; }

    PageHeader* header() const { return m_header; }
    // None while the header shows no controls.
    SearchToggleButton* searchToggle() const { return m_toggle; }
    SortMenuButton* sortButton() const { return m_sort; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    Actions m_actions;
    State m_state;
    bool m_built = false;
    PageHeader* m_header = nullptr;
    SearchToggleButton* m_toggle = nullptr;
    SortMenuButton* m_sort = nullptr;
};

enum class OrganizationsScreenRowKind { header, organization, treeRow, rootZone, noMatch, spacer, slot, fill };

// One row of the organizations page, named by `key` across rebuilds so a new list is applied as a diff: a flat
// row by its organization's id, every other row by a key holding a ':' (a hierarchy row "tree:<id>").
struct OrganizationsScreenRow {
    OrganizationsScreenRowKind kind = OrganizationsScreenRowKind::spacer;
    QString key;
    int index = 0;  // flat rows: their place, for the entrance delay (0 in the hierarchy)
    int depth = 0;  // hierarchy rows
    int height = 0; // spacers; a fill's least height
    std::optional<Organization> organization;
    OrganizationsHeaderRow::State header;
    QString query; // the no-match line
    // slots and fills: made once, on first show (not compared)
    std::function<QWidget*()> make;

    int widgetKind() const { return int(kind); }
    bool persistent() const {
        return kind == OrganizationsScreenRowKind::slot || kind == OrganizationsScreenRowKind::fill;
    }
    bool fills() const { return kind == OrganizationsScreenRowKind::fill; }
    std::optional<int> fixedHeight() const {
        return kind == OrganizationsScreenRowKind::spacer ? std::optional<int>(height) : std::nullopt;
    }
    QWidget* makeWidget() const { return make ? make() : nullptr; }
    bool sameContent(const OrganizationsScreenRow& other) const;
};

using OrganizationsScreenModel = KeyedRowsModel<OrganizationsScreenRow>;

// "/organizations": the active organizations with their count, a search over names and websites, the sort, "Add
// organization", and either a flat list or, with an empty search and at least one organization under a parent,
// the hierarchy (drag an organization onto another, or onto the zone at the top to take it from under its parent).
// No organization shows the empty page. One virtualised list, pulled down for the global refresh.
class OrganizationsScreen : public PeopleListScreenBase {
    Q_OBJECT
public:
    static constexpr int searchFocusDelayMs = 200;

    OrganizationsScreen(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent = nullptr);
    ~OrganizationsScreen() override;

    OrganizationsScreenModel* model() const { return m_model; }

    // What the page shows now.
    bool showsHierarchy() const { return m_hierarchy; }
    bool showsEmptyPage() const { return m_emptyPage; }
    // The organizations listed, in their order (the hierarchy's order while it shows).
    const QList<Organization>& shownOrganizations() const { return m_shown; }
    QString countText() const;
    // The search field while it is on the page.
    SearchField* searchField() const { return m_searchField; }

    // What the controls do; also for tests.
    void setSearchShown(bool shown);
    void toggleSearch();
    void setQuery(const QString& query);
    void addOrganization();
    void openOrganization(const QString& organizationId);

private:
    void rebuild() override;
    void installDelegates();
    void showLoading() override;
    void showError(std::exception_ptr error) override;
    QWidget* makeSearchField();

    OrganizationsScreenModel* m_model;
    std::shared_ptr<OrganizationRowEntrances> m_entrances;
    bool m_hierarchy = false;
    bool m_emptyPage = false;
    QList<Organization> m_shown;
    int m_activeCount = 0;
};

} // namespace korvella
