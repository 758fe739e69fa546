/*
 * Collects log lines into a mutex-guarded list through a sink registered for the object's
 * lifetime. The sink and the readers share that list by shared pointer, and queries work on a copy
 * of it.
 */
#pragma once

#include "core/log/log.h"

#include <QStringList>

#include <algorithm>
#include <memory>
#include <mutex>

namespace korvella::test {

// Records every line logged while it is alive, for assertions on log output.
class ScopedLogCapture {
public:
    ScopedLogCapture()
        : m_state(std::make_shared<State>())
        , m_sink(addLogSink([state = m_state](const QString& line) {
            std::lock_guard lock(state->mutex);
            state->lines.append(line);
        })) {}

    QStringList lines() const {
        std::lock_guard lock(m_state->mutex);
        return m_state->lines;
    }
    // Matches a whole line exactly; a fragment needs containsPart.
    bool contains(const QString& line) const { return lines().contains(line); }
    // True when some line contains `part`.
    bool containsPart(const QString& part) const {
        const auto all = lines();
        return std::any_of(all.begin(), all.end(), [&](const QString& l) { return l.contains(part); });
    }
    void clear() {
        std::lock_guard lock(m_state->mutex);
        m_state->lines.clear();
    }

private:
    struct State {
        std::mutex mutex;
        QStringList lines;
    };
    std::shared_ptr<State> m_state;
    // Declared after m_state because its initialiser copies that pointer.
    LogSinkHandle m_sink;
};

} // namespace korvella::test
