#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/theme.h"
#include "shared/utils/color_utils.h"

#include <QWidget>

#include <gtest/gtest.h>

using namespace korvella;

namespace {

struct SlotCase {
    const char* name;
    QColor AppColors::*slot;
    QRgb light;
    QRgb dark;
};

const SlotCase slotCases[] = {
    {"background", &AppColors::background, 0xFFF5F0E7, 0xFF1C1A19},
    {"surfaceSunken", &AppColors::surfaceSunken, 0xFFEEE7DA, 0xFF201D1B},
    {"surface", &AppColors::surface, 0xFFF7F2E9, 0xFF2B2724},
    {"surfaceRaised", &AppColors::surfaceRaised, 0xFFFAF6ED, 0xFF332E2B},
    {"textPrimary", &AppColors::textPrimary, 0xFF1C1A19, 0xFFFDFBF6},
    {"textBody", &AppColors::textBody, 0xFF2B2724, 0xFFE8E2D3},
    {"textSecondary", &AppColors::textSecondary, 0xFF55504B, 0xFFB8B0A3},
    {"textTertiary", &AppColors::textTertiary, 0xFF666056, 0xFF9E978F},
    {"textFaint", &AppColors::textFaint, 0xFF716B64, 0xFF6B655E},
    {"border", &AppColors::border, 0x121C1A19, 0x12FDFBF6},
    {"borderStrong", &AppColors::borderStrong, 0x211C1A19, 0x21FDFBF6},
    {"accentSoft", &AppColors::accentSoft, 0xFFFBEAE2, 0x1FE2725B},
    {"info", &AppColors::info, 0xFF3E5766, 0xFF9DB8CA},
    {"danger", &AppColors::danger, 0xFFB0432A, 0xFFE88B70},
    {"infoSoft", &AppColors::infoSoft, 0x0E3E5766, 0x1A3E5766},
};

TEST(AppColors, SlotsHoldTheDeclaredValuesInBothPalettes) {
    for (const auto& c : slotCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ((AppColors::light().*c.slot).rgba(), c.light);
        EXPECT_EQ((AppColors::dark().*c.slot).rgba(), c.dark);
    }
}

// An open check-box's ring is a control's boundary: it must stand out at 3:1 on every surface it sits on.
TEST(AppColors, TheControlRingReachesThreeToOneOnEverySurface) {
    for (const AppColors* palette : {&AppColors::light(), &AppColors::dark()}) {
        for (const QColor& under :
             {palette->background, palette->surfaceSunken, palette->surface, palette->surfaceRaised}) {
            EXPECT_GE(contrastRatio(palette->controlRing, under), 3.0)
                << colorToHex(palette->controlRing).toStdString() << " on " << colorToHex(under).toStdString();
        }
    }
}

TEST(AppColors, CardShadowsAreTwoLayersInDrawingOrder) {
    const auto& l = AppColors::light().cardShadow;
    ASSERT_EQ(l.size(), 2);
    EXPECT_EQ(l[0], (BoxShadow{QColor::fromRgba(0x083C2814), {0, 1}, 1, 0}));
    EXPECT_EQ(l[1], (BoxShadow{QColor::fromRgba(0x153C2814), {0, 6}, 18, -10}));
    const auto& d = AppColors::dark().cardShadow;
    ASSERT_EQ(d.size(), 2);
    EXPECT_EQ(d[0].color.rgba(), 0x26000000u);
    EXPECT_EQ(d[1].color.rgba(), 0x59000000u);
    EXPECT_EQ(d[1].spreadRadius, -10);
}

TEST(AppColors, OfFollowsTheInstalledThemeAndKeepsTheAccent) {
    QWidget root;
    QWidget child(&root);
    Theme::install(&root, Theme::light());
    EXPECT_EQ(AppColors::of(&child), AppColors::light());
    Theme::install(&root, Theme::dark());
    EXPECT_EQ(AppColors::of(&child), AppColors::dark());
    EXPECT_EQ(accentColor.rgba(), 0xFFE2725Bu);
}

TEST(AppColors, OutsideAnyThemeReadsTheLightPaletteEvenWhileDarkIsInForce) {
    QWidget themed;
    Theme::install(&themed, Theme::dark());
    QWidget outside;
    EXPECT_EQ(AppColors::of(&outside), AppColors::light());
    EXPECT_EQ(AppColors::of(nullptr), AppColors::light());
}

TEST(AppColors, LerpMeetsBothEndsAndFadesAnUnpairedShadow) {
    EXPECT_EQ(AppColors::lerp(AppColors::light(), AppColors::dark(), 0).background.rgba(),
              AppColors::light().background.rgba());
    EXPECT_EQ(AppColors::lerp(AppColors::light(), AppColors::dark(), 1).textPrimary.rgba(),
              AppColors::dark().textPrimary.rgba());

    const QList<BoxShadow> one{BoxShadow{QColor(0, 0, 0, 100), {0, 2}, 4, 0}};
    const auto half = lerpShadows(one, {}, 0.5);
    ASSERT_EQ(half.size(), 1);
    EXPECT_EQ(half[0].color.alpha(), 50);
    EXPECT_EQ(half[0].offset, QPointF(0, 2));
}

} // namespace
