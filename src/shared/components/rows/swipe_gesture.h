#pragma once

namespace korvella {

// The offset arithmetic of a horizontal swipe: one-to-one up to 120 px, then squeezed; armed from 80 px.
class SwipeGesture {
public:
    enum class Fired { None, StartAction, EndAction };

    SwipeGesture(bool hasStartAction, bool hasEndAction, double threshold = 80)
        : m_hasStart(hasStartAction)
        , m_hasEnd(hasEndAction)
        , m_threshold(threshold) {}

    void setActions(bool hasStartAction, bool hasEndAction) {
        m_hasStart = hasStartAction;
        m_hasEnd = hasEndAction;
    }

    void begin();
    // Applies one horizontal movement; true when this update armed the swipe (the threshold haptic).
    bool update(double dx);
    // Ends the drag: which action fires (none below the threshold). Offset and armed go back to rest;
    // releaseOffset() keeps where the row was let go, for the spring back.
    Fired end();

    double offset() const { return m_offset; }
    double releaseOffset() const { return m_releaseOffset; }
    bool armed() const { return m_armed; }
    bool dragging() const { return m_dragging; }
    void setDragging(bool dragging) { m_dragging = dragging; }
    double threshold() const { return m_threshold; }

private:
    bool m_hasStart;
    bool m_hasEnd;
    double m_threshold;
    double m_offset = 0;
    double m_releaseOffset = 0;
    bool m_armed = false;
    bool m_dragging = false;
};

} // namespace korvella
