#pragma once

#include "shared/components/search/pressable_control.h"

#include <QColor>

namespace korvella {

struct AppColors;

// One icon button of the sidebar's footer row: accent fill while selected or hovered, each with its own hover.
class SidebarFooterButton : public PressableControl {
    Q_OBJECT
public:
    static constexpr int side = 36;
    SidebarFooterButton(char32_t glyph, QString tooltip, std::function<void()> onPressed, QWidget* parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    void setGlyph(char32_t glyph);
    char32_t glyph() const { return m_glyph; }
    using PressableControl::hovered;

    struct Look {
        QColor fill; // invalid: none
        QColor icon;
    };
    // Selected: accent at 10 % behind an accent icon; hovered: accent at 8 %; otherwise the secondary icon colour.
    static Look lookFor(bool selected, bool hovered, const AppColors& colors);

    QSize sizeHint() const override { return {side, side}; }
    QSize minimumSizeHint() const override { return {side, side}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    // Degrees the icon is turned by (the sync button turns it while a cycle runs).
    virtual double iconRotation() const { return 0; }

private:
    char32_t m_glyph;
    bool m_selected = false;
};

} // namespace korvella
