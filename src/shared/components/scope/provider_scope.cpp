#include "shared/components/scope/provider_scope.h"

#include <QVariant>

namespace korvella {

namespace {
// A child of the scope's root that names its container.
class ScopeMarker final : public QObject {
public:
    ScopeMarker(QWidget* root, ProviderContainer& container)
        : QObject(root)
        , container(&container) {
        setObjectName(QStringLiteral("korvellaProviderScope"));
    }
    QPointer<ProviderContainer> container;
};

constexpr const char* scopeProperty = "korvellaProviderScope";

ScopeMarker* markerOf(const QWidget* w) {
    const QVariant v = w->property(scopeProperty);
    return v.isValid() ? static_cast<ScopeMarker*>(v.value<QObject*>()) : nullptr;
}
} // namespace

void setProviderScope(QWidget* root, ProviderContainer& container) {
    if (auto* marker = markerOf(root)) {
        marker->container = &container;
        return;
    }
    root->setProperty(scopeProperty, QVariant::fromValue(static_cast<QObject*>(new ScopeMarker(root, container))));
}

ProviderContainer* providerContainerOf(const QWidget* view) {
    for (const QWidget* w = view; w; w = w->parentWidget())
        if (auto* marker = markerOf(w))
            return marker->container.data();
    return nullptr;
}

} // namespace korvella
