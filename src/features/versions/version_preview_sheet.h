#pragma once

#include "core/state/subscription.h"
#include "data/models/entity_version.h"
#include "features/versions/version_preview_load.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QVBoxLayout;

namespace korvella {

class ProviderContainer;
class UnifiedEditorController;
class VersionRestoreBar;

// One earlier version, read-only, with its differences from the record as it is now marked, and at its foot
// "Restore this version". It shows versionPreviewProvider while it is open and only awaits the restore.
// `onRestored` runs after a restore that succeeded while the sheet was still shown (the opener closes the history).
class VersionPreviewSheet : public QWidget {
    Q_OBJECT
public:
    VersionPreviewSheet(ProviderContainer& container, VersionEntityType entityType, QString entityId,
                        EntityVersion version, std::function<void()> onRestored, QWidget* parent = nullptr);
    ~VersionPreviewSheet() override;

    bool isRestoring() const { return m_restoring; }
    // The confirmation, then the restore when it says "Restore".
    void confirmRestore();
    // The restore itself: "Restoring…" while it runs; on failure the error toast, whose "Retry" runs it again.
    void performRestore();
    // The editor document of the version when it is shown without a diff.
    UnifiedEditorController* controller() const { return m_controller.get(); }
    VersionRestoreBar* restoreBar() const { return m_restoreBar; }

private:
    static QCoro::Task<> restoreRun(QPointer<VersionPreviewSheet> self);
    void showState();
    QWidget* buildContent(const VersionPreviewData& data);
    QWidget* noteBody(const VersionPreviewData& data);
    QWidget* taskBody(const VersionPreviewData& data);
    void setRestoring(bool restoring);

    ProviderContainer& m_container;
    VersionPreviewKey m_key;
    EntityVersion m_version;
    std::function<void()> m_onRestored;
    QVBoxLayout* m_column;
    QPointer<QWidget> m_body;
    VersionRestoreBar* m_restoreBar;
    std::unique_ptr<UnifiedEditorController> m_controller;
    bool m_restoring = false;
    std::vector<Subscription> m_watches;
};

// The full-width filled button under the preview: "Restore this version", or a ring and "Restoring…" (disabled).
class VersionRestoreBar : public QWidget {
    Q_OBJECT
public:
    explicit VersionRestoreBar(std::function<void()> onPressed, QWidget* parent = nullptr);
    void setRestoring(bool restoring);
    bool restoring() const { return m_restoring; }
    QWidget* button() const { return m_button; }

private:
    QWidget* m_button;
    bool m_restoring = false;
};

} // namespace korvella
