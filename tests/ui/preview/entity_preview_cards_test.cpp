/*
 * Checks the result cards that preview tasks, notes, goals, events, people, projects and areas,
 * and what opening one does. A table pairs a builder for each card with the title, subtitle,
 * chips, end mark and accent it must show, and one parameterised test runs every row. Further
 * tests cover guest and contact rows, expansion under hand-driven frame time, and where an item
 * opens depending on its kind, the window width and whether the detail panel is docked. They share
 * a rig that joins a fixed clock, a provider container, a recording navigator and a real window.
 */
#include "core/json/json.h"
#include "core/state/provider_container.h"
#include "features/assistant/assistant_providers.h"
#include "features/assistant/entity_previews.h"
#include "features/assistant/preview_formatters.h"
#include "features/tasks/task_providers.h"
#include "shared/components/detail_panel/detail_panel_state.h"
#include "shared/components/preview/entity_result_card_parts.h"
#include "shared/components/theme/app_colors.h"
#include "support/manual_frame_time.h"
#include "support/shell_fakes.h"

#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace korvella {
namespace {

// The relative labels in the table are measured from this moment: a due date of 10 March reads
// "Tomorrow", and a note updated two hours earlier reads "2h ago".
const DateTime kPreviewNow = DateTime::utc(2026, 3, 9, 12);

// A container with a fixed "now" for the labels, a recording router and a window the cards live in.
struct PreviewRig {
    // Both clock providers get the same clock, so task labels and preview labels cannot disagree
    // about the current time.
    PreviewRig()
        : container{taskClockProvider.overrideWithValue(&clock), previewClockProvider.overrideWithValue(&clock)} {
        window.resize(800, 600);
        column->setContentsMargins(0, 0, 0, 0);
        // The stretch stays the last item and takes up the spare height, so the cards keep their
        // own height at the top.
        column->addStretch(1);
        window.show();
    }
    PreviewContext context() { return {&container, &navigator}; }
    // Builds a card of the given type with the rig's context first and the window as parent last,
    // so the window owns it and callers must not delete it.
    template <class Card, class... Args> Card* add(Args&&... args) {
        auto* card = new Card(context(), std::forward<Args>(args)..., &window);
        // Inserts before the stretch: with no cards yet the count is 1 and the index 0, and the
        // second card goes to index 1.
        column->insertWidget(column->count() - 1, card);
        card->show();
        // Applies the layout at once, so that tests can click at coordinates without waiting for
        // an event loop.
        column->activate();
        return card;
    }
    ManualClock clock{kPreviewNow};
    // Members are destroyed in reverse order, so the window and its cards go first, while the
    // navigator, container and clock they were given still exist.
    ProviderContainer container;
    test::RecordingNavigator navigator;
    QWidget window;
    QVBoxLayout* column = new QVBoxLayout(&window);
};

// Starts from a minimal task and lets the caller change what matters. The edit is a plain function
// pointer, so only lambdas without captures fit.
Task previewTask(void (*edit)(Task::Fields&)) {
    Task::Fields f;
    f.id = QStringLiteral("t1");
    f.title = QStringLiteral("Call the bank");
    f.createdAt = DateTime::utc(2026, 1, 1, 9);
    f.updatedAt = DateTime::utc(2026, 1, 1, 9);
    edit(f);
    return Task(std::move(f));
}

// Has neither title nor content until the edit sets them, which is what the untitled and empty
// note rows rely on.
Note previewNote(void (*edit)(Note::Fields&)) {
    Note::Fields f;
    f.id = QStringLiteral("n1");
    f.createdAt = DateTime::utc(2026, 1, 1, 9);
    f.updatedAt = kPreviewNow.addSeconds(-2 * 3600);
    edit(f);
    return Note(std::move(f));
}

// Returns an empty list when the card has no chip row at all, so "no row" and "no chips" compare
// equal in the table.
QStringList previewChipTexts(const EntityResultCardFrame& card) {
    QStringList texts;
    if (auto* row = card.findChild<MetaChipRow*>()) {
        // The cast is unchecked: it relies on every widget in the row being an InlineChip.
        for (QWidget* chip : row->chips())
            texts << static_cast<InlineChip*>(chip)->text();
    }
    return texts;
}

// One row of the table: how to build the card and what it must show.
struct PreviewCardCase {
    const char* name;
    // A builder rather than a finished card, because the card needs the rig of the test that runs
    // the row.
    std::function<EntityResultCardFrame*(PreviewRig&)> build;
    QString title;
    QString subtitle; // empty: none
    // In display order; an empty string stands for a chip that is there but has no text, as for
    // the reminder.
    QStringList chips;
    // Whether the card has a trailing widget; in this table only the tasks with a priority do.
    bool trailing;
    // The chevron goes with a card that expands, the arrow with one that opens directly, and none
    // with a card that can do neither.
    EntityResultCardFrame::EndMark end;
    // Whether the card has an open action. Goals, people and projects without an id have none,
    // while events have one even though their JSON carries no id.
    bool hasOpen;
    std::optional<QColor> accent; // a fixed accent to check
};

using Mark = EntityResultCardFrame::EndMark;

std::vector<PreviewCardCase> previewCardCases() {
    // The builders capture this helper by value, since they are called after this function has
    // returned.
    const auto json = [](const char* text) { return Json::parse(text); };
    return {
        {"task with priority, due date and reminder",
         [](PreviewRig& r) {
             // Due the day after the fixed now and without a time, so the chip reads just
             // "Tomorrow"; the reminder adds the second, textless chip.
             return r.add<TaskPreview>(previewTask([](Task::Fields& f) {
                 f.priority = TaskPriority::high;
                 f.dueDate = DateTime::utc(2026, 3, 10);
                 f.hasDueTime = false;
                 f.reminderOffsets = {15};
             }));
         },
         "Call the bank",
         "",
         {"Tomorrow", ""},
         true,
         Mark::arrow,
         true,
         PreviewColors::terracotta},
        {"task without priority, with a description",
         [](PreviewRig& r) {
             // With no priority there is no trailing widget, and the description takes the place
             // of the subtitle.
             return r.add<TaskPreview>(
                 previewTask([](Task::Fields& f) { f.description = QStringLiteral("Ask about fees"); }));
         },
         "Call the bank",
         "Ask about fees",
         {},
         false,
         Mark::arrow,
         true,
         std::nullopt},
        {"task at low priority",
         [](PreviewRig& r) {
             return r.add<TaskPreview>(previewTask([](Task::Fields& f) { f.priority = TaskPriority::low; }));
         },
         "Call the bank",
         "",
         {},
         true,
         Mark::arrow,
         true,
         PreviewColors::slate},
        {"task at medium priority, mention in the title",
         [](PreviewRig& r) {
             // The mention's link target must not reach the title: "[@Ann](person:p1)" is shown as
             // "@Ann".
             return r.add<TaskPreview>(previewTask([](Task::Fields& f) {
                 f.priority = TaskPriority::medium;
                 f.title = QStringLiteral("Call [@Ann](person:p1)");
             }));
         },
         "Call @Ann",
         "",
         {},
         true,
         Mark::arrow,
         true,
         PreviewColors::amber},
        {"pinned note with content",
         [](PreviewRig& r) {
             // The Markdown emphasis is removed from the content, so "**Q2** plans" reads "Q2
             // plans".
             return r.add<NotePreview>(previewNote([](Note::Fields& f) {
                 f.title = QStringLiteral("Roadmap");
                 f.content = QStringLiteral("**Q2** plans");
                 f.isPinned = true;
             }));
         },
         "Roadmap",
         "Q2 plans",
         {"2h ago", "Pinned"},
         false,
         Mark::arrow,
         true,
         PreviewColors::slate},
        {"untitled note takes its first line",
         [](PreviewRig& r) {
             // Only the title is cut to the first line; the subtitle keeps the whole content, so
             // the first line appears twice.
             return r.add<NotePreview>(
                 previewNote([](Note::Fields& f) { f.content = QStringLiteral("First line\nSecond"); }));
         },
         "First line",
         "First line\nSecond",
         {"2h ago"},
         false,
         Mark::arrow,
         true,
         std::nullopt},
        {"empty note",
         [](PreviewRig& r) { return r.add<NotePreview>(previewNote([](Note::Fields&) {})); },
         "Untitled Note",
         "",
         {"2h ago"},
         false,
         Mark::arrow,
         true,
         std::nullopt},
        {"goal without id, status or completion",
         [json](PreviewRig& r) { return r.add<GoalPreview>(json(R"({"title":"Read more"})")); },
         "Read more",
         "Active",
         {},
         false,
         Mark::none,
         false,
         PreviewColors::rust},
        {"completed goal with id",
         [json](PreviewRig& r) {
             // The goal has a colour of its own, yet a completed goal must show the fixed sage
             // accent instead.
             return r.add<GoalPreview>(json(R"({"id":"g1","title":"Ship","status":"completed","color":"#112233"})"));
         },
         "Ship",
         "Completed",
         {},
         false,
         Mark::arrow,
         true,
         PreviewColors::sage},
        {"measurable goal with deadline and description",
         [json](PreviewRig& r) {
             // With a usable target the progress replaces the status as subtitle, and the goal's
             // own colour becomes the accent. The description gives the card a body, hence the
             // chevron.
             return r.add<GoalPreview>(json(R"({"id":"g2","title":"Run","goal_type":"numeric","current_value":2.5,
                 "target_value":10,"unit":"km","target_date":"2026-03-07T12:00:00Z","description":"Weekly","color":"#3366CC"})"));
         },
         "Run",
         "2.5 / 10 km",
         {"By Mar 7"},
         false,
         Mark::chevron,
         true,
         QColor(0x33, 0x66, 0xCC)},
        {"numeric goal with target 0",
         [json](PreviewRig& r) {
             // A target of 0 gives no meaningful progress, so the subtitle falls back to the
             // status.
             return r.add<GoalPreview>(
                 json(R"({"id":"g3","title":"Save","goal_type":"numeric","target_value":0,"status":"paused"})"));
         },
         "Save",
         "Paused",
         {},
         false,
         Mark::arrow,
         true,
         std::nullopt},
        {"event on one day with a place and a guest",
         [json](PreviewRig& r) {
             // The place is trimmed, and the attendee that is not an object is left out, so two
             // entries give "1 guest". Both times fall on one day, so the subtitle shows the full
             // range.
             return r.add<EventPreview>(
                 json(R"({"title":"Sync","start":"2026-03-04T09:00:00Z","end":"2026-03-04T10:30:00Z",
                 "location":" Room 4 ","attendees":[{"name":"Ann","status":"accepted"},"not an object"]})"));
         },
         "Sync",
         "Wed, Mar 4 · 9:00 AM – 10:30 AM",
         {"Room 4", "1 guest"},
         false,
         Mark::chevron,
         true,
         PreviewColors::slate},
        {"event with only a place",
         [json](PreviewRig& r) { return r.add<EventPreview>(json(R"({"location":"Park"})")); },
         "(No title)",
         "Time TBD",
         {"Park"},
         false,
         Mark::chevron,
         true,
         std::nullopt},
        {"all-day event without a start",
         [json](PreviewRig& r) { return r.add<EventPreview>(json(R"({"title":"Holiday","all_day":true})")); },
         "Holiday",
         "All day",
         {},
         false,
         Mark::arrow,
         true,
         std::nullopt},
        {"event with seven guests",
         [json](PreviewRig& r) {
             // Ends on the following day, so the subtitle gives only the start. The guests have an
             // e-mail but no name and are still counted.
             Json event = json(R"({"title":"Party","start":"2026-03-04T23:00:00Z","end":"2026-03-05T01:00:00Z"})");
             event["attendees"] = Json::array();
             for (int i = 0; i < 7; ++i)
                 event["attendees"].push_back(Json{{"email", "g" + std::to_string(i) + "@x"}});
             return r.add<EventPreview>(event);
         },
         "Party",
         "Wed, Mar 4 · 11:00 PM",
         {"7 guests"},
         false,
         Mark::chevron,
         true,
         std::nullopt},
        {"person with role and organization",
         [json](PreviewRig& r) {
             // The id is a JSON number here, and the card must still be openable.
             return r.add<PersonPreview>(json(R"({"id":7,"name":"Ann Lee","role":"CTO","organization_name":"Acme"})"));
         },
         "Ann Lee",
         "CTO at Acme",
         {},
         false,
         Mark::arrow,
         true,
         PreviewColors::sage},
        {"person with only an e-mail and no id",
         [json](PreviewRig& r) { return r.add<PersonPreview>(json(R"({"email":"a@b.c"})")); },
         "Unknown",
         "a@b.c",
         {},
         false,
         Mark::chevron,
         false,
         std::nullopt},
        {"archived sub-project",
         [json](PreviewRig& r) {
             // A non-null parent and a true archived flag each add a chip, in that order.
             return r.add<ProjectPreview>(
                 json(R"({"id":"p1","name":"Garden","color":"#00AA00","parent_project_id":"p0","archived":true})"));
         },
         "Garden",
         "",
         {"Sub-project", "Archived"},
         false,
         Mark::arrow,
         true,
         QColor(0x00, 0xAA, 0x00)},
        {"project without name, colour or id",
         [json](PreviewRig& r) {
             // A null parent is no parent, and the string "yes" does not count as true, so neither
             // chip appears.
             return r.add<ProjectPreview>(json(R"({"parent_project_id":null,"archived":"yes"})"));
         },
         "Untitled project",
         "",
         {},
         false,
         Mark::none,
         false,
         PreviewColors::clay},
        {"area without name or colour",
         [json](PreviewRig& r) { return r.add<AreaPreview>(json(R"({"id":"a1"})")); },
         "Untitled area",
         "",
         {},
         false,
         Mark::arrow,
         true,
         PreviewColors::amber},
    };
}

class EntityPreviewCards : public ::testing::TestWithParam<std::size_t> {};

// Builds the whole table again and takes one row of it, so that no card or rig is shared between
// cases.
TEST_P(EntityPreviewCards, ShowTheItemAsTheirKindReadsIt) {
    const PreviewCardCase c = previewCardCases()[GetParam()];
    SCOPED_TRACE(c.name);
    PreviewRig rig;
    EntityResultCardFrame* card = c.build(rig);
    EXPECT_EQ(card->title(), c.title);
    EXPECT_EQ(card->subtitle(), c.subtitle);
    // An empty subtitle must leave the view out altogether, not create a blank one.
    EXPECT_EQ(card->subtitleView() != nullptr, !c.subtitle.isEmpty());
    EXPECT_EQ(previewChipTexts(*card), c.chips);
    EXPECT_EQ(card->fields().trailing != nullptr, c.trailing);
    EXPECT_EQ(card->endMark(), c.end);
    EXPECT_EQ(card->expandable(), c.end == Mark::chevron);
    EXPECT_EQ(bool(card->fields().onOpen), c.hasOpen);
    if (c.accent) {
        // The accent is resolved against the card, since it can depend on the theme, as the border
        // accent in the next test does.
        EXPECT_EQ(card->fields().accent.resolve(card), *c.accent);
    }
}

// The parameter is an index and the range ends at the table's size, so a new row is run without a
// change here.
INSTANTIATE_TEST_SUITE_P(Kinds, EntityPreviewCards, ::testing::Range<std::size_t>(0, previewCardCases().size()));

TEST(EntityPreviewCardDetails, ATaskWithoutPriorityHasTheBorderStripeAndATerracottaCheck) {
    PreviewRig rig;
    auto* card = rig.add<TaskPreview>(previewTask([](Task::Fields&) {}));
    // Without a priority the stripe has no fixed colour, which is why the table leaves the accent
    // of that row unchecked.
    EXPECT_EQ(card->fields().accent.resolve(card), AppColors::of(card).border);
    auto* done = rig.add<TaskPreview>(previewTask([](Task::Fields& f) { f.completedAt = DateTime::utc(2026, 3, 1); }));
    EXPECT_TRUE(done->titleView()->struck());
    EXPECT_TRUE(done->findChild<resultcard::TaskCheckCircle*>()->completed());
    EXPECT_EQ(done->titleView()->maxLines(), 2);
}

// Seven guests are given and six rows expected, one past the limit. Unlike the chip, which counts
// all seven, the rows are capped.
TEST(EntityPreviewCardDetails, AnEventShowsAtMostSixGuestRowsAndAPersonItsContactRows) {
    PreviewRig rig;
    Json event = Json::parse(R"({"title":"Party","description":"Bring snacks"})");
    event["attendees"] = Json::array();
    for (int i = 0; i < 7; ++i)
        event["attendees"].push_back(Json{{"name", "Guest " + std::to_string(i)}});
    auto* card = rig.add<EventPreview>(event);
    EXPECT_EQ(card->findChildren<AttendeeRow*>().size(), 6);
    auto* person =
        rig.add<PersonPreview>(Json::parse(R"({"name":"Bo","email":"b@x","phone":"555","notes":"Met at fair"})"));
    // The indexes below rely on the e-mail line being found before the phone line; the notes must
    // not become a contact line.
    const auto rows = person->findChildren<ContactLine*>();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]->text(), QStringLiteral("b@x"));
    EXPECT_EQ(rows[1]->text(), QStringLiteral("555"));
}

class EntityPreviewCardFrame : public testing::ManualFrameTime {};

// Frame time moves by advance() here: after 75 of the 150 ms the turn must be strictly between its
// ends, and after 175 ms exactly complete.
TEST_F(EntityPreviewCardFrame, ATapExpandsABodyAndTurnsTheChevronIn150Ms) {
    PreviewRig rig;
    auto* card = rig.add<GoalPreview>(Json::parse(R"({"id":"g1","title":"Run","description":"Weekly"})"));
    ASSERT_TRUE(card->expandable());
    // Asks for visibility relative to the card, so the result does not depend on whether the
    // window itself is visible.
    EXPECT_FALSE(card->openButton()->isVisibleTo(card));
    // A point near the top left of the card, so the same position also hits its upper part once it
    // has expanded.
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(40, 20));
    EXPECT_TRUE(card->expanded());
    EXPECT_TRUE(card->openButton()->isVisibleTo(card));
    advance(75);
    EXPECT_GT(card->chevronTurn(), 0.0);
    EXPECT_LT(card->chevronTurn(), 1.0);
    advance(100);
    EXPECT_DOUBLE_EQ(card->chevronTurn(), 1.0);
    EXPECT_TRUE(rig.navigator.went.isEmpty()) << "expanding opens nothing";

    // The open button has only just appeared, so the layout is brought up to date before its
    // centre is clicked.
    rig.column->activate();
    QTest::mouseClick(card->openButton(), Qt::LeftButton);
    EXPECT_EQ(rig.navigator.went, QStringList{"push /goals/g1"});
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(40, 20));
    EXPECT_FALSE(card->expanded());
}

// An area has no body to expand, so a tap goes straight to the open action; without an id the tap
// leaves the record unchanged.
TEST_F(EntityPreviewCardFrame, ACardWithoutBodyOpensOnATapAndOneWithoutIdDoesNothing) {
    PreviewRig rig;
    auto* area = rig.add<AreaPreview>(Json::parse(R"({"id":"a1","name":"Home"})"));
    QTest::mouseClick(area, Qt::LeftButton, {}, QPoint(40, 20));
    EXPECT_EQ(rig.navigator.went, QStringList{"push /areas/a1"});
    auto* noId = rig.add<AreaPreview>(Json::parse(R"({"name":"Home"})"));
    QTest::mouseClick(noId, Qt::LeftButton, {}, QPoint(40, 20));
    EXPECT_EQ(rig.navigator.went.size(), 1);
    // Return on a focused card must do the same as a tap, which adds a second entry to the record.
    area->setFocus();
    QTest::keyClick(area, Qt::Key_Return);
    EXPECT_EQ(rig.navigator.went.size(), 2);
}

// One combination of kind, window width and docking, with what opening must navigate to, show in
// the panel and leave open.
struct OpenCase {
    PreviewEntityKind kind;
    int windowWidth;
    bool docked;
    // Written as the recording navigator stores it: "push " before a pushed route, and the bare
    // path for the calendar.
    const char* navigation; // "" when nothing was navigated
    std::optional<DetailPanelContent> panel;
    bool assistantStaysOpen;
};
class PreviewOpenAction : public ::testing::TestWithParam<OpenCase> {};
TEST_P(PreviewOpenAction, NavigatesByKindWindowAndPanel) {
    const auto& c = GetParam();
    PreviewRig rig;
    rig.window.resize(c.windowWidth, 600);
    // A child of the rig's window, so the action is called from inside a window of the chosen
    // width.
    auto* context = new QWidget(&rig.window);
    // Every case starts with the detail panel closed and the assistant open, so each change seen
    // below comes from the call.
    rig.container.read(detailPanelDockedProvider.notifier()).setState(c.docked);
    rig.container.read(detailPanelVisibleProvider.notifier()).setFalse();
    rig.container.read(aiPanelProvider.notifier()).setTrue();
    openPreviewedEntity(context, rig.container, &rig.navigator, c.kind, QStringLiteral("x1"));
    // Looks at the first character because an empty C string, not a null pointer, means that
    // nothing was navigated.
    EXPECT_EQ(rig.navigator.went, c.navigation[0] ? QStringList{QString::fromUtf8(c.navigation)} : QStringList());
    if (c.panel) {
        EXPECT_TRUE(rig.container.read(detailPanelVisibleProvider));
        EXPECT_EQ(rig.container.read(detailPanelContentProvider), *c.panel);
    } else {
        EXPECT_FALSE(rig.container.read(detailPanelVisibleProvider));
    }
    EXPECT_EQ(rig.container.read(aiPanelProvider), c.assistantStaysOpen);
}
using K = PreviewEntityKind;
// A task or note goes to the panel only when the panel is docked and the window is 900 wide;
// docked at 500, the task is pushed as a route. Other kinds navigate even when it is docked. The
// assistant closes in each case at 500 and stays open in each at 900.
INSTANTIATE_TEST_SUITE_P(Opens, PreviewOpenAction,
                         ::testing::Values(OpenCase{K::task, 900, true, "", DetailPanelContent::task("x1"), true},
                                           OpenCase{K::task, 900, false, "push /tasks/x1", std::nullopt, true},
                                           OpenCase{K::task, 500, true, "push /tasks/x1", std::nullopt, false},
                                           OpenCase{K::note, 900, true, "", DetailPanelContent::note("x1"), true},
                                           OpenCase{K::note, 500, false, "push /notes/x1", std::nullopt, false},
                                           OpenCase{K::person, 900, true, "push /people/x1", std::nullopt, true},
                                           OpenCase{K::project, 900, false, "push /projects/x1", std::nullopt, true},
                                           OpenCase{K::area, 500, false, "push /areas/x1", std::nullopt, false},
                                           OpenCase{K::goal, 900, false, "push /goals/x1", std::nullopt, true},
                                           OpenCase{K::calendar, 500, true, "/calendar", std::nullopt, false}));

} // namespace
} // namespace korvella
