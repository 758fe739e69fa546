/*
 * Each press gives selection feedback, then opens quick add with the presets stored at
 * construction.
 */
#include "shared/components/frames/add_item_button.h"

#include "core/log/log.h"
#include "core/state/provider_container.h"
#include "shared/utils/motion_settings.h"

namespace korvella {

namespace {

constexpr char32_t addGlyph = 0xE047;

} // namespace

AddItemButton::AddItemButton(ProviderContainer& container, QuickAddPresets presets, QWidget* parent)
    : IconButton(addGlyph, 22, QSize(44, 44), QStringLiteral("Add item (Q)"), {}, parent)
    , m_container(container)
    , m_presets(std::move(presets)) {
    setObjectName(QStringLiteral("addItemButton"));
    // Set in the body, since the callback uses members that do not exist yet when the base is
    // built.
    setOnPressed([this] {
        selectionFeedback();
        // Qt does not support exceptions passing through its event delivery, so a failure ends
        // here as a log entry.
        try {
            openQuickAdd(m_container, this, m_presets);
        } catch (const std::exception& error) {
            logError(QStringLiteral("openQuickAdd:"), QStringLiteral("could not open quick add"), error);
        }
    });
}

} // namespace korvella
