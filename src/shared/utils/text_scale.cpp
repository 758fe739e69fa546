#include "shared/utils/text_scale.h"

#include <QGuiApplication>
#include <QScreen>

namespace korvella {

namespace {

constexpr double kDesignFontPoints = 10;
constexpr double kDesignDotsPerInch = 96;

double textScaleDotsPerInch() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchY() : kDesignDotsPerInch;
    return dpi > 0 ? dpi : kDesignDotsPerInch;
}

} // namespace

double appTextScale(const QFont& appFont) {
    const double designPixels = kDesignFontPoints * kDesignDotsPerInch / 72.0;
    double pixels = 0;
    if (appFont.pixelSize() > 0)
        pixels = appFont.pixelSize();
    else if (appFont.pointSizeF() > 0)
        pixels = appFont.pointSizeF() * textScaleDotsPerInch() / 72.0;
    return pixels > 0 ? pixels / designPixels : 1.0;
}

double appTextScale() {
    return appTextScale(QGuiApplication::font());
}

bool drawsLargeText(const QFont& appFont) {
    return 14 * appTextScale(appFont) > 18;
}

bool drawsLargeText() {
    return drawsLargeText(QGuiApplication::font());
}

} // namespace korvella
