/*
 * Opens the version history and, over it, the preview of a chosen version, each in a bottom sheet.
 * A restore in the preview closes the history with true, and the coroutine waiting on the history
 * turns that into its own result.
 */
#include "features/versions/version_sheets.h"

#include "core/time/clock.h"
#include "features/versions/version_history_sheet.h"
#include "features/versions/version_preview_sheet.h"
#include "shared/components/frames/sheet_frame.h"
#include "shared/components/overlay/overlay.h"

#include <QCoroSignal>
#include <QPointer>

namespace korvella {

// The match is exact and case-sensitive: "task" gives a type, "Task" gives nullopt.
std::optional<VersionEntityType> versionEntityTypeOf(const QString& kind) {
    if (kind == QLatin1String("task"))
        return VersionEntityType::task;
    if (kind == QLatin1String("note"))
        return VersionEntityType::note;
    return std::nullopt;
}

Overlay* openVersionPreview(ProviderContainer& container, QWidget* context, VersionEntityType entityType,
                            QString entityId, const EntityVersion& version, Overlay* history) {
    // The history may close before the restore ends, and the callback then does nothing.
    QPointer<Overlay> under(history);
    auto* sheet = new VersionPreviewSheet(container, entityType, std::move(entityId), version, [under] {
        if (under)
            under->close(true);
    });
    return showAppBottomSheet(context, new SheetFrame(sheet, QMargins(0, 8, 0, 0)), 0,
                              OverlayOptions::SheetHeights{0.5, 0.9, 0.95});
}

QCoro::Task<bool> openVersionHistorySheet(ProviderContainer& container, QWidget* context, VersionEntityType entityType,
                                          QString entityId) {
    QPointer<QWidget> opener(context);
    if (!opener)
        co_return false;
    // The callback needs the overlay, but the overlay can only be made from the sheet that holds
    // the callback. This shared slot breaks the circle: it starts null and is filled once the
    // sheet is shown.
    auto overlayRef = std::make_shared<QPointer<Overlay>>();
    auto* sheet =
        new VersionHistorySheet(container, entityType, entityId,
                                [&container, opener, entityType, entityId, overlayRef](const EntityVersion& v) {
                                    // Picks do nothing once the opener or the history is gone. The
                                    // container is captured by reference, so it must outlive the
                                    // sheet.
                                    if (opener && *overlayRef)
                                        openVersionPreview(container, opener, entityType, entityId, v, *overlayRef);
                                });
    Overlay* overlay = showAppBottomSheet(context, new SheetFrame(sheet, QMargins(0, 8, 0, 0)), 0,
                                          OverlayOptions::SheetHeights{0.3, 0.55, 0.85});
    if (!overlay)
        co_return false;
    *overlayRef = overlay;
    const auto [result, dismissed] = co_await qCoro(overlay, &Overlay::finished);
    // True needs both a close that was not a dismissal and a true result, which the preview's
    // callback supplies through close(true).
    co_return !dismissed && result.toBool();
}

QCoro::Task<bool> openVersionHistoryForKind(ProviderContainer& container, QWidget* context, QString kind,
                                            QString entityId) {
    const std::optional<VersionEntityType> type = versionEntityTypeOf(kind);
    // An unknown kind ends here, before any sheet is built.
    if (!type)
        co_return false;
    auto opening = openVersionHistorySheet(container, context, *type, std::move(entityId));
    co_return co_await opening;
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

// Gives out a pointer to the system clock, which readers use without owning it.
extern const Provider<const Clock*> versionClockProvider =
    Provider<const Clock*>([](Ref&) { return &Clock::system(); }, {.name = "versionClockProvider"});

} // namespace korvella
