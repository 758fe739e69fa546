#include "shared/components/theme/theme.h"

#include <QFontInfo>
#include <QWidget>

#include <gtest/gtest.h>

using namespace korvella;

namespace {

struct RoleCase {
    TextRole role;
    qreal size;
    int weight;
    qreal spacing;
    qreal height;
};

const RoleCase roleCases[] = {
    {TextRole::displayLarge, 57, 400, -0.25, 1.12}, {TextRole::displayMedium, 45, 400, 0, 1.16},
    {TextRole::displaySmall, 36, 400, 0, 1.22},     {TextRole::headlineLarge, 32, 500, 0, 1.25},
    {TextRole::headlineMedium, 28, 500, 0, 1.29},   {TextRole::headlineSmall, 24, 500, 0, 1.33},
    {TextRole::titleLarge, 22, 500, 0, 1.27},       {TextRole::titleMedium, 16, 500, 0.15, 1.5},
    {TextRole::titleSmall, 14, 500, 0.1, 1.43},     {TextRole::bodyLarge, 16, 400, 0.5, 1.5},
    {TextRole::bodyMedium, 14, 400, 0.25, 1.43},    {TextRole::bodySmall, 12, 400, 0.4, 1.33},
    {TextRole::labelLarge, 14, 500, 0.1, 1.43},     {TextRole::labelMedium, 12, 500, 0.5, 1.33},
    {TextRole::labelSmall, 11, 500, 0.5, 1.45},
};

TEST(TypeScale, EveryRoleHasItsSizeWeightSpacingHeightAndTheThemeTextColour) {
    for (const Theme& theme : {Theme::light(), Theme::dark()}) {
        for (const auto& c : roleCases) {
            SCOPED_TRACE(int(c.role));
            const TextStyle& s = theme.text.role(c.role);
            EXPECT_EQ(s.family, "Satoshi");
            EXPECT_DOUBLE_EQ(s.size, c.size);
            EXPECT_EQ(s.weight, c.weight);
            EXPECT_DOUBLE_EQ(s.letterSpacing, c.spacing);
            EXPECT_DOUBLE_EQ(s.height, c.height);
            EXPECT_EQ(s.color, theme.textColor);
        }
    }
    EXPECT_EQ(Theme::light().textColor.rgb(), 0xFF1C1A19u);
    EXPECT_EQ(Theme::dark().textColor.rgb(), 0xFFFDFBF6u);
}

TEST(TextStyle, FontCarriesPixelSizeWeightAndSpacing) {
    const TextStyle s = Theme::light().text.labelMedium;
    const QFont f = s.font();
    EXPECT_EQ(f.pixelSize(), 12);
    EXPECT_EQ(f.weight(), QFont::Medium);
    EXPECT_DOUBLE_EQ(f.letterSpacing(), 0.5);
    EXPECT_NEAR(s.lineHeight(), 12 * 1.33, 1e-9);

    // A fractional size is not rounded away.
    EXPECT_NEAR(s.withSize(13.5).font().pointSizeF() * 96.0 / 72.0, 13.5, 1e-6);
}

TEST(Theme, InstallNotifiesTheSubtreeAndNearestThemeWins) {
    struct Counter : QWidget {
        using QWidget::QWidget;
        int seen = 0;
        bool event(QEvent* e) override {
            if (e->type() == ThemeChangeEvent::type())
                ++seen;
            return QWidget::event(e);
        }
    };
    QWidget root;
    auto* mid = new QWidget(&root);
    auto* leaf = new Counter(mid);
    Theme::install(&root, Theme::light());
    EXPECT_EQ(leaf->seen, 1);

    Theme::install(mid, Theme::dark());
    EXPECT_EQ(leaf->seen, 2);
    EXPECT_EQ(Theme::of(leaf).brightness, Brightness::dark);
    EXPECT_EQ(Theme::of(&root).brightness, Brightness::light);

    Theme::uninstall(mid);
    EXPECT_EQ(leaf->seen, 3);
    EXPECT_EQ(Theme::of(leaf).brightness, Brightness::light);
}

TEST(Theme, ThemesAreEqualInValueBetweenCalls) {
    EXPECT_EQ(Theme::light(), Theme::light());
    EXPECT_EQ(Theme::dark(), Theme::dark());
    EXPECT_NE(Theme::light(), Theme::dark());
}

} // namespace
