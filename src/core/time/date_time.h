#pragma once

#include "core/time/date.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <string>
#include <string_view>

namespace korvella {

// An instant with microsecond precision and a flag saying whether it is a UTC value or a local
// wall-clock value. Local values show their wall time through ZoneProvider::current().
class DateTime {
public:
    // |microseconds since the epoch| may not exceed this (100 000 000 days).
    static constexpr std::int64_t kMaxMicroseconds = 100'000'000LL * 86'400'000'000LL;

    struct Wall {
        std::int64_t year;
        int month;
        int day;
        int hour;
        int minute;
        int second;
        int microsecond; // 0..999 999
    };

    // The epoch, as a UTC value.
    constexpr DateTime() = default;

    // Throw RangeError "Time out of range" beyond kMaxMicroseconds.
    static DateTime fromMicrosecondsSinceEpoch(std::int64_t microseconds, bool isUtc);
    // Fields beyond their range carry into the next larger unit.
    static DateTime utc(std::int64_t year, std::int64_t month = 1, std::int64_t day = 1, std::int64_t hour = 0,
                        std::int64_t minute = 0, std::int64_t second = 0, std::int64_t microsecond = 0);
    static DateTime local(std::int64_t year, std::int64_t month = 1, std::int64_t day = 1, std::int64_t hour = 0,
                          std::int64_t minute = 0, std::int64_t second = 0, std::int64_t microsecond = 0);
    // UTC midnight of a calendar date; the form of date-only values on the wire.
    static DateTime utcMidnight(Date date);
    static DateTime localMidnight(Date date);

    // The ISO 8601 reader: throws FormatError "Invalid date format" (carrying the text) or
    // RangeError "Time out of range". Text with a zone designator gives a UTC value, text
    // without one a local value.
    static DateTime parse(std::string_view text);
    static DateTime parse(const QString& text);

    static DateTime fromQDateTime(const QDateTime& dt);
    QDateTime toQDateTime() const;

    std::int64_t microsecondsSinceEpoch() const { return m_us; }
    std::int64_t millisecondsSinceEpoch() const;
    bool isUtc() const { return m_utc; }

    DateTime toUtc() const { return withFlag(true); }
    DateTime toLocal() const { return withFlag(false); }
    DateTime addMicroseconds(std::int64_t microseconds) const;
    DateTime addSeconds(std::int64_t seconds) const { return addMicroseconds(seconds * 1'000'000); }

    // Wall-clock fields in the zone the value holds (UTC, or the local zone).
    Wall wall() const;
    Date date() const;

    // The ISO 8601 writer: 2024-03-05T14:07:09.000Z (UTC) or without "Z" (local).
    QString toIso8601() const;
    void appendIso8601(std::string& out) const;
    // The text form of records: 2024-03-05 14:07:09.000Z.
    QString toString() const;

    // Same instant and same flag.
    friend bool operator==(const DateTime& a, const DateTime& b) { return a.m_us == b.m_us && a.m_utc == b.m_utc; }
    // Orders by instant alone, whatever the flags.
    int compareInstant(const DateTime& other) const { return m_us < other.m_us ? -1 : (m_us > other.m_us ? 1 : 0); }
    bool isBefore(const DateTime& other) const { return m_us < other.m_us; }
    bool isAfter(const DateTime& other) const { return m_us > other.m_us; }

private:
    constexpr DateTime(std::int64_t us, bool utc)
        : m_us(us)
        , m_utc(utc) {}
    DateTime withFlag(bool utc) const { return DateTime(m_us, utc); }
    void appendText(std::string& out, char separator, bool sixDigitYears) const;

    std::int64_t m_us = 0;
    bool m_utc = true;
};

} // namespace korvella
