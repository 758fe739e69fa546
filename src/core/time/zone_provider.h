#pragma once

#include <QTimeZone>

#include <cstdint>
#include <memory>
#include <mutex>

namespace korvella {

// Supplies the machine's local time zone and converts between UTC instants and local wall time.
// Local wall times that do not exist (a spring-forward gap) are shifted forward by the length of
// the gap; wall times that occur twice (a fall-back overlap) take the earlier instant.
class ZoneProvider {
public:
    explicit ZoneProvider(QTimeZone zone);
    virtual ~ZoneProvider() = default;

    const QTimeZone& zone() const { return m_zone; }

    // Offset from UTC in seconds in force at the given instant (seconds since the epoch).
    int offsetAt(std::int64_t utcSeconds) const;
    // The instant (seconds since the epoch) of a local wall time given as seconds since a UTC epoch.
    std::int64_t utcFromWall(std::int64_t wallSeconds) const;

    // The process-wide provider that DateTime uses for local values; the system zone by default.
    static std::shared_ptr<const ZoneProvider> current();
    static void setCurrent(std::shared_ptr<const ZoneProvider> provider);
    static std::shared_ptr<const ZoneProvider> system();

private:
    struct Span {
        std::int64_t from = 1;
        std::int64_t to = 0; // empty until first use
        int offset = 0;
    };

    QTimeZone m_zone;
    bool m_fixed = false;
    int m_fixedOffset = 0;
    mutable std::mutex m_mutex;
    mutable Span m_span;
};

// Installs a zone as the local zone for its lifetime (tests), restoring the previous one after.
class ScopedLocalZone {
public:
    explicit ScopedLocalZone(const QByteArray& ianaId);
    explicit ScopedLocalZone(QTimeZone zone);
    ~ScopedLocalZone();
    ScopedLocalZone(const ScopedLocalZone&) = delete;
    ScopedLocalZone& operator=(const ScopedLocalZone&) = delete;

private:
    std::shared_ptr<const ZoneProvider> m_previous;
};

} // namespace korvella
