#pragma once

#include "data/models/link.h"

#include <QString>

namespace korvella {

class ProviderContainer;
class RouteNavigator;

// A graph node's route: entityRoutePath, "/dates/<id>" for a date, "/" for any other kind. Never empty.
QString graphNodeRoute(const QString& kind, const QString& id);

// Whether opening the backlink tells the note which mention led there: a note whose relation is "references"
// or "mentioned_in", or whose relation is not "similar_to" and whose link type is "mention".
bool backlinkIsMention(const Backlink& backlink);
// The location a backlink opens: the route of its source (by canonical id), with `mention=<viewed id>` when
// backlinkIsMention holds.
QString backlinkLocation(const Backlink& backlink, const QString& viewedId);
// The location a link or suggestion opens: the route of its canonical id, else its entity id; no query.
QString linkedEntityLocation(const LinkedEntity& entity);

// A tap on a backlink: the click goes to the interaction log, then the location is pushed.
void openBacklink(ProviderContainer& container, RouteNavigator& navigator, const Backlink& backlink,
                  const QString& viewedId);
// A tap on a link or suggestion row: the click is logged unless the row is structural, then the location pushed.
void openLinkedEntity(ProviderContainer& container, RouteNavigator& navigator, const LinkedEntity& entity);

} // namespace korvella
