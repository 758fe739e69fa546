/*
 * Brings the held widget to the front or minimizes it, and does nothing once that widget is gone.
 */
#include "app/desktop/widget_window_control.h"

namespace korvella {

void WidgetWindowControl::bringToFront() {
    if (!m_window)
        return;
    // show() alone would leave a minimized window minimized.
    if (m_window->isMinimized())
        m_window->showNormal();
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void WidgetWindowControl::minimize() {
    if (m_window)
        m_window->showMinimized();
}

} // namespace korvella
