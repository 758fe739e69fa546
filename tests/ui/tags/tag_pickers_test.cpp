/*
 * Runs the tag pickers over a fake repository: the sheet, the popover, the quick-add chip and the
 * list driven by keys. Sheets and popovers open as overlays on the fixture's window and answer
 * through a callback, where a list of ids means Done and no value means closed another way.
 * Provider changes and Qt events only move on when settle() or runSync() is called, so the tests
 * do that between an action and its check. Some tests build a picker directly, without an overlay,
 * to look at its rows alone.
 */
#include "core/state/provider_container.h"
#include "features/tags/add_tag_picker.h"
#include "features/tags/quick_add_tags_chip.h"
#include "features/tags/tag_create_form.h"
#include "features/tags/tag_mutations.h"
#include "features/tags/tag_picker_sheet.h"
#include "features/tags/tag_providers.h"
#include "features/tags/tag_selector_popover.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/overlay/toast_controller.h"
#include "shared/components/scope/provider_scope.h"
#include "shared/components/search/search_field.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"
#include "support/tag_fixtures.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace korvella {
namespace {

using test::FakeTagRepository;
using test::makeTag;

// A window over a container whose tags come from a fake repository: work (a), home (b), errands (c).
class TagPickers : public ::testing::Test {
protected:
    TagPickers() {
        // "Homework" contains "work" with a different start and in mixed case, so one query can
        // match two tags.
        repository->tags = {makeTag("a", "work", "#3B82F6"), makeTag("b", "home"), makeTag("c", "Homework", "#EF4444")};
        window.resize(900, 700);
        setProviderScope(&window, container);
        window.show();
        settle();
    }
    // Flushing can post events and events can change providers, so the two alternate for a few
    // rounds. Only the fixture's own container is flushed.
    void settle() {
        for (int i = 0; i < 5; ++i) {
            container.flush();
            QApplication::processEvents();
        }
    }
    OverlayHost* host() { return OverlayHost::of(&window); }
    // Returns null if the top overlay holds something other than a sheet. The pointer is only good
    // while that sheet is open. Answers are appended to results, so a test that opens several
    // sheets reads the latest with back().
    TagPickerSheet* openSheet(TagPickerVariant variant, const QStringList& ids) {
        showTagPickerSheet(&window, container, variant, ids,
                           [this](std::optional<QStringList> r) { results.push_back(r); });
        settle();
        return qobject_cast<TagPickerSheet*>(host()->topOverlay()->content());
    }
    void type(TagPickerBody* body, const QString& text) {
        QLineEdit* input = body->searchField()->input();
        // Selecting everything first makes the typed text replace an earlier query instead of
        // extending it.
        input->selectAll();
        QTest::keyClicks(input, text);
        settle();
    }

    std::shared_ptr<FakeTagRepository> repository = std::make_shared<FakeTagRepository>();
    // Declared before the window and so destroyed after it, because the widgets in the window work
    // on this container.
    ProviderContainer container{tagRepositoryProvider.overrideWithValue(repository)};
    QWidget window;
    std::vector<std::optional<QStringList>> results;
};

TEST_F(TagPickers, DoneReturnsTheChoiceInOrderKeepingIdsOfNoTag) {
    // "x" belongs to no tag: it gets no row but must survive in the answer, so that editing does
    // not drop ids the list does not know.
    TagPickerSheet* sheet = openSheet(TagPickerVariant::note, {"b", "x"});
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->body()->rowLabels(), (QStringList{"work", "home", "Homework", "Create new tag"}));
    sheet->pressDone();
    settle();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], (QStringList{"b", "x"}));

    sheet = openSheet(TagPickerVariant::quickAdd, {"a"});
    // Taps toggle: from {a}, tapping home gives {a, b}, and tapping work takes a out again,
    // leaving {b}.
    EXPECT_TRUE(sheet->body()->tapTag("home"));
    EXPECT_TRUE(sheet->body()->tapTag("work"));
    sheet->pressDone();
    settle();
    EXPECT_EQ(results.back(), QStringList{"b"});
}

TEST_F(TagPickers, ASheetClosedAnyOtherWayGivesNothingAndDraggingStaysInItsBounds) {
    TagPickerSheet* sheet = openSheet(TagPickerVariant::note, {"a"});
    // A drag beyond the largest fraction is held at that fraction.
    sheet->dragTo(0.95);
    EXPECT_DOUBLE_EQ(sheet->heightFraction(), TagPickerSheet::maxFraction);
    sheet->dragTo(0.45);
    settle();
    // 0.45 of the 700 pixel window is 315; two pixels are allowed for rounding.
    EXPECT_NEAR(sheet->height(), 0.45 * window.height(), 2);
    // Dragged this low, the sheet closes itself and answers with no value. The sheet pointer is
    // not used after this.
    sheet->dragTo(0.2);
    settle();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], std::nullopt);

    openSheet(TagPickerVariant::note, {"a"});
    // Dismissing the overlay from outside gives the same answer as dragging it shut.
    host()->topOverlay()->dismiss();
    settle();
    EXPECT_EQ(results.back(), std::nullopt);
}

// The expected rows are kept apart because the popover adds a "No matches found" line where the
// sheet shows only the create row.
struct QueryCase {
    const char* query;
    QStringList sheetRows;
    QStringList popoverRows;
};

// Adds the parameter to the existing fixture; WithParamInterface brings no second test base class.
class TagQueries : public TagPickers, public ::testing::WithParamInterface<QueryCase> {};

TEST_P(TagQueries, NarrowTheListByNameInAnyCase) {
    TagPickerSheet* sheet = openSheet(TagPickerVariant::note, {});
    // The sheet gets its query through real key presses, the popover through setQuery(), so both
    // ways in are covered.
    type(sheet->body(), QString::fromUtf8(GetParam().query));
    EXPECT_EQ(sheet->body()->rowLabels(), GetParam().sheetRows) << GetParam().query;
    TagSelectorPopover popover(container, {}, {});
    popover.body()->setQuery(QString::fromUtf8(GetParam().query));
    EXPECT_EQ(popover.body()->rowLabels(), GetParam().popoverRows) << GetParam().query;
}

// Blanks around the query are ignored and case does not count: "  WoRk " finds work and Homework.
// A query of blanks alone narrows nothing, and the create row remains in each case.
INSTANTIATE_TEST_SUITE_P(
    Cases, TagQueries,
    ::testing::Values(
        QueryCase{"  WoRk ", {"work", "Homework", "Create new tag"}, {"work", "Homework", "Create new tag"}},
        QueryCase{
            "   ", {"work", "home", "Homework", "Create new tag"}, {"work", "home", "Homework", "Create new tag"}},
        QueryCase{"zzz", {"Create new tag"}, {"No matches found", "Create new tag"}}));

TEST_F(TagPickers, CreatingSendsTheTrimmedNameAndColourThenChoosesTheNewTag) {
    TagPickerSheet* sheet = openSheet(TagPickerVariant::note, {"a"});
    TagPickerBody* body = sheet->body();
    ASSERT_TRUE(body->tapCreateRow());
    settle();
    ASSERT_TRUE(body->createFormOpen());
    TagCreateForm* form = body->createForm();
    EXPECT_EQ(form->nameInput()->maxLength(), 100);
    QTest::keyClicks(form->nameInput(), QStringLiteral("  Errands  "));
    // Swatch 3 must arrive in the request as "#10B981".
    form->chooseSwatch(3);
    form->pressCreate();
    settle();
    ASSERT_EQ(repository->sentCreates.size(), 1);
    EXPECT_EQ(repository->sentCreates[0].name(), QStringLiteral("Errands"));
    EXPECT_EQ(repository->sentCreates[0].color(), QStringLiteral("#10B981"));
    EXPECT_EQ(repository->sentCreates[0].icon(), std::nullopt);
    EXPECT_EQ(body->rowLabels(), (QStringList{"work", "home", "Homework", "Errands", "Create new tag"}));
    // The new tag is added after the existing choice. Its id is taken from the request that was
    // sent, so the id is already set when the create goes out.
    EXPECT_EQ(body->selectedIds(), (QStringList{"a", *repository->sentCreates[0].id()}));
    // After a successful create the form closes and is reset to an empty name and the first
    // swatch, ready for the next tag.
    EXPECT_FALSE(body->createFormOpen());
    EXPECT_TRUE(form->name().isEmpty());
    EXPECT_EQ(form->chosenSwatch(), 0);

    // A blank name sends nothing.
    body->tapCreateRow();
    // Trimming leaves nothing of this name, so pressing Create must not add to the one request
    // already sent.
    QTest::keyClicks(form->nameInput(), QStringLiteral("   "));
    form->pressCreate();
    settle();
    EXPECT_EQ(repository->sentCreates.size(), 1);
}

// F6: a refused create is told in every variant; the form keeps what was typed, so Create can be pressed again.
TEST_F(TagPickers, ARefusedCreateShowsTheErrorAndKeepsTheForm) {
    repository->createOutcome = FakeTagRepository::Outcome::fail;
    // Holding the create gives the test a moment to look at the form while the request is under
    // way.
    repository->holdCreate = true;
    for (TagPickerVariant variant : {TagPickerVariant::quickAdd, TagPickerVariant::note}) {
        // A result that has been resolved would no longer hold, so each round needs a fresh one.
        repository->createHeld = test::PendingResult<void>();
        // Removes the toast of the previous round; otherwise the check below could pass on the old
        // one.
        container.read(toastProvider.notifier()).dismiss();
        TagPickerSheet* sheet = openSheet(variant, {});
        TagPickerBody* body = sheet->body();
        body->tapCreateRow();
        TagCreateForm* form = body->createForm();
        // 32767 is QLineEdit's own default, so the quick-add form sets no limit while the note
        // form stops at 100.
        EXPECT_EQ(form->nameInput()->maxLength(), variant == TagPickerVariant::note ? 100 : 32767);
        QTest::keyClicks(form->nameInput(), QStringLiteral("Garden"));
        form->pressCreate();
        settle();
        // Only the quick-add form shows itself as busy while the request is pending.
        EXPECT_EQ(form->busy(), variant == TagPickerVariant::quickAdd);
        repository->createHeld.resolve();
        settle();
        const std::optional<Toast> toast = container.read(toastProvider);
        ASSERT_TRUE(toast.has_value());
        EXPECT_EQ(toast->tone(), ToastTone::error);
        EXPECT_FALSE(form->busy());
        EXPECT_TRUE(body->createFormOpen());
        EXPECT_EQ(form->name(), QStringLiteral("Garden"));
        EXPECT_FALSE(body->creating());
        // Closes this sheet so that the next round starts without it.
        host()->topOverlay()->dismiss();
        settle();
    }
}

TEST_F(TagPickers, WhileTagsLoadOrFailNeitherTagsNorTheCreateRowAreOffered) {
    // Each state gets its own repository and container, so a failing and a never-ending load can
    // be checked side by side.
    auto down = std::make_shared<FakeTagRepository>();
    down->failLoad = true;
    auto slow = std::make_shared<FakeTagRepository>();
    slow->holdLoad = true;
    ProviderContainer failing{tagRepositoryProvider.overrideWithValue(down)};
    ProviderContainer loading{tagRepositoryProvider.overrideWithValue(slow)};
    TagSelectorPopover failed(failing, {"a"}, {});
    TagPickerBody sheetBody(failing, TagPickerVariant::note, {"a"});
    TagPickerBody waiting(loading, TagPickerVariant::note, {"a"});
    settle();
    // settle() flushes only the fixture's container, so this one needs its own flush before the
    // failure reaches the rows.
    failing.flush();
    QApplication::processEvents();
    // The popover words the failure for the user, while the sheet's body lists it as a plain
    // "error" row.
    EXPECT_EQ(failed.body()->rowLabels(), QStringList{"Error loading tags"});
    EXPECT_EQ(sheetBody.rowLabels(), QStringList{"error"});
    EXPECT_EQ(waiting.rowLabels(), QStringList{"loading"});
    // Without a create row there is nothing to tap, and the choice passed in is kept although its
    // tag is not known yet.
    EXPECT_FALSE(waiting.tapCreateRow());
    EXPECT_EQ(waiting.selectedIds(), QStringList{"a"});
    // Releases the held load while its container and picker still exist.
    slow->held.resolve();
}

TEST_F(TagPickers, ThePopoverReportsOnlyThroughDone) {
    // The anchor is a child of the window, so the popover opens in the same overlay host that
    // host() returns.
    QWidget* anchor = new QWidget(&window);
    anchor->setGeometry(40, 40, 120, 24);
    anchor->show();
    std::vector<std::optional<QStringList>> answers;
    showTagSelectorPopover(anchor, container, {"a", "b"},
                           [&answers](std::optional<QStringList> ids) { answers.push_back(ids); });
    settle();
    auto* popover = qobject_cast<TagSelectorPopover*>(host()->topOverlay()->content());
    ASSERT_NE(popover, nullptr);
    EXPECT_LE(popover->height(), TagSelectorPopover::maxHeight);
    EXPECT_EQ(popover->width(), TagSelectorPopover::panelWidth);
    // Both tags start out chosen, so this tap takes a out and Done reports {b}.
    popover->body()->tapTag("work");
    popover->pressDone();
    settle();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], QStringList{"b"});
    EXPECT_TRUE(host()->openOverlays().isEmpty());

    showTagSelectorPopover(anchor, container, {"a", "b"},
                           [&answers](std::optional<QStringList> ids) { answers.push_back(ids); });
    settle();
    popover = qobject_cast<TagSelectorPopover*>(host()->topOverlay()->content());
    popover->body()->tapTag("work");
    // The click goes to the widget around the popover, near the bottom right corner of the 900 by
    // 700 window and far from the anchor. It closes the popover and the tap on work is dropped.
    QTest::mouseClick(host()->topOverlay()->content()->parentWidget(), Qt::LeftButton, {}, QPoint(880, 680));
    settle();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[1], std::nullopt);
}

TEST_F(TagPickers, ATagCreatedInThePopoverIsReportedWithTheOthers) {
    // This callback takes a plain list, not an optional one: the popover itself calls it only for
    // Done, and the show function adds the answer for closing.
    TagSelectorPopover popover(container, {"b"}, [this](const QStringList& ids) { results.push_back(ids); });
    popover.body()->tapCreateRow();
    QTest::keyClicks(popover.body()->createForm()->nameInput(), QStringLiteral("Garden"));
    // Return in the name field creates the tag just as the button does.
    QTest::keyClick(popover.body()->createForm()->nameInput(), Qt::Key_Return);
    settle();
    ASSERT_EQ(repository->sentCreates.size(), 1);
    popover.pressDone();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], (QStringList{"b", *repository->sentCreates[0].id()}));
}

TEST_F(TagPickers, TheQuickAddChipShowsTheFirstKnownTagAndCountsTheOthers) {
    // Loads the tags first, so the chip can find names as soon as it is built.
    runSync(container.future(tagsProvider));
    QuickAddTagsChip chip(container, {"c", "b", "a"}, {});
    // The first tag is picked in the order of the tag list, not of the ids passed: c is given
    // first, but a ("work") leads the list. The other two ids become "+2".
    EXPECT_EQ(chip.nameText(), QStringLiteral("work"));
    EXPECT_EQ(chip.countText(), QStringLiteral("+2"));
    // Ids that match no tag give neither a name nor a count, and the chip shrinks to 28 pixels
    // wide.
    chip.setTagIds({"x", "y"});
    EXPECT_EQ(chip.nameText(), QString());
    EXPECT_EQ(chip.countText(), QString());
    EXPECT_EQ(chip.sizeHint().width(), 28);
}

// Id and name are the same text, as in "tag1", so a chosen id tells which row it was. With n at 0
// the list is empty.
QList<Tag> numbered(int n, const char* stem) {
    QList<Tag> out;
    for (int i = 1; i <= n; ++i) {
        // Kept in a local because makeTag() gets pointers into its buffer.
        const QByteArray id = QByteArray(stem) + QByteArray::number(i);
        out << makeTag(id.constData(), id.constData());
    }
    return out;
}

TEST_F(TagPickers, TheAddTagListShowsEightTagsAndItsKeysWrap) {
    repository->tags = numbered(12, "tag") + numbered(2, "other");
    runSync(container.future(tagsProvider));
    // The host and the picker share this controller: the test moves it as the host would, and the
    // picker acts on it.
    auto keys = std::make_shared<PopupKeyController>();
    std::vector<QString> chosen;
    std::vector<QString> created;
    AddTagPicker picker(
        container, QString(), [&chosen](const Tag& t) { chosen.push_back(t.id()); },
        [&created](const QString& q) { created.push_back(q); }, keys);
    // Fourteen tags exist but eight are shown; with an empty query there is no create row to add.
    EXPECT_EQ(picker.rowLabels().size(), 8);
    EXPECT_EQ(picker.itemCount(), 8);

    picker.setQuery(QStringLiteral("tag"));
    // Twelve tags match, eight of them are shown, and the create row makes nine.
    ASSERT_EQ(picker.rowLabels().size(), 9);
    EXPECT_EQ(picker.rowLabels().last(), QStringLiteral("Create \"#tag\""));
    for (int i = 0; i < 8; ++i)
        keys->next();
    // Eight steps from row 0 land on index 8, the create row, so choosing reports the query and no
    // tag.
    EXPECT_EQ(picker.highlighted(), 8);
    keys->choose();
    EXPECT_EQ(created, std::vector<QString>{"tag"});
    EXPECT_TRUE(chosen.empty());
    // Choosing leaves the highlight where it was, so one step on wraps from 8 to 0 and one step
    // back returns to 8.
    keys->next();
    EXPECT_EQ(picker.highlighted(), 0);
    keys->previous();
    EXPECT_EQ(picker.highlighted(), 8);

    picker.setQuery(QStringLiteral("ta"));
    // A changed query puts the highlight back on the first row; one step then reaches tag2.
    EXPECT_EQ(picker.highlighted(), 0);
    keys->next();
    keys->choose();
    EXPECT_EQ(chosen, std::vector<QString>{"tag2"});
    // A tap chooses its own row, whatever is highlighted.
    EXPECT_TRUE(picker.tapRow(0));
    EXPECT_EQ(chosen.back(), QStringLiteral("tag1"));
}

// Key moves ("n" next, "p" previous) before and after the host passes a new query (none: it keeps its own); then
// the highlight and what choose reports.
struct AddTagWrapCase {
    const char* label;
    int tags;             // named tag1, tag2, ...
    const char* query;    // the host's query at the start
    const char* before;   // moves
    const char* newQuery; // nullptr: unchanged
    const char* after;    // moves
    int highlighted;
    const char* chosen; // a tag id, "+<query>" for the create row, "" for nothing
};

// Any character other than 'n' moves back, and an empty string makes no move.
void moveKeys(PopupKeyController& keys, const char* moves) {
    for (const char* m = moves; *m; ++m)
        *m == 'n' ? keys.next() : keys.previous();
}

TEST_F(TagPickers, TheAddTagListsKeysWrapOverTheItemsItShows) {
    // Positions wrap over the items shown, not over the tags that exist: eight steps over eight
    // items end at 0. In the last case "tag1" matches tag1, tag10, tag11 and tag12, which makes
    // five items with the create row, so one step back from 0 lands on 4.
    const AddTagWrapCase cases[] = {
        {"previous from the first goes to the last of eight", 12, "", "p", nullptr, "", 7, "tag8"},
        {"next from the last of eight goes to the first", 12, "", "nnnnnnnn", nullptr, "", 0, "tag1"},
        {"a query adds the create row as the ninth item", 12, "tag", "p", nullptr, "", 8, "+tag"},
        {"past the create row comes the first tag", 12, "tag", "pn", nullptr, "", 0, "tag1"},
        {"a query matching nothing holds only the create row", 3, "zzz", "nnp", nullptr, "", 0, "+zzz"},
        {"one tag and no query: both moves stay on it", 1, "", "np", nullptr, "", 0, "tag1"},
        {"no tags and no query: nothing to move to or choose", 0, "", "npn", nullptr, "", 0, ""},
        {"a new query starts again at the first row", 12, "tag", "nnn", "tag1", "", 0, "tag1"},
        {"four matches and the create row wrap as five", 12, "tag", "nn", "tag1", "p", 4, "+tag1"},
    };
    for (const AddTagWrapCase& c : cases) {
        repository->tags = numbered(c.tags, "tag");
        // The container still holds the tags of the previous case; without this the future would
        // answer with them.
        container.invalidate(tagsProvider);
        runSync(container.future(tagsProvider));
        auto keys = std::make_shared<PopupKeyController>();
        // Fresh for each case, so it stays empty when nothing is chosen.
        QString chosen;
        // The "+" marks an answer from the create row, so it cannot be mistaken for a tag id of
        // the same text.
        AddTagPicker picker(
            container, QString::fromUtf8(c.query), [&chosen](const Tag& t) { chosen = t.id(); },
            [&chosen](const QString& q) { chosen = QStringLiteral("+") + q; }, keys);
        moveKeys(*keys, c.before);
        if (c.newQuery)
            picker.setQuery(QString::fromUtf8(c.newQuery));
        moveKeys(*keys, c.after);
        EXPECT_EQ(picker.highlighted(), c.highlighted) << c.label;
        keys->choose();
        EXPECT_EQ(chosen, QString::fromUtf8(c.chosen)) << c.label;
    }
}

TEST_F(TagPickers, TheAddTagListWithoutTagsOffersOnlyTheCreateRow) {
    repository->tags.clear();
    runSync(container.future(tagsProvider));
    auto keys = std::make_shared<PopupKeyController>();
    int created = 0;
    AddTagPicker picker(
        container, QString(), {}, [&created](const QString&) { ++created; }, keys);
    // This line is a message and not an item, so choosing does nothing until a query brings the
    // create row.
    EXPECT_EQ(picker.rowLabels(), QStringList{"No tags yet"});
    keys->choose();
    EXPECT_EQ(created, 0);
    picker.setQuery(QStringLiteral("x"));
    EXPECT_EQ(picker.rowLabels(), QStringList{"Create \"#x\""});
    keys->choose();
    EXPECT_EQ(created, 1);
}

} // namespace
} // namespace korvella
