#pragma once

#include <QObject>

namespace korvella {

enum class AppLifecycleState { resumed, inactive, hidden, paused, detached };

// The lifecycle state the application's own state stands for: active is resumed and
// suspended is paused. Losing focus is only inactive, so background work is not
// paused whenever another window has the focus.
AppLifecycleState lifecycleStateFor(Qt::ApplicationState state);

// Reports the application's lifecycle changes (QGuiApplication::applicationStateChanged)
// as lifecycle states, for the observers of the root view and the notification handler.
class AppLifecycleSource : public QObject {
    Q_OBJECT
public:
    // Follows the running QGuiApplication; without one it stays silent.
    explicit AppLifecycleSource(QObject* parent = nullptr);

signals:
    void stateChanged(korvella::AppLifecycleState state);

private slots:
    void onApplicationStateChanged(Qt::ApplicationState state);
};

} // namespace korvella
