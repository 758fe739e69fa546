#pragma once

#include <QString>
#include <QStringList>

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

namespace korvella {

// The process-wide log function. Lines go to the debug console and to every
// registered sink (breadcrumbs, test captures); no log file is written.
// A line begins with its source ("[BOOT]", "[SyncService]" or "ClassName:")
// and, for a caught failure, ends with the error text.
// Safe to call from any thread; sinks run on the calling thread.
void logLine(const QString& line);

// Logs "<source> <what>: <error text>", for example
// logError("[Sync]", "Failed to persist alerted overdue keys", e).
void logError(const QString& source, const QString& what, const std::exception& error);
void logError(const QString& source, const QString& what, const std::exception_ptr& error);

// The text of a caught error: what() for a std::exception, a fixed text otherwise.
QString errorText(const std::exception& error);
QString errorText(const std::exception_ptr& error);

using LogSink = std::function<void(const QString& line)>;

// Keeps one sink registered with the log function; removing it (or destroying
// the handle) guarantees the sink is not running and is never called again.
class [[nodiscard]] LogSinkHandle {
public:
    LogSinkHandle() = default;
    explicit LogSinkHandle(quint64 id)
        : m_id(id) {}
    LogSinkHandle(LogSinkHandle&& other) noexcept
        : m_id(std::exchange(other.m_id, 0)) {}
    LogSinkHandle& operator=(LogSinkHandle&& other) noexcept;
    LogSinkHandle(const LogSinkHandle&) = delete;
    LogSinkHandle& operator=(const LogSinkHandle&) = delete;
    ~LogSinkHandle() { remove(); }

    void remove();
    bool isActive() const { return m_id != 0; }

private:
    quint64 m_id = 0;
};

LogSinkHandle addLogSink(LogSink sink);

// Turns the console output off and on (benchmarks and noisy tests); sinks still run.
void setConsoleLogging(bool enabled);

// The last lines logged, oldest first, kept for the crash reporter's breadcrumbs.
class BreadcrumbBuffer {
public:
    explicit BreadcrumbBuffer(std::size_t capacity = 100);
    ~BreadcrumbBuffer();
    BreadcrumbBuffer(const BreadcrumbBuffer&) = delete;
    BreadcrumbBuffer& operator=(const BreadcrumbBuffer&) = delete;

    QStringList lines() const;
    std::size_t capacity() const;
    void clear();

private:
    struct Ring;
    std::shared_ptr<Ring> m_ring;
    LogSinkHandle m_sink;
};

} // namespace korvella
