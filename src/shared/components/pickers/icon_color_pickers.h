#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>
#include <span>

namespace korvella {

class ColorSwatchTile;
class IconChoiceTile;
class Overlay;

// The twelve colours an area, project or organization can be given, in the order the pickers offer them.
std::span<const QColor> colorChoices();

// What "Choose color" answers: `color` none is the no-colour choice, which differs from dismissing the dialog.
struct ColorPickerResult {
    std::optional<QColor> color;
    friend bool operator==(const ColorPickerResult&, const ColorPickerResult&) = default;
};

// The content of "Choose icon": one tile per glyph of the icon table, in table order; a tap reports the glyph.
class IconPickerDialog : public QWidget {
    Q_OBJECT
public:
    IconPickerDialog(std::optional<QColor> tint, std::optional<char32_t> current,
                     std::function<void(char32_t)> onChosen, QWidget* parent = nullptr);
    const QList<IconChoiceTile*>& tiles() const { return m_tiles; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<IconChoiceTile*> m_tiles;
};

// The content of "Choose color": the no-colour swatch, then one swatch per colour choice.
class ColorPickerDialog : public QWidget {
    Q_OBJECT
public:
    ColorPickerDialog(std::optional<QColor> current, std::function<void(ColorPickerResult)> onChosen,
                      QWidget* parent = nullptr);
    // The no-colour swatch first.
    const QList<ColorSwatchTile*>& swatches() const { return m_swatches; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<ColorSwatchTile*> m_swatches;
};

// Opens "Choose icon" over `context`'s window; `onResult` gets the tapped glyph, or nothing when the dialog is
// dismissed (a tap outside, Escape). It runs only while `context` is still there.
Overlay* showIconPickerDialog(QWidget* context, std::optional<QColor> tint, std::optional<char32_t> current,
                              std::function<void(std::optional<char32_t>)> onResult);

// Opens "Choose color" over `context`'s window; `onResult` gets the result record, or nothing when dismissed.
Overlay* showColorPickerDialog(QWidget* context, std::optional<QColor> current,
                               std::function<void(std::optional<ColorPickerResult>)> onResult);

// The "Color" field of a form: the no-colour swatch and the colour choices. Every tap reports through
// `onChanged` at once; the form passes the new value back with setSelected.
class ColorChoiceField : public QWidget {
    Q_OBJECT
public:
    // `ringColor` rings the selected colour (white when none); an invalid `labelColor` follows the theme.
    ColorChoiceField(std::optional<QColor> selected, std::function<void(std::optional<QColor>)> onChanged,
                     std::optional<QColor> ringColor, QColor labelColor, QWidget* parent = nullptr);
    void setSelected(std::optional<QColor> selected);
    // The no-colour swatch first.
    const QList<ColorSwatchTile*>& swatches() const { return m_swatches; }

private:
    QList<ColorSwatchTile*> m_swatches;
};

// The "Icon" field of a form: one tile per glyph of the icon table, the selected one in the form's colour.
class IconChoiceField : public QWidget {
    Q_OBJECT
public:
    IconChoiceField(char32_t selected, std::optional<QColor> tint, std::function<void(char32_t)> onChanged,
                    QColor labelColor, QWidget* parent = nullptr);
    void setSelected(char32_t selected);
    void setTint(std::optional<QColor> tint);
    const QList<IconChoiceTile*>& tiles() const { return m_tiles; }

private:
    QList<IconChoiceTile*> m_tiles;
};

} // namespace korvella
