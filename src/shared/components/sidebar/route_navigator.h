#pragma once

#include <QString>

namespace korvella {

// What shared views need of the router: go to a location (replacing), and step back when there is history.
class RouteNavigator {
public:
    virtual ~RouteNavigator() = default;
    virtual void go(const QString& location) = 0;
    virtual bool canPop() const = 0;
    virtual void pop() = 0;
};

} // namespace korvella
