/*
 * Builds note rows in a test window and checks what they show, what clicks, keys, swipes, sheets
 * and drags do to them, and which writes reach the fake server. A typical test makes its notes
 * with rowNote, hands them to start() together with areas or tags, then creates a row through
 * makeRow or makeDraggable. Input goes in as synthetic Qt events, and the outcome is read from the
 * row's accessors, the navigator's log, the topmost overlay, the toast or writes(). Order matters:
 * start() comes before the row is made, and settle() or advance() has to run before the result of
 * asynchronous work or an animation is read.
 */
#include "features/notes/draggable_note_row.h"
#include "features/notes/note_drop_zone.h"
#include "features/notes/note_list_item.h"
#include "features/notes/note_list_item_actions.h"
#include "features/notes/note_mutations.h"
#include "features/projects/location_picker.h"
#include "shared/components/drag/drag_controller.h"
#include "shared/components/menus/context_menu.h"
#include "shared/components/overlay/choice_dialog.h"
#include "shared/components/rows/keyboard_row.h"
#include "shared/components/rows/swipe_action_row.h"
#include "shared/components/search/icon_button.h"
#include "shared/components/text/highlighted_text.h"
#include "shared/components/text/mention_rich_text.h"
#include "shared/components/theme/app_colors.h"
#include "support/note_server_fakes.h"
#include "support/qt_printers.h"
#include "ui/notes/note_view_rig.h"

#include <QEnterEvent>
#include <QGraphicsEffect>
#include <QTest>

#include <gtest/gtest.h>

namespace korvella {
namespace {

using namespace std::chrono_literals;
using test::makeNote;

// A note updated at the rig's "now", so its meta line reads "Updated Today".
Note rowNote(const char* id, const char* title, std::optional<QString> content = std::nullopt) {
    // The id is decoded as Latin-1 but the title as UTF-8, so a title may hold non-ASCII text. The
    // fixed update time must stay on the same day as the rig's clock, or the expected "Updated
    // Today" no longer matches.
    return makeNote(QString::fromLatin1(id), QString::fromUtf8(title))
        .copyWith({.content = std::move(content), .updatedAt = DateTime::utc(2026, 3, 9, 9)});
}

// Home (#6B9DAE) with Work (no colour; its sub-project Side has none either) and Garden (#8CA381).
QList<AreaWithProjects> rowAreas() {
    // The tree is built as JSON and parsed by fromJson, so rows get areas in the form the parser
    // produces. Colours resolve upwards: Side has null, Work has null, so both end at Home's
    // #6B9DAE, while Garden stops at its own.
    Json home = test::areaTreeJson("a1", "Home", Json::array());
    home["color"] = "#6B9DAE";
    Json side = test::projectJson("s1", "Side", "a1", "p1");
    // Set before Side goes into Work's list: the list takes a copy, so a later change to this
    // variable would not reach the tree. The same holds for Work and Garden before they go into
    // Home.
    side["color"] = nullptr;
    Json work = test::projectNodeJson("p1", "Work", "a1", {side});
    work["color"] = nullptr;
    Json garden = test::projectNodeJson("p2", "Garden", "a1");
    garden["color"] = "#8CA381";
    home["projects"] = Json::array({work, garden});
    return {AreaWithProjects::fromJson(home)};
}

// Shared fixture of the row tests. The window, rig, navigator and container are inherited; this
// class adds row building, pointer input and access to the recorded writes. The parameterised
// suites derive from it to reuse those helpers.
class NoteRows : public test::NoteViewTest {
protected:
    // Returns a row that is bound, sized, shown and settled, ready for input. It lives in the test
    // window, so callers use the pointer without deleting it.
    NoteListItem* makeRow(const Note& note, NoteListItemOptions options = {}) {
        auto* row = new NoteListItem(container(), window.get());
        // Without a navigator from the caller the fixture's is used, so an opened note lands in
        // navigator.went. This applies at creation only: a test that calls bind() on the row again
        // passes the navigator itself.
        if (!options.navigator)
            options.navigator = &navigator;
        row->bind(note, std::move(options));
        // The height is asked for after bind(), because it depends on what the row has to show;
        // tag chips, for one, add a line.
        row->setGeometry(0, 0, window->width(), row->heightForWidth(window->width()));
        row->show();
        settle();
        return row;
    }
    // Sends the enter or leave event straight to the widget, leaving the real pointer where it is.
    // An enter event needs the same point in widget, window and screen coordinates, hence the two
    // mappings.
    static void hover(QWidget* target, bool in) {
        if (in) {
            const QPointF at(60, 20);
            QEnterEvent enter(at, target->mapTo(target->window(), at), target->mapToGlobal(at));
            QApplication::sendEvent(target, &enter);
        } else {
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(target, &leave);
        }
    }
    // Drags the row `dx` past the slop after which a swipe begins, so the row moves exactly `dx`.
    void swipe(NoteListItem* row, int dx) {
        SwipeActionRow* swipe = row->swipeRow();
        const int sign = dx > 0 ? 1 : -1;
        // Pressing at x 300 leaves room on the left: with a start distance of 10, a swipe of -80
        // begins at 290 and ends at 210, still at a positive x.
        const QPoint press(300, swipe->height() / 2);
        const QPoint begun = press + QPoint(sign * QApplication::startDragDistance(), 0);
        QTest::mousePress(swipe, Qt::LeftButton, {}, press);
        QTest::mouseMove(swipe, begun);
        // Travels in steps of 10 and then lands on dx exactly. For -79 the offsets run -10 to -70
        // and then -79; for 80 the loop already reaches 80 and the last move repeats it.
        for (int x = 10; x <= std::abs(dx); x += 10)
            QTest::mouseMove(swipe, begun + QPoint(sign * x, 0));
        QTest::mouseMove(swipe, begun + QPoint(dx, 0));
        // Released at the point of the last move, so that letting go adds no distance and a 79
        // pixel swipe stays below the threshold.
        QTest::mouseRelease(swipe, Qt::LeftButton, {}, begun + QPoint(dx, 0));
        settle();
    }
    // One line per write, method and path, such as "POST /notes/n1/pin". Bodies are not included;
    // a test that needs one reads rig->server.writes.
    QStringList writes() { return rig->server.writeLines(); }
};

// ---- what a row shows ----------------------------------------------------------------------------------------

struct NoteRowPlaceCase {
    const char* name;
    // Empty leaves the field out of the patch, so the note is not filed under an area. projectId
    // works the same way.
    std::optional<const char*> areaId;
    std::optional<const char*> projectId;
    const char* meta;
    std::optional<QColor> dot; // none: the default (the secondary text colour)
};

class NoteRowPlaces : public NoteRows, public ::testing::WithParamInterface<NoteRowPlaceCase> {};

// Each case files the note under an area, a project, both or neither. A project takes precedence
// in the label: with a1 and p1 together the row says "Work", not "Home".
TEST_P(NoteRowPlaces, ShowThePlaceBeforeTheLastChange) {
    const NoteRowPlaceCase& c = GetParam();
    Note::Patch patch;
    if (c.areaId)
        patch.areaId = QString::fromLatin1(*c.areaId);
    if (c.projectId)
        patch.projectId = QString::fromLatin1(*c.projectId);
    const Note note = rowNote("n1", "Plan").copyWith(std::move(patch));
    start({note}, rowAreas());
    NoteListItem* row = makeRow(note);
    // Decoded as UTF-8 because the expected text contains the "·" separator.
    EXPECT_EQ(row->metaText(), QString::fromUtf8(c.meta)) << c.name;
    // A note in the Inbox has no location label and so no dot whose colour could be compared.
    if (row->locationLabel().isEmpty())
        return;
    // The fallback is looked up through the row itself, so the comparison follows the theme that
    // the row is using.
    EXPECT_EQ(row->locationColor(), c.dot.value_or(AppColors::of(row).textSecondary)) << c.name;
}

// An id missing from the tree gives the generic word "Area" or "Project" and the default dot. In
// the last case a1 does exist, yet its colour is not borrowed for the unknown project. Test names
// are built from the index because gtest accepts only letters, digits and underscores there; the
// readable description is printed on failure instead.
INSTANTIATE_TEST_SUITE_P(
    Notes, NoteRowPlaces,
    ::testing::Values(NoteRowPlaceCase{"the Inbox shows no place", {}, {}, "Updated Today", {}},
                      NoteRowPlaceCase{"an area", "a1", {}, "Home · Updated Today", QColor(0x6B, 0x9D, 0xAE)},
                      NoteRowPlaceCase{"an area not in the tree", "gone", {}, "Area · Updated Today", {}},
                      NoteRowPlaceCase{"a project without colour takes its area's", "a1", "p1", "Work · Updated Today",
                                       QColor(0x6B, 0x9D, 0xAE)},
                      NoteRowPlaceCase{
                          "a project of its own colour", {}, "p2", "Garden · Updated Today", QColor(0x8C, 0xA3, 0x81)},
                      NoteRowPlaceCase{"a sub-project", {}, "s1", "Side · Updated Today", QColor(0x6B, 0x9D, 0xAE)},
                      NoteRowPlaceCase{"a project not in the tree", "a1", "gone", "Project · Updated Today", {}}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST_F(NoteRows, ATitleAndItsPreviewOrThePreviewsFirstLineAsTheTitle) {
    const Note titled = rowNote("a", "Groceries", QStringLiteral("Milk and **eggs**"));
    const Note untitled = rowNote("b", "", QStringLiteral("First line\nSecond line"));
    const Note empty = rowNote("c", "Only a title");
    start({titled, untitled, empty});

    NoteListItem* row = makeRow(titled);
    EXPECT_EQ(row->displayTitle(), QStringLiteral("Groceries"));
    EXPECT_TRUE(row->showsPreview());
    // The Markdown asterisks around "eggs" are gone: the preview is plain text.
    EXPECT_EQ(row->previewText(), QStringLiteral("Milk and eggs"));
    EXPECT_EQ(row->accessibleName(), QStringLiteral("Note: Groceries, Updated Today"));
    // The keyboard row is the widget that takes the focus, so it must carry the same accessible
    // name as the row around it.
    EXPECT_EQ(row->keyboardRow()->accessibleName(), row->accessibleName());

    // The same widget is bound again instead of making a new one, so bind() also has to clear what
    // the previous note left behind, here the visible preview of "Groceries".
    row->bind(untitled, {.navigator = &navigator});
    EXPECT_EQ(row->displayTitle(), QStringLiteral("First line"));
    EXPECT_FALSE(row->showsPreview()) << "the preview already gave the title";

    row->bind(empty, {.navigator = &navigator});
    EXPECT_FALSE(row->showsPreview());
}

TEST_F(NoteRows, ASearchHighlightsEveryOccurrenceAndAMissShowsTheTitleAsWithoutOne) {
    const Note plan = rowNote("a", "Plan the planning day");
    const Note linked = rowNote("b", "Call [@Ann](person:p1) back");
    start({plan, linked});

    // The padded, upper-case query must be trimmed and matched without regard to case. It then
    // hits "Plan" and the start of "planning", which makes two highlights.
    NoteListItem* row = makeRow(plan, {.searchQuery = QStringLiteral(" PLAN ")});
    ASSERT_EQ(row->titleView(), row->highlightTitle());
    EXPECT_EQ(row->highlightTitle()->highlights().size(), 2);

    // A query that does not match switches the row back from the highlighting title to the mention
    // title, and the former must be hidden or both would show. The link markup is reduced to its
    // visible text: "[@Ann](person:p1)" reads "@Ann".
    row->bind(linked, {.searchQuery = QStringLiteral("zebra"), .navigator = &navigator});
    ASSERT_EQ(row->titleView(), row->mentionTitle());
    EXPECT_FALSE(row->highlightTitle()->isVisible());
    ASSERT_EQ(row->mentionTitle()->tokens().size(), 1) << "mention chips as without a search";
    EXPECT_EQ(row->mentionTitle()->shownText(), QStringLiteral("Call @Ann back"));
}

TEST_F(NoteRows, TagsShowTheFirstThreeInTheTagListsOrderAndCountTheRest) {
    const Note note = rowNote("n1", "Tagged");
    start({note}, {},
          {test::makeTag("a", "alpha"), test::makeTag("b", "beta"), test::makeTag("c", "gamma"),
           test::makeTag("d", "delta"), test::makeTag("e", "epsilon")});
    // Waits for the tag list first. The missing chips checked below are then due to the note's own
    // tags not being cached, not to a list still loading.
    runSync(container().future(tagsProvider));
    NoteListItem* row = makeRow(note);
    EXPECT_TRUE(row->tagChipTexts().isEmpty()) << "no tags cached yet";
    // Measured while there are no chips, as the baseline for the height comparison at the same
    // width of 700.
    const int plain = row->heightForWidth(700);
    // The ids are given out of order on purpose: the chips must follow the tag list, giving alpha,
    // beta and gamma. Five tags minus three shown leaves "+2".
    tagNote(QStringLiteral("n1"), {"e", "c", "a", "d", "b"});
    EXPECT_EQ(row->tagChipTexts(), (QStringList{"alpha", "beta", "gamma", "+2"}));
    EXPECT_GT(row->heightForWidth(700), plain) << "the chips take their own line";
}

TEST_F(NoteRows, MoreOptionsAndTheHoverFillShowOnlyUnderThePointer) {
    const Note note = rowNote("n1", "Hover me");
    start({note});
    NoteListItem* row = makeRow(note);
    hover(row, false); // wherever an earlier test left the pointer
    EXPECT_FALSE(row->moreButton()->isVisible());
    // An alpha of 0 means that the row paints no fill of its own at rest.
    EXPECT_EQ(row->backgroundColor().alpha(), 0);
    hover(row, true);
    EXPECT_TRUE(row->moreButton()->isVisible());
    EXPECT_EQ(row->moreButton()->toolTip(), QStringLiteral("More options"));
    // Compared with a tolerance because a colour channel does not hold 0.03 exactly; values from
    // about 0.025 to 0.035 pass.
    EXPECT_NEAR(row->backgroundColor().alphaF(), 0.03, 0.005);
    hover(row, false);
    EXPECT_FALSE(row->moreButton()->isVisible());
}

// ---- taps, keys, sheet ---------------------------------------------------------------------------------------

TEST_F(NoteRows, ATapOpensTheNoteOrRunsTheHostsTap) {
    const Note note = rowNote("n1", "Open me");
    start({note});
    NoteListItem* row = makeRow(note);
    // The click goes to the swipe row, which handles the pointer for the row, and not to the
    // NoteListItem around it.
    QTest::mouseClick(row->swipeRow(), Qt::LeftButton, {}, QPoint(200, 20));
    EXPECT_EQ(navigator.went, QStringList{"push /notes/n1"});

    int tapped = 0;
    // A host's onTap replaces the navigation instead of adding to it, so navigator.went still
    // holds just the entry from the first click.
    row->bind(note, {.onTap = [&] { ++tapped; }, .navigator = &navigator});
    QTest::mouseClick(row->swipeRow(), Qt::LeftButton, {}, QPoint(200, 20));
    row->keyboardRow()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(row->keyboardRow(), Qt::Key_Return);
    QTest::keyClick(row->keyboardRow(), Qt::Key_Space);
    EXPECT_EQ(tapped, 3) << "a click, Enter and Space";
    EXPECT_EQ(navigator.went.size(), 1);
}

TEST_F(NoteRows, ALongPressOpensTheSheetOrRunsTheHostsLongPress) {
    const Note note = rowNote("n1", "Press me");
    const Note pinned = rowNote("n2", "Pinned").copyWith({.isPinned = true});
    start({note, pinned});
    NoteListItem* row = makeRow(note);
    // A right click takes the same path as a long press, which spares the test from waiting out a
    // press duration.
    QTest::mouseClick(row->swipeRow(), Qt::RightButton, {}, QPoint(200, 20));
    auto* sheet = topContent<ContextMenu>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->labels(), (QStringList{"Pin to top", "Move to…", "Tags", "Archive", "Delete"}));
    EXPECT_EQ(sheet->entries().last().textColor, warningRed);
    topOverlay()->dismiss();
    settle();
    EXPECT_TRUE(writes().isEmpty()) << "a dismissed sheet does nothing";

    // The entries can be computed from the note alone, so the pinned variant is checked without
    // opening a second sheet.
    EXPECT_EQ(NoteRowActions::noteRowSheetEntries(pinned).first().label, QStringLiteral("Unpin"));
    EXPECT_EQ(NoteRowActions::noteRowSheetEntries(pinned).first().iconColor, accentColor);

    int pressed = 0;
    // A host's onLongPress replaces the sheet: the callback runs once and no overlay opens.
    row->bind(note, {.onLongPress = [&] { ++pressed; }, .navigator = &navigator});
    QTest::mouseClick(row->swipeRow(), Qt::RightButton, {}, QPoint(200, 20));
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(topOverlay(), nullptr);
}

// The choice is the id of a sheet entry, as passed to choose(), not its label; the write is the
// complete line expected from writes().
struct NoteSheetChoiceCase {
    const char* choice;
    const char* write;
};

class NoteSheetChoices : public NoteRows, public ::testing::WithParamInterface<NoteSheetChoiceCase> {};

TEST_P(NoteSheetChoices, WriteTheNote) {
    const Note note = rowNote("n1", "Choose");
    start({note});
    NoteListItem* row = makeRow(note);
    row->showMenu();
    auto* sheet = topContent<ContextMenu>();
    ASSERT_NE(sheet, nullptr);
    sheet->choose(QString::fromLatin1(GetParam().choice));
    settle();
    // Comparing the whole list also proves that the choice sent exactly one request.
    EXPECT_EQ(writes(), QStringList{QString::fromLatin1(GetParam().write)});
}

INSTANTIATE_TEST_SUITE_P(Notes, NoteSheetChoices,
                         ::testing::Values(NoteSheetChoiceCase{"pin", "POST /notes/n1/pin"},
                                           NoteSheetChoiceCase{"archive", "POST /notes/n1/archive"}));

TEST_F(NoteRows, MoveOpensThePlacesAndMovesTheNoteThere) {
    const Note note = rowNote("n1", "Move me").copyWith({.projectId = QStringLiteral("p2")});
    start({note}, rowAreas());
    NoteListItem* row = makeRow(note);
    // Runs the action directly, without going through the sheet, so this test depends only on what
    // "move" itself does.
    NoteRowActions::perform(row, container(), note, QStringLiteral("move"));
    settle();
    auto* picker = topContent<LocationPicker>();
    ASSERT_NE(picker, nullptr);
    // Kept in a local list so that begin() and end() belong to the same container and the iterator
    // found below stays valid.
    const QList<LocationPickerRow> rows = picker->rows();
    const auto area = std::find_if(rows.begin(), rows.end(),
                                   [](const LocationPickerRow& r) { return r.kind == LocationPickerRow::Kind::area; });
    ASSERT_NE(area, rows.end());
    picker->choose(*area);
    settle();
    ASSERT_EQ(writes(), QStringList{"PUT /notes/n1"});
    // The assertion above has established that there is exactly one write, so index 0 exists.
    const Json& body = *rig->server.writes[0].data;
    // The note started in project p2. Choosing an area sends that area's id and leaves the project
    // key out altogether.
    EXPECT_EQ(body.value("area_id", std::string()), "a1") << "filed under the area alone";
    EXPECT_FALSE(body.contains("project_id"));
}

TEST_F(NoteRows, ARefusedWriteShowsItsErrorToast) {
    const Note note = rowNote("n1", "Fails");
    start({note});
    NoteListItem* row = makeRow(note);
    // Set before the swipe, so that the pin request itself is the one refused.
    rig->server.outcome = test::NoteWriteOutcome::failure;
    // 100 pixels is past the threshold of 80, so this swipe pins the note.
    swipe(row, 100);
    EXPECT_FALSE(rig->shownNote("n1")->isPinned()) << "put back";
    ASSERT_TRUE(toast());
    EXPECT_EQ(toast()->tone(), ToastTone::error);
    EXPECT_EQ(toast()->action().kind(), ToastAction::Kind::none) << "no Retry";
}

// ---- swipes --------------------------------------------------------------------------------------------------

struct NoteSwipeCase {
    // One swipe and its expected result. An empty write means that the swipe must not send a
    // request.
    const char* name;
    int dx; // > 0 towards the end edge
    const char* write;
};

class NoteSwipes : public NoteRows, public ::testing::WithParamInterface<NoteSwipeCase> {};

TEST_P(NoteSwipes, PinTowardsTheEndArchiveTowardsTheStartFromEightyPixels) {
    const NoteSwipeCase& c = GetParam();
    const Note note = rowNote("n1", "Swipe me");
    start({note});
    NoteListItem* row = makeRow(note);
    swipe(row, c.dx);
    const QString write = QString::fromLatin1(c.write);
    EXPECT_EQ(writes(), write.isEmpty() ? QStringList() : QStringList{write}) << c.name;
    // Press and release also make up a click, so this guards against a swipe, even one that falls
    // short, being taken for a tap.
    EXPECT_TRUE(navigator.went.isEmpty()) << "a swipe opens nothing";
}

// Both directions are tried on either side of the threshold: 79 sends nothing, 80 sends the write.
INSTANTIATE_TEST_SUITE_P(
    Notes, NoteSwipes,
    ::testing::Values(NoteSwipeCase{"79 towards the end", 79, ""}, NoteSwipeCase{"79 towards the start", -79, ""},
                      NoteSwipeCase{"80 towards the end pins", 80, "POST /notes/n1/pin"},
                      NoteSwipeCase{"110 towards the end pins", 110, "POST /notes/n1/pin"},
                      NoteSwipeCase{"80 towards the start archives", -80, "POST /notes/n1/archive"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// ---- delete --------------------------------------------------------------------------------------------------

TEST_F(NoteRows, DeleteAsksFirstAndUndoBringsTheSameNoteBack) {
    // The note carries an editor document, a project and a pin, so that an undo which rebuilt it
    // from its title alone would be noticed.
    const QString document = test::editorDocumentText({"Rich **text**"});
    const Note note = rowNote("n1", "Keep me")
                          .copyWith({.contentDelta = document, .projectId = QStringLiteral("p2"), .isPinned = true});
    // n0 stands in front of the deleted note, which lets the undo check cover the position as well
    // as the presence.
    start({rowNote("n0", "Before"), note});
    NoteListItem* row = makeRow(note);
    row->keyboardRow()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(row->keyboardRow(), Qt::Key_Delete);
    auto* dialog = topContent<ChoiceDialog>();
    ASSERT_NE(dialog, nullptr) << "the key asks before anything goes";
    EXPECT_EQ(dialog->title(), QStringLiteral("Delete note"));
    EXPECT_EQ(dialog->text(), QStringLiteral("Are you sure you want to delete this note?"));
    EXPECT_EQ(dialog->labels(), (QStringList{"Cancel", "Delete"}));
    EXPECT_EQ(rig->shownIds(), (QStringList{"n0", "n1"}));

    dialog->choose(QStringLiteral("cancel"));
    settle();
    EXPECT_EQ(rig->shownIds(), (QStringList{"n0", "n1"}));

    // The second attempt calls deleteNote() directly and meets the same dialog as the Delete key
    // did.
    row->deleteNote();
    topContent<ChoiceDialog>()->choose(QStringLiteral("delete"));
    settle();
    // The note leaves the list as soon as the dialog is confirmed, while the request is still held
    // back for the undo.
    EXPECT_EQ(rig->shownIds(), QStringList{"n0"});
    ASSERT_TRUE(toast());
    EXPECT_EQ(toast()->message(), QStringLiteral("Note deleted"));
    ASSERT_EQ(toast()->action().kind(), ToastAction::Kind::undo);
    // callback() returns the function and the second pair of parentheses runs it, as a press on
    // Undo would.
    toast()->action().callback()();
    settle();
    EXPECT_EQ(rig->shownIds(), (QStringList{"n0", "n1"})) << "back in its place";
    EXPECT_EQ(rig->shownNote("n1")->contentDelta(), document) << "the very note, its document too";
    // Lets the timers run on before looking at the writes. Without this, an empty list could
    // simply mean that the delete was still waiting to be sent.
    rig->timers.advance(30s);
    settle();
    EXPECT_TRUE(writes().isEmpty()) << "nothing was sent";
}

TEST_F(NoteRows, ARefusedDeleteBringsTheNoteBackWithOnlyTheErrorToast) {
    const Note note = rowNote("n1", "Refused");
    start({note});
    NoteListItem* row = makeRow(note);
    // The refusal is not felt until the undo window ends, because the request is sent only then.
    rig->server.outcome = test::NoteWriteOutcome::failure;
    row->deleteNote();
    topContent<ChoiceDialog>()->choose(QStringLiteral("delete"));
    settle();
    EXPECT_TRUE(rig->shownIds().isEmpty());
    // Advancing by exactly the undo window triggers the DELETE. Its failure puts the note back and
    // leaves the error toast as the current one.
    rig->timers.advance(NoteMutations::kUndoDeleteWindow);
    settle();
    EXPECT_EQ(writes(), QStringList{"DELETE /notes/n1"});
    EXPECT_EQ(rig->shownIds(), QStringList{"n1"});
    ASSERT_TRUE(toast());
    EXPECT_EQ(toast()->tone(), ToastTone::error);
    EXPECT_EQ(toastText(), QStringLiteral("Could not delete note. Please try again."));
}

// ---- entrance ------------------------------------------------------------------------------------------------

TEST(NoteRowEntryDelay, FiftyMillisecondsAPositionUpToAQuarterSecond) {
    // Pairs of position and expected milliseconds. Position 5 reaches the cap exactly (5 × 50 =
    // 250); position 6 would give 300 and position 400 would give 20,000, but both stay at 250.
    const std::pair<int, int> cases[] = {{0, 0}, {1, 50}, {2, 100}, {5, 250}, {6, 250}, {400, 250}};
    for (const auto& [position, ms] : cases)
        EXPECT_EQ(noteRowEntryDelay(position), std::chrono::milliseconds(ms)) << position;
}

TEST_F(NoteRows, EntersAfterItsDelayOncePerNote) {
    const Note note = rowNote("n1", "Enter");
    start({note});
    // Shared by both rows below: it remembers which notes have already entered, so it must outlive
    // a single row widget.
    auto entrances = std::make_shared<NoteRowEntrances>();
    NoteListItem* row = makeRow(note, {.entryDelay = 100ms, .entrances = entrances});
    // 90 of the 100 ms delay have passed, so the entrance must not have begun.
    advance(90);
    EXPECT_EQ(row->entranceProgress(), 0.0);
    // The missing 10 ms complete the delay, and the full duration on top brings the entrance to
    // its end.
    advance(10 + int(NoteListItem::kEntranceDuration.count()));
    EXPECT_EQ(row->entranceProgress(), 1.0);
    EXPECT_FALSE(row->swipeRow()->graphicsEffect()) << "a settled row paints without an effect";

    // A new widget for the same note, with the same delay and the same shared record. It stands at
    // full progress at once, without the clock being advanced.
    NoteListItem* recycled = makeRow(note, {.entryDelay = 100ms, .entrances = entrances});
    EXPECT_EQ(recycled->entranceProgress(), 1.0) << "a note enters once per list";
}

// ---- dragging ------------------------------------------------------------------------------------------------

class DraggableNoteRows : public NoteRows {
protected:
    // Counterpart of makeRow for draggable rows. It likewise binds before measuring, and top sets
    // the vertical position in the window.
    DraggableNoteRow* makeDraggable(const Note& note, int top = 0) {
        auto* row = new DraggableNoteRow(container(), window.get());
        row->bind(note, {.navigator = &navigator});
        row->setGeometry(0, top, window->width(), row->heightForWidth(window->width()));
        row->show();
        settle();
        return row;
    }
    // Starts a drag and leaves it running: no release is sent, so the test ends it through
    // cancel() or dropAt(). The handle shows only under the pointer, hence tests call hover()
    // first.
    static void pullHandle(DraggableNoteRow* row) {
        QWidget* handle = row->handle();
        const QPointF local = QRectF(handle->rect()).center();
        const QPointF global = handle->mapToGlobal(local);
        QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(handle, &press);
        // A move has no button of its own, but the left one must be listed as held or the handle
        // would see a plain hover. The 30 pixels downwards have to exceed the distance at which a
        // drag begins.
        QMouseEvent move(QEvent::MouseMove, local + QPointF(0, 30), global + QPointF(0, 30), Qt::NoButton,
                         Qt::LeftButton, {});
        QApplication::sendEvent(handle, &move);
    }
    DragSession* activeDrag() { return DragController::of(window.get())->active(); }
    // Flushes the container first, so that a change made by the drag just before is visible in the
    // value read.
    std::optional<Note> dragged() {
        container().flush();
        return container().read(draggedNoteProvider);
    }
    // In screen coordinates, which is what the drag session's moveTo() and dropAt() are given.
    static QPoint centre(QWidget* w) { return w->mapToGlobal(w->rect().center()); }
};

TEST_F(DraggableNoteRows, TheHandleShowsOnlyWhileHoveredAndOutsideSelection) {
    const Note note = rowNote("a", "Drag me");
    start({note});
    DraggableNoteRow* row = makeDraggable(note);
    // makeDraggable does not ask for this option, yet it must be on for the row inside.
    EXPECT_TRUE(row->row()->options().reserveHandleSpace);
    hover(row->row(), false); // wherever an earlier test left the pointer
    EXPECT_FALSE(row->handle()->isVisible());
    hover(row->row(), true);
    EXPECT_TRUE(row->handle()->isVisible());
    EXPECT_EQ(row->handle()->cursor().shape(), Qt::OpenHandCursor);
    hover(row->row(), false);
    EXPECT_FALSE(row->handle()->isVisible());
    // Binding again in selection mode must keep the handle hidden even while the pointer is over
    // the row.
    row->bind(note, {.selectionMode = true});
    hover(row->row(), true);
    EXPECT_FALSE(row->handle()->isVisible()) << "a selecting row is not dragged";
}

TEST_F(DraggableNoteRows, PullingTheHandleDragsTheNoteAtHalfOpacityUntilTheDragEnds) {
    const Note note = rowNote("a", "Drag me").copyWith({.isPinned = true});
    start({note});
    DraggableNoteRow* row = makeDraggable(note);
    hover(row->row(), true);
    pullHandle(row);
    DragSession* drag = activeDrag();
    ASSERT_TRUE(drag);
    ASSERT_TRUE(drag->payload().as<Note>());
    EXPECT_EQ(drag->payload().as<Note>()->id(), QStringLiteral("a")) << "the note itself is carried";
    ASSERT_TRUE(dragged());
    EXPECT_EQ(dragged()->id(), QStringLiteral("a"));
    // The fade is animated, so the opacity is read after its full duration.
    advance(int(DraggableNoteRow::fadeDuration.count()));
    EXPECT_DOUBLE_EQ(row->opacity(), 0.5);
    EXPECT_TRUE(row->isVisible()) << "the row stays in place";
    // Cancelling clears the dragged note right away, while the opacity needs another fade to
    // return to 1.0.
    drag->cancel();
    EXPECT_FALSE(dragged());
    advance(int(DraggableNoteRow::fadeDuration.count()));
    EXPECT_DOUBLE_EQ(row->opacity(), 1.0);
}

TEST_F(DraggableNoteRows, TheCardIsEightyFivePercentOfTheWindowUpTo500) {
    const Note note = rowNote("a", "Card");
    start({note});
    // 400 × 0.85 = 340 stays under the limit; 1400 × 0.85 = 1190 is cut to 500.
    EXPECT_EQ(DraggableNoteRow::dragCard(note, 400, window.get()).cardWidth, 340);
    EXPECT_EQ(DraggableNoteRow::dragCard(note, 1400, window.get()).cardWidth, 500);
}

TEST_F(DraggableNoteRows, AZoneOpensUnderADraggedNoteAndReportsItsOwnIndex) {
    const Note a = rowNote("a", "First");
    const Note b = rowNote("b", "Second");
    start({a, b});
    QStringList drops;
    // The zone gets index 2 and hands it to the callback unchanged, whatever the position of the
    // dragged note. The callback writes to a local list by reference, so a drop must happen within
    // this test.
    auto* zone = new NoteDropZone(
        container(), 2,
        [&](const Note& n, int index) { drops << n.id() + QStringLiteral(" at ") + QString::number(index); },
        window.get());
    // Placed at y 400, away from the row at the top, so moving to the zone's centre is a real
    // change of target.
    zone->setGeometry(0, 400, window->width(), NoteDropZone::restHeight);
    zone->show();
    DraggableNoteRow* row = makeDraggable(a);
    EXPECT_EQ(zone->zoneHeight(), NoteDropZone::restHeight);
    hover(row->row(), true);
    pullHandle(row);
    settle();
    ASSERT_TRUE(activeDrag());
    activeDrag()->moveTo(centre(zone));
    EXPECT_TRUE(zone->isHovered());
    // The hover state changes at once, but the height and the line grow by animation and are read
    // when it has ended.
    advance(int(NoteDropZone::animationDuration.count()));
    EXPECT_EQ(zone->zoneHeight(), NoteDropZone::openHeight);
    EXPECT_DOUBLE_EQ(zone->lineHeight(), 3.0);
    // Dropping reports the note, ends the drag and clears the zone's hover state, all checked
    // without further waiting.
    activeDrag()->dropAt(centre(zone));
    EXPECT_EQ(drops, QStringList{"a at 2"});
    EXPECT_FALSE(dragged());
    EXPECT_FALSE(zone->isHovered());
}

// The sheet of a row's "More options" gives the focus back where the keyboard can go on: the button hides with the
// sheet over it, so to the row around it, never to the bare window (where the shortcuts and typing went nowhere).
TEST_F(NoteRows, ClosingTheRowSheetGivesTheFocusBackToTheRow) {
    for (const bool pointerLeft : {false, true}) {
        SCOPED_TRACE(pointerLeft ? "the pointer left the row" : "the pointer stayed");
        const Note note = rowNote("n1", "Choose");
        start({note});
        // QApplication::focusWidget() returns null while the application has no active window, so
        // the focus checks below depend on this wait.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        NoteListItem* row = makeRow(note);
        hover(row, true);
        settle();
        QWidget* more = row->moreButton();
        ASSERT_TRUE(more->isVisible());
        QTest::mouseClick(more, Qt::LeftButton);
        settle();
        ASSERT_NE(topContent<ContextMenu>(), nullptr);
        // The pointer leaves while the sheet is open, so the button that opened it is hidden when
        // the sheet closes and cannot take the focus back.
        if (pointerLeft)
            hover(row, false);
        settle();
        // Escape goes to whichever widget has the focus, as a real key press would, so this also
        // needs the sheet to have taken it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        settle();
        ASSERT_EQ(topOverlay(), nullptr);
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        // The row itself or a widget inside it is accepted. The visibility check after it rules
        // out focus left on the hidden button.
        EXPECT_TRUE(focused == row || row->isAncestorOf(focused)) << focused->metaObject()->className();
        EXPECT_TRUE(focused->isVisible());
    }
}

} // namespace
} // namespace korvella
