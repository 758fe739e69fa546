/*
 * Clicks and types its way through the field for picking areas and projects, against an editor
 * that holds the selected ids. A click reaches the editor through the callbacks of its input, the
 * editor flips the id and hands the field a new input, and the field updates its button, chips and
 * picker from that. The tests check the logged toggles, the resulting ids and what the widgets
 * then show.
 */
#include "shared/components/filters/areas_projects_field.h"
#include "shared/components/filters/filter_editor_parts.h"
#include "support/location_fixtures.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace korvella {
namespace {

// A saved-filter editor holding the two sets: every toggle changes them and rebuilds the field.
struct AreasProjectsEditor {
    // Adds an area without projects to the fixtures, so that the expander test has a row with
    // nothing to expand.
    AreasProjectsEditor() {
        areas = test::locationAreas();
        areas.append(test::locationArea("errands", "Errands", nullptr, nullptr, {}));
        field = new AreasProjectsField(input(), &window);
        field->setGeometry(0, 0, 420, 400);
        window.resize(420, 400);
        window.show();
    }
    // The input is a snapshot of the sets, so it must be built anew after each change. Its
    // callbacks capture this, so the editor must stay in place while the field holds them.
    AreasProjectsInput input() {
        AreasProjectsInput in;
        in.areas = areas;
        in.areaIds = areaIds;
        in.projectIds = projectIds;
        in.onToggleArea = [this](const QString& id) {
            toggled << QStringLiteral("area:") + id;
            flip(areaIds, id);
        };
        in.onToggleProject = [this](const QString& id) {
            toggled << QStringLiteral("project:") + id;
            flip(projectIds, id);
        };
        return in;
    }
    void flip(QStringList& set, const QString& id) {
        // removeOne returns false when the id was not there, and then it is added. setInput runs
        // while the field is still handling the click that led here, so the picker has to outlive
        // the update.
        if (!set.removeOne(id))
            set.append(id);
        field->setInput(input());
    }
    // Carries out pending deferred deletes, which would otherwise wait for an event loop; no test
    // here runs one.
    void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    QList<AreaWithProjects> areas;
    QStringList areaIds;
    QStringList projectIds;
    QStringList toggled;
    QWidget window;
    AreasProjectsField* field = nullptr;
};

TEST(AreasProjectsField, WithoutAreasTheSectionIsAbsent) {
    AreasProjectsEditor editor;
    editor.areas.clear();
    editor.field->setInput(editor.input());
    EXPECT_TRUE(editor.field->isHidden());
    // The same field comes back once areas exist; absence is hiding, not removal.
    editor.areas = test::locationAreas();
    editor.field->setInput(editor.input());
    EXPECT_FALSE(editor.field->isHidden());
}

TEST(AreasProjectsField, TheButtonReadsAddMoreOnceSomethingIsTickedAndThePickerIsClosed) {
    AreasProjectsEditor editor;
    ASSERT_NE(editor.field->addButton(), nullptr);
    EXPECT_EQ(editor.field->addButton()->label(), QStringLiteral("Select areas or projects"));
    QTest::mouseClick(editor.field->addButton(), Qt::LeftButton);
    ASSERT_TRUE(editor.field->picking());
    AreasProjectsSearchPicker* picker = editor.field->picker();
    ASSERT_NE(picker, nullptr);
    EXPECT_FALSE(editor.field->addButton()->isVisibleTo(editor.field));
    EXPECT_EQ(picker->searchInput()->placeholderText(), QStringLiteral("Search…"));
    EXPECT_FALSE(picker->searchInput()->hasFocus()) << "not focused automatically";

    QTest::mouseClick(picker->row(QStringLiteral("area:home")), Qt::LeftButton, {}, QPoint(200, 18));
    EXPECT_EQ(editor.toggled, QStringList{"area:home"});
    // Compares pointers: the toggle gave the field a new input, but the picker was not built
    // again.
    EXPECT_EQ(editor.field->picker(), picker) << "the picker stays open with its state";
    picker->close();
    editor.settle();
    EXPECT_FALSE(editor.field->picking());
    EXPECT_EQ(editor.field->addButton()->label(), QStringLiteral("Add more"));
    EXPECT_EQ(editor.field->chips(), (QList<AreasProjectsChip>{{AreasProjectsChip::Kind::area, QStringLiteral("home"),
                                                                QStringLiteral("Home")}}));
}

TEST(AreasProjectsField, TheExpanderShowsProjectsWithoutTogglingTheArea) {
    AreasProjectsEditor editor;
    editor.field->setPicking(true);
    AreasProjectsSearchPicker* picker = editor.field->picker();
    EXPECT_EQ(picker->rowKeys(), (QStringList{"area:work", "area:home", "area:errands"}));
    EXPECT_EQ(picker->expander(QStringLiteral("errands"))->isVisibleTo(picker), false);
    QTest::mouseClick(picker->expander(QStringLiteral("work")), Qt::LeftButton);
    EXPECT_TRUE(editor.toggled.isEmpty());
    // The projects appear below their area, and nothing was logged, so expanding and ticking are
    // separate.
    EXPECT_EQ(picker->rowKeys(),
              (QStringList{"area:work", "project:web", "project:hiring", "area:home", "area:errands"}));
    QTest::mouseClick(picker->row(QStringLiteral("project:hiring")), Qt::LeftButton, {}, QPoint(200, 16));
    EXPECT_EQ(editor.toggled, QStringList{"project:hiring"});
    EXPECT_EQ(editor.projectIds, QStringList{"hiring"});

    // Typing filters; matching projects show though their area is collapsed.
    QTest::keyClicks(picker->searchInput(), QStringLiteral("gard"));
    // Only garden matches; home is listed as its area, though it was never expanded.
    EXPECT_EQ(picker->rowKeys(), (QStringList{"area:home", "project:garden"}));
    QTest::keyClick(picker->searchInput(), Qt::Key_Return);
    EXPECT_TRUE(editor.field->picking()) << "the search field submits nothing";

    // Closing and opening again starts afresh.
    picker->close();
    editor.settle();
    editor.field->setPicking(true);
    EXPECT_TRUE(editor.field->picker()->searchText().isEmpty());
    EXPECT_TRUE(editor.field->picker()->expandedAreas().isEmpty());
}

TEST(AreasProjectsField, AChipsRemoveMarkTogglesItsItemAndAnUnknownIdShowsNoChip) {
    AreasProjectsEditor editor;
    editor.areaIds = {QStringLiteral("work")};
    editor.projectIds = {QStringLiteral("landing"), QStringLiteral("repairs")}; // landing is a sub-project
    editor.field->setInput(editor.input());
    // Three ids are selected but landing gets no chip, so work is chip 0 and repairs chip 1.
    ASSERT_EQ(editor.field->chips().size(), 2);
    auto* chip = static_cast<FilterChoiceChip*>(editor.field->chipWidget(1));
    EXPECT_EQ(chip->label(), QStringLiteral("Repairs"));
    // Hits the chip near its left edge, outside removeRect().
    QTest::mouseClick(chip, Qt::LeftButton, {}, QPoint(4, 10));
    EXPECT_TRUE(editor.toggled.isEmpty()) << "only the remove mark removes";
    QTest::mouseClick(chip, Qt::LeftButton, {}, chip->removeRect().center().toPoint());
    EXPECT_EQ(editor.toggled, QStringList{"project:repairs"});
    EXPECT_EQ(editor.projectIds, QStringList{"landing"}) << "the sub-project stays selected";
    // Only work is left to draw, as landing still has no chip.
    EXPECT_EQ(editor.field->chips().size(), 1);
    EXPECT_EQ(editor.field->addButton()->label(), QStringLiteral("Add more"));
}

} // namespace
} // namespace korvella
