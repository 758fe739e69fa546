/*
 * Builds the light and dark themes, renders their values as Qt style sheet text and puts a theme
 * on a widget tree. The two factories fill the scheme, the page background and the input colours;
 * the sheet methods read the finished object, and styleSheet joins their output. applyTo installs
 * the theme before the stock widget styling, and removeFrom takes them off in reverse order. The
 * tool tip palette and font belong to the whole application, so the window themed last decides
 * them.
 */
#include "app/app_theme.h"

#include "app/stock_widget_styler.h"

#include <QToolTip>
#include <QWidget>

namespace korvella {

namespace {

// Reads 0xRRGGBB: 0xE2725B gives 226, 114, 91. Higher bits are ignored and the colour is opaque.
QColor rgb(unsigned v) {
    return QColor((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}
// Alpha runs from 0 to 255 here, while rgbWithOpacity takes 0.0 to 1.0.
QColor withAlpha(unsigned v, int alpha) {
    QColor c = rgb(v);
    c.setAlpha(alpha);
    return c;
}
QColor rgbWithOpacity(unsigned v, double opacity) {
    QColor c = rgb(v);
    c.setAlphaF(opacity);
    return c;
}

// Qt style sheets accept alpha as 0 to 255, unlike the 0 to 1 of web CSS: 0xE2725B with alpha 20
// becomes "rgba(226, 114, 91, 20)".
QString css(const QColor& c) {
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

} // namespace

AppTheme AppTheme::light() {
    AppTheme t;
    t.theme = Theme::light();
    // A reference, so the assignments below land in the returned theme.
    auto& s = t.scheme;
    s.primary = s.secondary = rgb(0xE2725B);
    s.onPrimary = s.onSecondary = s.onTertiary = s.onError = rgb(0xFFFFFF);
    s.primaryContainer = s.secondaryContainer = rgb(0xEF9A8A);
    s.onPrimaryContainer = s.onSecondaryContainer = rgb(0xC45A47);
    s.tertiary = rgb(0x3E5766);
    s.tertiaryContainer = rgb(0xE8EDF0);
    s.onTertiaryContainer = rgb(0x3E5766);
    s.error = rgb(0xB0432A);
    s.errorContainer = rgb(0xF9E2DC);
    s.onErrorContainer = rgb(0xB0432A);
    s.surface = rgb(0xF7F2E9);
    s.onSurface = rgb(0x1C1A19);
    s.surfaceContainerHighest = rgb(0xEEE7DA);
    s.onSurfaceVariant = rgb(0x55504B);
    // Alpha 18 of 255 is about 7 %, so outline is much fainter than outlineVariant at half
    // opacity.
    s.outline = withAlpha(0x1C1A19, 18);
    s.outlineVariant = rgbWithOpacity(0x1C1A19, 0.5);
    s.shadow = withAlpha(0x000000, 26);
    s.scrim = withAlpha(0x000000, 138);
    s.inverseSurface = rgb(0x2B2724);
    s.onInverseSurface = rgb(0xFDFBF6);
    s.inversePrimary = rgb(0xEF9A8A);
    t.pageBackground = rgb(0xF5F0E7);
    // Copies the colour, so it has to follow the assignment of surfaceContainerHighest; a later
    // change to the scheme does not reach the inputs.
    t.inputs.fill = s.surfaceContainerHighest;
    t.inputs.focusedBorder = rgb(0xE2725B);
    t.inputs.errorBorder = rgb(0xB0432A);
    return t;
}

// Mirrors light: the primary container and its text colour trade places, and each theme's inverse
// surface pair is the other's surface pair. A change to one of these colours needs its counterpart
// changed too.
AppTheme AppTheme::dark() {
    AppTheme t;
    t.theme = Theme::dark();
    auto& s = t.scheme;
    s.primary = s.secondary = rgb(0xE2725B);
    s.onPrimary = s.onSecondary = s.onTertiary = s.onError = rgb(0xFFFFFF);
    s.primaryContainer = s.secondaryContainer = rgb(0xC45A47);
    s.onPrimaryContainer = s.onSecondaryContainer = rgb(0xEF9A8A);
    s.tertiary = rgb(0x3E5766);
    // Translucent, unlike the light theme's opaque container, so the visible colour depends on
    // what lies beneath.
    s.tertiaryContainer = rgbWithOpacity(0x3E5766, 0.3);
    s.onTertiaryContainer = rgb(0x3E5766);
    s.error = rgb(0xB0432A);
    s.errorContainer = rgbWithOpacity(0xB0432A, 0.3);
    s.onErrorContainer = rgb(0xB0432A);
    s.surface = rgb(0x2B2724);
    s.onSurface = rgb(0xFDFBF6);
    s.surfaceContainerHighest = rgb(0x201D1B);
    s.onSurfaceVariant = rgb(0xB8B0A3);
    s.outline = withAlpha(0xFDFBF6, 18);
    s.outlineVariant = rgbWithOpacity(0xFDFBF6, 0.5);
    s.shadow = withAlpha(0x000000, 64);
    s.scrim = withAlpha(0x000000, 221);
    s.inverseSurface = rgb(0xF7F2E9);
    s.onInverseSurface = rgb(0x1C1A19);
    s.inversePrimary = rgb(0xC45A47);
    t.pageBackground = rgb(0x1C1A19);
    t.inputs.fill = s.surfaceContainerHighest;
    t.inputs.focusedBorder = rgb(0xE2725B);
    t.inputs.errorBorder = rgb(0xB0432A);
    return t;
}

QString AppTheme::lineEditSheet() const {
    const auto& c = theme.colors;
    const auto& i = inputs;
    // Border and padding add up to i.padding: with a padding of 16 and a focused width of 2, the
    // sheet gets 14 and 2.
    const int pad = i.padding - i.focusedWidth;
    // In the first rule the two-string arg fills %1 and both places of %2; each later arg takes
    // the lowest number left, so the order of the calls matters.
    QString out;
    // Form fields only: a field drawn bare inside a row or a title (no frame) keeps its own font and look.
    // A transparent border of the focused width keeps the text still when the outline appears.
    out += QStringLiteral("QLineEdit[frame=\"true\"] { background: %1; color: %2; border: %3px solid transparent; "
                          "border-radius: %4px;"
                          " padding: %5px; font-family: Satoshi; font-size: 14px; selection-background-color: %6; "
                          "selection-color: %2; }\n")
               .arg(css(i.fill), css(theme.textColor))
               .arg(i.focusedWidth)
               .arg(i.radius)
               .arg(pad)
               .arg(css(c.accentSoft));
    out += QStringLiteral("QLineEdit[frame=\"true\"]:focus { border: %1px solid %2; }\n")
               .arg(i.focusedWidth)
               .arg(css(i.focusedBorder));
    // The thinner or thicker error border is offset in the padding again. Qt does not re-evaluate
    // property selectors when a property changes, so a field needs polishing again after its error
    // property is set.
    out += QStringLiteral("QLineEdit[frame=\"true\"][error=\"true\"] { border: %1px solid %2; padding: %3px; }\n")
               .arg(i.errorWidth)
               .arg(css(i.errorBorder))
               .arg(i.padding - i.errorWidth);
    // Names both error and focus, which makes it more specific than either rule above, so a
    // focused field in error keeps the error colour.
    out += QStringLiteral("QLineEdit[frame=\"true\"][error=\"true\"]:focus { border: %1px solid %2; padding: %3px; }\n")
               .arg(i.focusedErrorWidth)
               .arg(css(i.errorBorder))
               .arg(pad);
    return out;
}

// Matches on the kind property, so a button without one is left alone. The colours are written out
// and equal in both themes: #B0432A repeats scheme.error and #E2725B scheme.primary, so a change
// there has to be repeated here.
QString AppTheme::pushButtonSheet() const {
    QString out;
    out += QStringLiteral(
        "QPushButton[kind=\"filled\"] { background: #B0432A; color: #FFFFFF; border: none; border-radius: 12px;"
        " padding: 16px 24px; font-family: Satoshi; font-size: 14px; font-weight: 500; }\n");
    // The filled button's own #B0432A at alpha 140, about 55 %.
    out += QStringLiteral("QPushButton[kind=\"filled\"]:disabled { background: rgba(176, 67, 42, 140); }\n");
    out += QStringLiteral(
        "QPushButton[kind=\"outlined\"] { background: transparent; color: #E2725B; border: 1px solid #E2725B;"
        " border-radius: 12px; padding: 16px 24px; font-family: Satoshi; font-size: 14px; font-weight: 500; }\n");
    out += QStringLiteral(
        "QPushButton[kind=\"text\"] { background: transparent; color: #E2725B; border: none; border-radius: 8px;"
        " padding: 12px 16px; font-family: Satoshi; font-size: 14px; font-weight: 500; }\n");
    out += QStringLiteral("QPushButton[kind=\"text\"]:hover { background: rgba(226, 114, 91, 20); }\n");
    return out;
}

QString AppTheme::scrollBarSheet() const {
    // A copy at 22 % opacity, so the thumb follows the theme's text colour without changing it.
    QColor thumb = theme.textColor;
    thumb.setAlphaF(0.22);
    // The radius is half the width, which rounds the ends, and the minimum height keeps the thumb
    // large enough to grab in long content. Zero-height line controls remove the arrow buttons.
    return QStringLiteral("QScrollBar:vertical { width: 6px; background: transparent; margin: 0; }\n"
                          "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 24px; }\n"
                          "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }\n"
                          "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }\n")
        .arg(css(thumb));
}

QString AppTheme::styleSheet() const {
    QString out = lineEditSheet() + pushButtonSheet();
    out += QStringLiteral("QLabel { color: %1; font-family: Satoshi; }\n").arg(css(theme.textColor));
    // The two nested QWidget steps are the viewport and the content widget inside it; both must be
    // transparent for the page background to show through.
    out += QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; border: none; }\n");
    out += scrollBarSheet();
    return out;
}

void AppTheme::applyTo(QWidget* root) const {
    Theme::install(root, theme);
    // Tool tips are windows of their own, under no themed root: the application's tip palette follows the theme.
    if (root && root->isWindow()) {
        // Starts from the current palette to keep its other roles. Both colour pairs are set, so a
        // tip looks the same whichever pair the style reads.
        QPalette tips = QToolTip::palette();
        tips.setColor(QPalette::ToolTipBase, theme.colors.surfaceRaised);
        tips.setColor(QPalette::ToolTipText, theme.colors.textPrimary);
        tips.setColor(QPalette::Window, theme.colors.surfaceRaised);
        tips.setColor(QPalette::WindowText, theme.colors.textPrimary);
        QToolTip::setPalette(tips);
        QToolTip::setFont(theme.text.bodySmall.font());
    }
    StockWidgetStyler::instance().install(root, *this);
}

// The tool tip palette and font stay as last applied.
void AppTheme::removeFrom(QWidget* root) {
    StockWidgetStyler::instance().uninstall(root);
    Theme::uninstall(root);
}

} // namespace korvella
