#include "app/shell/add_item_button.h"

#include "core/log/log.h"
#include "core/state/provider_container.h"

#include <memory>

namespace korvella {

namespace {

constexpr char32_t addGlyph = 0xE047;

} // namespace

QuickAddHandler quickAddStandIn() {
    // The flag is shared, so all copies of the returned handler log once between them.
    auto logged = std::make_shared<bool>(false);
    return [logged](QWidget*, const QuickAddPresets&) {
        if (!*logged)
            logLine(QStringLiteral("openQuickAdd: quick add is not available yet"));
        *logged = true;
    };
}

void openQuickAdd(ProviderContainer& container, QWidget* context, const QuickAddPresets& presets) {
    // Read on each call, so a handler replaced later is used; an empty one does nothing.
    const QuickAddHandler& handler = container.read(quickAddHandlerProvider);
    if (handler)
        handler(context, presets);
}

AddItemButton::AddItemButton(ProviderContainer& container, QuickAddPresets presets, QWidget* parent)
    : IconButton(addGlyph, 22, QSize(44, 44), QStringLiteral("Add item (Q)"), {}, parent)
    , m_container(container)
    , m_presets(std::move(presets)) {
    setObjectName(QStringLiteral("addItemButton"));
    // Selection feedback is a no-op on the desktop.
    setOnPressed([this] {
        // A standard exception from the handler ends here as a log entry.
        try {
            openQuickAdd(m_container, this, m_presets);
        } catch (const std::exception& error) {
            logError(QStringLiteral("openQuickAdd:"), QStringLiteral("could not open quick add"), error);
        }
    });
}

} // namespace korvella
