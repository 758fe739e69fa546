/*
 * Checks the sidebar's favorite and filter rows and the drawer's filter row and section, first as
 * values, then as live widgets. The static look, glyph, dot and fill functions are called directly
 * with favorites and filters built from small JSON objects. The later tests put rows into a shown
 * window, send them mouse, key and hover events, and compare the words their callbacks append to a
 * shared list. Menus are looked up through the overlay host of that same window, which is also the
 * parent of the rows.
 */
#include "shared/components/menus/context_menu.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/sidebar/drawer_section.h"
#include "shared/components/sidebar/sidebar_favorite_row.h"
#include "shared/components/sidebar/sidebar_filter_row.h"
#include "shared/utils/color_utils.h"
#include "support/manual_frame_time.h"

#include <QApplication>
#include <QEnterEvent>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

namespace korvella {
namespace {

// Type is the sole part of the JSON that varies; title, colour, icon and completion are set on the
// resolved favorite directly and do not pass through parsing.
ResolvedFavorite rowFavorite(const char* type, const char* title, std::optional<QString> icon = std::nullopt,
                             std::optional<QString> color = std::nullopt, bool done = false) {
    const Favorite favorite = Favorite::fromJson(
        Json{{"id", "f1"}, {"entity_id", "e1"}, {"entity_type", type}, {"created_at", "2026-01-01T00:00:00Z"}});
    return {.favorite = favorite,
            .title = QString::fromUtf8(title),
            .color = std::move(color),
            .icon = std::move(icon),
            .route = QStringLiteral("/x/e1"),
            .isCompleted = done};
}

PinnedFilter rowFilter(std::optional<QString> color = std::nullopt) {
    Json json{{"id", "flt1"},
              {"name", "Urgent"},
              {"criteria", Json::object()},
              {"created_at", "2026-01-01T00:00:00Z"},
              {"updated_at", "2026-01-01T00:00:00Z"}};
    // Without a colour the key is left out of the object rather than written as null, so the
    // filter is parsed as one that has no colour entry.
    if (color)
        json["color"] = color->toStdString();
    return PinnedFilter::fromJson(json);
}

TEST(SidebarFavoriteRow, EveryKindHasAGlyphOfItsOwnAndAnIconWins) {
    // A set drops duplicates, so its size reaches 7 only if the seven types give seven different
    // glyphs.
    QSet<char32_t> glyphs;
    for (const char* type : {"project", "area", "person", "organization", "filter", "task", "note"})
        glyphs.insert(SidebarFavoriteRow::glyphFor(rowFavorite(type, "x")));
    EXPECT_EQ(glyphs.size(), 7);
    // The icon is held as decimal text, and 59715 is expected to come back as 59124, so the stored
    // number is translated and not simply cast to a code point.
    EXPECT_EQ(SidebarFavoriteRow::glyphFor(rowFavorite("project", "x", QStringLiteral("59715"))), char32_t(59124));
}

TEST(SidebarFavoriteRow, LookBySelectionCompletionHoverAndColour) {
    const AppColors& c = AppColors::light();
    using Look = SidebarFavoriteRow::Look;
    // The expected looks also fix which state wins. The "selected" case is hovered too, yet gets
    // the same 10 % accent as the unhovered selected one. The "done" case has a colour of its own,
    // yet expects the faded secondary colour in its place.
    const struct {
        const char* name;
        bool selected, hovered, done;
        std::optional<QString> color;
        Look look;
    } cases[] = {
        {"plain", false, false, false, std::nullopt, {QColor(), c.textSecondary, c.textPrimary, 400, false}},
        {"coloured and hovered",
         false,
         true,
         false,
         QStringLiteral("#6B9DAE"),
         {withOpacity(c.textPrimary, 0.03), QColor(0x6B, 0x9D, 0xAE), c.textPrimary, 400, false}},
        {"selected",
         true,
         true,
         false,
         std::nullopt,
         {withOpacity(accentColor, 0.10), accentColor, accentColor, 600, false}},
        {"done",
         false,
         false,
         true,
         QStringLiteral("#6B9DAE"),
         {QColor(), withOpacity(c.textSecondary, 0.4), withOpacity(c.textPrimary, 0.4), 400, true}},
        // Selected keeps the strike-through of a done task but takes the accent and the heavier weight.
        {"done and selected",
         true,
         false,
         true,
         std::nullopt,
         {withOpacity(accentColor, 0.10), accentColor, accentColor, 600, true}},
    };
    for (const auto& k : cases) {
        // Completion travels inside the favorite and selection inside the spec, while hover is
        // passed separately to lookFor.
        const SidebarFavoriteRow::Spec spec{rowFavorite("task", "x", std::nullopt, k.color, k.done), k.selected};
        EXPECT_EQ(SidebarFavoriteRow::lookFor(spec, k.hovered, c), k.look) << k.name;
    }
}

TEST(SidebarFilterRow, DotAndFillByState) {
    const AppColors& c = AppColors::dark();
    // The same filter colour is used selected and unselected: selection replaces the filter's own
    // colour with the accent.
    EXPECT_EQ(SidebarFilterRow::dotColor({rowFilter(QStringLiteral("#8CA381")), true}, c), accentColor);
    EXPECT_EQ(SidebarFilterRow::dotColor({rowFilter(QStringLiteral("#8CA381")), false}, c), QColor(0x8C, 0xA3, 0x81));
    // QColor knows "crimson" as a name, so the secondary text colour expected here means that
    // names are refused, just as a missing colour is.
    EXPECT_EQ(SidebarFilterRow::dotColor({rowFilter(QStringLiteral("crimson")), false}, c), c.textSecondary);
    EXPECT_EQ(SidebarFilterRow::dotColor({rowFilter(), false}, c), c.textSecondary);
    // Selected and hovered together give 0.10, not 0.10 plus 0.05: the selected fill replaces the
    // hover fill.
    EXPECT_EQ(SidebarFilterRow::fillFor(true, true), withOpacity(accentColor, 0.10));
    EXPECT_EQ(SidebarFilterRow::fillFor(false, true), withOpacity(accentColor, 0.05));
    // An invalid colour stands for no fill at the resting state.
    EXPECT_FALSE(SidebarFilterRow::fillFor(false, false).isValid());
}

// Unlike SidebarFilterRow, which falls back to the secondary text colour, the drawer's row falls
// back to the accent. Two of the rejected strings are ones QColor itself would accept: "red" as a
// name and "#808CA381" as alpha 0x80 followed by the colour.
TEST(DrawerFilterRow, TheDotTakesAHashAndSixDigitsElseTheAccent) {
    const struct {
        std::optional<QString> color;
        QColor dot;
    } cases[] = {
        {std::nullopt, accentColor},
        {QStringLiteral("#8CA381"), QColor(0x8C, 0xA3, 0x81)},
        {QStringLiteral("8CA381"), accentColor},
        {QStringLiteral("#808CA381"), accentColor},
        {QStringLiteral("red"), accentColor},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DrawerFilterRow::dotColor(rowFilter(c.color)), c.dot) << c.color.value_or("none").toStdString();
        // An eight-digit string read as alpha plus colour would give 128 here, so the dot must
        // stay opaque for the rejected inputs as well.
        EXPECT_EQ(DrawerFilterRow::dotColor(rowFilter(c.color)).alpha(), 255);
    }
}

TEST(DrawerSection, ShowsItsTitleInCapitalsAboveItsRows) {
    // The rows are made without a parent and the test does not delete them; it relies on the
    // section taking them over.
    auto* first = new QWidget;
    DrawerSection section(QStringLiteral("Saved Filters"), {first});
    EXPECT_EQ(section.shownTitle(), QStringLiteral("SAVED FILTERS"));
    section.addRow(new QWidget);
    // Child positions come from the layout, which runs when the section is shown, so the size and
    // show() must come before y() is read.
    section.resize(240, 200);
    section.show();
    EXPECT_EQ(section.rows().size(), 2);
    EXPECT_GE(first->y(), 12 + 12) << "below the title";
}

// Rows in a window, with their menus and their actions written down.
class SidebarMenuRows : public testing::ManualFrameTime {
protected:
    // The window is shown before a row is added because a child of a hidden window reports
    // isVisible() as false, whatever its own state, which would spoil the star button checks.
    void SetUp() override {
        ManualFrameTime::SetUp();
        window.resize(500, 400);
        window.show();
    }
    // Sends enter and leave straight to the row, so the result does not depend on where the real
    // pointer is. sendEvent() returns after the row has handled the event, so the state can be
    // checked on the next line.
    void hover(QWidget* row, bool on) {
        if (on) {
            QEnterEvent enter(QPointF(60, 18), QPointF(60, 18), row->mapToGlobal(QPointF(60, 18)));
            QApplication::sendEvent(row, &enter);
        } else {
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(row, &leave);
        }
    }
    Overlay* menu() { return OverlayHost::of(&window)->topOverlay(); }
    // Null both when no overlay is open and when the top one holds something other than a
    // ContextMenu, so asserting on it checks the kind of content too and guards the dereferences
    // that follow.
    ContextMenu* menuBody() { return menu() ? qobject_cast<ContextMenu*>(menu()->content()) : nullptr; }
    // The window is the row's parent and deletes it, so tests keep a plain pointer. Each callback
    // adds one word to heard, which lets a test compare the exact actions and their order.
    SidebarFavoriteRow* favoriteRow(SidebarFavoriteRow::Spec spec) {
        auto* row = new SidebarFavoriteRow(
            std::move(spec), [this] { heard << QStringLiteral("open"); }, [this] { heard << QStringLiteral("remove"); },
            &window);
        row->setGeometry(10, 10, 260, SidebarFavoriteRow::kHeight);
        row->show();
        return row;
    }
    // Placed at y 60, below the favorite row's place. The three callbacks go in the order open,
    // edit, delete, and each writes its own word, so a swapped pair would show up in heard.
    SidebarFilterRow* filterRow(bool selected) {
        auto* row = new SidebarFilterRow(
            {rowFilter(), selected}, [this] { heard << QStringLiteral("open"); },
            [this] { heard << QStringLiteral("edit"); }, [this] { heard << QStringLiteral("delete"); }, &window);
        row->setGeometry(10, 60, 260, SidebarFilterRow::kHeight);
        row->show();
        return row;
    }

    QWidget window;
    QStringList heard;
};

TEST_F(SidebarMenuRows, TheStarShowsOnlyWhileHoveredAndRemovesWithoutOpening) {
    SidebarFavoriteRow* row = favoriteRow({rowFavorite("note", "Plans"), false});
    EXPECT_FALSE(row->starButton()->isVisible());
    hover(row, true);
    ASSERT_TRUE(row->starButton()->isVisible());
    // The button lies inside the row, so a click that also reached the row would add "open" after
    // "remove" and fail the exact comparison below.
    QTest::mouseClick(row->starButton(), Qt::LeftButton, {}, row->starButton()->rect().center());
    EXPECT_EQ(heard, QStringList{"remove"});
    hover(row, false);
    EXPECT_FALSE(row->starButton()->isVisible());
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(100, 18));
    EXPECT_EQ(heard, (QStringList{"remove", "open"}));
}

TEST_F(SidebarMenuRows, ASecondaryClickOpensTheFavoriteMenuAtThePointer) {
    SidebarFavoriteRow* row = favoriteRow({rowFavorite("note", "Plans"), false});
    // Press and release are sent separately, because a single mouseClick() could not tell whether
    // the menu opened on the press or on the release.
    QTest::mousePress(row, Qt::RightButton, {}, QPoint(80, 18));
    EXPECT_FALSE(menu()) << "it opens on release";
    QTest::mouseRelease(row, Qt::RightButton, {}, QPoint(80, 18));
    ASSERT_TRUE(menuBody());
    EXPECT_EQ(menuBody()->labels(), QStringList{"Remove from favorites"});
    // Both sides are in window coordinates: the row sits at (10, 10), so its local point (80, 18)
    // becomes (90, 28).
    EXPECT_EQ(menu()->contentGeometry().topLeft(), row->mapTo(&window, QPoint(80, 18)));
    // Entries are chosen by their id, here "remove", and not by the label the user sees.
    menuBody()->choose(QStringLiteral("remove"));
    EXPECT_EQ(heard, QStringList{"remove"});
}

TEST_F(SidebarMenuRows, ALongPressOpensTheMenuWhereItBeganAndDoesNotOpenTheRow) {
    SidebarFavoriteRow* row = favoriteRow({rowFavorite("note", "Plans"), false});
    QTest::mousePress(row, Qt::LeftButton, {}, QPoint(70, 18));
    // The press has to be held until the menu appears, which takes real time. The 5000 ms are an
    // upper limit; the wait ends as soon as the menu is there.
    ASSERT_TRUE(QTest::qWaitFor([this] { return menuBody() != nullptr; }, 5000));
    EXPECT_EQ(menu()->contentGeometry().topLeft(), row->mapTo(&window, QPoint(70, 18)));
    // The button is still down when the menu opens, so the row gets this release afterwards and
    // must not take it as the end of an ordinary click.
    QTest::mouseRelease(row, Qt::LeftButton, {}, QPoint(70, 18));
    EXPECT_TRUE(heard.isEmpty()) << "the release after a long press opens nothing";
}

TEST_F(SidebarMenuRows, TheSelectedFilterRowOpensAgainAndNeverShowsMore) {
    SidebarFilterRow* row = filterRow(true);
    EXPECT_EQ(row->trailing(), SidebarFilterRow::Trailing::open);
    // Hover turns the trailing button of an unselected row into "more"; on a selected row "open"
    // has to stay.
    hover(row, true);
    EXPECT_EQ(row->trailing(), SidebarFilterRow::Trailing::open);
    QTest::mouseClick(row->trailingButton(), Qt::LeftButton, {}, row->trailingButton()->rect().center());
    EXPECT_EQ(heard, QStringList{"open"});
    EXPECT_FALSE(menu());
}

TEST_F(SidebarMenuRows, MoreOpensEditAndDeleteWhereItWasClicked) {
    SidebarFilterRow* row = filterRow(false);
    EXPECT_EQ(row->trailing(), SidebarFilterRow::Trailing::none);
    hover(row, true);
    ASSERT_EQ(row->trailing(), SidebarFilterRow::Trailing::more);
    QWidget* more = row->trailingButton();
    // An off-centre point is clicked so that a menu placed at the button's corner or centre would
    // not match the position expected below.
    QTest::mouseClick(more, Qt::LeftButton, {}, QPoint(5, 6));
    ASSERT_TRUE(menuBody());
    EXPECT_EQ(menu()->contentGeometry().topLeft(), more->mapTo(&window, QPoint(5, 6)));
    EXPECT_EQ(menuBody()->labels(), (QStringList{"Edit", "Delete"}));
    const ContextMenuEntry& del = menuBody()->entries().at(1);
    EXPECT_EQ(del.textColor, QColor(0xB0, 0x43, 0x2A));
    EXPECT_EQ(del.iconColor, QColor(0xB0, 0x43, 0x2A));
    menuBody()->choose(QStringLiteral("delete"));
    EXPECT_EQ(heard, QStringList{"delete"});
}

TEST_F(SidebarMenuRows, ADismissedFilterMenuNeitherEditsNorDeletes) {
    SidebarFilterRow* row = filterRow(false);
    QTest::mouseClick(row, Qt::RightButton, {}, QPoint(90, 18));
    ASSERT_TRUE(menu());
    QTest::keyClick(menuBody(), Qt::Key_Escape);
    // Either outcome counts as dismissed: no overlay at all, or one that is still present but no
    // longer open.
    EXPECT_FALSE(menu() && menu()->isOpen());
    EXPECT_TRUE(heard.isEmpty());
    // The menu key opens it too, and "edit" edits.
    QTest::keyClick(row, Qt::Key_Menu);
    ASSERT_TRUE(menuBody());
    menuBody()->choose(QStringLiteral("edit"));
    // The list was still empty after Escape, so a single "edit" shows that the dismissed menu did
    // not run anything late.
    EXPECT_EQ(heard, QStringList{"edit"});
}

TEST_F(SidebarMenuRows, TheDrawerFilterRowRunsItsTap) {
    auto* row = new DrawerFilterRow(
        rowFilter(), [this] { heard << QStringLiteral("tap"); }, &window);
    row->setGeometry(0, 200, 260, 44);
    row->show();
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    EXPECT_EQ(heard, QStringList{"tap"});
    // The spoken name is the filter's own name, which rowFilter() sets to "Urgent".
    EXPECT_EQ(row->accessibleName(), QStringLiteral("Urgent"));
}

} // namespace
} // namespace korvella
