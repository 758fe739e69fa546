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
    std::optional<QString> reread() override {
        if (!m_store) {
            return std::nullopt;
        }
        m_store->reload();
        return read();
    }
    // Under the store's lock, so another process's operations are in `current`.
    bool update(const std::function<QString(const std::optional<QString>& current)>& change) override {
        return m_store && m_store->update(key(), [&change](const std::optional<Json>& current) -> std::optional<Json> {
            std::optional<QString> text;
            if (current && current->is_string()) {
                text = QString::fromStdString(current->get<std::string>());
            }
            return Json(change(text).toStdString());
        });
    }

private:
    static QString key() { return QString::fromLatin1(OfflineQueueService::preferenceKey); }
    QPointer<PreferencesStore> m_store;
};
} // namespace

std::unique_ptr<OfflineQueueStorage> preferencesQueueStorage(PreferencesStore& store) {
    return std::make_unique<PreferencesQueueStorage>(store);
}

} // namespace korvella
