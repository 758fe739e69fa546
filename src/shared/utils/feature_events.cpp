#include "shared/utils/feature_events.h"

namespace korvella {

QVariantMap featureEventRecord(const QString& name, const QVariantMap& fields) {
    QVariantMap record = fields;
    record.insert(QStringLiteral("feature"), name);
    return record;
}

void trackFeatureEvent(const QString& name, const QVariantMap& fields) {
    (void)featureEventRecord(name, fields);
}

} // namespace korvella
