#pragma once

#include "core/time/date.h"
#include "core/time/date_time.h"
#include "shared/components/search/pressable_control.h"

#include <QString>

namespace korvella {

class RouteNavigator;
class TimezoneService;

// The day an item was made, in the user's zone (a late evening in UTC may be the next local day).
Date creationDateOf(const DateTime& createdAt, const TimezoneService& zone);
// "Mar 5, 2025": the month's abbreviation, the day without a leading zero, the year.
QString creationDateLabel(Date day);
// "/dates/2025-03-05": the page of what was made that day.
QString creationDatePath(Date day);

// A small line under an item's details: a calendar icon and the item's creation date; a tap pushes that
// date's page, so Back returns to the item.
class CreationDateLink : public PressableControl {
    Q_OBJECT
public:
    CreationDateLink(const DateTime& createdAt, const TimezoneService& zone, RouteNavigator* navigator,
                     QWidget* parent = nullptr);

    void setCreatedAt(const DateTime& createdAt, const TimezoneService& zone);
    Date day() const { return m_day; }
    QString label() const { return creationDateLabel(m_day); }
    QString path() const { return creationDatePath(m_day); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void open();

    Date m_day;
    RouteNavigator* m_navigator;
};

} // namespace korvella
