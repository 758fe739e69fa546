/*
 * Defines the record functions for a stored permission and maps each level to the fixed English
 * label shown for it.
 */
#include "data/models/action_permission.h"

#include "core/json/json.h"
#include "data/models/record_codec.h"

namespace korvella {

KORVELLA_RECORD_DEFINE(ActionPermission, KORVELLA_ACTION_PERMISSION_FIELDS);

QString actionPermissionLevelLabel(ActionPermissionLevel level) {
    switch (level) {
    case ActionPermissionLevel::alwaysAllow:
        return QStringLiteral("Always allow");
    case ActionPermissionLevel::alwaysDeny:
        return QStringLiteral("Always deny");
    case ActionPermissionLevel::ask:
        break;
    }
    // Placed after the switch so a value outside the enumerators also reads as asking.
    return QStringLiteral("Ask each time");
}

} // namespace korvella
