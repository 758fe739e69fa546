#pragma once

#include <QString>

namespace korvella {

class ProviderContainer;

// Marks the link data of an entity (its links, suggestions, backlinks, suggestion count) and the
// graph as stale after the entity was created or edited, so they reload when next read.
void invalidateEntityLinkProviders(ProviderContainer& container, const QString& kind, const QString& id);

} // namespace korvella
