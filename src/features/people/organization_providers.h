#pragma once

#include "core/state/future_provider.h"
#include "core/state/provider.h"
#include "data/models/organization.h"
#include "data/repositories/organization_repository.h"
#include "features/projects/cached_list_notifier.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

namespace korvella {

class ProviderContainer;

// Every organization of the user, archived ones too, in the server's order. Its first load answers from the
// cache while offline or when the server is out of reach; a silent refresh never does, so a failed GET reports
// false and a cached copy never replaces the list shown. The list edits are the organization writes' optimistic
// steps; none touches the server or the cache.
class OrganizationsNotifier : public CachedListNotifier<Organization> {
public:
    QCoro::Task<QList<Organization>> build(Ref& ref) override;

    // Fetches again without a loading state, one at a time: while one runs, another call answers false at once.
    // An equal list notifies nobody. False when the fetch failed or could not be sent (logged, state untouched).
    QCoro::Task<bool> silentRefresh();
    bool isRefreshing() const { return m_refreshing; }

    // `organization` at the top (a copy the list already holds goes first, so it is there once).
    void insertFirst(const Organization& organization) { insertLocalAt(0, organization); }
    void removeById(const QString& id) { removeLocal(id); }
    // The loaded organization with that id, or none.
    std::optional<Organization> organizationById(const QString& id) const;

protected:
    QCoro::Task<CachedListRead<Organization>> fetch(std::shared_ptr<CancelToken> cancel) override;
    QCoro::Task<CachedListRead<Organization>> silentFetch(std::shared_ptr<CancelToken> cancel) override;
    QString logTag() const override { return QStringLiteral("[OrganizationsNotifier]"); }
    QString createPath() const override { return QStringLiteral("/organizations"); }
    QList<Organization> withoutTaken(QList<Organization> items, const QSet<QString>& taken) const override;

private:
    bool m_refreshing = false;
};

extern const Provider<std::shared_ptr<OrganizationRepository>> organizationRepositoryProvider;
extern const AsyncNotifierProvider<OrganizationsNotifier> organizationsProvider;

// The organizations of a list value: its last loaded list, also after a failed reload; none while it (re)loads.
QList<Organization> loadedOrganizationsOf(const AsyncValue<QList<Organization>>& value);

// Not archived, in list order.
extern const Provider<QList<Organization>> activeOrganizationsProvider;
// Archived, most recently archived first.
extern const Provider<QList<Organization>> archivedOrganizationsProvider;
// The active organizations directly under the keyed one, in name order.
extern const ProviderFamily<Provider<QList<Organization>>, QString> childOrganizationsProvider;
// The active organizations the keyed one may move under, in name order (see organizationParentCandidates).
extern const ProviderFamily<Provider<QList<Organization>>, QString> organizationParentCandidatesProvider;

// ---- orders and searches (pure) ------------------------------------------------------------------

// The orders of the organizations list, in the menu's order; stored by name under "org_sort".
enum class OrgSortOption { alphabetical, dateAdded };

QString orgSortOptionName(OrgSortOption option);
// The option named exactly so, or none.
std::optional<OrgSortOption> orgSortOptionFromName(const QString& name);

// The remembered order of the organizations list (alphabetical unless "org_sort" names another).
extern const Provider<OrgSortOption> organizationSortProvider;
// Remembers the order in the list preferences; organizationSortProvider follows them.
void setOrganizationSort(ProviderContainer& container, OrgSortOption option);

// Names compared lower-cased by code units; equal names keep their order (a stable sort).
bool organizationNameLess(const QString& a, const QString& b);
QList<Organization> sortOrganizations(QList<Organization> organizations, OrgSortOption option);

// The id of `organizationId` and of every organization below it, followed through all of `organizations`,
// archived ones too: an archived organization between two others still links them.
QSet<QString> organizationSubtreeIds(const QList<Organization>& organizations, const QString& organizationId);
// The active organizations outside the subtree of `organizationId`, in name order: moving under any of them
// makes no loop, also once an archived one in between comes back.
QList<Organization> organizationParentCandidates(const QList<Organization>& organizations,
                                                 const QString& organizationId);

// The organizations whose name or domain contains the query, trimmed and ignoring case; all for an empty query.
QList<Organization> filterOrganizations(const QList<Organization>& organizations, const QString& query);

} // namespace korvella
