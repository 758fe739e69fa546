#include "shared/utils/color_utils.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

struct HexCase {
    std::optional<QString> text;
    std::optional<QRgb> hexColor; // parseHexColor
    std::optional<QRgb> rgbColor; // parseRgbHexColor (and its list-row and area-and-project copies)
};

class HexReaders : public ::testing::TestWithParam<HexCase> {};

TEST_P(HexReaders, ReadTheSameTableOfTexts) {
    const auto& c = GetParam();
    const auto toRgba = [](const std::optional<QColor>& color) -> std::optional<QRgb> {
        if (!color)
            return std::nullopt;
        return color->rgba();
    };
    EXPECT_EQ(toRgba(parseHexColor(c.text)), c.hexColor);
    EXPECT_EQ(toRgba(parseRgbHexColor(c.text)), c.rgbColor);
    EXPECT_EQ(toRgba(parseHexColorOrDefault(c.text)), c.rgbColor);
    EXPECT_EQ(toRgba(parseEntityColor(c.text)), c.rgbColor);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, HexReaders,
    ::testing::Values(
        HexCase{u"#E2725B"_qs, 0xFFE2725B, 0xFFE2725B}, HexCase{u"e2725b"_qs, 0xFFE2725B, 0xFFE2725B},
        HexCase{u"#80E2725B"_qs, 0x80E2725B, 0x80E2725B}, HexCase{u"00112233"_qs, 0x00112233, 0x00112233},
        // Short hex must not turn into an invisible colour.
        HexCase{u"#ABC"_qs, std::nullopt, std::nullopt}, HexCase{u"#12345"_qs, std::nullopt, std::nullopt},
        HexCase{u"#1234567"_qs, std::nullopt, std::nullopt}, HexCase{u""_qs, std::nullopt, std::nullopt},
        HexCase{u"#"_qs, std::nullopt, std::nullopt}, HexCase{std::nullopt, std::nullopt, std::nullopt},
        HexCase{u"#GG0000"_qs, std::nullopt, std::nullopt}, HexCase{u"#+12345"_qs, std::nullopt, std::nullopt},
        HexCase{u"##E2725B"_qs, std::nullopt, std::nullopt}, HexCase{u" E2725B"_qs, std::nullopt, std::nullopt}));

TEST(ColorToHex, WritesUpperCaseRgbRoundingHalvesUp) {
    QColor half;
    half.setRgbF(0.5f, 0.0f, 1.0f, 0.2f);
    EXPECT_EQ(colorToHex(half), u"#8000FF"_qs);
    EXPECT_EQ(colorToHex(QColor(0xE2, 0x72, 0x5B)), u"#E2725B"_qs);
    EXPECT_EQ(colorToHex(QColor(1, 2, 3, 0)), u"#010203"_qs);
    // Written colours read back unchanged.
    EXPECT_EQ(parseRgbHexColor(colorToHex(QColor(0x3E, 0x57, 0x66)))->rgba(), 0xFF3E5766u);
}

TEST(ColorBlends, OpacityReplacesAndBlendClampsOvershoot) {
    EXPECT_EQ(withOpacity(QColor(0x80102030), 0.5).alpha(), 128);
    EXPECT_EQ(blendColors(Qt::black, Qt::white, 0.5).red(), 128);
    EXPECT_EQ(blendColors(QColor(0, 0, 0, 0), QColor(255, 0, 0, 255), 1.0).rgba(), 0xFFFF0000u);
    EXPECT_TRUE(blendColors(Qt::black, Qt::white, 1.2).isValid());
    EXPECT_EQ(blendColors(Qt::black, Qt::white, 1.2).red(), 255);
}

TEST(ColorContrast, ReadableOnLiftsATintOnlyAsFarAsTheRatioNeeds) {
    EXPECT_NEAR(contrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(contrastRatio(QColor(0x3E, 0x57, 0x66), QColor(0x3E, 0x57, 0x66)), 1.0, 1e-9);
    const QColor slate(0x3E, 0x57, 0x66);
    const struct {
        const char* what;
        QColor background;
        bool unchanged;
    } cases[] = {
        {"slate on the light page", QColor(0xF5, 0xF0, 0xE7), true},
        {"slate on the dark page", QColor(0x1F, 0x20, 0x20), false},
        {"slate on black", Qt::black, false},
        {"slate on a mid grey", QColor(0xAA, 0xAA, 0xAA), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QColor shown = readableOn(slate, c.background);
        EXPECT_GE(contrastRatio(shown, c.background), 4.5);
        EXPECT_EQ(shown == slate, c.unchanged);
    }
    // A half-transparent tint is read as the opaque colour.
    EXPECT_EQ(readableOn(withOpacity(slate, 0.3), QColor(0xF5, 0xF0, 0xE7)).alpha(), 255);
}

} // namespace
} // namespace korvella
