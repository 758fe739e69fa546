#pragma once

#include "core/state/notifier.h"
#include "core/state/provider.h"
#include "data/models/knowledge.h"

#include <QCoroTask>
#include <QString>

#include <optional>
#include <variant>

namespace korvella {

// Every change to the knowledge goes through here; each raises its failure to the caller after its log line.
// A write the client queued while offline counts as done, except the wipe, which is never queued.
class KnowledgeMutations : public Notifier<std::monostate> {
public:
    std::monostate build(Ref&) override { return {}; }

    // Takes the patch out of the pending list. An approval puts the entry it answers into the list (in place of
    // the one it changed) and takes out the entry a delete patch named.
    QCoro::Task<std::optional<KnowledgeEntity>> reviewPatch(QString patchId, ReviewAction action);
    // Unpins a pinned entry, else pins it; the list shows the answer, then the summary is loaded again.
    QCoro::Task<KnowledgeEntity> togglePin(KnowledgeEntity entity);
    // Out of the list at once; a failure reloads the list from the server.
    QCoro::Task<> deleteEntity(QString entityId);
    // The number the server deleted, once entries, patches and summary have been loaded again in that order.
    QCoro::Task<qint64> clearAll();
};

extern const NotifierProvider<KnowledgeMutations> knowledgeMutationsProvider;

} // namespace korvella
