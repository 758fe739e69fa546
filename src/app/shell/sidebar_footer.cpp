#include "app/shell/sidebar_footer.h"

#include "app/desktop/desktop_preferences.h"
#include "app/hotkey_presets.h"
#include "app/shell/panel_flags.h"
#include "app/shell/sidebar_profile_button.h"
#include "app/shell/sync_now_button.h"
#include "core/state/watch.h"
#include "features/notes/scratch_pad_providers.h"

#include <QHBoxLayout>
#include <QPointer>

namespace korvella {

namespace {
constexpr char32_t sidebarFooterStickyNoteGlyph = 0xE0F4;
constexpr char32_t sidebarFooterSettingsGlyph = 0xE57F;
constexpr char32_t moreGlyph = 0xE402;
} // namespace

SidebarFooter::SidebarFooter(ProviderContainer& container, RouteNavigator* navigator, std::function<void()> onSettings,
                             std::function<void()> onMore, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("sidebarFooter"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 8);
    row->setSpacing(0);
    auto* profile = new SidebarProfileButton(container, navigator, this);
    auto* sync = new SyncNowButton(container.read(syncNowServiceProvider), this);
    m_scratchPad = new SidebarFooterButton(
        sidebarFooterStickyNoteGlyph, QStringLiteral("Scratch Pad"),
        [&container] { container.read(scratchPadVisibilityProvider.notifier()).toggle(); }, this);
    m_scratchPad->setObjectName(QStringLiteral("scratchPadButton"));
    m_settings =
        new SidebarFooterButton(sidebarFooterSettingsGlyph, QStringLiteral("Settings"), std::move(onSettings), this);
    m_settings->setObjectName(QStringLiteral("sidebarSettingsButton"));
    auto* more = new SidebarFooterButton(moreGlyph, QStringLiteral("More options"), std::move(onMore), this);
    more->setObjectName(QStringLiteral("moreOptionsButton"));
    row->addStretch(1);
    for (QWidget* button : std::initializer_list<QWidget*>{profile, sync, m_scratchPad, m_settings, more}) {
        row->addWidget(button);
        row->addStretch(1);
    }
    m_binding = watch(container, scratchPadBindingProvider, this, [this](const HotkeyPreset& binding) {
        const QString tooltip = QStringLiteral("Scratch Pad (") + binding.label + QLatin1Char(')');
        m_scratchPad->setToolTip(tooltip);
        m_scratchPad->setAccessibleName(tooltip);
    });
}

void SidebarFooter::setLocation(const QString& location) {
    m_settings->setSelected(location.startsWith(QLatin1String("/settings")));
}

QList<SidebarFooterButton*> SidebarFooter::buttons() const {
    QList<SidebarFooterButton*> out;
    for (int i = 0; i < layout()->count(); ++i) {
        if (auto* button = qobject_cast<SidebarFooterButton*>(layout()->itemAt(i)->widget()))
            out << button;
    }
    return out;
}

} // namespace korvella
