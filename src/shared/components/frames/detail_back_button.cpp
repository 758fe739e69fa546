/*
 * Chooses where back leads at the moment of the press, so the navigator's history counts as it
 * stands then. With no callback, nothing to pop and no fallback, a press does nothing.
 */
#include "shared/components/frames/detail_back_button.h"

#include "shared/components/sidebar/route_navigator.h"
#include "shared/components/theme/app_colors.h"

namespace korvella {

DetailBackButton::DetailBackButton(std::function<void()> onPressed, RouteNavigator* navigator,
                                   std::optional<QString> fallbackLocation, QString tooltip, QWidget* parent)
    : IconButton(0xF572, 24, QSize(40, 40), tooltip, {}, parent)
    , m_callback(std::move(onPressed))
    , m_navigator(navigator)
    , m_fallback(std::move(fallbackLocation)) {
    setMirroredInRightToLeft(true);
    setOnPressed([this] { goBack(); });
}

void DetailBackButton::goBack() {
    // A callback replaces navigation entirely: the navigator is not touched, even when it could
    // pop.
    if (m_callback)
        return m_callback();
    if (!m_navigator)
        return;
    if (m_navigator->canPop())
        m_navigator->pop();
    else if (m_fallback)
        m_navigator->go(*m_fallback);
}

} // namespace korvella
