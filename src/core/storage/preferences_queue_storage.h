#pragma once

#include "core/storage/offline_queue_service.h"

#include <memory>

namespace korvella {

class PreferencesStore;

// The offline queue's text under the preference "offline_queue".
std::unique_ptr<OfflineQueueStorage> preferencesQueueStorage(PreferencesStore& store);

} // namespace korvella
