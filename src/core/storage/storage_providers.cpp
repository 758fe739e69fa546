#include "core/storage/storage_providers.h"

// Providers declared in the header, defined once here.
namespace korvella {

extern const Provider<std::shared_ptr<EntityCache>> ownEntityCacheProvider =
    Provider<std::shared_ptr<EntityCache>>([](Ref&) { return std::make_shared<EntityCache>(); });

extern const Provider<EntityCache*> entityCacheProvider =
    Provider<EntityCache*>([](Ref& ref) { return ref.watch(ownEntityCacheProvider).get(); });

extern const Provider<PreferencesStore*> appPreferencesProvider =
    Provider<PreferencesStore*>([](Ref&) -> PreferencesStore* { return nullptr; });

extern const Provider<std::shared_ptr<EditorDraftStore>> editorDraftStoreProvider =
    Provider<std::shared_ptr<EditorDraftStore>>(
        [](Ref& ref) { return std::make_shared<EditorDraftStore>(*ref.watch(entityCacheProvider)); });

} // namespace korvella
