#pragma once

#include "core/state/notifier.h"
#include "core/state/provider.h"
#include "core/time/clock.h"
#include "data/models/link.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <memory>
#include <optional>
#include <variant>

namespace korvella {

class ProviderContainer;

// How a write that may wait in the offline queue ended: sent and accepted, or queued (it counts as done: the
// views show no failure and clear what they were editing).
enum class ConnectionWriteOutcome { sent, queued };

// "Now" for the optimistic link id.
extern const Provider<const Clock*> linkClockProvider;

// The link writes. Each ends, once the server accepted it, in invalidateLinkEnds for both items. A failure other
// than a queued write reaches the caller with nothing invalidated.
class LinkMutations : public Notifier<std::monostate> {
public:
    std::monostate build(Ref&) override { return {}; }

    // Shows the new link first in the source's list while that list is on screen ("optimistic-<µs>"), then POST
    // /links. The server's link; none when the write was queued offline (the row stays until the list reloads).
    // Any other failure takes the row out of the source's and the target's lists and is rethrown.
    QCoro::Task<std::optional<EntityLink>> createLinkOptimistic(CreateLinkRequest request, QString title);
    // DELETE /links/<id>; nothing changes before the answer. Queued offline, the row leaves both items' lists
    // and the unlink counts as done.
    QCoro::Task<ConnectionWriteOutcome> deleteLink(QString linkId, QString kindA, QString idA, QString kindB,
                                                   QString idB);
    // POST /graph/relationships/<id>/feedback; never queued, so a failure while offline stays one.
    QCoro::Task<RelationshipFeedbackResult> sendFeedback(QString linkId, QString sourceKind, QString sourceId,
                                                         QString targetKind, QString targetId,
                                                         RelationshipVerdict verdict);
    // Suggestions, suggestion counts, links and backlinks of the source then the target, then the graph.
    void invalidateLinkEnds(const QString& sourceKind, const QString& sourceId, const QString& targetKind,
                            const QString& targetId);

    // The optimistic row createLinkOptimistic shows.
    static LinkedEntity optimisticRow(const CreateLinkRequest& request, const QString& title, const QString& id);

private:
    std::shared_ptr<LinkMutations> keepAlive();
};

// Kept for the life of the container.
extern const NotifierProvider<LinkMutations> linkMutationsProvider;

// sendFeedback with the target's fields.
QCoro::Task<RelationshipFeedbackResult> sendFeedbackFor(LinkMutations& mutations, FeedbackTarget target,
                                                        RelationshipVerdict verdict);

} // namespace korvella
