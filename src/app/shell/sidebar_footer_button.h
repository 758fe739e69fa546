#pragma once

#include "shared/components/search/pressable_control.h"

#include <QColor>

namespace korvella {

class AnimationController;
struct AppColors;

// One icon button of the sidebar's footer row: accent fill while selected or hovered, each with its own hover,
// which fades in and out over 200 ms.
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
    // From 0 (not hovered) to 1 (hovered), along the fade.
    double hoverProgress() const;

    struct Look {
        QColor fill; // invalid: none
        QColor icon;
    };
    // Selected: accent at 10 % behind an accent icon; hovered: accent at 8 %; otherwise the secondary icon colour.
    // Along the hover fade (0 to 1) the fill and the icon go between the two.
    static Look lookFor(bool selected, double hover, const AppColors& colors);

    QSize sizeHint() const override { return {side, side}; }
    QSize minimumSizeHint() const override { return {side, side}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    // Degrees the icon is turned by (the sync button turns it while a cycle runs).
    virtual double iconRotation() const { return 0; }

private:
    char32_t m_glyph;
    bool m_selected = false;
    AnimationController* m_hover;
};

} // namespace korvella
