/*
 * Holds the light and dark palettes as constant tables and picks or mixes them for painting. Views
 * call of(), which takes the colours of the nearest theme installed up the parent chain, or else
 * the light table. Animated theme changes go through lerp(), which blends two palettes slot by
 * slot with the box_shadow.h helpers.
 */
#include "shared/components/theme/app_colors.h"

#include "shared/components/theme/theme.h"

namespace korvella {

namespace {
// #AARRGGBB, as the palette table writes translucent colours.
QColor argb(quint32 v) {
    // The top byte is the alpha: 0x121C1A19 is 0x1C1A19 at 18/255, about 7 percent.
    return QColor::fromRgba(v);
}
QColor rgb(quint32 v) {
    return QColor::fromRgb(QRgb(0xFF000000u | v));
}
} // namespace

const AppColors& AppColors::light() {
    static const AppColors palette{
        .background = rgb(0xF5F0E7),
        .surfaceSunken = rgb(0xEEE7DA),
        .surface = rgb(0xF7F2E9),
        .surfaceRaised = rgb(0xFAF6ED),
        .textPrimary = rgb(0x1C1A19),
        .textBody = rgb(0x2B2724),
        .textSecondary = rgb(0x55504B),
        .textTertiary = rgb(0x666056),
        .textFaint = rgb(0x716B64),
        .border = argb(0x121C1A19),
        .borderStrong = argb(0x211C1A19),
        .accentSoft = rgb(0xFBEAE2),
        .info = rgb(0x3E5766),
        .danger = rgb(0xB0432A),
        .infoSoft = argb(0x0E3E5766),
        .controlRing = rgb(0x857F77),
        .cardShadow = {BoxShadow{argb(0x083C2814), {0, 1}, 1, 0}, BoxShadow{argb(0x153C2814), {0, 6}, 18, -10}},
    };
    return palette;
}

const AppColors& AppColors::dark() {
    // accentSoft is translucent here but opaque in the light table, so a blend moves its alpha
    // too: halfway, (255 + 31) / 2 = 143.
    static const AppColors palette{
        .background = rgb(0x1C1A19),
        .surfaceSunken = rgb(0x201D1B),
        .surface = rgb(0x2B2724),
        .surfaceRaised = rgb(0x332E2B),
        .textPrimary = rgb(0xFDFBF6),
        .textBody = rgb(0xE8E2D3),
        .textSecondary = rgb(0xB8B0A3),
        .textTertiary = rgb(0x9E978F),
        .textFaint = rgb(0x6B655E),
        .border = argb(0x12FDFBF6),
        .borderStrong = argb(0x21FDFBF6),
        .accentSoft = argb(0x1FE2725B),
        .info = rgb(0x9DB8CA),
        .danger = rgb(0xE88B70),
        .infoSoft = argb(0x1A3E5766),
        .controlRing = rgb(0x827C75),
        .cardShadow = {BoxShadow{argb(0x26000000), {0, 1}, 1, 0}, BoxShadow{argb(0x59000000), {0, 6}, 18, -10}},
    };
    return palette;
}

const AppColors& AppColors::of(const QWidget* context) {
    // The returned reference points into the installed theme: reinstalling on that widget changes
    // its values, and uninstalling leaves it dangling, so look it up per paint and copy what must
    // last.
    const Theme* theme = Theme::find(context);
    return theme ? theme->colors : light();
}

AppColors AppColors::lerp(const AppColors& a, const AppColors& b, qreal t) {
    // A slot left out here would come back as an invalid colour. The helpers clamp t, so values
    // outside [0, 1] give an end palette.
    return AppColors{
        .background = lerpColor(a.background, b.background, t),
        .surfaceSunken = lerpColor(a.surfaceSunken, b.surfaceSunken, t),
        .surface = lerpColor(a.surface, b.surface, t),
        .surfaceRaised = lerpColor(a.surfaceRaised, b.surfaceRaised, t),
        .textPrimary = lerpColor(a.textPrimary, b.textPrimary, t),
        .textBody = lerpColor(a.textBody, b.textBody, t),
        .textSecondary = lerpColor(a.textSecondary, b.textSecondary, t),
        .textTertiary = lerpColor(a.textTertiary, b.textTertiary, t),
        .textFaint = lerpColor(a.textFaint, b.textFaint, t),
        .border = lerpColor(a.border, b.border, t),
        .borderStrong = lerpColor(a.borderStrong, b.borderStrong, t),
        .accentSoft = lerpColor(a.accentSoft, b.accentSoft, t),
        .info = lerpColor(a.info, b.info, t),
        .danger = lerpColor(a.danger, b.danger, t),
        .infoSoft = lerpColor(a.infoSoft, b.infoSoft, t),
        .controlRing = lerpColor(a.controlRing, b.controlRing, t),
        .cardShadow = lerpShadows(a.cardShadow, b.cardShadow, t),
    };
}

} // namespace korvella
