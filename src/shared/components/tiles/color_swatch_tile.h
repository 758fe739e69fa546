#pragma once

#include "shared/components/search/pressable_control.h"

#include <QColor>

#include <functional>
#include <optional>

namespace korvella {

// One circular choice in a row of colours; the no-colour choice shows a glyph on the sidebar colour. A tile only
// draws its choice and reports a tap; the picker holds the value.
class ColorSwatchTile : public PressableControl {
    Q_OBJECT
public:
    struct Spec {
        std::optional<QColor> color; // none: the no-colour choice
        bool selected = false;
        // The ring around a selected colour; none means white.
        std::optional<QColor> borderColor;
        // The ring takes the theme's primary text colour instead (read when painting).
        bool ringIsTextColor = false;
        // The no-colour glyph's colour; invalid follows the theme's secondary text colour.
        QColor glyphColor;
        int diameter = 32;
        // The selected choice stands out: a gap between its ring and a smaller disc, and a check on a colour.
        bool markSelected = false;
    };
    static constexpr char32_t noColorGlyph = 57569;

    ColorSwatchTile(Spec spec, std::function<void()> onTap, QWidget* parent = nullptr);

    void setSelected(bool selected);
    const Spec& spec() const { return m_spec; }
    // The colour of the 2-point ring while selected: the border colour (white when none, `textPrimary` when the
    // ring takes the text colour) for a colour, the accent for the no-colour choice; none while not selected.
    static std::optional<QColor> ringColorFor(const Spec& spec, const QColor& textPrimary);
    // The check drawn on a marked colour: white or near-black, whichever contrasts more.
    static QColor checkColorOn(const QColor& color);

    QSize sizeHint() const override { return {m_spec.diameter, m_spec.diameter}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshName();
    Spec m_spec;
};

} // namespace korvella
