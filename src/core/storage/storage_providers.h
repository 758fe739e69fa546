#pragma once

#include "core/state/provider.h"
#include "core/storage/editor_draft_store.h"
#include "core/storage/entity_cache.h"

#include <memory>

namespace korvella {

class PreferencesStore;

// The container's own entity cache in the default folder, for a container start-up does not bind.
extern const Provider<std::shared_ptr<EntityCache>> ownEntityCacheProvider;
// The entity cache the repositories read and write; start-up binds the process's cache.
extern const Provider<EntityCache*> entityCacheProvider;

// The local preferences store; start-up binds the opened store, and without it there is none.
extern const Provider<PreferencesStore*> appPreferencesProvider;

// Unsaved editor content, kept in the container's entity cache.
extern const Provider<std::shared_ptr<EditorDraftStore>> editorDraftStoreProvider;

} // namespace korvella
