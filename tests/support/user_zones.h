#pragma once

// The user zones day rules are tested over: east and west of UTC, half-hour zones, the date line's far sides,
// and the zones with DST change days. A test takes its zone from this table, never from the machine.

#include "core/time/date_time.h"

#include <QByteArray>
#include <QTimeZone>

#include <ostream>
#include <string>
#include <vector>

namespace korvella::test {

struct UserZone {
    const char* name;
    // The local dates of the zone's spring-forward and fall-back days in 2026, when it has them.
    int springMonth = 0;
    int springDay = 0;
    int fallMonth = 0;
    int fallDay = 0;

    bool hasDst() const { return springMonth != 0; }
    QByteArray id() const { return QByteArray(name); }
    QTimeZone zone() const { return QTimeZone(id()); }
};

inline const std::vector<UserZone>& userZones() {
    static const std::vector<UserZone> zones{
        {"UTC"},
        {"America/New_York", 3, 8, 11, 1},
        {"Europe/Berlin", 3, 29, 10, 25},
        {"Asia/Kolkata"},
        {"Pacific/Kiritimati"},
        {"America/St_Johns", 3, 8, 11, 1},
        {"Pacific/Pago_Pago"},
    };
    return zones;
}

// One moment of a zone's day, named for the failure message.
struct ZoneInstant {
    UserZone zone;
    const char* label;
    int year;
    int month;
    int day;
    int hour;
    int minute;
    int second = 0;

    // The instant of that wall time in the zone, as a UTC value.
    DateTime utc() const {
        const QDateTime wall(QDate(year, month, day), QTime(hour, minute, second), zone.zone());
        return DateTime::fromMicrosecondsSinceEpoch(wall.toMSecsSinceEpoch() * 1000, true);
    }
    std::string describe() const {
        return std::string(zone.name) + " " + label + " " + std::to_string(year) + "-" + std::to_string(month) + "-" +
               std::to_string(day) + " " + std::to_string(hour) + ":" + std::to_string(minute);
    }
};

inline void PrintTo(const ZoneInstant& instant, std::ostream* out) {
    *out << instant.describe();
}

// For each zone: an ordinary afternoon, a minute before and a minute after local midnight, and noon on both DST
// change days of the zones that have them.
inline std::vector<ZoneInstant> userZoneInstants() {
    std::vector<ZoneInstant> instants;
    for (const UserZone& zone : userZones()) {
        instants.push_back({zone, "afternoon", 2026, 12, 24, 15, 30});
        instants.push_back({zone, "before midnight", 2026, 12, 24, 23, 59});
        instants.push_back({zone, "after midnight", 2026, 12, 25, 0, 1});
        if (zone.hasDst()) {
            instants.push_back({zone, "spring-forward day", 2026, zone.springMonth, zone.springDay, 12, 0});
            instants.push_back({zone, "fall-back day", 2026, zone.fallMonth, zone.fallDay, 12, 0});
            instants.push_back({zone, "fall-back day late", 2026, zone.fallMonth, zone.fallDay, 23, 30});
        }
    }
    return instants;
}

} // namespace korvella::test
