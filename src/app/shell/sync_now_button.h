#pragma once

#include "app/shell/sidebar_footer_button.h"
#include "data/sync/sync_providers.h"

#include <QPointer>

namespace korvella {

class AnimationController;

// The sync service the "Sync now" button drives; the process-wide one unless a container overrides it.
extern const Provider<SyncService*> syncNowServiceProvider;

// The footer's "Sync now" button: starts a sync cycle; its icon turns once every 800 ms while one runs.
class SyncNowButton : public SidebarFooterButton {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds turnPeriod{800};
    explicit SyncNowButton(SyncService* service, QWidget* parent = nullptr);
    bool isTurning() const { return m_turning; }

protected:
    double iconRotation() const override;

private:
    void setTurning(bool turning);
    QPointer<SyncService> m_service;
    AnimationController* m_turn;
    bool m_turning = false;
};

} // namespace korvella
