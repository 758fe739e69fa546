/*
 * Turns months and days into English labels and a request key, with out-of-range or unparsable
 * input answered by a fallback instead of an error.
 */
#include "features/memories/memory_texts.h"

#include <QDate>

#include <array>

namespace korvella {

namespace {

// The empty entry at 0 lets a month number serve directly as the index.
constexpr std::array<const char*, 13> kMemoryMonthNames = {"",        "January",  "February", "March",  "April",
                                                           "May",     "June",     "July",     "August", "September",
                                                           "October", "November", "December"};

} // namespace

QString memoryMonthName(qint64 month) {
    // Checked before the cast, which would turn a negative month into a huge index.
    if (month < 1 || month >= static_cast<qint64>(kMemoryMonthNames.size()))
        return QString();
    return QString::fromLatin1(kMemoryMonthNames[static_cast<std::size_t>(month)]);
}

QString hideDateLabel(const QString& localDate) {
    const QDate date = localDate.size() == 10 ? QDate::fromString(localDate, QStringLiteral("yyyy-MM-dd")) : QDate();
    // A well-formed but impossible date such as 2023-02-30 also comes back unchanged.
    if (!date.isValid())
        return localDate;
    return memoryMonthName(date.month()) + QLatin1Char(' ') + QString::number(date.day());
}

std::optional<QString> hiddenDateKey(const HiddenDate& date) {
    // Day and month are checked separately, so February 31 passes.
    if (date.month() < 1 || date.month() > 12 || date.day() < 1 || date.day() > 31)
        return std::nullopt;
    // Padded to two digits: March 5 gives "2000-03-05".
    return QStringLiteral("2000-%1-%2")
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

QString hiddenDateLabel(const HiddenDate& date) {
    const QString month = memoryMonthName(date.month());
    return (month.isEmpty() ? QString::number(date.month()) : month) + QLatin1Char(' ') + QString::number(date.day());
}

} // namespace korvella
