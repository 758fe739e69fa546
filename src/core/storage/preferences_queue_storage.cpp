#include "core/storage/preferences_queue_storage.h"

#include "core/storage/preferences_store.h"

#include <QPointer>

namespace korvella {

namespace {
class PreferencesQueueStorage final : public OfflineQueueStorage {
public:
    explicit PreferencesQueueStorage(PreferencesStore& store)
        : m_store(&store) {}
    std::optional<QString> read() const override { return m_store ? textOf(m_store->value(key())) : std::nullopt; }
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
            return Json(change(textOf(current)).toStdString());
        });
    }

private:
    // A value that is not a text is read as its JSON form: a list is read as the queue, anything else is discarded as
    // unreadable and announced, never passed over in silence.
    static std::optional<QString> textOf(const std::optional<Json>& value) {
        if (!value) {
            return std::nullopt;
        }
        return QString::fromStdString(value->is_string() ? value->get<std::string>() : value->dump());
    }
    static QString key() { return QString::fromLatin1(OfflineQueueService::preferenceKey); }
    QPointer<PreferencesStore> m_store;
};
} // namespace

std::unique_ptr<OfflineQueueStorage> preferencesQueueStorage(PreferencesStore& store) {
    return std::make_unique<PreferencesQueueStorage>(store);
}

} // namespace korvella
