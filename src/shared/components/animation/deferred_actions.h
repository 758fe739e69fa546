#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace korvella {

// Runs action once after the current frame has been laid out and painted; dropped if context goes first.
inline void afterFrame(QObject* context, std::function<void()> action) {
    QTimer::singleShot(0, context, std::move(action));
}

// Runs action right after the current work, before the next frame; dropped if context goes first.
inline void microtask(QObject* context, std::function<void()> action) {
    QMetaObject::invokeMethod(context, std::move(action), Qt::QueuedConnection);
}

// Wraps action so that it does nothing once view is gone; widgets leave the tree by being destroyed.
inline std::function<void()> ifStillShown(QObject* view, std::function<void()> action) {
    return [guard = QPointer<QObject>(view), action = std::move(action)] {
        if (guard)
            action();
    };
}

} // namespace korvella
