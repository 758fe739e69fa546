/*
 * Checks the colour and icon choices at three levels: the static functions that work out a tile's
 * look, the form fields that hold the tiles, and the dialogs that return one answer through a
 * callback. Colour swatches start with a no-colour entry, so choice i sits at swatch i + 1, while
 * icon tiles share their index with the icon table. The fields report a tap and leave the mark to
 * the caller, whereas the dialogs tell a pick from a dismissal by whether the result is empty.
 */
#include "shared/components/icon/material_icon_resolver.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/pickers/icon_color_pickers.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/tiles/color_swatch_tile.h"
#include "shared/components/tiles/icon_choice_tile.h"
#include "shared/utils/color_utils.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace korvella {
namespace {

// Checks the count, both ends and one entry in between. Index 5, #6B9DAE, is the colour looked up
// again in the field test below.
TEST(ColorChoices, AreTheTwelveColoursInPickerOrder) {
    ASSERT_EQ(colorChoices().size(), 12u);
    EXPECT_EQ(colorToHex(colorChoices().front()), QStringLiteral("#AE5F4D"));
    EXPECT_EQ(colorToHex(colorChoices()[5]), QStringLiteral("#6B9DAE"));
    EXPECT_EQ(colorToHex(colorChoices().back()), QStringLiteral("#C79472"));
}

TEST(ColorSwatchTile, TheRingOfASelectedChoice) {
    const QColor text = AppColors::light().textPrimary;
    const QColor colour(0x8C, 0xA3, 0x81);
    // An empty ring means none is drawn. For a selected tile the fallback depends on the spec:
    // white for a plain colour, the border colour when given, the text colour when the fourth
    // value is set. Without a colour the accent is used even though black is given.
    const struct {
        const char* name;
        ColorSwatchTile::Spec spec;
        std::optional<QColor> ring;
    } cases[] = {
        {"unselected", {colour, false, std::nullopt}, std::nullopt},
        {"no border colour given: white", {colour, true, std::nullopt}, QColor(Qt::white)},
        {"the given border colour", {colour, true, QColor(Qt::black)}, QColor(Qt::black)},
        {"the dialog's text-coloured ring", {colour, true, std::nullopt, true}, text},
        {"no colour: the accent", {std::nullopt, true, QColor(Qt::black)}, accentColor},
        {"no colour, unselected", {std::nullopt, false}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ColorSwatchTile::ringColorFor(c.spec, text), c.ring) << c.name;
}

TEST(IconChoiceTile, SelectedTakesTheItemsColourOrTheAccent) {
    const QColor sidebar(0xEE, 0xEE, 0xEE);
    const QColor secondary(0x66, 0x66, 0x66);
    const QColor sage(0x8C, 0xA3, 0x81);
    using Look = IconChoiceTile::Look;
    // The item's colour counts only while selected: the idle case passes sage, yet its look holds
    // the sidebar colour, no second value and the red passed separately. Without that red, the
    // secondary colour takes its place.
    const struct {
        const char* name;
        IconChoiceTile::Spec spec;
        Look look;
    } cases[] = {
        {"selected without a colour", {61585, true}, {withOpacity(accentColor, 0.15), accentColor, accentColor}},
        {"selected in the item's colour", {61585, true, sage}, {withOpacity(sage, 0.15), sage, sage}},
        {"idle", {61585, false, sage, QColor(Qt::red)}, {sidebar, std::nullopt, QColor(Qt::red)}},
        {"idle in the theme's colour", {61585, false}, {sidebar, std::nullopt, secondary}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IconChoiceTile::lookFor(c.spec, sidebar, secondary), c.look) << c.name;
}

// Gives one flag per swatch in order, so indexOf(true) finds the first mark and count(true) shows
// whether there is more than one or none.
QList<bool> marks(const QList<ColorSwatchTile*>& swatches) {
    QList<bool> out;
    for (const ColorSwatchTile* s : swatches)
        out << s->spec().selected;
    return out;
}

// Returns the first selected index, or -1 when nothing is selected; later marks are not looked at.
int markedTile(const QList<IconChoiceTile*>& tiles) {
    for (int i = 0; i < tiles.size(); ++i)
        if (tiles[i]->spec().selected)
            return i;
    return -1;
}

TEST(ColorChoiceField, MarksTheMatchingSwatchAndReportsEveryTap) {
    QList<std::optional<QColor>> changes;
    ColorChoiceField field(
        std::nullopt, [&changes](std::optional<QColor> c) { changes << c; }, std::nullopt, QColor());
    field.resize(320, 200);
    field.show();
    // Twelve choices plus the leading no-colour swatch. This shift is why choice 5 is expected at
    // swatch 6, and a tap on swatch 2 reports choice 1.
    ASSERT_EQ(field.swatches().size(), 13);
    EXPECT_TRUE(field.swatches().front()->spec().selected) << "no colour marks the no-colour swatch";
    // A colour read back from its text matches its choice; one that is no choice marks nothing at all.
    field.setSelected(parseHexColor(QStringLiteral("#6b9dae")));
    EXPECT_EQ(marks(field.swatches()).indexOf(true), 6);
    field.setSelected(QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(marks(field.swatches()).count(true), 0);

    QTest::mouseClick(field.swatches()[2], Qt::LeftButton, {}, QPoint(16, 16));
    QTest::mouseClick(field.swatches()[0], Qt::LeftButton, {}, QPoint(16, 16));
    ASSERT_EQ(changes.size(), 2);
    EXPECT_EQ(changes[0], colorChoices()[1]);
    EXPECT_EQ(changes[1], std::nullopt);
    // The field was last set to a colour outside the choices. Two taps later still nothing is
    // marked, because only setSelected moves the mark.
    EXPECT_EQ(marks(field.swatches()).count(true), 0) << "the form passes the value back; the field keeps none";
}

// The form's chosen colour is marked by a text-coloured ring apart from the disc and a check on it, both clear
// in either theme whatever the colour.
TEST(ColorChoiceField, TheChosenColourIsMarkedClearlyInBothThemes) {
    // Choice 3 is read at swatch 4 because of the no-colour entry. The empty callback is fine
    // here, as nothing is tapped.
    ColorChoiceField field(colorChoices()[3], {}, std::nullopt, QColor());
    const ColorSwatchTile::Spec& chosen = field.swatches()[4]->spec();
    ASSERT_TRUE(chosen.selected);
    EXPECT_TRUE(chosen.markSelected);
    for (const AppColors& theme : {AppColors::light(), AppColors::dark()}) {
        const std::optional<QColor> ring = ColorSwatchTile::ringColorFor(chosen, theme.textPrimary);
        ASSERT_TRUE(ring);
        // The ring is measured against the theme's surface, while the check below is measured
        // against the colour it lies on, so each is compared with its own background.
        EXPECT_GE(contrastRatio(*ring, theme.surface), 3.0) << colorToHex(theme.surface).toStdString();
    }
    for (const QColor& colour : colorChoices())
        EXPECT_GE(contrastRatio(ColorSwatchTile::checkColorOn(colour), colour), 3.0)
            << colorToHex(colour).toStdString();
}

TEST(IconChoiceField, AStoredChoiceComesBackSelected) {
    // Row 12 of the table, saved as its glyph's decimal text and read back as a dialog reopens.
    const char32_t chosen = iconCodeTable()[11].glyph;
    const char32_t reread = resolveMaterialIcon(QString::number(quint32(chosen)));
    std::optional<char32_t> changed;
    // The reread glyph goes in as the selection, so a save and load that changed it would leave
    // tile 11 unmarked and fail below.
    IconChoiceField field(
        reread, std::nullopt, [&changed](char32_t g) { changed = g; }, QColor());
    field.resize(320, 400);
    field.show();
    ASSERT_EQ(field.tiles().size(), 25);
    EXPECT_EQ(markedTile(field.tiles()), 11);
    QTest::mouseClick(field.tiles()[3], Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(changed, iconCodeTable()[3].glyph);
    // A new tint must reach tiles that already exist, without building the field again.
    field.setTint(QColor(Qt::blue));
    EXPECT_EQ(field.tiles()[11]->spec().color, QColor(Qt::blue));
}

class PickerDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        window->resize(800, 700);
        // Owned by the window, which deletes it at the end. A test may delete it earlier, since Qt
        // then takes it off the parent's child list and it is not freed twice.
        context = new QWidget(window.get());
        window->show();
    }
    Overlay* top() { return OverlayHost::of(window.get())->topOverlay(); }
    std::unique_ptr<QWidget> window;
    QWidget* context = nullptr;
};

TEST_F(PickerDialogs, ChooseColorTellsNoColourFromDismissed) {
    // Two levels of optional keep the outcomes apart: an empty outer value means dismissed, a
    // result with an empty colour means the no-colour swatch, and a filled one carries the pick.
    std::vector<std::optional<ColorPickerResult>> results;
    // Looks up the content after each showing, because every call puts up a new dialog. Each one
    // adds one entry to results, three in all.
    const auto open = [&] {
        showColorPickerDialog(context, colorChoices()[0], [&results](auto r) { results.push_back(r); });
        return qobject_cast<ColorPickerDialog*>(top()->content());
    };
    ColorPickerDialog* dialog = open();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(marks(dialog->swatches()).indexOf(true), 1) << "the current colour is marked";
    EXPECT_EQ(dialog->accessibleName(), QStringLiteral("Choose color"));
    top()->dismiss();
    dialog = open();
    QTest::mouseClick(dialog->swatches()[0], Qt::LeftButton, {}, QPoint(18, 18));
    dialog = open();
    QTest::mouseClick(dialog->swatches()[4], Qt::LeftButton, {}, QPoint(18, 18));
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0], std::nullopt) << "dismissed: no result at all";
    EXPECT_EQ(results[1], ColorPickerResult{std::nullopt}) << "the no-colour swatch: a result without a colour";
    ASSERT_TRUE(results[2] && results[2]->color);
    EXPECT_EQ(colorToHex(*results[2]->color), colorToHex(colorChoices()[3]));
}

TEST_F(PickerDialogs, ChooseIconGivesTheTappedGlyphOrNothing) {
    std::vector<std::optional<char32_t>> results;
    // Glyph 2 of the table is marked at tile 2, with no shift, since the icon tiles have no
    // leading empty entry.
    showIconPickerDialog(context, std::nullopt, iconCodeTable()[2].glyph, [&results](auto r) { results.push_back(r); });
    auto* dialog = qobject_cast<IconPickerDialog*>(top()->content());
    ASSERT_TRUE(dialog);
    ASSERT_EQ(dialog->tiles().size(), 25);
    EXPECT_EQ(markedTile(dialog->tiles()), 2);
    EXPECT_EQ(dialog->tiles()[0]->spec().glyph, defaultMaterialIcon);
    EXPECT_EQ(dialog->tiles()[0]->width(), 44);
    QTest::mouseClick(dialog->tiles()[7], Qt::LeftButton, {}, QPoint(22, 22));
    showIconPickerDialog(context, std::nullopt, std::nullopt, [&results](auto r) { results.push_back(r); });
    // Escape goes to the dialog's content and must count as a dismissal, giving an empty result
    // and not the default icon.
    QTest::keyClick(top()->content(), Qt::Key_Escape);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0], iconCodeTable()[7].glyph);
    EXPECT_EQ(results[1], std::nullopt);
}

TEST_F(PickerDialogs, AnAnswerReachesOnlyAViewStillThere) {
    int heard = 0;
    showIconPickerDialog(context, std::nullopt, std::nullopt, [&heard](auto) { ++heard; });
    Overlay* overlay = top();
    // The overlay pointer is fetched first and stays usable, as the overlay does not go away with
    // the context widget. The dismissal then has no view left to answer, so the callback must stay
    // silent.
    delete context;
    overlay->dismiss();
    EXPECT_EQ(heard, 0);
}

} // namespace
} // namespace korvella
