/*
 * Loads the user's organizations into one notifier and derives the smaller views from its value.
 * The active and archived lists and the parent candidates filter the loaded list, while the child
 * list filters the active one, so a change to the loaded list travels down through ref.watch. The
 * sorting, searching and subtree helpers work on the lists passed to them and read no provider.
 * The chosen order takes a separate path: setOrganizationSort writes its name into the list
 * preferences and organizationSortProvider turns it back into an option.
 */
#include "features/people/organization_providers.h"

#include "core/services/service_providers.h"
#include "core/state/provider_container.h"
#include "core/storage/storage_providers.h"
#include "data/preferences/list_preferences.h"
#include "features/projects/cached_list_notifier_impl.h"

#include <QScopeGuard>

#include <algorithm>

namespace korvella {

// Instantiates the base's members here, where the implementation header is included, so files that
// see only the class header can still link.
template class CachedListNotifier<Organization>;

namespace {

// Writing and reading the order both go through this key; changing it drops the remembered choice.
const QString kOrgSortKey = QStringLiteral("org_sort");

QList<Organization> organizationsWhere(const QList<Organization>& organizations,
                                       const std::function<bool(const Organization&)>& keep) {
    QList<Organization> out;
    for (const Organization& organization : organizations)
        if (keep(organization))
            out.append(organization);
    return out;
}

void sortOrganizationsByName(QList<Organization>& organizations) {
    // "Acme" and "acme" compare equal, so a stable sort is needed to keep them from swapping
    // places between runs.
    std::stable_sort(organizations.begin(), organizations.end(), [](const Organization& a, const Organization& b) {
        return organizationNameLess(a.name(), b.name());
    });
}

// Lowers only the text, so the caller must pass a query already in lower case. A missing text
// matches nothing.
bool organizationTextContains(const std::optional<QString>& text, const QString& lowered) {
    return text && !text->isEmpty() && text->toLower().contains(lowered);
}

} // namespace

QCoro::Task<QList<Organization>> OrganizationsNotifier::build(Ref& ref) {
    // The coroutine frame holds only a raw this; the shared pointer keeps the notifier alive until
    // the read returns.
    auto keep = shared_from_this();
    // Watched, not just read, so that a new repository makes the list load again.
    auto repository = ref.watch(organizationRepositoryProvider);
    auto reading = repository->readAllOrganizations(true, ref.cancelToken());
    CachedListRead<Organization> read = co_await reading;
    co_return listedIn(ref.container(), std::move(read.items));
}

QCoro::Task<bool> OrganizationsNotifier::silentRefresh() {
    // Nothing suspends between this test and setting the flag, so two calls on one thread can't
    // both get through.
    if (m_refreshing)
        co_return false;
    auto keep = shared_from_this();
    m_refreshing = true;
    // Clears the flag on each way out, an exception from the await included. Declared after keep,
    // it is destroyed first, so the member is written while the notifier still exists.
    const auto clearFlag = qScopeGuard([this] { m_refreshing = false; });
    // The qualified name is needed: an unqualified call would land in this method again and return
    // false because the flag is already set.
    auto refreshing = CachedListNotifier<Organization>::silentRefresh();
    const bool refreshed = co_await refreshing;
    co_return refreshed;
}

// Scans the current list and returns a copy, which stays valid when the list changes later.
std::optional<Organization> OrganizationsNotifier::organizationById(const QString& id) const {
    for (const Organization& organization : currentList())
        if (organization.id() == id)
            return organization;
    return std::nullopt;
}

QCoro::Task<CachedListRead<Organization>> OrganizationsNotifier::fetch(std::shared_ptr<CancelToken> cancel) {
    // Takes the repository as it is at the time of the call, without subscribing to it as build()
    // does.
    auto repository = ref().read(organizationRepositoryProvider);
    auto reading = repository->readAllOrganizations(true, std::move(cancel));
    CachedListRead<Organization> read = co_await reading;
    co_return read;
}

QCoro::Task<CachedListRead<Organization>> OrganizationsNotifier::silentFetch(std::shared_ptr<CancelToken> cancel) {
    auto repository = ref().read(organizationRepositoryProvider);
    // The false is what sets this apart from fetch(): a silent refresh gets no cached answer in
    // place of the server's.
    auto reading = repository->readAllOrganizations(false, std::move(cancel));
    CachedListRead<Organization> read = co_await reading;
    co_return read;
}

QList<Organization> OrganizationsNotifier::withoutTaken(QList<Organization> items, const QSet<QString>& taken) const {
    items.removeIf([&taken](const Organization& organization) { return taken.contains(organization.id()); });
    return items;
}

QList<Organization> loadedOrganizationsOf(const AsyncValue<QList<Organization>>& value) {
    // Tested before the value, so a list still held during a reload isn't handed out. Callers get
    // the same empty list for loading, for a failure without data and for no organizations.
    if (value.isLoading())
        return {};
    const QList<Organization>* organizations = value.valuePtr();
    return organizations ? *organizations : QList<Organization>{};
}

// These names are what the preferences store, so renaming one makes earlier choices unreadable and
// they fall back to alphabetical.
QString orgSortOptionName(OrgSortOption option) {
    switch (option) {
    case OrgSortOption::alphabetical:
        return QStringLiteral("alphabetical");
    case OrgSortOption::dateAdded:
        return QStringLiteral("dateAdded");
    }
    return QStringLiteral("alphabetical");
}

std::optional<OrgSortOption> orgSortOptionFromName(const QString& name) {
    // A new option has to be added to this list too, or its stored name would never be found
    // again.
    for (OrgSortOption option : {OrgSortOption::alphabetical, OrgSortOption::dateAdded})
        if (orgSortOptionName(option) == name)
            return option;
    return std::nullopt;
}

void setOrganizationSort(ProviderContainer& container, OrgSortOption option) {
    container.read(listPreferencesProvider.notifier()).set(kOrgSortKey, orgSortOptionName(option));
}

bool organizationNameLess(const QString& a, const QString& b) {
    // Code unit order isn't a language's order: "Zeta" sorts before "Éclair", because z is 0x7A
    // and é is 0xE9.
    return a.toLower() < b.toLower();
}

QList<Organization> sortOrganizations(QList<Organization> organizations, OrgSortOption option) {
    switch (option) {
    case OrgSortOption::alphabetical:
        sortOrganizationsByName(organizations);
        break;
    case OrgSortOption::dateAdded:
        std::stable_sort(organizations.begin(), organizations.end(), [](const Organization& a, const Organization& b) {
            // The operands are swapped to put the newest first: one created in May comes before
            // one created in March.
            return b.createdAt().compareInstant(a.createdAt()) < 0;
        });
        break;
    }
    return organizations;
}

QSet<QString> organizationSubtreeIds(const QList<Organization>& organizations, const QString& organizationId) {
    QSet<QString> subtree{organizationId};
    // Repeats until a pass adds nothing, because a child may stand before its parent. With C under
    // B listed before B under A, starting from A, the first pass adds B, the second adds C and the
    // third ends the loop.
    for (bool grew = true; grew;) {
        grew = false;
        for (const Organization& organization : organizations) {
            const std::optional<QString>& parent = organization.parentOrganizationId();
            // Only ids not yet in the set count as growth, so parents that form a loop can't keep
            // this running forever.
            if (parent && subtree.contains(*parent) && !subtree.contains(organization.id())) {
                subtree.insert(organization.id());
                grew = true;
            }
        }
    }
    return subtree;
}

QList<Organization> organizationParentCandidates(const QList<Organization>& organizations,
                                                 const QString& organizationId) {
    const QSet<QString> subtree = organizationSubtreeIds(organizations, organizationId);
    QList<Organization> candidates = organizationsWhere(organizations, [&subtree](const Organization& organization) {
        // The subtree contains the organization itself, so it is never its own candidate.
        return !organization.archivedAt() && !subtree.contains(organization.id());
    });
    sortOrganizationsByName(candidates);
    return candidates;
}

QList<Organization> filterOrganizations(const QList<Organization>& organizations, const QString& query) {
    const QString lowered = query.trimmed().toLower();
    // A query of spaces alone also ends up empty here and returns the full list.
    if (lowered.isEmpty())
        return organizations;
    return organizationsWhere(organizations, [&lowered](const Organization& organization) {
        return organizationTextContains(organization.name(), lowered) ||
               organizationTextContains(organization.domain(), lowered);
    });
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const Provider<std::shared_ptr<OrganizationRepository>> organizationRepositoryProvider =
    Provider<std::shared_ptr<OrganizationRepository>>([](Ref& ref) {
        return std::make_shared<OrganizationRepository>(ref.watch(apiClientProvider), ref.watch(entityCacheProvider),
                                                        ref.watch(connectivityServiceProvider));
    });

extern const AsyncNotifierProvider<OrganizationsNotifier> organizationsProvider =
    AsyncNotifierProvider<OrganizationsNotifier>(ProviderOptions{.name = "organizationsProvider"});

extern const Provider<QList<Organization>> activeOrganizationsProvider = Provider<QList<Organization>>(
    [](Ref& ref) {
        return organizationsWhere(loadedOrganizationsOf(ref.watch(organizationsProvider)),
                                  [](const Organization& organization) { return !organization.archivedAt(); });
    },
    {.autoDispose = true, .name = "activeOrganizationsProvider"});

extern const Provider<QList<Organization>> archivedOrganizationsProvider = Provider<QList<Organization>>(
    [](Ref& ref) {
        QList<Organization> archived =
            organizationsWhere(loadedOrganizationsOf(ref.watch(organizationsProvider)),
                               [](const Organization& organization) { return organization.archivedAt().has_value(); });
        std::stable_sort(archived.begin(), archived.end(), [](const Organization& a, const Organization& b) {
            // Dereferencing relies on the filter above having kept only organizations with an
            // archive time.
            return b.archivedAt()->compareInstant(*a.archivedAt()) < 0;
        });
        return archived;
    },
    {.autoDispose = true, .name = "archivedOrganizationsProvider"});

extern const ProviderFamily<Provider<QList<Organization>>, QString> childOrganizationsProvider =
    Provider<QList<Organization>>::family<QString>(
        [](Ref& ref, const QString& parentId) {
            QList<Organization> children =
                organizationsWhere(ref.watch(activeOrganizationsProvider), [&parentId](const Organization& org) {
                    // An organization without a parent compares unequal to any string, an empty
                    // one included, so top-level ones never show up as children.
                    return org.parentOrganizationId() == parentId;
                });
            sortOrganizationsByName(children);
            return children;
        },
        {.autoDispose = true, .name = "childOrganizationsProvider"});

// Over every organization, archived ones included, so a loop through an archived one is never offered.
extern const ProviderFamily<Provider<QList<Organization>>, QString> organizationParentCandidatesProvider =
    Provider<QList<Organization>>::family<QString>(
        [](Ref& ref, const QString& organizationId) {
            return organizationParentCandidates(loadedOrganizationsOf(ref.watch(organizationsProvider)),
                                                organizationId);
        },
        {.autoDispose = true, .name = "organizationParentCandidatesProvider"});

extern const Provider<OrgSortOption> organizationSortProvider = Provider<OrgSortOption>(
    [](Ref& ref) {
        const auto& prefs = ref.watch(listPreferencesProvider);
        const auto stored = prefs.constFind(kOrgSortKey);
        // A missing key, a value that isn't a string and an unknown name all fall through to
        // alphabetical.
        if (stored != prefs.cend() && std::holds_alternative<QString>(*stored))
            if (auto option = orgSortOptionFromName(std::get<QString>(*stored)))
                return *option;
        return OrgSortOption::alphabetical;
    },
    {.autoDispose = true, .name = "organizationSortProvider"});

} // namespace korvella
