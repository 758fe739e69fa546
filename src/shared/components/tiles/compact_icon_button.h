#pragma once

#include "shared/components/search/pressable_control.h"

#include <QColor>

#include <functional>

namespace korvella {

// A glyph with a small padded tap area (4 px left and right, 2 above and below) and no other decoration; the
// whole padded box takes taps, its transparent parts too. Keyboard operable, with a ring only for keyboard focus.
// An invalid colour follows the theme's secondary text. Pressed or disabled, the glyph is drawn dimmer.
class CompactIconButton : public PressableControl {
    Q_OBJECT
public:
    static constexpr double kHorizontalPadding = 4;
    static constexpr double kVerticalPadding = 2;

    CompactIconButton(char32_t icon, double size, QColor color, std::function<void()> onTap,
                      const QString& accessibleName = {}, QWidget* parent = nullptr);

    char32_t icon() const { return m_icon; }
    void setIcon(char32_t icon);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    // Directional glyphs (chevrons, arrows) are drawn mirrored in right-to-left text.
    void setMirroredInRightToLeft(bool on);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    char32_t m_icon;
    double m_size;
    QColor m_color;
    bool m_mirror = false;
};

} // namespace korvella
