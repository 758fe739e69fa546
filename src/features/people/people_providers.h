#pragma once

#include "core/state/future_provider.h"
#include "core/state/provider.h"
#include "data/models/person.h"
#include "data/repositories/person_repository.h"
#include "features/projects/cached_list_notifier.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

namespace korvella {

class ProviderContainer;

// Every person of the user, archived ones too, in the server's order, each with its organization's name. Its
// first load answers from the cache while offline or when the server is out of reach; a silent refresh never
// does, so a failed GET reports false and a cached copy never replaces the list shown. The list edits are the
// person writes' optimistic steps; none touches the server or the cache.
class PeopleNotifier : public CachedListNotifier<PersonWithOrg> {
public:
    QCoro::Task<QList<PersonWithOrg>> build(Ref& ref) override;

    // Fetches again without a loading state, one at a time: while one runs, another call answers false at once.
    // An equal list notifies nobody. False when the fetch failed or could not be sent (logged, state untouched).
    QCoro::Task<bool> silentRefresh();
    bool isRefreshing() const { return m_refreshing; }

    // `person` at the top (a copy the list already holds goes first, so it is there once).
    void insertFirst(const PersonWithOrg& person) { insertLocalAt(0, person); }
    void removeById(const QString& id) { removeLocal(id); }
    // The loaded person with that id, or none.
    std::optional<PersonWithOrg> personById(const QString& id) const;

protected:
    QCoro::Task<CachedListRead<PersonWithOrg>> fetch(std::shared_ptr<CancelToken> cancel) override;
    QCoro::Task<CachedListRead<PersonWithOrg>> silentFetch(std::shared_ptr<CancelToken> cancel) override;
    QString logTag() const override { return QStringLiteral("[PeopleNotifier]"); }
    QString createPath() const override { return QStringLiteral("/people"); }
    QList<PersonWithOrg> withoutTaken(QList<PersonWithOrg> items, const QSet<QString>& taken) const override;

private:
    bool m_refreshing = false;
};

extern const Provider<std::shared_ptr<PersonRepository>> personRepositoryProvider;
extern const AsyncNotifierProvider<PeopleNotifier> peopleProvider;

// The people of a list value: its last loaded list, also after a failed reload; none while it (re)loads.
QList<PersonWithOrg> loadedPeopleOf(const AsyncValue<QList<PersonWithOrg>>& value);

// The people who are not archived, in list order; empty until the list loads.
extern const Provider<QList<PersonWithOrg>> activePeopleProvider;
// Archived people, most recently archived first.
extern const Provider<QList<PersonWithOrg>> archivedPeopleProvider;
// The active people of the keyed organization, in list order.
extern const ProviderFamily<Provider<QList<PersonWithOrg>>, QString> peopleByOrgProvider;

// How many active people there are (the People destination's count).
extern const Provider<qsizetype> peopleCountProvider;

// Organization id → its active people; people without an organization are not counted.
extern const Provider<QHash<QString, int>> peopleCountByOrganizationProvider;

// ---- orders, groups and searches (pure) ----------------------------------------------------------

// The orders of the people list, in the menu's order; stored by name under "people_sort".
enum class PeopleSortOption { byOrganization, alphabetical, dateAdded };

QString peopleSortOptionName(PeopleSortOption option);
// The option named exactly so, or none.
std::optional<PeopleSortOption> peopleSortOptionFromName(const QString& name);

// The remembered order of the people list (by organization unless "people_sort" names another).
extern const Provider<PeopleSortOption> peopleSortProvider;
// Remembers the order in the list preferences; peopleSortProvider follows them.
void setPeopleSort(ProviderContainer& container, PeopleSortOption option);

// Names compared lower-cased by code units, equal names kept in order; the newest first; byOrganization leaves
// the order alone (its order is the grouping's).
QList<PersonWithOrg> sortPeople(QList<PersonWithOrg> people, PeopleSortOption option);

// The heading of the people without an organization name.
QString noOrganizationLabel();

// People under one organization name; none for the people without one.
struct PeopleGroup {
    std::optional<QString> organizationName;
    QList<PersonWithOrg> people;
};

// Groups by the organization name the records carry (two organizations of one name share a group), the names
// compared as they are by code units, the people without a name last; each group keeps the list's order.
QList<PeopleGroup> groupPeopleByOrganization(const QList<PersonWithOrg>& people);

// The people whose name, organization name or e-mail contains the query ignoring case. The query is not
// trimmed: a single space finds the names that hold one. All for an empty query.
QList<PersonWithOrg> filterPeople(const QList<PersonWithOrg>& people, const QString& query);

} // namespace korvella
