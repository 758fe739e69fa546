#include "shared/components/theme/text_style.h"

#include <QFontMetricsF>

#include <cmath>

namespace korvella {

QFont TextStyle::font() const {
    QFont f(family);
    // Pixel sizes are integral in QFont; a fractional size (13.5) goes through points at the 96-dpi
    // logical resolution Qt uses for device-independent pixels.
    if (std::abs(size - std::round(size)) < 1e-6)
        f.setPixelSize(int(std::round(size)));
    else
        f.setPointSizeF(size * 72.0 / 96.0);
    f.setWeight(QFont::Weight(weight));
    if (letterSpacing != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    f.setHintingPreference(QFont::PreferVerticalHinting);
    return f;
}

qreal TextStyle::lineHeight() const {
    if (height > 0)
        return size * height;
    return QFontMetricsF(font()).lineSpacing();
}

} // namespace korvella
