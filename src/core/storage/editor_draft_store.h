#pragma once

#include "core/storage/entity_cache.h"
#include "core/time/clock.h"

#include <optional>

namespace korvella {

// Keeps unsaved editor content in the entity cache under the kind "editor_draft".
class EditorDraftStore {
public:
    static constexpr const char* draftKind = "editor_draft";

    explicit EditorDraftStore(EntityCache& cache, const Clock& clock = Clock::system())
        : m_cache(cache)
        , m_clock(clock) {}

    static QString key(const QString& kind, const QString& id) { return kind + QLatin1Char(':') + id; }
    QCoro::Task<> save(QString kind, QString id, QString contentDelta, std::optional<QString> title = std::nullopt);
    QCoro::Task<> clear(QString kind, QString id);

private:
    EntityCache& m_cache;
    const Clock& m_clock;
};

} // namespace korvella
