#pragma once

#include <QString>

namespace korvella {

// What shared views and features need of the router: go to a location (replacing the stack), push one on
// top of the current page, replace only the current page, step back when there is history, and read where
// it is.
class RouteNavigator {
public:
    virtual ~RouteNavigator() = default;
    virtual void go(const QString& location) = 0;
    virtual void push(const QString& location) = 0;
    virtual void replace(const QString& location) = 0;
    virtual bool canPop() const = 0;
    virtual void pop() = 0;
    virtual QString location() const = 0;
};

} // namespace korvella
