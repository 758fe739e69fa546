/*
 * Turns links, suggestions and backlinks into app routes and opens them. The location functions
 * compute a string from the model alone, all by way of graphNodeRoute. The two open functions add
 * the side effects: they record the click where it counts, then push the location on the
 * navigator.
 */
#include "features/connections/link_routes.h"

#include "core/services/interaction_logger.h"
#include "core/state/provider_container.h"
#include "data/session/session_providers.h"
#include "shared/components/sidebar/route_navigator.h"
#include "shared/utils/entity_kinds.h"

#include <QUrl>
#include <QUrlQuery>

namespace korvella {

namespace {

void recordLinkClick(ProviderContainer& container, const QString& linkId) {
    // Without a logger the click goes unrecorded and the navigation still takes place.
    if (std::shared_ptr<InteractionLogger> logger = container.read(interactionsLoggerProvider))
        logger->recordClick(linkId);
}

} // namespace

QString graphNodeRoute(const QString& kind, const QString& id) {
    if (std::optional<QString> route = entityRoutePath(kind, id))
        return *route;
    // Dates are tried after entityRoutePath, so a route found there would win over this one.
    if (kind == QLatin1String("date"))
        return QStringLiteral("/dates/") + id;
    return QStringLiteral("/");
}

bool backlinkIsMention(const Backlink& backlink) {
    if (backlink.sourceType() != QLatin1String("note"))
        return false;
    // A backlink without a relation matches none of the names below, which leaves the decision to
    // its link type: "mention" gives true, anything else false.
    const QString relation = backlink.relationType().value_or(QString());
    if (relation == QLatin1String("references") || relation == QLatin1String("mentioned_in"))
        return true;
    return relation != QLatin1String("similar_to") && backlink.linkType() == QLatin1String("mention");
}

QString backlinkLocation(const Backlink& backlink, const QString& viewedId) {
    const QString route = graphNodeRoute(backlink.sourceType(), backlink.canonicalId());
    if (!backlinkIsMention(backlink))
        return route;
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("mention"), viewedId);
    // For the viewed id "n1" the route gains "?mention=n1". The full encoding keeps the location
    // well formed when an id holds a character such as a space, which becomes %20.
    return route + QLatin1Char('?') + query.toString(QUrl::FullyEncoded);
}

QString linkedEntityLocation(const LinkedEntity& entity) {
    return graphNodeRoute(entity.entityType(), entity.canonicalId().value_or(entity.entityId()));
}

void openBacklink(ProviderContainer& container, RouteNavigator& navigator, const Backlink& backlink,
                  const QString& viewedId) {
    recordLinkClick(container, backlink.linkId());
    navigator.push(backlinkLocation(backlink, viewedId));
}

void openLinkedEntity(ProviderContainer& container, RouteNavigator& navigator, const LinkedEntity& entity) {
    // Structural links are the records' own relations, not links the user follows.
    if (entity.sourceKind() != QLatin1String("structural"))
        recordLinkClick(container, entity.id());
    navigator.push(linkedEntityLocation(entity));
}

} // namespace korvella
