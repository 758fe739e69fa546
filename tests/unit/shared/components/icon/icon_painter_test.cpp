/*
 * Checks the icon code path end to end: stored codes resolve to glyph code points, code points map
 * to ligature names, and ligatures shape to one glyph that is painted. The painting tests render
 * through one helper into a small transparent image and judge the result by its alpha channel, so
 * no reference pictures are needed. Glyph lookup depends on the bundled fonts, which is why the
 * font registration is checked as well.
 */
#include "core/log/log.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/icon/icon_table.h"
#include "shared/components/icon/material_icon_resolver.h"
#include "shared/components/theme/bundled_fonts.h"

#include <QFontInfo>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <set>

using namespace korvella;

namespace {

// Counts pixels with any alpha at all, so faint anti-aliased edges count as ink too.
int inkPixels(const QImage& img) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += qAlpha(img.pixel(x, y)) > 0;
    return n;
}

QImage paintOne(char32_t cp, qreal size = 24, bool mirrored = false) {
    QImage img(32, 32, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory; without this fill the ink count would be
    // meaningless.
    img.fill(Qt::transparent);
    QPainter p(&img);
    IconPainter::paint(p, QRectF(0, 0, 32, 32), cp, size, Qt::black, mirrored);
    return img;
}

TEST(BundledFonts, RegisterAndResolveTheDesignFamilies) {
    ASSERT_TRUE(registerBundledFonts());
    EXPECT_TRUE(registerBundledFonts()); // idempotent
    // QFontInfo reports the family that was really matched, not the one asked for, so this proves
    // that the substitution took effect.
    EXPECT_EQ(QFontInfo(QFont("Satoshi")).family(), "Manrope");
    EXPECT_EQ(QFontInfo(QFont("MaterialIcons")).family(), iconFontFamily());
}

TEST(IconTable, IsSortedWithoutDuplicatesAndSkipsNonIconCodePoints) {
    std::set<char32_t> seen;
    char32_t last = 0;
    for (const IconEntry& e : iconTable()) {
        // Strictly greater, starting from 0, so equal neighbours fail as well as wrong order.
        EXPECT_GT(uint(e.codePoint), uint(last)) << std::hex << uint(e.codePoint);
        last = e.codePoint;
        EXPECT_TRUE(seen.insert(e.codePoint).second);
    }
    // The first and last blocks of surrogates, an ellipsis and the replacement character must have
    // no ligature.
    for (char32_t notAnIcon : {0xD800u, 0xDC00u, 0x2026u, 0xFFFDu})
        EXPECT_EQ(iconLigature(notAnIcon), nullptr);
}

TEST(IconTable, EveryEntryShapesToOneRealGlyphThatInks) {
    ASSERT_TRUE(registerBundledFonts());
    for (const IconEntry& e : iconTable()) {
        SCOPED_TRACE(e.name);
        EXPECT_NE(IconPainter::glyphForLigature(QString::fromLatin1(e.name)), 0u);
        EXPECT_TRUE(IconPainter::canDraw(e.codePoint));
    }
    // A spot check that drawing really puts the glyph in the box.
    EXPECT_GT(inkPixels(paintOne(0xE16A)), 20);
}

TEST(IconTable, GlyphsTheUsedGlyphTablesOfferAreDrawable) {
    for (const IconCode& c : iconCodeTable()) {
        EXPECT_TRUE(IconPainter::canDraw(c.glyph)) << uint(c.glyph);
        // A stored code can differ from the glyph it resolves to, as 59715 and 59124 do below, so
        // both must be drawable.
        EXPECT_TRUE(IconPainter::canDraw(char32_t(c.storedCode))) << c.storedCode;
    }
}

TEST(IconPainter, NonLigatureTextShapesToNoSingleGlyph) {
    EXPECT_EQ(IconPainter::glyphForLigature("no_such_icon_name"), 0u);
}

TEST(IconPainter, UnknownCodePointDrawsAPlaceholderAndLogsOnce) {
    QStringList lines;
    const QImage a = [&] {
        const LogSinkHandle sink = addLogSink([&](const QString& m) { lines.append(m); });
        const QImage first = paintOne(0xE999);
        paintOne(0xE999);
        paintOne(0xE998);
        return first;
    }();

    EXPECT_GT(inkPixels(a), 0);
    EXPECT_TRUE(lines.contains("[Icons] Unknown icon code point 0xE999: drawing a placeholder"));
    EXPECT_EQ(lines.count("[Icons] Unknown icon code point 0xE999: drawing a placeholder"), 1);
    // Three paints give two lines: 0xE999 logs on its first paint and stays quiet on the second,
    // and 0xE998 logs its own. The record of logged codes has to outlive a paint call, since
    // paintOne makes a new QPainter each time.
    EXPECT_EQ(lines.size(), 2);
}

TEST(IconPainter, MirroringFlipsTheGlyph) {
    const QImage plain = paintOne(0xE092); // arrow_back
    const QImage flipped = paintOne(0xE092, 24, true);
    // Rasterising a flipped glyph may shift anti-aliasing by a pixel; compare shapes, not bytes.
    auto differing = [](const QImage& a, const QImage& b) {
        int n = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                n += std::abs(qAlpha(a.pixel(x, y)) - qAlpha(b.pixel(x, y))) > 128;
        return n;
    };
    const int ink = inkPixels(plain);
    // The whole image is flipped for the comparison, which matches only if the glyph is mirrored
    // about the middle of the 32 pixel box.
    EXPECT_LT(differing(plain.mirrored(true, false), flipped), ink / 10);
    // Guards the check above: a symmetric or unflipped glyph would differ too little here.
    EXPECT_GT(differing(plain, flipped), ink / 4);
}

struct ResolveCase {
    std::optional<QString> stored;
    char32_t glyph;
};

TEST(ResolveMaterialIcon, StoredCodesGlyphsAndFallbacks) {
    // Missing, empty, non-integer, unknown and overflowing input falls back to 61585; 99999999999
    // does not fit in 32 bits. Known codes map to their glyph, and a glyph's own code such as
    // 59124 maps to itself.
    const ResolveCase cases[] = {
        {std::nullopt, 61585},           {QString(), 61585},         {QString("abc"), 61585},
        {QString("12.5"), 61585},        {QString("59715"), 59124},  {QString("59124"), 59124},
        {QString("57948"), 57948},       {QString("984763"), 62230}, {QString("1"), 61585},
        {QString("99999999999"), 61585}, {QString("61804"), 61804}, // the project dialog's starting icon survives a
                                                                    // save
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.value_or("<none>").toStdString());
        EXPECT_EQ(uint(resolveMaterialIcon(c.stored)), uint(c.glyph));
    }
    EXPECT_EQ(iconCodeTable().size(), 25u);
    EXPECT_EQ(uint(iconCodeTable().front().glyph), uint(defaultMaterialIcon));
}

} // namespace
