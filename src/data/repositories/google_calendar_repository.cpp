#include "data/repositories/google_calendar_repository.h"

// Placeholder bodies: the calls are filled in with the calendar routes.
namespace korvella {

size_t qHash(const CalendarRange& range, size_t seed) {
    return ::qHash(std::make_pair(range.start.microsecondsSinceEpoch(), range.end.microsecondsSinceEpoch()), seed);
}

QString calendarRangeText(const CalendarRange& range) {
    return CalendarEventCache::keyFor(range.start, range.end);
}

QCoro::Task<QList<GoogleAccount>> GoogleCalendarRepository::getAccounts(std::shared_ptr<CancelToken>) {
    co_return {};
}
QCoro::Task<QList<GoogleCalendar>> GoogleCalendarRepository::getCalendars(std::shared_ptr<CancelToken>) {
    co_return {};
}
QCoro::Task<QList<GoogleCalendarEvent>>
GoogleCalendarRepository::getCalendarEvents(QString, QString, DateTime, DateTime, std::shared_ptr<CancelToken>) {
    co_return {};
}
QCoro::Task<QList<CalendarPreference>> GoogleCalendarRepository::getPreferences(std::shared_ptr<CancelToken>) {
    co_return {};
}
QCoro::Task<> GoogleCalendarRepository::updatePreference(QString, QString, std::optional<QString>, bool,
                                                         std::shared_ptr<CancelToken>) {
    co_return;
}
QCoro::Task<QList<GoogleCalendarEvent>> GoogleCalendarRepository::fetchEvents(DateTime, DateTime,
                                                                              std::shared_ptr<CancelToken>) {
    co_return {};
}

QCoro::Task<QList<GoogleAccount>> GoogleCalendarConnectionRepository::getAccounts(std::shared_ptr<CancelToken>) {
    co_return {};
}
QCoro::Task<GoogleConnectResponse> GoogleCalendarConnectionRepository::getConnectUrl(bool, bool,
                                                                                     std::shared_ptr<CancelToken>) {
    co_return GoogleConnectResponse{};
}
QCoro::Task<> GoogleCalendarConnectionRepository::disconnect(QString, std::shared_ptr<CancelToken>) {
    co_return;
}

QString CalendarEventCache::keyFor(DateTime start, DateTime end) {
    return QString::number(start.millisecondsSinceEpoch()) + QLatin1Char('_') +
           QString::number(end.millisecondsSinceEpoch());
}
std::optional<QList<GoogleCalendarEvent>> CalendarEventCache::read(DateTime, DateTime) const {
    return std::nullopt;
}
void CalendarEventCache::write(DateTime, DateTime, const QList<GoogleCalendarEvent>&) {}
void CalendarEventCache::clear() {}

} // namespace korvella
