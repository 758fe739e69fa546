#pragma once

#include <QString>
#include <QVariantMap>

namespace korvella {

// One product event: {"feature": name} followed by `fields`. The app sends these nowhere yet; the call marks
// where an event happens, records nothing and never fails.
QVariantMap featureEventRecord(const QString& name, const QVariantMap& fields = {});
void trackFeatureEvent(const QString& name, const QVariantMap& fields = {});

} // namespace korvella
