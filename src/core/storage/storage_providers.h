#pragma once

#include "core/state/provider.h"
#include "core/storage/editor_draft_store.h"
#include "core/storage/entity_cache.h"

#include <memory>

namespace korvella {

class PreferencesStore;

// The container's own entity cache in the default folder, for a container start-up does not bind.
inline const auto ownEntityCacheProvider =
    Provider<std::shared_ptr<EntityCache>>([](Ref&) { return std::make_shared<EntityCache>(); });
// The entity cache the repositories read and write; start-up binds the process's cache.
inline const auto entityCacheProvider =
    Provider<EntityCache*>([](Ref& ref) { return ref.watch(ownEntityCacheProvider).get(); });

// The local preferences store; start-up binds the opened store, and without it there is none.
inline const auto appPreferencesProvider =
    Provider<PreferencesStore*>([](Ref&) -> PreferencesStore* { return nullptr; });

// Unsaved editor content, kept in the container's entity cache.
inline const auto editorDraftStoreProvider = Provider<std::shared_ptr<EditorDraftStore>>(
    [](Ref& ref) { return std::make_shared<EditorDraftStore>(*ref.watch(entityCacheProvider)); });

} // namespace korvella
