#pragma once

#include "core/state/subscription.h"
#include "data/models/weather.h"

#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace korvella {

class AnimationController;
class ProviderContainer;
class RouteNavigator;

// The unit picker: one bordered segment per unit, in the order of the units, each labelled with its suffix. The
// chosen one is filled and raised in the primary text colour, the other muted; the fill moves over 140 ms. It
// shows the unit it is given and reports every tap, also on the chosen one.
class WeatherUnitSegments : public QWidget {
    Q_OBJECT
public:
    static constexpr int segmentCount = 2;

    WeatherUnitSegments(WeatherUnit unit, std::function<void(WeatherUnit)> onSelect, QWidget* parent = nullptr);
    ~WeatherUnitSegments() override;

    WeatherUnit unit() const { return m_unit; }
    void setUnit(WeatherUnit unit);
    static WeatherUnit unitAt(int segment);
    QRectF segmentRect(int segment) const;
    void tapSegment(int segment);
    // Where the fill stands: a segment index, fractional while it moves.
    double fillPosition() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    int segmentAt(QPointF point) const;

    WeatherUnit m_unit;
    std::function<void(WeatherUnit)> m_onSelect;
    std::unique_ptr<AnimationController> m_motion;
    double m_from = 0;
    double m_to = 0;
    int m_pressedSegment = -1;
    bool m_keyboardFocus = false;
};

// The "Weather" card's place row. With a saved place: the place icon, its name on at most two lines (a tap opens
// the picker to change it) and a close button "Clear location". Without one (cleared, or not known yet: the
// saved place may still be on its way from the server) the place search box itself, in the card.
class WeatherLocationRow : public QWidget {
    Q_OBJECT
public:
    enum class State { saved, cleared, unknown };

    explicit WeatherLocationRow(ProviderContainer& container, QWidget* parent = nullptr);
    ~WeatherLocationRow() override;

    State state() const { return m_state; }
    // Opens the place picker, as a tap on the row does.
    void openPicker();
    // Saves no place, as the close button does.
    void clearLocation();

private:
    void rebuild();

    ProviderContainer& m_container;
    State m_state = State::unknown;
    std::optional<WeatherLocation> m_shown;
    bool m_built = false;
    QPointer<QWidget> m_content;
    std::vector<Subscription> m_watches;
};

// The settings screen's hooks (SettingsScreenHooks::weatherLocation / weatherUnits).
QWidget* makeWeatherLocationSetting(ProviderContainer& container, RouteNavigator* navigator);
QWidget* makeWeatherUnitsSetting(ProviderContainer& container, RouteNavigator* navigator);

} // namespace korvella
