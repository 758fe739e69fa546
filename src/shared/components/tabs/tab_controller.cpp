/*
 * Moves a tab index at once or over an eased animation and tells its listeners. The index takes
 * its new value as soon as a move starts; only animationValue() lags behind while
 * m_indexIsChanging is set. When the animation completes, that flag is cleared and listeners are
 * called a second time. After dispose(), neither way of moving has an effect.
 */
#include "shared/components/tabs/tab_controller.h"

#include "shared/components/animation/animation_controller.h"
#include "shared/utils/motion_settings.h"

#include <QWidget>

#include <algorithm>

namespace korvella {

// m_length is set before m_index because clamp() reads it. A length below 1 counts as 1, which
// leaves index 0 as the one valid index.
TabController::TabController(QWidget* tickHost, int length, int initialIndex)
    : m_host(tickHost)
    , m_length(std::max(1, length))
    , m_index(clamp(initialIndex))
    , m_previousIndex(m_index)
    , m_animation(new AnimationController(tickHost, std::chrono::milliseconds(kAnimationMs), std::nullopt, 1.0)) {
    m_animation->setParent(this);
    connect(m_animation, &AnimationController::valueChanged, this, [this] { emit animationTick(); });
    connect(m_animation, &AnimationController::statusChanged, this, [this](AnimationStatus status) {
        if (status != AnimationStatus::Completed || !m_indexIsChanging)
            return;
        m_indexIsChanging = false;
        notifyListeners();
    });
}

TabController::~TabController() = default;

int TabController::clamp(int index) const {
    return std::clamp(index, 0, m_length - 1);
}

double TabController::animationValue() const {
    if (!m_indexIsChanging)
        return m_index;
    // Going from index 0 to 1, an eased t of 0.25 gives 0.25; going back from 1 to 0 it gives
    // 0.75.
    const double t = Curves::easeOut()(m_animation->value());
    return m_previousIndex + (m_index - m_previousIndex) * t;
}

void TabController::animateTo(int index) {
    index = clamp(index);
    if (m_disposed)
        return;
    if (index == m_index)
        return;
    if (reduceMotionOf(m_host)) {
        setIndex(index);
        return;
    }
    m_previousIndex = m_index;
    m_index = index;
    m_indexIsChanging = true;
    m_animation->forward(0.0);
    notifyListeners();
}

void TabController::setIndex(int index) {
    index = clamp(index);
    if (m_disposed)
        return;
    // The current index still goes through while an animation runs towards it: the move is cut
    // short and settles.
    if (index == m_index && !m_indexIsChanging)
        return;
    m_animation->stop();
    m_animation->setValue(1.0);
    m_previousIndex = m_index;
    m_index = index;
    m_indexIsChanging = false;
    emit animationTick();
    notifyListeners();
}

int TabController::addListener(std::function<void()> listener) {
    const int id = m_nextListener++;
    m_listeners.emplace(id, std::move(listener));
    return id;
}

void TabController::removeListener(int id) {
    m_listeners.erase(id);
}

void TabController::dispose() {
    m_disposed = true;
    m_animation->stop();
    m_listeners.clear();
}

void TabController::notifyListeners() {
    // A copy: a listener may remove itself, or have its owner dispose this controller.
    const auto listeners = m_listeners;
    for (const auto& [id, listener] : listeners) {
        if (m_disposed)
            return;
        // The copy still holds a listener that an earlier one removed during this round, so the
        // live map decides.
        if (m_listeners.count(id))
            listener();
    }
}

} // namespace korvella
