#pragma once

#include "shared/utils/location_guards.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <utility>

namespace korvella {

// How a screen is being left: stepping back (pop), or to another location (go, push, replace).
enum class Leaving { back, elsewhere };

// What a screen runs before it is left: saves what it must and answers whether leaving may go on. False (or a
// throw) keeps the screen, and its edits, where they are.
using LeaveGuard = std::function<QCoro::Task<bool>(Leaving)>;

// The leave guards of the shown locations; the newest one of a location decides. A registration is owned by the
// screen that installed the guard, so a screen that is gone is never awaited.
class LeaveGuards : public LocationGuards<LeaveGuard> {
public:
    // The newest guard of `location`; empty when it has none.
    LeaveGuard guardFor(const QString& location) const { return newest(location); }
};

// What shared views and features need of the router: go to a location (replacing the stack), push one on
// top of the current page, replace only the current page, step back when there is history, and read where
// it is. Every way away from a location that has a leave guard awaits that guard first.
class RouteNavigator {
public:
    virtual ~RouteNavigator() = default;
    virtual void go(const QString& location) = 0;
    virtual void push(const QString& location) = 0;
    virtual void replace(const QString& location) = 0;
    virtual bool canPop() const = 0;
    virtual void pop() = 0;
    virtual QString location() const = 0;

    // The screen at `location` keeps the returned registration for as long as it is shown.
    [[nodiscard]] LeaveGuards::Registration installLeaveGuard(QString location, LeaveGuard guard) {
        return m_leaveGuards.add(std::move(location), std::move(guard));
    }

protected:
    const LeaveGuards& leaveGuards() const { return m_leaveGuards; }

private:
    LeaveGuards m_leaveGuards;
};

} // namespace korvella
