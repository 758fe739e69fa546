#pragma once

#include "core/state/subscription.h"
#include "data/models/person.h"
#include "features/people/people_list_base.h"
#include "features/people/people_providers.h"
#include "shared/components/list/keyed_rows_model.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace korvella {

struct PeopleSearchIndex;
class PersonRowEntrances;
class ProviderContainer;
class RouteNavigator;
class SearchField;
class Timer;

// "1 person", otherwise the count followed by " people" (so "0 people").
QString peopleCountSubtitle(qsizetype count);
// When a row of the people list enters: 50 ms a place, the place within its group in the grouped order (no cap),
// else at most the tenth place's 500 ms.
std::chrono::milliseconds peopleRowEntryDelay(bool grouped, int index);
// The text under the search when nothing matches: the query as typed, in straight double quotes.
QString peopleNoMatchText(const QString& query);

// One row of the people page, named by `key` across rebuilds so a new list is applied as a diff: a person row by
// its person's id, every other row by a key holding a ':' ("page:header", "slot:add", "group:Acme").
enum class PeopleScreenRowKind {
    header,      // "People", the count, the search switch and the sort button
    groupHeader, // an organization's name (or "No Organization") above its people
    person,
    noMatch, // "No people matching …"
    spacer,
    slot, // a persistent widget: the search field, the "Add person" row
    fill, // the empty state, stretched to the rest of the viewport
};

// What a row other than a person row shows. Shared, so the many person rows carry none of it.
struct PeopleScreenRowLook {
    // header
    qsizetype count = 0;
    bool controls = true; // the empty page's header has no search and no sort
    bool searchShown = false;
    PeopleSortOption sort = PeopleSortOption::byOrganization;
    // group headers, the no-match block
    QString text;
    bool noOrganization = false;
    // slots and fills: made once, on first show (not compared)
    std::function<QWidget*()> make;

    bool sameContent(const PeopleScreenRowLook& other) const {
        return count == other.count && controls == other.controls && searchShown == other.searchShown &&
               sort == other.sort && text == other.text && noOrganization == other.noOrganization;
    }
};

struct PeopleScreenRow {
    PeopleScreenRowKind kind = PeopleScreenRowKind::spacer;
    QString key;
    int height = 0; // spacers; a fill's least height
    // person rows: the person at `personAt` of the list the rows were made from (shared, so the many rows of a
    // keystroke copy one pointer, not a person each)
    std::shared_ptr<const PeopleSearchIndex> people;
    qsizetype personAt = -1;
    std::chrono::milliseconds entryDelay{0}; // person rows; not compared
    std::shared_ptr<const PeopleScreenRowLook> look;

    // The person of a person row; an empty record for the other rows.
    const PersonWithOrg& person() const;
    const PeopleScreenRowLook& looks() const;
    int widgetKind() const { return int(kind); }
    bool persistent() const { return kind == PeopleScreenRowKind::slot || kind == PeopleScreenRowKind::fill; }
    bool fills() const { return kind == PeopleScreenRowKind::fill; }
    std::optional<int> fixedHeight() const;
    QWidget* makeWidget() const { return look && look->make ? look->make() : nullptr; }
    bool sameContent(const PeopleScreenRow& other) const;
};

using PeopleScreenModel = KeyedRowsModel<PeopleScreenRow>;

// "/people": the active people, searched by name, organization name or e-mail (as typed, on every keystroke), in
// one of three orders, grouped under their organization's name by default; "Add person"; the empty page and the
// no-match block; 80 px at the end. One virtualised list, pulled down for the global refresh.
class PeopleScreen : public PeopleListScreenBase {
    Q_OBJECT
public:
    static constexpr int loadingRows = 5;
    static constexpr std::chrono::milliseconds searchFocusDelay{200};

    PeopleScreen(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent = nullptr);
    ~PeopleScreen() override;

    PeopleScreenModel* model() const { return m_model; }
    // The people as the rows show them, in order (the search and the order applied).
    QList<PersonWithOrg> shownPeople() const;
    // The search field while it is shown and on screen.
    SearchField* searchField() const;

    // What the controls do; also for tests.
    void toggleSearch();
    void setQuery(const QString& query);
    void addPerson();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild() override;
    void installDelegates();
    void showLoading() override;
    void showError(std::exception_ptr error) override;
    // The active people in the order of `sort`, made again only when the list or the order changed.
    std::shared_ptr<const PeopleSearchIndex> indexFor(const QList<PersonWithOrg>& active, PeopleSortOption sort);
    // The rows of the people the query finds; false when it finds nobody.
    bool appendMatches(QVector<PeopleScreenRow>& rows, const std::shared_ptr<const PeopleSearchIndex>& index,
                       bool grouped);

    PeopleScreenModel* m_model;
    std::unique_ptr<Timer> m_focusTimer;
    // Rows enter only while the list opens: one scrolled into view later shows at once.
    bool m_entrancesOpen = true;
    std::shared_ptr<const PeopleSearchIndex> m_index;
    std::shared_ptr<PersonRowEntrances> m_entrances;
};

} // namespace korvella
