#pragma once

#include "core/state/provider.h"
#include "data/models/entity_version.h"

#include <QCoroTask>
#include <QString>

#include <optional>

class QWidget;

namespace korvella {

class Clock;
class Overlay;
class ProviderContainer;

// "Now" for the version times (tests fix it).
extern const Provider<const Clock*> versionClockProvider;

// The history of a task or a note in a sheet dragged between 30 % and 85 % of the window (opening at 55 %);
// completes with true when a version was restored from it, false when it closed any other way.
QCoro::Task<bool> openVersionHistorySheet(ProviderContainer& container, QWidget* context, VersionEntityType entityType,
                                          QString entityId);

// The preview of one version over the history, dragged between 50 % and 95 % (opening at 90 %). `history` is the
// sheet under it, closed with true after a restore.
Overlay* openVersionPreview(ProviderContainer& container, QWidget* context, VersionEntityType entityType,
                            QString entityId, const EntityVersion& version, Overlay* history);

// The same for the kind a detail view names ("task", "note"), as the entity sheets hooks call it; another kind
// opens nothing and answers false.
QCoro::Task<bool> openVersionHistoryForKind(ProviderContainer& container, QWidget* context, QString kind,
                                            QString entityId);

// The entity kind a detail view names ("task", "note"); none for another.
std::optional<VersionEntityType> versionEntityTypeOf(const QString& kind);

} // namespace korvella
