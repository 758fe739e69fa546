#pragma once

#include "shared/components/theme/theme.h"

#include <QColor>
#include <QString>

class QWidget;

namespace korvella {

// The generic colour roles of a theme.
struct ColorScheme {
    QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
    QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    QColor tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
    QColor error, onError, errorContainer, onErrorContainer;
    QColor surface, onSurface, surfaceContainerHighest, onSurfaceVariant;
    QColor outline, outlineVariant, shadow, scrim;
    QColor inverseSurface, onInverseSurface, inversePrimary;
    friend bool operator==(const ColorScheme&, const ColorScheme&) = default;
};

// How text fields are drawn: filled, no border until focused or in error.
struct InputFieldStyle {
    QColor fill;
    int radius = 12;
    int padding = 16;
    QColor focusedBorder;
    int focusedWidth = 2;
    QColor errorBorder;
    int errorWidth = 1;
    int focusedErrorWidth = 2;
    friend bool operator==(const InputFieldStyle&, const InputFieldStyle&) = default;
};

// One of the two application themes: the shared tokens, the colour scheme, the component settings and the
// looks they give the stock widgets.
struct AppTheme {
    Theme theme;
    ColorScheme scheme;
    QColor pageBackground;
    InputFieldStyle inputs;

    // Built afresh on each call; equal between calls.
    static AppTheme light();
    static AppTheme dark();
    static AppTheme forBrightness(Brightness brightness) { return brightness == Brightness::dark ? dark() : light(); }

    // The rules of the stock widgets' looks, as one style sheet would give them to a root: fields, push buttons and
    // scroll bars take theirs as sheets of their own; labels and scroll areas take the same look without one.
    QString styleSheet() const;
    QString lineEditSheet() const;
    QString pushButtonSheet() const;
    QString scrollBarSheet() const;
    // Installs the tokens and the stock widgets' looks on `root` and everything under it, at once (no cross-fade).
    void applyTo(QWidget* root) const;
    // Takes them off again: what is under `root` follows the themes installed above it.
    static void removeFrom(QWidget* root);

    friend bool operator==(const AppTheme&, const AppTheme&) = default;
};

} // namespace korvella
