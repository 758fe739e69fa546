/*
 * Reads colours from hexadecimal text, writes them back, and mixes and measures them for
 * legibility. The public parsers all end in readArgb, which reports bad text as an empty optional.
 * readableOn builds on the rest: it blends the text colour in steps and tests each with
 * contrastRatio, which compares two relativeLuminance values. Nothing is kept between calls.
 */
#include "shared/utils/color_utils.h"

#include <algorithm>
#include <cmath>

namespace korvella {
namespace {

bool allHexDigits(QStringView digits) {
    return std::all_of(digits.begin(), digits.end(),
                       [](QChar c) { return std::isxdigit(c.unicode()) && c.unicode() < 128; });
}

// Only the first "#" goes; any later one makes the digits invalid.
QString withoutFirstHash(QString text) {
    const qsizetype hash = text.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        text.remove(hash, 1);
    return text;
}

std::optional<QColor> readArgb(QStringView digits) {
    if (!allHexDigits(digits))
        return std::nullopt;
    bool ok = false;
    quint32 value = 0;
    if (digits.size() == 6) {
        // Six digits carry no alpha, so the top byte is filled in: 336699 becomes 0xFF336699.
        value = 0xFF000000u | digits.toUInt(&ok, 16);
    } else if (digits.size() == 8) {
        value = digits.toUInt(&ok, 16);
    } else {
        return std::nullopt;
    }
    if (!ok)
        return std::nullopt;
    return QColor::fromRgba(value);
}

} // namespace

std::optional<QColor> parseHexColor(const std::optional<QString>& text) {
    if (!text)
        return std::nullopt;
    return readArgb(withoutFirstHash(*text));
}

std::optional<QColor> parseRgbHexColor(const std::optional<QString>& text) {
    if (!text || text->isEmpty())
        return std::nullopt;
    return readArgb(withoutFirstHash(*text));
}

std::optional<QColor> parseEntityColor(const std::optional<QString>& text) {
    return parseRgbHexColor(text);
}

std::optional<QColor> parseHexColorOrDefault(const std::optional<QString>& text) {
    return parseRgbHexColor(text);
}

QString colorToHex(const QColor& color) {
    const QColor rgb = color.toRgb();
    // Each channel is padded to two digits below, so 0.2 gives 51 and prints as 33, while 5 prints
    // as 05.
    auto byte = [](float component) { return std::clamp(int(std::lround(double(component) * 255.0)), 0, 255); };
    return QStringLiteral("#%1%2%3")
        .arg(byte(rgb.redF()), 2, 16, QLatin1Char('0'))
        .arg(byte(rgb.greenF()), 2, 16, QLatin1Char('0'))
        .arg(byte(rgb.blueF()), 2, 16, QLatin1Char('0'))
        .toUpper();
}

QColor withOpacity(const QColor& color, double opacity) {
    QColor out = color;
    out.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
    return out;
}

QColor blendColors(const QColor& a, const QColor& b, double t) {
    const QColor x = a.toRgb();
    const QColor y = b.toRgb();
    // Overshooting curves may pass t outside 0..1; keep every channel valid.
    auto mix = [t](float p, float q) { return std::clamp(p + (q - p) * float(t), 0.0f, 1.0f); };
    QColor out;
    out.setRgbF(mix(x.redF(), y.redF()), mix(x.greenF(), y.greenF()), mix(x.blueF(), y.blueF()),
                mix(x.alphaF(), y.alphaF()));
    return out;
}

double relativeLuminance(const QColor& color) {
    const QColor c = color.toRgb();
    // Undoes the sRGB transfer curve, which is a straight line near black and a power above it;
    // the weights below apply to linear light only.
    const auto linear = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

double contrastRatio(const QColor& a, const QColor& b) {
    const double x = relativeLuminance(a);
    const double y = relativeLuminance(b);
    // Ordering by luminance makes the arguments interchangeable. White and black give 1.05 / 0.05
    // = 21, and the added 0.05 keeps the divisor above zero.
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

QColor readableOn(const QColor& text, const QColor& background, double minimumRatio) {
    const QColor opaque = withOpacity(text, 1.0);
    if (contrastRatio(opaque, background) >= minimumRatio)
        return opaque;
    // Towards white on a dark ground, towards black on a light one, in small steps: the hue stays recognisable.
    const QColor end = relativeLuminance(background) < 0.18 ? QColor(Qt::white) : QColor(Qt::black);
    // Each step adds 5% of `end`, and the first that passes wins, so the result is the nearest one
    // on this grid.
    for (int step = 1; step <= 20; ++step) {
        const QColor mixed = blendColors(opaque, end, step / 20.0);
        if (contrastRatio(mixed, background) >= minimumRatio)
            return mixed;
    }
    // Reached when even the full blend falls short of minimumRatio, so a caller asking for a high
    // ratio can get less.
    return end;
}

} // namespace korvella
