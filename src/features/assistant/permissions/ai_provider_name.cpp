#include "features/assistant/permissions/ai_data_access_rows.h"

// Set by the build (the KORVELLA_AI_PROVIDER_NAME cache variable); compiled on its own so a change rebuilds
// only this file.
#ifndef KORVELLA_AI_PROVIDER_NAME
#define KORVELLA_AI_PROVIDER_NAME ""
#endif

namespace korvella {

QString aiProviderName() {
    const QString name = QString::fromUtf8(KORVELLA_AI_PROVIDER_NAME).trimmed();
    return name.isEmpty() ? QStringLiteral("the Korvella server") : name;
}

} // namespace korvella
