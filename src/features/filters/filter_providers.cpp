#include "features/filters/filter_providers.h"

// Providers declared in the header, defined once here.
namespace korvella {

extern const ProviderFamily<Provider<QList<Note>>, FilterCriteria> filterResultsNotesProvider =
    Provider<QList<Note>>::family<FilterCriteria>([](Ref&, const FilterCriteria&) { return QList<Note>{}; },
                                                  {.autoDispose = true});

} // namespace korvella
