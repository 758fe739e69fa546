#pragma once

#include "data/models/enum_traits.h"
#include "data/models/record.h"

#include <QString>

#include <array>
#include <string_view>

namespace korvella {

// How the assistant handles one changing action; `ask` is the level of every action without a stored row.
enum class ActionPermissionLevel { ask, alwaysAllow, alwaysDeny };
template <> struct EnumTraits<ActionPermissionLevel> {
    static constexpr std::string_view typeName = "ActionPermissionLevel";
    static constexpr std::array<std::string_view, 3> names{"ask", "alwaysAllow", "alwaysDeny"};
    static constexpr std::array<std::string_view, 3> wire{"ask", "always_allow", "always_deny"};
};

// "Ask each time", "Always allow", "Always deny".
QString actionPermissionLevelLabel(ActionPermissionLevel level);

// Any stored text other than the two "always" levels reads as `ask`.
#define KORVELLA_ACTION_PERMISSION_FIELDS(F)                                                                           \
    F(QString, actionType, "action_type", Required, )                                                                  \
    F(ActionPermissionLevel, permission, "permission", Required | UnknownToDefault, = ActionPermissionLevel::ask)

KORVELLA_RECORD(ActionPermission, KORVELLA_ACTION_PERMISSION_FIELDS);

} // namespace korvella
