#include "core/storage/preferences_queue_storage.h"

#include "core/storage/preferences_store.h"

#include <QPointer>

namespace korvella {

namespace {
class PreferencesQueueStorage final : public OfflineQueueStorage {
public:
    explicit PreferencesQueueStorage(PreferencesStore& store)
        : m_store(&store) {}
    std::optional<QString> read() const override { return m_store ? m_store->getString(key()) : std::nullopt; }
    bool write(const QString& text) override { return m_store && m_store->setString(key(), text); }
    bool remove() override { return m_store && m_store->remove(key()); }

private:
    static QString key() { return QString::fromLatin1(OfflineQueueService::preferenceKey); }
    QPointer<PreferencesStore> m_store;
};
} // namespace

std::unique_ptr<OfflineQueueStorage> preferencesQueueStorage(PreferencesStore& store) {
    return std::make_unique<PreferencesQueueStorage>(store);
}

} // namespace korvella
