#pragma once

#include "core/state/provider.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace korvella {

class ProviderContainer;

// The sheets a record's detail view opens from its menu, filled by the versions-and-attachments feature. Each
// container has one set: the composition function puts the feature's sheets in, tests put fakes in. Until then
// each opens a sheet with just its title.
struct EntitySheetsHooks {
    // Completes when the sheet closes: true when a version of the record was restored.
    std::function<QCoro::Task<bool>(ProviderContainer& container, QWidget* context, QString kind, QString id)>
        showVersionHistorySheet;
    std::function<QCoro::Task<>(ProviderContainer& container, QWidget* context, QString kind, QString id)>
        showAttachmentsSheet;
};

// The sheets with only their titles ("Version history", "Attachments"); the version history answers false.
EntitySheetsHooks entitySheetsStandIns();

extern const Provider<std::shared_ptr<EntitySheetsHooks>> entitySheetsHooksProvider;

// The hooks of `container`, read at once (the container is not used after the sheet opens); an empty member
// answers as a dismissed sheet.
QCoro::Task<bool> showVersionHistorySheet(ProviderContainer& container, QWidget* context, QString kind, QString id);
QCoro::Task<> showAttachmentsSheet(ProviderContainer& container, QWidget* context, QString kind, QString id);

} // namespace korvella
