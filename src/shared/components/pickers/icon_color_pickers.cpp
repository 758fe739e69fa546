/*
 * Builds the icon and colour choosers in two forms, as dialog content with a painted title and as
 * a labelled form field, both filled with tiles in a wrapping grid. In a dialog a tap runs the
 * callback shared by its tiles, which closes the overlay with the choice packed in a QVariant; the
 * handler of the overlay's finished signal unpacks it for the caller. In a field a tap goes
 * straight to the form's callback, and the mark is set through setSelected. A dialog and a field
 * offer the same choices in the same order.
 */
#include "shared/components/pickers/icon_color_pickers.h"

#include "shared/components/icon/material_icon_resolver.h"
#include "shared/components/layout/wrap_layout.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/tiles/color_swatch_tile.h"
#include "shared/components/tiles/icon_choice_tile.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/text_painting.h"

#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace korvella {

namespace {

constexpr int kPickerDialogPadding = 20;
// The width the grid wraps at. Tiles 44 wide go five to a row, as 5 * 44 + 4 * 8 = 252 fits and a
// sixth would need 304.
constexpr int kPickerContentWidth = 280;
constexpr int kPickerTitleHeight = 26;
constexpr int kPickerGap = 8;

const QColor kColorChoices[] = {
    QColor(0xAE, 0x5F, 0x4D), QColor(0xD9, 0x9C, 0x3B), QColor(0xC9, 0xAB, 0x52), QColor(0x8C, 0xA3, 0x81),
    QColor(0x7A, 0x85, 0x60), QColor(0x6B, 0x9D, 0xAE), QColor(0x6B, 0x7D, 0xA3), QColor(0x7B, 0x77, 0xA0),
    QColor(0x8E, 0x6B, 0x8E), QColor(0xBC, 0x83, 0x91), QColor(0x8A, 0x91, 0x99), QColor(0xC7, 0x94, 0x72),
};

// Colours are compared by their opaque value, so a colour read back from its hex text matches its choice.
bool sameChoiceColor(const std::optional<QColor>& a, const std::optional<QColor>& b) {
    // Two empty values match, which is what marks the no-colour swatch when nothing is chosen; an
    // empty value and a colour do not.
    if (!a || !b)
        return !a && !b;
    return a->rgb() == b->rgb();
}

// A grid of fixed-size tiles that wraps at `width`, 8 apart.
QWidget* pickerGrid(const QList<QWidget*>& tiles, QWidget* parent) {
    // The tiles arrive without a parent; adding them to the layout makes them children of the
    // grid, which then deletes them.
    auto* grid = new QWidget(parent);
    auto* layout = new WrapLayout(grid, kPickerGap);
    for (QWidget* tile : tiles)
        layout->addWidget(tile);
    return grid;
}

// A fixed-width dialog content: the title painted at the top, the grid below it.
void placeInPickerDialog(QWidget* dialog, QWidget* grid) {
    // The number of rows depends on the width, so the layout is asked for its height at the width
    // the grid is about to get. The grid must already hold its tiles here.
    const int gridHeight = grid->layout()->heightForWidth(kPickerContentWidth);
    grid->setGeometry(kPickerDialogPadding, kPickerDialogPadding + kPickerTitleHeight + 12, kPickerContentWidth,
                      gridHeight);
    // With a grid 200 high the grid starts at 20 + 26 + 12 = 58 and the dialog becomes 320 by 278.
    // The sizeHint of both dialogs returns this fixed size.
    dialog->setFixedSize(kPickerContentWidth + 2 * kPickerDialogPadding,
                         kPickerDialogPadding + kPickerTitleHeight + 12 + gridHeight + kPickerDialogPadding);
}

// Fills the band that placeInPickerDialog leaves free above the grid, so both must use the same
// padding and title height. The colour is looked up at each paint.
void paintPickerTitle(QWidget* dialog, const QString& title) {
    QPainter p(dialog);
    p.setRenderHint(QPainter::TextAntialiasing);
    paintOneLine(p,
                 QRectF(kPickerDialogPadding, kPickerDialogPadding, dialog->width() - 2 * kPickerDialogPadding,
                        kPickerTitleHeight),
                 TextStyle::make(18, 700), title, AppColors::of(dialog).textPrimary);
}

// The small label above a form field: 12 px, weight 500, letter spacing 0.5.
class PickerFieldLabel : public QWidget {
public:
    PickerFieldLabel(QString text, QColor color, QWidget* parent)
        : QWidget(parent)
        , m_text(std::move(text))
        , m_color(std::move(color)) {
        // Rounded up so that a fractional line height is not cut off: 16.2 would give 17.
        setFixedHeight(int(std::ceil(style().lineHeight())));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        paintOneLine(p, QRectF(rect()), style(), m_text,
                     m_color.isValid() ? m_color : AppColors::of(this).textSecondary);
    }

private:
    // The constructor takes the height from this style and paintEvent draws with it, so a change
    // here keeps the two in step.
    static TextStyle style() { return TextStyle::make(12, 500, 0.5); }
    QString m_text;
    QColor m_color;
};

// Installs the column on `field` with the label as its first row; the caller adds the grid below.
// The field must not have a layout yet.
QVBoxLayout* pickerFieldColumn(QWidget* field, const QString& label, const QColor& labelColor) {
    auto* column = new QVBoxLayout(field);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(new PickerFieldLabel(label, labelColor, field));
    return column;
}

} // namespace

// A view of the static array, not a copy, so it stays valid however long a caller keeps it.
std::span<const QColor> colorChoices() {
    return kColorChoices;
}

IconPickerDialog::IconPickerDialog(std::optional<QColor> tint, std::optional<char32_t> current,
                                   std::function<void(char32_t)> onChosen, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("iconPickerDialog"));
    setAccessibleName(QStringLiteral("Choose icon"));
    // The callback is moved in once and shared by every tile's handler, which also keeps it alive
    // as long as a tile can be tapped.
    auto chosen = std::make_shared<std::function<void(char32_t)>>(std::move(onChosen));
    QList<QWidget*> tiles;
    for (const IconCode& entry : iconCodeTable()) {
        IconChoiceTile::Spec spec;
        spec.glyph = entry.glyph;
        // An empty `current` equals no glyph, so no tile starts out selected.
        spec.selected = current == entry.glyph;
        spec.color = tint;
        spec.side = 44;
        spec.glyphSize = 22;
        auto* tile = new IconChoiceTile(
            spec,
            [chosen, glyph = entry.glyph] {
                if (*chosen)
                    (*chosen)(glyph);
            },
            nullptr);
        // The typed list serves tiles(), while the plain widget list is what pickerGrid takes;
        // both point to the same tiles.
        m_tiles.append(tile);
        tiles.append(tile);
    }
    placeInPickerDialog(this, pickerGrid(tiles, this));
}

QSize IconPickerDialog::sizeHint() const {
    return size();
}

void IconPickerDialog::paintEvent(QPaintEvent*) {
    paintPickerTitle(this, QStringLiteral("Choose icon"));
}

ColorPickerDialog::ColorPickerDialog(std::optional<QColor> current, std::function<void(ColorPickerResult)> onChosen,
                                     QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("colorPickerDialog"));
    setAccessibleName(QStringLiteral("Choose color"));
    auto chosen = std::make_shared<std::function<void(ColorPickerResult)>>(std::move(onChosen));
    QList<QWidget*> tiles;
    // This helper runs only inside the constructor and may capture by reference; the tap handler
    // it creates lives on with the swatch, so that one captures by value.
    const auto add = [&](std::optional<QColor> color) {
        ColorSwatchTile::Spec spec;
        spec.color = color;
        spec.selected = sameChoiceColor(current, color);
        // A theme role, read when painting, so the ring follows the theme like the rest of the dialog.
        spec.ringIsTextColor = true;
        spec.diameter = 36;
        auto* swatch = new ColorSwatchTile(
            spec,
            [chosen, color] {
                if (*chosen)
                    (*chosen)(ColorPickerResult{color});
            },
            nullptr);
        m_swatches.append(swatch);
        tiles.append(swatch);
    };
    // Added first, so swatch 0 is no colour and colour i of colorChoices() is swatch i + 1.
    add(std::nullopt);
    for (const QColor& color : colorChoices())
        add(color);
    placeInPickerDialog(this, pickerGrid(tiles, this));
}

QSize ColorPickerDialog::sizeHint() const {
    return size();
}

void ColorPickerDialog::paintEvent(QPaintEvent*) {
    paintPickerTitle(this, QStringLiteral("Choose color"));
}

Overlay* showIconPickerDialog(QWidget* context, std::optional<QColor> tint, std::optional<char32_t> current,
                              std::function<void(std::optional<char32_t>)> onResult) {
    // Without a context there is no window to open over: nothing is shown and `onResult` is not
    // called.
    if (!context)
        return nullptr;
    // The dialog's callback needs the overlay, but the overlay is created from the finished
    // dialog. The shared pointer is therefore captured empty and filled after showDialog; as a
    // QPointer it turns null when the overlay is deleted.
    auto overlay = std::make_shared<QPointer<Overlay>>();
    auto* dialog = new IconPickerDialog(std::move(tint), current, [overlay](char32_t glyph) {
        // Once the overlay is closed or gone a further tap does nothing. The glyph travels as a
        // uint, which the finished handler reads back with toUInt.
        if (*overlay && (*overlay)->isOpen())
            (*overlay)->close(QVariant::fromValue<uint>(glyph));
    });
    *overlay = OverlayHost::of(context)->showDialog(dialog);
    // With `context` as the receiver, Qt drops the connection when it is destroyed, so `onResult`
    // cannot run for a widget that no longer exists.
    QObject::connect(*overlay, &Overlay::finished, context,
                     [onResult = std::move(onResult)](const QVariant& result, bool dismissed) {
                         if (!onResult)
                             return;
                         if (dismissed || !result.isValid())
                             onResult(std::nullopt);
                         else
                             onResult(char32_t(result.toUInt()));
                     });
    return *overlay;
}

Overlay* showColorPickerDialog(QWidget* context, std::optional<QColor> current,
                               std::function<void(std::optional<ColorPickerResult>)> onResult) {
    if (!context)
        return nullptr;
    auto overlay = std::make_shared<QPointer<Overlay>>();
    // The result travels as the colour's hex text, empty for the no-colour choice.
    auto* dialog = new ColorPickerDialog(std::move(current), [overlay](const ColorPickerResult& result) {
        if (*overlay && (*overlay)->isOpen())
            (*overlay)->close(result.color ? colorToHex(*result.color) : QString(QLatin1String("")));
    });
    *overlay = OverlayHost::of(context)->showDialog(dialog);
    QObject::connect(*overlay, &Overlay::finished, context,
                     [onResult = std::move(onResult)](const QVariant& result, bool dismissed) {
                         if (!onResult)
                             return;
                         // Dismissal ends here with no result at all, whereas the no-colour choice
                         // goes on below and yields a result whose `color` is none.
                         if (dismissed || !result.isValid()) {
                             onResult(std::nullopt);
                             return;
                         }
                         const QString hex = result.toString();
                         onResult(ColorPickerResult{hex.isEmpty() ? std::nullopt : parseHexColor(hex)});
                     });
    return *overlay;
}

ColorChoiceField::ColorChoiceField(std::optional<QColor> selected, std::function<void(std::optional<QColor>)> onChanged,
                                   std::optional<QColor> ringColor, QColor labelColor, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("colorChoiceField"));
    auto* column = pickerFieldColumn(this, QStringLiteral("Color"), labelColor);
    auto changed = std::make_shared<std::function<void(std::optional<QColor>)>>(std::move(onChanged));
    QList<QWidget*> tiles;
    const auto add = [&](std::optional<QColor> color) {
        ColorSwatchTile::Spec spec;
        spec.color = color;
        spec.borderColor = ringColor;
        // Without a ring colour of the form's own, the ring takes the text colour, which every theme shows.
        spec.ringIsTextColor = !ringColor;
        // The label colour is used for the swatch glyph too; an invalid one is passed on as it is.
        spec.glyphColor = labelColor;
        spec.markSelected = true;
        auto* swatch = new ColorSwatchTile(
            spec,
            [changed, color] {
                // Only reports the tap. The mark is left to setSelected, so the form decides
                // whether the new value is taken.
                if (*changed)
                    (*changed)(color);
            },
            nullptr);
        m_swatches.append(swatch);
        tiles.append(swatch);
    };
    add(std::nullopt);
    for (const QColor& color : colorChoices())
        add(color);
    column->addWidget(pickerGrid(tiles, this));
    // The specs above carry no selection, so the first mark is set here, once all swatches exist.
    setSelected(selected);
}

void ColorChoiceField::setSelected(std::optional<QColor> selected) {
    // Goes through all swatches, which clears the old mark along with setting the new one. A
    // colour that is not among the choices leaves every swatch unmarked.
    for (ColorSwatchTile* swatch : m_swatches)
        swatch->setSelected(sameChoiceColor(swatch->spec().color, selected));
}

IconChoiceField::IconChoiceField(char32_t selected, std::optional<QColor> tint, std::function<void(char32_t)> onChanged,
                                 QColor labelColor, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("iconChoiceField"));
    auto* column = pickerFieldColumn(this, QStringLiteral("Icon"), labelColor);
    auto changed = std::make_shared<std::function<void(char32_t)>>(std::move(onChanged));
    QList<QWidget*> tiles;
    for (const IconCode& entry : iconCodeTable()) {
        IconChoiceTile::Spec spec;
        spec.glyph = entry.glyph;
        spec.color = tint;
        // `labelColor` serves both the field's label and the tiles' idle glyphs.
        spec.idleGlyphColor = labelColor;
        auto* tile = new IconChoiceTile(
            spec,
            [changed, glyph = entry.glyph] {
                if (*changed)
                    (*changed)(glyph);
            },
            nullptr);
        m_tiles.append(tile);
        tiles.append(tile);
    }
    column->addWidget(pickerGrid(tiles, this));
    // Must follow the loop, since setSelected works on the tiles collected in m_tiles.
    setSelected(selected);
}

void IconChoiceField::setSelected(char32_t selected) {
    // A glyph that is not in the icon table leaves every tile unselected.
    for (IconChoiceTile* tile : m_tiles)
        tile->setSelected(tile->spec().glyph == selected);
}

// Recolours the existing tiles, so the form can follow a colour change without rebuilding the
// field; the selection is not touched.
void IconChoiceField::setTint(std::optional<QColor> tint) {
    for (IconChoiceTile* tile : m_tiles)
        tile->setColor(tint);
}

} // namespace korvella
