#include "app/shell/add_item_button.h"

#include "core/log/log.h"

namespace korvella {

namespace {

constexpr char32_t addGlyph = 0xE047;

QuickAddHandler& handler() {
    static QuickAddHandler installed;
    return installed;
}

} // namespace

void openQuickAdd(QWidget* context, const QuickAddPresets& presets) {
    if (handler()) {
        handler()(context, presets);
        return;
    }
    static bool logged = false;
    if (!logged) logLine(QStringLiteral("openQuickAdd: quick add is not available yet"));
    logged = true;
}

void setQuickAddHandler(QuickAddHandler installed) { handler() = std::move(installed); }

AddItemButton::AddItemButton(QuickAddPresets presets, QWidget* parent)
    : IconButton(addGlyph, 22, QSize(44, 44), QStringLiteral("Add item (Q)"), {}, parent), m_presets(std::move(presets)) {
    setObjectName(QStringLiteral("addItemButton"));
    // Selection feedback is a no-op on the desktop.
    setOnPressed([this] { openQuickAdd(this, m_presets); });
}

} // namespace korvella
