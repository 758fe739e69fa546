#include "core/storage/editor_draft_store.h"

namespace korvella {

QCoro::Task<> EditorDraftStore::save(QString kind, QString id, QString contentDelta, std::optional<QString> title) {
    Json record = Json::object();
    record["content_delta"] = contentDelta.toStdString();
    if (title) {
        record["title"] = title->toStdString();
    }
    record["saved_at"] = m_clock.nowUtc().toIso8601().toStdString();
    co_await m_cache.put(QString::fromLatin1(draftKind), key(kind, id), std::move(record));
}

QCoro::Task<> EditorDraftStore::clear(QString kind, QString id) {
    co_await m_cache.remove(QString::fromLatin1(draftKind), key(kind, id));
}

} // namespace korvella
