#pragma once

#include "core/time/date_time.h"
#include "core/time/zone_provider.h"

#include <QString>
#include <QTimeZone>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace korvella {

// Holds the user's time zone (the one the operating system reports) and turns instants into its wall-clock
// time for display. One per process (each window is its own process); UI thread only.
class TimezoneService {
public:
    // The platform's answer: the local zone's IANA name; empty or a thrown error means it could not tell.
    using ZoneNameSource = std::function<QString()>;
    // The zone kept on the user's account, when someone is signed in.
    using StoredZoneSource = std::function<std::optional<QString>()>;

    static constexpr const char* defaultZoneName = "America/New_York";

    explicit TimezoneService(ZoneNameSource platform = systemZoneName(), StoredZoneSource storedZone = {});

    // The platform's report of the local zone.
    static ZoneNameSource systemZoneName();

    void setStoredZoneSource(StoredZoneSource storedZone) { m_storedZone = std::move(storedZone); }

    // Detects the zone once; never fails. When the platform cannot tell, the account's zone stands in, else
    // the process's own zone, and the log says which.
    QCoro::Task<> init();
    // Asks the platform again and adopts a changed zone; never fails.
    QCoro::Task<> refresh();

    bool initialized() const { return m_initialized; }
    const QString& zoneName() const { return m_zoneName; }
    // The zone of zoneName(); throws std::runtime_error when the zone database has no such zone.
    QTimeZone location() const;
    // The wall-clock time of `instant` in the user's zone, as a local value with those fields; the process's
    // own local time before init() or when the zone is unusable.
    DateTime toLocal(const DateTime& instant) const;

private:
    QString detect() const;
    void adopt(const QString& name);
    std::optional<QString> fallbackZone() const;

    ZoneNameSource m_platform;
    StoredZoneSource m_storedZone;
    bool m_initialized = false;
    QString m_zoneName = QString::fromLatin1(defaultZoneName);
    std::shared_ptr<const ZoneProvider> m_zone;
};

} // namespace korvella
