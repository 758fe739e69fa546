/*
 * Holds the queue text in an optional: reads give nothing before a write or after removal, and
 * writing an empty string still counts as stored.
 */
#pragma once

#include "core/storage/offline_queue_service.h"

namespace korvella::test {

// Keeps the offline queue's text in memory.
class MemoryQueueStorage final : public OfflineQueueStorage {
public:
    std::optional<QString> read() const override { return text; }
    bool write(const QString& value) override {
        text = value;
        return true;
    }
    bool remove() override {
        text.reset();
        return true;
    }
    std::optional<QString> text;
};

} // namespace korvella::test
