#include "core/services/app_lifecycle.h"

#include <QCoreApplication>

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
    // Connected by name so core links no Qt Gui: a plain QCoreApplication has no such signal and the
    // connection is simply not made.
    if (auto* app = QCoreApplication::instance(); app && app->inherits("QGuiApplication")) {
        connect(app, SIGNAL(applicationStateChanged(Qt::ApplicationState)), this,
                SLOT(onApplicationStateChanged(Qt::ApplicationState)));
    }
}

void AppLifecycleSource::onApplicationStateChanged(Qt::ApplicationState state) {
    emit stateChanged(lifecycleStateFor(state));
}

} // namespace korvella
