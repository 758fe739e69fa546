#pragma once

#include "core/time/date.h"
#include "shared/components/search/icon_button.h"

#include <QString>

#include <functional>
#include <optional>

namespace korvella {

// What a list hands to the quick-add modal: the fields a new item starts with (absent ones stay empty).
struct QuickAddPresets {
    std::optional<QString> areaId;
    std::optional<Date> date;
    std::optional<QString> projectId;
    friend bool operator==(const QuickAddPresets&, const QuickAddPresets&) = default;
};

using QuickAddHandler = std::function<void(QWidget* context, const QuickAddPresets& presets)>;

// Opens the quick-add modal over `context`'s window. Until a handler is installed it only logs, once.
void openQuickAdd(QWidget* context, const QuickAddPresets& presets);
// Installs the modal's opener; an empty handler restores the logging stand-in.
void setQuickAddHandler(QuickAddHandler handler);

// The "Add item (Q)" button of list headers: opens quick add with the presets of its list.
class AddItemButton : public IconButton {
    Q_OBJECT
public:
    explicit AddItemButton(QuickAddPresets presets = {}, QWidget* parent = nullptr);
    const QuickAddPresets& presets() const { return m_presets; }

private:
    QuickAddPresets m_presets;
};

} // namespace korvella
