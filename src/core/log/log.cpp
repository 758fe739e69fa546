#include "core/log/log.h"

#include <QDebug>

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

namespace korvella {

namespace {

struct SinkRegistry {
    // Recursive so a sink may log; held while sinks run so removal waits for them.
    std::recursive_mutex mutex;
    // Shared so a sink that removes itself (or another) mid-line stays alive until its call ends.
    std::map<quint64, std::shared_ptr<LogSink>> sinks;
    quint64 nextId = 1;
};

SinkRegistry& registry() {
    static SinkRegistry instance;
    return instance;
}

std::atomic<bool> consoleEnabled{true};

} // namespace

void logLine(const QString& line) {
    if (consoleEnabled.load(std::memory_order_relaxed)) {
        qDebug().noquote() << line;
    }
    auto& reg = registry();
    std::lock_guard lock(reg.mutex);
    // Looked up afresh after every call: a sink may add or remove sinks on this thread.
    for (auto it = reg.sinks.begin(); it != reg.sinks.end();) {
        const quint64 id = it->first;
        const auto sink = it->second;
        try {
            (*sink)(line);
        } catch (...) {
            // A failing sink must not take the caller down with it.
        }
        it = reg.sinks.upper_bound(id);
    }
}

QString errorText(const std::exception& error) {
    return QString::fromUtf8(error.what());
}

QString errorText(const std::exception_ptr& error) {
    if (!error) {
        return QStringLiteral("no error");
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return errorText(e);
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

void logError(const QString& source, const QString& what, const std::exception& error) {
    logLine(source + QLatin1Char(' ') + what + QStringLiteral(": ") + errorText(error));
}

void logError(const QString& source, const QString& what, const std::exception_ptr& error) {
    logLine(source + QLatin1Char(' ') + what + QStringLiteral(": ") + errorText(error));
}

LogSinkHandle addLogSink(LogSink sink) {
    auto& reg = registry();
    std::lock_guard lock(reg.mutex);
    const quint64 id = reg.nextId++;
    reg.sinks.emplace(id, std::make_shared<LogSink>(std::move(sink)));
    return LogSinkHandle(id);
}

LogSinkHandle& LogSinkHandle::operator=(LogSinkHandle&& other) noexcept {
    if (this != &other) {
        remove();
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

void LogSinkHandle::remove() {
    if (m_id == 0) {
        return;
    }
    std::shared_ptr<LogSink> removed;
    {
        auto& reg = registry();
        std::lock_guard lock(reg.mutex);
        auto it = reg.sinks.find(m_id);
        if (it != reg.sinks.end()) {
            removed = std::move(it->second);
            reg.sinks.erase(it);
        }
    }
    m_id = 0;
    // `removed` is destroyed outside the lock, in case its captures log.
}

void setConsoleLogging(bool enabled) {
    consoleEnabled.store(enabled, std::memory_order_relaxed);
}

struct BreadcrumbBuffer::Ring {
    mutable std::mutex mutex;
    std::deque<QString> lines;
    std::size_t capacity = 0;
};

BreadcrumbBuffer::BreadcrumbBuffer(std::size_t capacity)
    : m_ring(std::make_shared<Ring>()) {
    m_ring->capacity = capacity;
    m_sink = addLogSink([ring = m_ring](const QString& line) {
        std::lock_guard lock(ring->mutex);
        if (ring->capacity == 0) {
            return;
        }
        if (ring->lines.size() == ring->capacity) {
            ring->lines.pop_front();
        }
        ring->lines.push_back(line);
    });
}

BreadcrumbBuffer::~BreadcrumbBuffer() = default;

QStringList BreadcrumbBuffer::lines() const {
    std::lock_guard lock(m_ring->mutex);
    return QStringList(m_ring->lines.begin(), m_ring->lines.end());
}

std::size_t BreadcrumbBuffer::capacity() const {
    return m_ring->capacity;
}

void BreadcrumbBuffer::clear() {
    std::lock_guard lock(m_ring->mutex);
    m_ring->lines.clear();
}

} // namespace korvella
