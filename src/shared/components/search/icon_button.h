#pragma once

#include "shared/components/search/pressable_control.h"

#include <QColor>

#include <functional>

namespace korvella {

// A round, painted button showing one glyph; keyboard operable, with a ring only for keyboard focus.
class IconButton : public PressableControl {
    Q_OBJECT
public:
    IconButton(char32_t glyph, double iconSize, QSize size, QString accessibleName, std::function<void()> onPressed,
               QWidget* parent = nullptr);

    void setGlyph(char32_t glyph);
    char32_t glyph() const { return m_glyph; }
    // An invalid colour follows the palette's secondary text colour.
    void setColor(const QColor& color);
    void setMirroredInRightToLeft(bool on) { m_mirror = on; }

    QSize sizeHint() const override { return m_size; }
    QSize minimumSizeHint() const override { return m_size; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    char32_t m_glyph;
    double m_iconSize;
    QSize m_size;
    QColor m_color;
    bool m_mirror = false;
};

} // namespace korvella
