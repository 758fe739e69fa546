#pragma once
// The callout block's icon: what it reads as, the choices its picker offers and the transaction a pick makes.
// No Gui.

#include "features/editor/engine/editor_state.h"

#include <QString>
#include <QStringList>

namespace korvella {

// The icon a callout shows when it stores none (or a value that is no text).
inline constexpr const char16_t* defaultCalloutIcon = u"\U0001F4A1";

// The callout's icon exactly as stored (a variation selector U+FE0F included), else the default.
QString calloutIconOf(const BlockNode& node);

// The picker's icons in their order; the second and third carry U+FE0F.
const QStringList& calloutPickerIcons();

// The picker's tile shown as chosen: the one equal to `current`, text for text; -1 when none is.
int calloutPickerChosenIndex(const QString& current);

// Sets "icon" on the callout at `path`, the other attributes kept; a pick of the icon already set still makes the
// transaction. Empty when `path` holds no callout.
Transaction calloutIconPick(const BlockDocument& document, const BlockPath& path, const QString& icon);

} // namespace korvella
