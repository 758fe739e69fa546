#include "features/connections/add_connection_sheet.h"

namespace korvella {

void openAddConnectionSheet(QWidget* host, const EntityKey& item) {
    Q_UNUSED(host);
    Q_UNUSED(item);
}

} // namespace korvella
