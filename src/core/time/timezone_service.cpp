#include "core/time/timezone_service.h"

#include "core/log/log.h"
#include "core/time/civil.h"

#include <stdexcept>

namespace korvella {

namespace {
// The zone of `name`, or an error naming it.
QTimeZone timezoneServiceLookUp(const QString& name) {
    if (name.isEmpty())
        throw std::runtime_error("the platform reported no time zone");
    QTimeZone zone(name.toUtf8());
    if (!zone.isValid())
        throw std::runtime_error("unknown time zone: " + name.toStdString());
    return zone;
}

bool isKnownZone(const QString& name) {
    return !name.isEmpty() && QTimeZone(name.toUtf8()).isValid();
}
} // namespace

TimezoneService::TimezoneService(ZoneNameSource platform, StoredZoneSource storedZone)
    : m_platform(std::move(platform))
    , m_storedZone(std::move(storedZone)) {}

TimezoneService::ZoneNameSource TimezoneService::systemZoneName() {
    return [] { return QString::fromUtf8(QTimeZone::systemTimeZoneId()); };
}

QString TimezoneService::detect() const {
    if (!m_platform)
        throw std::runtime_error("no platform zone source");
    return m_platform();
}

void TimezoneService::adopt(const QString& name) {
    auto zone = std::make_shared<const ZoneProvider>(timezoneServiceLookUp(name));
    m_zone = zone;
    m_zoneName = name;
}

std::optional<QString> TimezoneService::fallbackZone() const {
    if (m_storedZone) {
        try {
            if (auto stored = m_storedZone(); stored && isKnownZone(*stored))
                return stored;
        } catch (const std::exception& e) {
            logError(QStringLiteral("TimezoneService:"), QStringLiteral("reading the account's zone failed"), e);
        }
    }
    const QString process = QString::fromUtf8(ZoneProvider::current()->zone().id());
    if (isKnownZone(process))
        return process;
    return std::nullopt;
}

QCoro::Task<> TimezoneService::init() {
    if (m_initialized)
        co_return;
    try {
        adopt(detect());
    } catch (const std::exception& e) {
        logError(QStringLiteral("TimezoneService:"), QStringLiteral("native detection failed"), e);
        // A silent default would shift every due time for users elsewhere: prefer the account's zone, then the
        // zone this process runs in.
        const std::optional<QString> fallback = fallbackZone();
        const QString name = fallback.value_or(m_zoneName);
        try {
            adopt(name);
            logLine(QStringLiteral("TimezoneService: using ") + name + QStringLiteral(" instead"));
        } catch (const std::exception& again) {
            logError(QStringLiteral("TimezoneService:"), QStringLiteral("fallback zone unusable"), again);
        }
    }
    m_initialized = true;
}

QCoro::Task<> TimezoneService::refresh() {
    try {
        const QString name = detect();
        if (name != m_zoneName || !m_zone)
            adopt(name);
    } catch (const std::exception& e) {
        logError(QStringLiteral("TimezoneService:"), QStringLiteral("refresh failed"), e);
    }
    co_return;
}

QTimeZone TimezoneService::location() const {
    return m_zone ? m_zone->zone() : timezoneServiceLookUp(m_zoneName);
}

DateTime TimezoneService::toLocal(const DateTime& instant) const {
    if (!m_initialized || !m_zone)
        return instant.toLocal();
    const std::int64_t us = instant.microsecondsSinceEpoch();
    const int offset = m_zone->offsetAt(civil::floorDiv(us, 1'000'000));
    const DateTime::Wall w = DateTime::fromMicrosecondsSinceEpoch(us + std::int64_t(offset) * 1'000'000, true).wall();
    return DateTime::local(w.year, w.month, w.day, w.hour, w.minute, w.second, w.microsecond);
}

} // namespace korvella
