#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

namespace korvella::test {

// Runs the event loop until `done` holds; false after `boundMs`. A bound, not a measurement: a slow machine only
// waits longer.
inline bool pumpUntil(const std::function<bool()>& done, qint64 boundMs = 20000) {
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > boundMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

} // namespace korvella::test
