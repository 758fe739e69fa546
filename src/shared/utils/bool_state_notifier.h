#pragma once

#include "core/state/notifier.h"

namespace korvella {

// A bool flag: toggle, setTrue and setFalse each return the new value.
class BoolStateNotifier : public Notifier<bool> {
public:
    explicit BoolStateNotifier(bool initial = false)
        : m_initial(initial) {}
    bool build(Ref&) override { return m_initial; }
    virtual bool toggle() {
        setState(!state());
        return state();
    }
    bool setTrue() {
        setState(true);
        return true;
    }
    bool setFalse() {
        setState(false);
        return false;
    }

private:
    bool m_initial;
};

} // namespace korvella
