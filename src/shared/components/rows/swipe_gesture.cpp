#include "shared/components/rows/swipe_gesture.h"

#include <cmath>

namespace korvella {

namespace {
constexpr double kResistanceFrom = 120;
constexpr double kResistance = 0.2;
} // namespace

void SwipeGesture::begin() {
    m_offset = 0;
    m_dragging = true;
}

bool SwipeGesture::update(double dx) {
    m_offset += dx;
    if ((m_offset > 0 && !m_hasEnd) || (m_offset < 0 && !m_hasStart))
        m_offset = 0;
    const double magnitude = std::abs(m_offset);
    if (magnitude > kResistanceFrom)
        m_offset = std::copysign((magnitude - kResistanceFrom) * kResistance + kResistanceFrom, m_offset);
    if (!m_armed && std::abs(m_offset) >= m_threshold) {
        m_armed = true;
        return true;
    }
    if (m_armed && std::abs(m_offset) < m_threshold)
        m_armed = false;
    return false;
}

SwipeGesture::Fired SwipeGesture::end() {
    Fired fired = Fired::None;
    if (std::abs(m_offset) >= m_threshold) {
        if (m_offset > 0 && m_hasEnd)
            fired = Fired::EndAction;
        else if (m_offset < 0 && m_hasStart)
            fired = Fired::StartAction;
    }
    m_releaseOffset = m_offset;
    m_armed = false;
    m_offset = 0;
    return fired;
}

} // namespace korvella
