#pragma once

#include "core/async/cancelled_error.h"
#include "core/async/timer.h"

#include <QObject>
#include <qcoro/qcorotask.h>

#include <chrono>

namespace korvella {

// Suspends for `duration` on `timers` (real ones by default). Ends with
// CancelledError when `context` is already gone or is destroyed while waiting
// (reported on the next event-loop turn, never from inside its destructor), so
// a coroutine whose owner died unwinds instead of touching it.
QCoro::Task<> sleepFor(QObject* context, std::chrono::milliseconds duration);
QCoro::Task<> sleepFor(TimerFactory& timers, QObject* context, std::chrono::milliseconds duration);

// Resumes on the next event-loop turn (a single-shot 0 timer); CancelledError
// when `context` dies first.
QCoro::Task<> nextTurn(QObject* context);

} // namespace korvella
