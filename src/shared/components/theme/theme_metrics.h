#pragma once

#include <QColor>
#include <QMarginsF>

namespace korvella::tokens {

// Shared by both themes: component shapes, spacing and sizes differ only in colour between light and dark.

// Corner radii in logical pixels.
struct Radii {
    qreal xs = 4;
    qreal sm = 6;
    qreal md = 8;     // text buttons, toasts
    qreal row = 9;    // sidebar destination rows
    qreal lg = 12;    // buttons, inputs, menus, popups
    qreal card = 16;  // cards, sheets
    qreal sheet = 20; // top corners of bottom sheets
    qreal pill = 999;
};
inline constexpr Radii radius{};

// The spacing scale.
struct Spacing {
    qreal xxs = 2;
    qreal xs = 4;
    qreal sm = 8;
    qreal md = 12;
    qreal lg = 16;
    qreal xl = 24;
    qreal xxl = 32;
};
inline constexpr Spacing space{};

// Sizes of recurring controls.
struct Sizes {
    qreal listRowHeight = 48; // default row of long lists and menu entries
    qreal tapTarget = 44;
    qreal iconSmall = 16;
    qreal icon = 20;
    qreal iconLarge = 24;
    qreal hairline = 1;
    qreal focusRingWidth = 2;
    qreal scrollbarThickness = 6;
    qreal scrollbarRadius = 3;
    qreal maxPageWidth = 720;
    qreal compactWidth = 600; // below this window width the layout is compact
    qreal toastWidth = 360;
    qreal buttonPaddingH = 24;
    qreal buttonPaddingV = 16;
    qreal textButtonPaddingH = 16;
    qreal textButtonPaddingV = 12;
    qreal inputPadding = 16;
};
inline constexpr Sizes size{};

// Timings of the kit's own transitions, in milliseconds.
struct Durations {
    int fast = 120;
    int hover = 160;
    int medium = 200;
    int slow = 300;
};
inline constexpr Durations duration{};

// The modal barrier behind dialogs and sheets: black at alpha 138.
inline constexpr int barrierAlpha = 138;
inline QColor barrierColor() {
    return QColor(0, 0, 0, barrierAlpha);
}

} // namespace korvella::tokens
