#include "core/services/app_lifecycle.h"

#include <QGuiApplication>

namespace korvella {

AppLifecycleState lifecycleStateFor(Qt::ApplicationState state) {
    switch (state) {
    case Qt::ApplicationActive:
        return AppLifecycleState::resumed;
    case Qt::ApplicationInactive:
        return AppLifecycleState::inactive;
    case Qt::ApplicationHidden:
        return AppLifecycleState::hidden;
    case Qt::ApplicationSuspended:
        return AppLifecycleState::paused;
    }
    return AppLifecycleState::inactive;
}

AppLifecycleSource::AppLifecycleSource(QObject* parent)
    : QObject(parent) {
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState state) { emit stateChanged(lifecycleStateFor(state)); });
    }
}

} // namespace korvella
