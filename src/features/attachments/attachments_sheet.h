#pragma once

#include <QCoroTask>
#include <QString>

class QWidget;

namespace korvella {

class Overlay;
class ProviderContainer;

// Opens the "Attachments" sheet of a task's or a note's menu over `context`'s window: its header (the attachment
// icon and the title), a divider, then the entity's AttachmentsSection, editable, in a scrolling area. The sheet
// takes 50 % of the window's height and is dragged between 30 and 90 %. Null when `context` is in no window with
// overlays.
Overlay* openAttachmentsSheet(ProviderContainer& container, QWidget* context, const QString& entityType,
                              const QString& entityId);

// Completes when the sheet closes (at once for none).
QCoro::Task<> attachmentsSheetClosed(Overlay* sheet);

} // namespace korvella
