#pragma once

#include "core/state/provider_container.h"
#include "core/storage/queued_operation.h"

#include <QWidget>

#include <functional>

namespace korvella {

// Tells the user about writes the offline queue gave up on and about a stored queue that could not be
// restored, as error toasts. The root view mounts it once; it takes no space.
class OfflineQueueNotice : public QWidget {
    Q_OBJECT
public:
    // After a write that met a newer version on the server it starts a sync of the process's sync service.
    explicit OfflineQueueNotice(ProviderContainer& container, QWidget* parent = nullptr);
    // `syncNow` starts that sync instead (none: no sync).
    OfflineQueueNotice(ProviderContainer& container, std::function<void()> syncNow, QWidget* parent = nullptr);

    // "Couldn't create task — <reason>", or the conflict text for status 409.
    static QString failureText(const FailedOperation& failure);
    static QString restoreFailureText();

private:
    void subscribe();
    void showFailure(const FailedOperation& failure);

    ProviderContainer& m_container;
    std::function<void()> m_syncNow;
};

} // namespace korvella
