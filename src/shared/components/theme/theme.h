#pragma once

#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/type_scale.h"

#include <QEvent>

#include <memory>

class QWidget;

namespace korvella {

enum class Brightness { light, dark };

// A complete set of colour and type tokens, installed on a widget subtree; views look it up from their context.
struct Theme {
    Brightness brightness = Brightness::light;
    AppColors colors;
    TypeScale text;
    // The colour every text role takes.
    QColor textColor;

    static Theme light();
    static Theme dark();

    // The theme installed on `context` or its nearest ancestor; nullptr when none is.
    static const Theme* find(const QWidget* context);
    // As find, falling back to the built-in light theme; never fails.
    static const Theme& of(const QWidget* context);

    // Installs `theme` on `root` (replacing any there) and sends ThemeChangeEvent to root and its descendants.
    static void install(QWidget* root, Theme theme);
    static void uninstall(QWidget* root);
    // A subtree built away from its window takes the theme it found then (the built-in light one); once placed,
    // it is told when its window's theme is another, as an installed theme tells its tree.
    static void adopt(QWidget* root, const Theme& builtWith);

    friend bool operator==(const Theme&, const Theme&) = default;
};

// Sent to every widget of a subtree whose theme changed; widgets that cache fonts or colours refresh on it.
class ThemeChangeEvent : public QEvent {
public:
    ThemeChangeEvent()
        : QEvent(type()) {}
    static QEvent::Type type();
};

} // namespace korvella
