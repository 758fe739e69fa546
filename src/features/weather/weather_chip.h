#pragma once

#include "core/state/subscription.h"
#include "core/time/date.h"
#include "features/weather/weather_chip_rules.h"

#include <QWidget>

#include <optional>
#include <vector>

namespace korvella {

class ProviderContainer;

// A weather icon and a temperature in one row, in the muted text colour; hidden (no room taken) while there is
// nothing to show, and never an error. It follows the forecast and the unit.
class WeatherBadge : public QWidget {
    Q_OBJECT
public:
    enum class Size { header, day };

    // `day` none: the current conditions; else that date's high.
    WeatherBadge(ProviderContainer& container, std::optional<Date> day, Size size, QWidget* parent = nullptr);
    ~WeatherBadge() override;

    const std::optional<WeatherChipContent>& content() const { return m_content; }
    const std::optional<Date>& day() const { return m_day; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void applyVisibility();

    ProviderContainer& m_container;
    std::optional<Date> m_day;
    Size m_size;
    std::optional<WeatherChipContent> m_content;
    std::vector<Subscription> m_watches;
};

// The header chip of Today (`today`: the current conditions) or Tomorrow (`tomorrow`: the high of the next
// calendar date on the weather clock, not of the moment 24 hours on).
WeatherBadge* makeWeatherHeaderBadge(ProviderContainer& container, WeatherViewMode mode, QWidget* parent = nullptr);

// The list slots' chips (ListSlotHooks::weatherChip / dayWeatherChip). The header chip of today's date shows the
// current conditions, of any other date that date's high; the day chip always shows the date's high.
QWidget* makeWeatherChip(ProviderContainer& container, Date day, QWidget* parent);
QWidget* makeDayWeatherChip(ProviderContainer& container, Date day, QWidget* parent);

} // namespace korvella
