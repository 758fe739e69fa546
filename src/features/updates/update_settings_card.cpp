/*
 * Builds the settings card for updates and runs the check the user starts from it. The rows are
 * not updated in place: a change of the automatic update setting or of the checking state rebuilds
 * the whole inner card from the current values. A check runs as a detached coroutine that may
 * outlive the card, so it holds only a guarded pointer to it and touches the card again only after
 * testing that pointer.
 */
#include "features/updates/update_settings_card.h"

#include "core/async/detached.h"
#include "core/state/watch.h"
#include "features/settings/settings_blocks.h"
#include "features/updates/update_providers.h"
#include "shared/components/overlay/toast_channel.h"
#include "shared/utils/motion_settings.h"

#include <QVBoxLayout>

namespace korvella {
namespace {

constexpr char32_t kCheckForUpdatesGlyph = 0xE627; // sync

} // namespace

UpdateSettingsCard::UpdateSettingsCard(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container) {
    setObjectName(QStringLiteral("updatesCard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_autoUpdate = watch(container, autoUpdateEnabledProvider, this, [this](bool) { rebuild(); });
    rebuild();
}

void UpdateSettingsCard::rebuild() {
    delete m_card;
    QList<QWidget*> rows;
    // With a store redirect the switch is left out and only the manual check remains.
    if (m_container.read(updateMechanismProvider) != UpdateMechanism::storeRedirect) {
        auto* automatic = new SettingsSwitchRow(
            QStringLiteral("Automatic updates"),
            QStringLiteral("Download and install new versions automatically. When off, you choose when to update."),
            m_container.read(autoUpdateEnabledProvider), [this](bool on) {
                selectionFeedback();
                m_container.read(autoUpdateEnabledProvider.notifier()).save(on);
            });
        automatic->setObjectName(QStringLiteral("automaticUpdatesRow"));
        rows << automatic;
    }
    auto* check = new SettingsLinkRow(kCheckForUpdatesGlyph,
                                      m_checking ? QStringLiteral("Checking…") : QStringLiteral("Check for updates"),
                                      nullptr, [this] { checkNow(); });
    check->setObjectName(QStringLiteral("checkForUpdatesRow"));
    check->setAccessibleName(m_checking ? QStringLiteral("Checking…") : QStringLiteral("Check for updates"));
    rows << check;
    m_card = new SettingsCard(QStringLiteral("Updates"), std::nullopt, rows, this);
    layout()->addWidget(m_card);
}

void UpdateSettingsCard::checkNow() {
    if (m_checking)
        return;
    // Set before the rebuild, which reads the flag to choose the row's label.
    m_checking = true;
    rebuild();
    detach(runCheck(QPointer<UpdateSettingsCard>(this), &m_container), QStringLiteral("[SettingsScreen]"));
}

// Static, so that the coroutine does not depend on `this`; the container comes as its own pointer
// for use before the card is known to be alive.
QCoro::Task<> UpdateSettingsCard::runCheck(QPointer<UpdateSettingsCard> self, ProviderContainer* container) {
    // The controller is kept for the life of the container, which outlives this card.
    auto checking = container->read(updateControllerProvider.notifier()).check(true);
    const std::optional<UpdateStatus> status = co_await checking;
    // The card may have been destroyed during the wait, and `self` is null then.
    if (!self)
        co_return;
    self->m_checking = false;
    self->rebuild();
    // An empty status is not a failure and falls through to the phase test.
    if (status == UpdateStatus::failed) {
        showErrorToast(self->m_container, QString::fromLatin1(checkFailedMessage));
        co_return;
    }
    // The latest version message needs an idle controller; in another phase no toast is shown from
    // here.
    if (self->m_container.read(updateControllerProvider).phase == UpdatePhase::idle)
        showToast(self->m_container, QString::fromLatin1(upToDateMessage));
}

QWidget* makeUpdateSettingsCard(ProviderContainer& container) {
    if (container.read(updateMechanismProvider) == UpdateMechanism::none)
        return nullptr;
    return new UpdateSettingsCard(container);
}

} // namespace korvella
