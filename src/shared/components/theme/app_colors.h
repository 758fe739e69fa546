#pragma once

#include "shared/components/theme/box_shadow.h"

#include <QColor>
#include <QList>

class QWidget;

namespace korvella {

// The accent of the application: not a palette slot, the same in both themes.
inline const QColor accentColor{0xE2, 0x72, 0x5B};
// The fixed warning red of filled buttons and error roles.
inline const QColor warningRed{0xB0, 0x43, 0x2A};

// The neutral palette every view paints from: sixteen colours and the card shadows, in a fixed slot order.
struct AppColors {
    QColor background;
    QColor surfaceSunken;
    QColor surface;
    QColor surfaceRaised;
    QColor textPrimary;
    QColor textBody;
    QColor textSecondary;
    QColor textTertiary;
    QColor textFaint;
    QColor border;
    QColor borderStrong;
    QColor accentSoft;
    QColor info;
    QColor danger;
    QColor infoSoft;
    // The ring of an open check-box or radio: at least 3:1 against every surface of its theme.
    QColor controlRing;
    QList<BoxShadow> cardShadow;

    static const AppColors& light();
    static const AppColors& dark();

    // The palette of the theme in force at `context`; the light palette when no theme is installed above it.
    static const AppColors& of(const QWidget* context);

    // Slot-by-slot blend, for animated theme changes.
    static AppColors lerp(const AppColors& a, const AppColors& b, qreal t);

    friend bool operator==(const AppColors&, const AppColors&) = default;
};

} // namespace korvella
