#include "features/people/people_providers.h"

// Providers declared in the header, defined once here.
namespace korvella {

extern const Provider<QList<PersonWithOrg>> activePeopleProvider =
    Provider<QList<PersonWithOrg>>([](Ref&) { return QList<PersonWithOrg>{}; });

extern const Provider<qsizetype> peopleCountProvider =
    Provider<qsizetype>([](Ref& ref) { return ref.watch(activePeopleProvider).size(); }, {.autoDispose = true});

extern const Provider<QHash<QString, int>> peopleCountByOrganizationProvider = Provider<QHash<QString, int>>(
    [](Ref& ref) {
        QHash<QString, int> counts;
        for (const PersonWithOrg& person : ref.watch(activePeopleProvider)) {
            const std::optional<QString>& id = person.organizationId();
            if (id && !id->isEmpty())
                ++counts[*id];
        }
        return counts;
    },
    {.autoDispose = true});

} // namespace korvella
