/*
 * Loads all people through the repository into one notifier and derives the smaller views from
 * that single list. PeopleNotifier holds the list; the active and archived providers filter it,
 * and the per-organization list and both counts are computed from the active people, so a change
 * to the list flows down to them by watching. The sort order takes its own path: setPeopleSort
 * writes a name into the list preferences, and peopleSortProvider turns that name back into an
 * option. Sorting, grouping and filtering are plain functions that return new lists and leave the
 * caller's list alone.
 */
#include "features/people/people_providers.h"

#include "core/services/service_providers.h"
#include "core/state/provider_container.h"
#include "core/storage/storage_providers.h"
#include "data/preferences/list_preferences.h"
#include "features/projects/cached_list_notifier_impl.h"

#include <QMap>
#include <QScopeGuard>

#include <algorithm>

namespace korvella {

// Instantiates the base's members where the impl header is included, so code that includes just
// the declaring header can link to them.
template class CachedListNotifier<PersonWithOrg>;

namespace {

// Written by setPeopleSort and read by peopleSortProvider; a changed key would leave the orders
// already stored unread.
const QString kPeopleSortKey = QStringLiteral("people_sort");

QList<PersonWithOrg> peopleWhere(const QList<PersonWithOrg>& people,
                                 const std::function<bool(const PersonWithOrg&)>& keep) {
    QList<PersonWithOrg> out;
    for (const PersonWithOrg& person : people)
        if (keep(person))
            out.append(person);
    return out;
}

// `lowered` has to be lower-cased by the caller, since only `text` is lowered here. An absent text
// is no match.
bool personTextContains(const std::optional<QString>& text, const QString& lowered) {
    return text && text->toLower().contains(lowered);
}

} // namespace

QCoro::Task<QList<PersonWithOrg>> PeopleNotifier::build(Ref& ref) {
    // Holds the notifier alive across the co_await, where its last outside owner could let go.
    auto keep = shared_from_this();
    auto repository = ref.watch(personRepositoryProvider);
    // The `true` lets the repository answer from its cache, which the first load allows and
    // silentFetch turns off.
    auto reading = repository->readAllPeople(true, ref.cancelToken());
    CachedListRead<PersonWithOrg> read = co_await reading;
    co_return listedIn(ref.container(), std::move(read.items));
}

QCoro::Task<bool> PeopleNotifier::silentRefresh() {
    if (m_refreshing)
        co_return false;
    // Declared before the scope guard on purpose: locals are destroyed in reverse order, so the
    // guard still writes m_refreshing into a living notifier.
    auto keep = shared_from_this();
    m_refreshing = true;
    // Clears the flag on every way out, an exception included; a flag left set would make all
    // later refreshes answer false.
    const auto clearFlag = qScopeGuard([this] { m_refreshing = false; });
    // The qualified name picks the base's refresh; unqualified, this coroutine would call itself
    // and stop at the flag.
    auto refreshing = CachedListNotifier<PersonWithOrg>::silentRefresh();
    const bool refreshed = co_await refreshing;
    co_return refreshed;
}

std::optional<PersonWithOrg> PeopleNotifier::personById(const QString& id) const {
    for (const PersonWithOrg& person : currentList())
        if (person.id() == id)
            return person;
    return std::nullopt;
}

QCoro::Task<CachedListRead<PersonWithOrg>> PeopleNotifier::fetch(std::shared_ptr<CancelToken> cancel) {
    auto repository = ref().read(personRepositoryProvider);
    auto reading = repository->readAllPeople(true, std::move(cancel));
    CachedListRead<PersonWithOrg> read = co_await reading;
    co_return read;
}

QCoro::Task<CachedListRead<PersonWithOrg>> PeopleNotifier::silentFetch(std::shared_ptr<CancelToken> cancel) {
    auto repository = ref().read(personRepositoryProvider);
    // With `false` an unreachable server is a failure here rather than an older cached list.
    auto reading = repository->readAllPeople(false, std::move(cancel));
    CachedListRead<PersonWithOrg> read = co_await reading;
    co_return read;
}

QList<PersonWithOrg> PeopleNotifier::withoutTaken(QList<PersonWithOrg> items, const QSet<QString>& taken) const {
    items.removeIf([&taken](const PersonWithOrg& person) { return taken.contains(person.id()); });
    return items;
}

QList<PersonWithOrg> loadedPeopleOf(const AsyncValue<QList<PersonWithOrg>>& value) {
    if (value.isLoading())
        return {};
    // A null pointer and a loaded but empty list give the same empty result, so a caller has to
    // look at the AsyncValue to tell them apart.
    const QList<PersonWithOrg>* people = value.valuePtr();
    return people ? *people : QList<PersonWithOrg>{};
}

// These strings are what gets stored, so renaming one makes an order saved under the old name fall
// back to the default.
QString peopleSortOptionName(PeopleSortOption option) {
    switch (option) {
    case PeopleSortOption::byOrganization:
        return QStringLiteral("byOrganization");
    case PeopleSortOption::alphabetical:
        return QStringLiteral("alphabetical");
    case PeopleSortOption::dateAdded:
        return QStringLiteral("dateAdded");
    }
    return QStringLiteral("byOrganization");
}

// Goes through peopleSortOptionName so the two directions agree. A new option must join this list
// too, or its stored name reads back as none.
std::optional<PeopleSortOption> peopleSortOptionFromName(const QString& name) {
    for (PeopleSortOption option :
         {PeopleSortOption::byOrganization, PeopleSortOption::alphabetical, PeopleSortOption::dateAdded})
        if (peopleSortOptionName(option) == name)
            return option;
    return std::nullopt;
}

void setPeopleSort(ProviderContainer& container, PeopleSortOption option) {
    container.read(listPreferencesProvider.notifier()).set(kPeopleSortKey, peopleSortOptionName(option));
}

QList<PersonWithOrg> sortPeople(QList<PersonWithOrg> people, PeopleSortOption option) {
    switch (option) {
    case PeopleSortOption::byOrganization:
        break;
    case PeopleSortOption::alphabetical:
        // The stable sort matters for names that differ in case alone: "Anna" and "anna" compare
        // equal and stay in list order.
        std::stable_sort(people.begin(), people.end(), [](const PersonWithOrg& a, const PersonWithOrg& b) {
            return a.name().toLower() < b.name().toLower();
        });
        break;
    case PeopleSortOption::dateAdded:
        std::stable_sort(people.begin(), people.end(), [](const PersonWithOrg& a, const PersonWithOrg& b) {
            // The operands are swapped to put the newest first: `a` goes ahead when `b` was
            // created earlier.
            return b.createdAt().compareInstant(a.createdAt()) < 0;
        });
        break;
    }
    return people;
}

QString noOrganizationLabel() {
    return QStringLiteral("No Organization");
}

QList<PeopleGroup> groupPeopleByOrganization(const QList<PersonWithOrg>& people) {
    // Iterating the map gives its keys in ascending order, so no sort follows; capitals precede
    // small letters, which puts "Zeta" before "acme".
    QMap<QString, QList<PersonWithOrg>> named; // QString's operator< compares code units, case-sensitively
    QList<PersonWithOrg> unnamed;
    for (const PersonWithOrg& person : people) {
        const std::optional<QString>& name = person.organizationName();
        // An empty name counts as no name, so it makes no group with a blank heading.
        if (name && !name->isEmpty())
            named[*name].append(person);
        else
            unnamed.append(person);
    }
    QList<PeopleGroup> groups;
    for (auto it = named.cbegin(); it != named.cend(); ++it)
        groups.append(PeopleGroup{it.key(), it.value()});
    if (!unnamed.isEmpty())
        groups.append(PeopleGroup{std::nullopt, std::move(unnamed)});
    return groups;
}

QList<PersonWithOrg> filterPeople(const QList<PersonWithOrg>& people, const QString& query) {
    if (query.isEmpty())
        return people;
    const QString lowered = query.toLower();
    return peopleWhere(people, [&lowered](const PersonWithOrg& person) {
        return person.name().toLower().contains(lowered) || personTextContains(person.organizationName(), lowered) ||
               personTextContains(person.email(), lowered);
    });
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

// Watching the three services means a replaced one yields a new repository, and
// PeopleNotifier::build, which watches this provider, loads again.
extern const Provider<std::shared_ptr<PersonRepository>> personRepositoryProvider =
    Provider<std::shared_ptr<PersonRepository>>([](Ref& ref) {
        return std::make_shared<PersonRepository>(ref.watch(apiClientProvider), ref.watch(entityCacheProvider),
                                                  ref.watch(connectivityServiceProvider));
    });

extern const AsyncNotifierProvider<PeopleNotifier> peopleProvider =
    AsyncNotifierProvider<PeopleNotifier>(ProviderOptions{.name = "peopleProvider"});

extern const Provider<QList<PersonWithOrg>> activePeopleProvider = Provider<QList<PersonWithOrg>>(
    [](Ref& ref) {
        return peopleWhere(loadedPeopleOf(ref.watch(peopleProvider)),
                           [](const PersonWithOrg& person) { return !person.archivedAt(); });
    },
    {.autoDispose = true, .name = "activePeopleProvider"});

extern const Provider<QList<PersonWithOrg>> archivedPeopleProvider = Provider<QList<PersonWithOrg>>(
    [](Ref& ref) {
        QList<PersonWithOrg> archived =
            peopleWhere(loadedPeopleOf(ref.watch(peopleProvider)),
                        [](const PersonWithOrg& person) { return person.archivedAt().has_value(); });
        std::stable_sort(archived.begin(), archived.end(), [](const PersonWithOrg& a, const PersonWithOrg& b) {
            // Both dereferences rely on the filter above, which kept just the people with an
            // archive time.
            return b.archivedAt()->compareInstant(*a.archivedAt()) < 0;
        });
        return archived;
    },
    {.autoDispose = true, .name = "archivedPeopleProvider"});

extern const ProviderFamily<Provider<QList<PersonWithOrg>>, QString> peopleByOrgProvider =
    Provider<QList<PersonWithOrg>>::family<QString>(
        [](Ref& ref, const QString& organizationId) {
            return peopleWhere(ref.watch(activePeopleProvider), [&organizationId](const PersonWithOrg& person) {
                // Compares an optional with a plain string, so a person without an organization
                // matches no key, not even an empty one.
                return person.organizationId() == organizationId;
            });
        },
        {.autoDispose = true, .name = "peopleByOrgProvider"});

extern const Provider<qsizetype> peopleCountProvider =
    Provider<qsizetype>([](Ref& ref) { return ref.watch(activePeopleProvider).size(); }, {.autoDispose = true});

extern const Provider<QHash<QString, int>> peopleCountByOrganizationProvider = Provider<QHash<QString, int>>(
    [](Ref& ref) {
        QHash<QString, int> counts;
        for (const PersonWithOrg& person : ref.watch(activePeopleProvider)) {
            const std::optional<QString>& id = person.organizationId();
            // An empty id is left out like a missing one, so the counts hold no entry under "".
            if (id && !id->isEmpty())
                ++counts[*id];
        }
        return counts;
    },
    {.autoDispose = true});

extern const Provider<PeopleSortOption> peopleSortProvider = Provider<PeopleSortOption>(
    [](Ref& ref) {
        const auto& prefs = ref.watch(listPreferencesProvider);
        const auto stored = prefs.constFind(kPeopleSortKey);
        // A missing entry, a value that is not a string and an unknown name all end at the default
        // below.
        if (stored != prefs.cend() && std::holds_alternative<QString>(*stored))
            if (auto option = peopleSortOptionFromName(std::get<QString>(*stored)))
                return *option;
        return PeopleSortOption::byOrganization;
    },
    {.autoDispose = true, .name = "peopleSortProvider"});

} // namespace korvella
