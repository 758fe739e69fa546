/*
 * Reports whether a top-level widget can be seen or is active, and lets the desktop services raise
 * or minimize it.
 */
#pragma once

#include "core/services/quick_capture_service.h"

#include <QPointer>
#include <QWidget>

namespace korvella {

// The desktop services' hold on a top-level widget.
class WidgetWindowControl final : public MainWindowControl {
public:
    explicit WidgetWindowControl(QWidget* window)
        : m_window(window) {}
    // Qt counts a minimized window as visible, so it is ruled out separately.
    bool isVisible() const override { return m_window && m_window->isVisible() && !m_window->isMinimized(); }
    bool isActive() const override { return m_window && m_window->isActiveWindow(); }
    void bringToFront() override;
    void minimize() override;

private:
    // Not owned: turns null when the widget is deleted.
    QPointer<QWidget> m_window;
};

} // namespace korvella
