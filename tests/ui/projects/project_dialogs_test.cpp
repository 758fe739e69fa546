/*
 * Opens the create and edit dialogs of areas and projects in a real window, drives them with
 * simulated keys and clicks, and checks what they hand back. The fixture's openers give each
 * dialog a callback that appends to one shared `answers` list, where an empty variant stands for
 * "no result". The open dialog is found as the content of the window's top overlay, so a test has
 * to open one first and close it before the next. Two tables cover the answers and the starting
 * state; the other tests cover blank names, cancelling, archiving, name length, icon colours and
 * codes, and a caller that is deleted while its dialog is open.
 */
#include "features/projects/project_dialogs.h"
#include "shared/components/icon/material_icon_resolver.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/pickers/icon_color_pickers.h"
#include "shared/components/tiles/color_swatch_tile.h"
#include "shared/components/tiles/icon_choice_tile.h"
#include "shared/utils/color_utils.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <variant>

namespace korvella {
namespace {

using AnyDialogResult = std::variant<std::monostate, AreaDialogResult, ProjectDialogResult, EditProjectResult>;

// Gives the index of the first marked tile, -1 when the grid has none marked and -2 when the
// dialog has no icon grid. The separate -2 lets a table expect the missing grid itself.
int markedIconTile(const NameColorIconDialog& dialog) {
    if (!dialog.iconField())
        return -2;
    const auto& tiles = dialog.iconField()->tiles();
    for (int i = 0; i < tiles.size(); ++i)
        if (tiles[i]->spec().selected)
            return i;
    return -1;
}

// Swatch 0 is "no colour", so the colour at index k of `colorChoices()` sits at swatch k + 1.
int markedSwatch(const NameColorIconDialog& dialog) {
    const auto& swatches = dialog.colorField()->swatches();
    for (int i = 0; i < swatches.size(); ++i)
        if (swatches[i]->spec().selected)
            return i;
    return -1;
}

// gtest's ASSERT needs a function that returns void, and here it leaves only this helper. The
// calling test goes on after a missing widget and fails at its own later checks.
void clickCentre(QWidget* widget) {
    ASSERT_TRUE(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

class ProjectDialogs : public ::testing::Test {
public:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        window->resize(900, 900);
        // Stands for the view that asks for a dialog. The window owns it as its parent.
        context = new QWidget(window.get());
        window->show();
    }
    Overlay* top() { return OverlayHost::of(window.get())->topOverlay(); }
    // Null when no overlay is open, and also when the top overlay holds something else.
    NameColorIconDialog* dialog() { return top() ? qobject_cast<NameColorIconDialog*>(top()->content()) : nullptr; }

    // Opens one of the four dialogs; every answer lands in `answers` (nothing is a monostate).
    template <class R> std::function<void(std::optional<R>)> recorder() {
        return [this](std::optional<R> result) {
            // An empty result is stored too, so a dialog that answers twice shows up as one entry
            // too many.
            answers.push_back(result ? AnyDialogResult(*result) : AnyDialogResult());
        };
    }
    void createArea() { showCreateAreaDialog(context, recorder<AreaDialogResult>()); }
    void editArea(const QString& name, const QString& color, const QString& icon) {
        showEditAreaDialog(context, QStringLiteral("a1"), name, color, icon, recorder<AreaDialogResult>());
    }
    void createProject(const QString& kind, const QString& parent) {
        showCreateProjectDialog(context, kind, parent, recorder<ProjectDialogResult>());
    }
    void editProject(const QString& name, const QString& color) {
        showEditProjectDialog(context, QStringLiteral("p1"), name, color, recorder<EditProjectResult>());
    }

    std::unique_ptr<QWidget> window;
    QWidget* context = nullptr;
    std::vector<AnyDialogResult> answers;
};

// What the user does in an open dialog: a name typed over the field, a swatch and a tile tapped (index into the
// field's own list; -1 leaves it alone), then the confirming button or Enter.
struct DialogSteps {
    // Without a name the field keeps its text, which differs from typing an empty one.
    std::optional<QString> name;
    int swatch = -1;
    int tile = -1;
    bool enter = false;
};

TEST_F(ProjectDialogs, EachDialogAnswersWhatWasChosen) {
    // The colour that the sub-project case expects for swatch 11, one place further on because of
    // the "no colour" swatch.
    const QString grey = colorToHex(colorChoices()[10]);
    // No colour has two forms in the answers: a create leaves the colour unset, while a confirmed
    // edit gives an empty text. The steps are filled in the order name, swatch, tile, Enter, so
    // `{std::nullopt, 0}` keeps the name and taps "no colour".
    const struct {
        const char* name;
        std::function<void(ProjectDialogs&)> open;
        DialogSteps steps;
        AnyDialogResult expected;
    } cases[] = {
        {"create area, untouched colour and icon: no colour, the default icon's code",
         [](ProjectDialogs& t) { t.createArea(); },
         {QStringLiteral("  Work  ")},
         AreaDialogResult{QStringLiteral("Work"), std::nullopt, QStringLiteral("58055")}},
        {"create area with a colour and an icon: the colour's text and the icon's table code",
         [](ProjectDialogs& t) { t.createArea(); },
         {QStringLiteral("Home"), 3, 4},
         AreaDialogResult{QStringLiteral("Home"), QStringLiteral("#C9AB52"), QStringLiteral("58713")}},
        {"create area submitted with Enter",
         [](ProjectDialogs& t) { t.createArea(); },
         {QStringLiteral("Errands"), -1, -1, true},
         AreaDialogResult{QStringLiteral("Errands"), std::nullopt, QStringLiteral("58055")}},
        {"edit area, the no-colour swatch: an empty colour text; the icon stays",
         [](ProjectDialogs& t) {
             t.editArea(QStringLiteral("Home"), QStringLiteral("#6B9DAE"), QStringLiteral("58136"));
         },
         {std::nullopt, 0},
         AreaDialogResult{QStringLiteral("Home"), QStringLiteral(""), QStringLiteral("58136")}},
        {"edit area, untouched: the same name, colour and icon",
         [](ProjectDialogs& t) {
             // The colour goes in with small letters and comes back with capitals, so an untouched
             // edit returns the same colour but not always the same spelling.
             t.editArea(QStringLiteral("Home"), QStringLiteral("#6b9dae"), QStringLiteral("58136"));
         },
         {},
         AreaDialogResult{QStringLiteral("Home"), QStringLiteral("#6B9DAE"), QStringLiteral("58136")}},
        {"edit area, an unknown stored icon left alone is kept",
         [](ProjectDialogs& t) { t.editArea(QStringLiteral("Old"), QString(), QStringLiteral("12345")); },
         {},
         AreaDialogResult{QStringLiteral("Old"), QStringLiteral(""), QStringLiteral("12345")}},
        {"edit area, an unknown stored icon replaced by a chosen one",
         [](ProjectDialogs& t) { t.editArea(QStringLiteral("Old"), QString(), QStringLiteral("12345")); },
         {std::nullopt, -1, 5},
         AreaDialogResult{QStringLiteral("Old"), QStringLiteral(""), QStringLiteral("58276")}},
        {"edit area, a glyph code outside the table left alone is kept",
         [](ProjectDialogs& t) { t.editArea(QStringLiteral("Lists"), QString(), QStringLiteral("61804")); },
         {},
         AreaDialogResult{QStringLiteral("Lists"), QStringLiteral(""), QStringLiteral("61804")}},
        {"create project, untouched icon: the default icon's table code",
         [](ProjectDialogs& t) { t.createProject(QStringLiteral("area"), QStringLiteral("Work")); },
         {QStringLiteral(" Launch ")},
         ProjectDialogResult{QStringLiteral("Launch"), std::nullopt, QStringLiteral("58055")}},
        {"create sub-project with a colour and an icon",
         [](ProjectDialogs& t) { t.createProject(QStringLiteral("project"), QStringLiteral("Launch")); },
         {QStringLiteral("Phase 1"), 11, 24},
         ProjectDialogResult{QStringLiteral("Phase 1"), grey, QStringLiteral("59448")}},
        {"edit project, untouched",
         [](ProjectDialogs& t) { t.editProject(QStringLiteral("Site"), QStringLiteral("#AE5F4D")); },
         {},
         EditProjectResult{QStringLiteral("Site"), QStringLiteral("#AE5F4D"), false}},
        {"edit project, renamed and the no-colour swatch",
         [](ProjectDialogs& t) { t.editProject(QStringLiteral("Site"), QStringLiteral("#AE5F4D")); },
         {QStringLiteral("Web site "), 0},
         EditProjectResult{QStringLiteral("Web site"), QStringLiteral(""), false}},
        {"edit project without a colour stays without one",
         [](ProjectDialogs& t) { t.editProject(QStringLiteral("Site"), QString()); },
         {},
         EditProjectResult{QStringLiteral("Site"), QStringLiteral(""), false}},
    };
    for (const auto& c : cases) {
        // Every case needs an empty list, because exactly one answer is expected below.
        answers.clear();
        c.open(*this);
        NameColorIconDialog* open = dialog();
        ASSERT_TRUE(open) << c.name;
        // The field is cleared first, since typing would otherwise add to the name an edit starts
        // with. The typed text may have blanks around it: "  Work  " has to come back as "Work".
        if (c.steps.name) {
            open->nameField()->clear();
            QTest::keyClicks(open->nameField(), *c.steps.name);
        }
        if (c.steps.swatch >= 0)
            clickCentre(open->colorField()->swatches()[c.steps.swatch]);
        if (c.steps.tile >= 0)
            clickCentre(open->iconField()->tiles()[c.steps.tile]);
        if (c.steps.enter)
            QTest::keyClick(open->nameField(), Qt::Key_Return);
        else
            clickCentre(open->confirmButton());
        // Has to be an ASSERT, because the next line reads the first answer and would go past the
        // end of an empty list.
        ASSERT_EQ(answers.size(), 1u) << c.name;
        EXPECT_EQ(answers[0], c.expected) << c.name;
        // The dialog must be gone before the next case opens its own, as `dialog()` looks only at
        // the top overlay.
        EXPECT_FALSE(top()) << c.name << ": the dialog closed";
    }
}

TEST_F(ProjectDialogs, TheyStartFromWhatTheyAreGiven) {
    const struct {
        const char* name;
        std::function<void(ProjectDialogs&)> open;
        QString title;
        QString hint;
        QString parentLine;
        QString text;
        // Index in the dialog's swatches, where 0 is "no colour"; a stored text that is no colour
        // is expected to mark 0 as well.
        int swatch;
        int tile; // -2: no icon grid
    } cases[] = {
        {"create area", [](ProjectDialogs& t) { t.createArea(); }, "Create area", "e.g., Work, Personal", "", "", 0, 0},
        {"edit area",
         [](ProjectDialogs& t) {
             // This colour is expected at swatch 8, which is index 7 of the colour list.
             t.editArea(QStringLiteral("Home"), QStringLiteral("#7B77A0"), QStringLiteral("57812"));
         },
         "Edit area", "e.g., Work, Personal", "", "Home", 8, 17},
        {"edit area whose stored icon the table lacks: the icon it shows, the default",
         [](ProjectDialogs& t) { t.editArea(QStringLiteral("Home"), QStringLiteral("nonsense"), QStringLiteral("x")); },
         "Edit area", "e.g., Work, Personal", "", "Home", 0, 0},
        {"create project under an area",
         [](ProjectDialogs& t) { t.createProject(QStringLiteral("area"), QStringLiteral("Work")); }, "Create Project",
         "e.g., Marketing, Development", "In Work", "", 0, 0},
        {"create sub-project",
         [](ProjectDialogs& t) { t.createProject(QStringLiteral("project"), QStringLiteral("Launch")); },
         "Create Sub-project", "e.g., Phase 1, Research", "In Launch", "", 0, 0},
        {"edit project", [](ProjectDialogs& t) { t.editProject(QStringLiteral("Site"), QStringLiteral("#C79472")); },
         "Edit Project", "e.g., Marketing, Development", "", "Site", 12, -2},
    };
    for (const auto& c : cases) {
        c.open(*this);
        NameColorIconDialog* open = dialog();
        ASSERT_TRUE(open) << c.name;
        EXPECT_EQ(open->form().title, c.title) << c.name;
        EXPECT_EQ(open->nameField()->placeholderText(), c.hint) << c.name;
        EXPECT_EQ(open->form().parentLine, c.parentLine) << c.name;
        EXPECT_EQ(open->nameField()->text(), c.text) << c.name;
        EXPECT_EQ(markedSwatch(*open), c.swatch) << c.name;
        EXPECT_EQ(markedIconTile(*open), c.tile) << c.name;
        EXPECT_EQ(window->focusWidget(), open->nameField()) << c.name << ": the name field has the focus";
        // A tile of -2 also serves as the sign for the project edit, so the archive button has to
        // be present there and absent in the other five cases.
        EXPECT_EQ(bool(open->archiveButton()), c.tile == -2) << c.name << ": only the project edit can archive";
        // Closes the dialog without an answer, which still adds an empty entry; the six cases give
        // the six entries checked after the loop.
        top()->dismiss();
    }
    EXPECT_EQ(answers.size(), 6u);
}

TEST_F(ProjectDialogs, ABlankNameKeepsTheDialogOpen) {
    createArea();
    NameColorIconDialog* open = dialog();
    ASSERT_TRUE(open);
    // Blanks alone count as no name. Both ways of confirming, the button and Enter, are tried on
    // them.
    QTest::keyClicks(open->nameField(), QStringLiteral("   "));
    clickCentre(open->confirmButton());
    QTest::keyClick(open->nameField(), Qt::Key_Return);
    EXPECT_TRUE(answers.empty());
    // Compared with the same pointer, so a dialog that closed and opened again would fail as well.
    ASSERT_EQ(dialog(), open) << "still open";
    clickCentre(open->cancelButton());
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], AnyDialogResult()) << "Cancel answers nothing";
}

TEST_F(ProjectDialogs, CancelAndDismissalAnswerNothingOnce) {
    const std::function<void(ProjectDialogs&)> opens[] = {
        [](ProjectDialogs& t) { t.createArea(); },
        [](ProjectDialogs& t) { t.editArea(QStringLiteral("Home"), QString(), QString()); },
        [](ProjectDialogs& t) { t.createProject(QStringLiteral("area"), QStringLiteral("Work")); },
        [](ProjectDialogs& t) { t.editProject(QStringLiteral("Site"), QString()); },
    };
    for (const auto& open : opens) {
        // Each dialog is opened three times and left by Cancel, by Escape and by dismissing its
        // overlay. Four dialogs times three ways make the 12 answers below, so none may stay
        // silent or answer twice.
        open(*this);
        QTest::keyClicks(dialog()->nameField(), QStringLiteral("Typed"));
        clickCentre(dialog()->cancelButton());
        open(*this);
        // Escape goes to the name field, so it has to close the dialog even while the user is
        // typing.
        QTest::keyClick(dialog()->nameField(), Qt::Key_Escape);
        open(*this);
        top()->dismiss();
    }
    ASSERT_EQ(answers.size(), 12u);
    for (const AnyDialogResult& answer : answers)
        EXPECT_EQ(answer, AnyDialogResult());
    EXPECT_FALSE(top());
}

TEST_F(ProjectDialogs, ArchiveAnswersAtOnceEvenWithoutAName) {
    editProject(QStringLiteral("Site"), QStringLiteral("#AE5F4D"));
    NameColorIconDialog* open = dialog();
    ASSERT_TRUE(open);
    EXPECT_FALSE(open->iconField()) << "no icon picker in the project edit";
    // An empty name blocks the confirming button but must not block archiving.
    open->nameField()->clear();
    clickCentre(open->colorField()->swatches()[3]);
    clickCentre(open->archiveButton());
    ASSERT_EQ(answers.size(), 1u);
    // The tapped swatch is dropped: an archive answer carries no colour, only the flag and the
    // name as it stands.
    EXPECT_EQ(answers[0], AnyDialogResult(EditProjectResult{QString(), std::nullopt, true}));
    EXPECT_FALSE(top());
}

TEST_F(ProjectDialogs, OnlyTheProjectCreateLimitsTheName) {
    const QString longName(260, QLatin1Char('n'));
    createProject(QStringLiteral("area"), QStringLiteral("Work"));
    QTest::keyClicks(dialog()->nameField(), longName);
    // Of the 260 typed characters the field keeps the first 200; the project edit below takes all
    // 260.
    EXPECT_EQ(dialog()->nameField()->text().size(), 200);
    top()->dismiss();
    editProject(QString(), QString());
    QTest::keyClicks(dialog()->nameField(), longName);
    EXPECT_EQ(dialog()->nameField()->text().size(), 260);
    top()->dismiss();
}

TEST_F(ProjectDialogs, TheIconTilesTakeTheChosenColour) {
    createArea();
    NameColorIconDialog* open = dialog();
    EXPECT_EQ(open->iconField()->tiles()[0]->spec().color, std::nullopt) << "the accent while no colour is chosen";
    clickCentre(open->colorField()->swatches()[6]);
    // Swatch 6 stands for colour 5, because swatch 0 is "no colour".
    EXPECT_EQ(open->iconField()->tiles()[0]->spec().color, colorChoices()[5]);
    EXPECT_EQ(markedSwatch(*open), 6);
    top()->dismiss();
}

// Every tile chosen, saved and opened again marks the same tile, and the sidebar's reader shows its glyph.
TEST_F(ProjectDialogs, AChosenIconComesBackMarked) {
    for (int i = 0; i < int(iconCodeTable().size()); ++i) {
        // The second dialog of each round is dismissed and adds an empty answer, so the list is
        // cleared before the next round counts.
        answers.clear();
        editArea(QStringLiteral("Home"), QString(), QString());
        clickCentre(dialog()->iconField()->tiles()[i]);
        clickCentre(dialog()->confirmButton());
        ASSERT_EQ(answers.size(), 1u);
        const QString stored = std::get<AreaDialogResult>(answers[0]).icon;
        // Tile i has to store a code that resolves to the glyph of table entry i, so the tiles
        // must keep the order of the icon table.
        EXPECT_EQ(resolveMaterialIcon(stored), iconCodeTable()[std::size_t(i)].glyph) << i;
        // The stored code goes back in as the area's icon; marking another tile than i would mean
        // that saving and reopening changes the choice.
        editArea(QStringLiteral("Home"), QString(), stored);
        EXPECT_EQ(markedIconTile(*dialog()), i);
        top()->dismiss();
    }
}

TEST_F(ProjectDialogs, NothingReachesAViewThatWentAway) {
    createArea();
    Overlay* overlay = top();
    // A valid name is needed here: with a blank one the confirm would be refused anyway, and the
    // empty `answers` would prove nothing.
    QTest::keyClicks(dialog()->nameField(), QStringLiteral("Work"));
    NameColorIconDialog* open = dialog();
    // The asking view goes away while its dialog is open. Deleting it also takes it out of the
    // window's children, so the window will not delete it again.
    delete context;
    context = nullptr;
    // Confirms on the pointer taken earlier. The callback must not run any more, because the view
    // it would answer to is gone.
    open->confirm();
    EXPECT_TRUE(answers.empty());
    EXPECT_FALSE(overlay && overlay->isOpen());
}

} // namespace
} // namespace korvella
