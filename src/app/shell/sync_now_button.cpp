#include "app/shell/sync_now_button.h"

#include "core/async/detached.h"
#include "core/services/sync_service.h"
#include "shared/components/animation/animation_controller.h"

namespace korvella {

namespace {
constexpr char32_t syncGlyph = 0xE627;
}

SyncNowButton::SyncNowButton(SyncService* service, QWidget* parent)
    : SidebarFooterButton(syncGlyph, QStringLiteral("Sync now"), {}, parent)
    , m_service(service)
    , m_turn(new AnimationController(this, turnPeriod)) {
    setObjectName(QStringLiteral("syncNowButton"));
    setOnPressed([this] {
        if (m_service)
            detach(m_service->syncNow(), QStringLiteral("[Sync]"));
    });
    connect(m_turn, &AnimationController::valueChanged, this, [this] { update(); });
    if (!service)
        return;
    // Connected to this button, so the subscription ends when the button goes.
    connect(service, &SyncService::isSyncingChanged, this, [this](bool syncing) { setTurning(syncing); });
    setTurning(service->isSyncing());
}

void SyncNowButton::setTurning(bool turning) {
    if (turning == m_turning)
        return;
    m_turning = turning;
    if (turning) {
        m_turn->repeat();
    } else {
        m_turn->setValue(0); // back to the resting position
    }
    update();
}

double SyncNowButton::iconRotation() const {
    return m_turning ? m_turn->value() * 360.0 : 0.0;
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const Provider<SyncService*> syncNowServiceProvider =
    Provider<SyncService*>([](Ref&) { return &sharedSyncService(); });

} // namespace korvella
