#pragma once

#include "shared/components/search/pressable_control.h"

#include <QColor>

#include <functional>
#include <optional>

namespace korvella {

// One square choice in a grid of icons: tinted with the edited item's colour while selected, on the sidebar
// colour otherwise. It only draws its glyph and reports a tap.
class IconChoiceTile : public PressableControl {
    Q_OBJECT
public:
    struct Spec {
        char32_t glyph = 0;
        bool selected = false;
        // The edited item's colour; none means the accent.
        std::optional<QColor> color;
        // The glyph's colour while not selected; invalid follows the theme's secondary text colour.
        QColor idleGlyphColor;
        int side = 40;
        int glyphSize = 20;
    };
    struct Look {
        QColor fill;
        std::optional<QColor> border; // 2 points
        QColor glyph;
        friend bool operator==(const Look&, const Look&) = default;
    };

    IconChoiceTile(Spec spec, std::function<void()> onTap, QWidget* parent = nullptr);

    void setSelected(bool selected);
    void setColor(std::optional<QColor> color);
    const Spec& spec() const { return m_spec; }
    static Look lookFor(const Spec& spec, const QColor& sidebarColor, const QColor& secondaryText);

    QSize sizeHint() const override { return {m_spec.side, m_spec.side}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshName();
    Spec m_spec;
};

} // namespace korvella
