#pragma once

#include "shared/components/search/pressable_control.h"

namespace korvella {

// The search entry under the sidebar's header: magnifier, "Search…" and the shortcut's key cap; opens the
// command palette.
class SidebarSearchButton : public PressableControl {
    Q_OBJECT
public:
    explicit SidebarSearchButton(QWidget* parent = nullptr);

    // "⌘K" on macOS, "Ctrl+K" elsewhere.
    static QString shortcutText(bool macOS);
    static QString tooltipText(bool macOS) {
        return QStringLiteral("Search (") + shortcutText(macOS) + QLatin1Char(')');
    }
    static bool runsOnMacOS();
    using PressableControl::hovered;

    QSize sizeHint() const override { return {236, 36}; }
    QSize minimumSizeHint() const override { return {120, 36}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace korvella
