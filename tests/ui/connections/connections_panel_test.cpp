/*
 * Checks the connections panel, its row widgets and the collapsible section around it, driven
 * through real widgets over a scripted repository. A test fills the repository's lists and marks a
 * read as held or failing, then has the rig build the widget and settle, so that reads which are
 * not held have ended before anything is checked. Clicks and menu choices then run back through
 * the panel to the repository, the navigator, the overlay host or the toast provider, where their
 * effect is read. Settling again after an action matters, since dialogs, writes and reloads finish
 * asynchronously.
 */
#include "features/connections/connection_groups.h"
#include "features/connections/connection_row_views.h"
#include "features/connections/connections_panel.h"
#include "features/connections/connections_section.h"
#include "shared/components/menus/context_menu.h"
#include "shared/components/menus/dialog_text_button.h"
#include "shared/components/overlay/choice_dialog.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/overlay/toast_controller.h"
#include "shared/utils/motion_settings.h"
#include "shared/utils/text_scale.h"
#include "support/connections_view_rig.h"
#include "support/log_capture.h"

#include <QApplication>
#include <QScopeGuard>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace korvella {
namespace {

using test::connectionsBacklink;
using test::connectionsLink;

// The item whose connections the panels and sections here show. Its id comes back in the routes of
// incoming links, which end in "?mention=p1".
const EntityKey kPanelItem{QStringLiteral("person"), QStringLiteral("p1")};

// A panel (or a section) for person p1 in the rig's window.
struct PanelRig : test::ConnectionsViewRig {
    // Fill the repository before calling this: the panel starts its reads when it is built and
    // shown, and the settle lets those that are not held finish. The window is the parent and so
    // owns the panel.
    ConnectionsPanel& showPanel() {
        panel = new ConnectionsPanel(*container, &navigator, kPanelItem, window.get());
        panel->setGeometry(0, 0, 440, 700);
        show();
        settle();
        return *panel;
    }
    // Same order as showPanel, but the section starts collapsed, so after the settle only its
    // header and possible count have been worked out, not the lists.
    ConnectionsSection& showSection() {
        section = new ConnectionsSection(*container, &navigator, kPanelItem, window.get());
        section->setGeometry(0, 0, 440, 500);
        show();
        settle();
        return *section;
    }
    // Null when no overlay is open in the rig's window, which tests use both to find a dialog and
    // to prove that none was opened.
    Overlay* top() const { return OverlayHost::of(window.get())->topOverlay(); }
    // No toast and an empty message both give an empty string, so an isEmpty check on this means
    // that nothing was announced.
    QString toastText() const {
        const std::optional<Toast> toast = container->read(toastProvider);
        return toast ? toast->message() : QString();
    }
    // The window or a test may delete these widgets. A QPointer turns null then, where a plain
    // pointer would be left dangling.
    QPointer<ConnectionsPanel> panel;
    QPointer<ConnectionsSection> section;
};

// The three lists load apart from each other, so one that is slow or broken must neither hide the
// others nor pass for an empty one. Each case holds or fails some reads and expects one status
// line for each of them, with nothing for the lists that loaded.
TEST(ConnectionsPanel, EachListShowsItsOwnLoadingAndErrorLine) {
    struct ListCase {
        const char* name;
        bool holdBacklinks, failBacklinks, holdLinks, failLinks, holdSuggestions, failSuggestions;
        // The expected lines in the order the panel gives them: incoming links, then connections,
        // then related items. The comparison is of whole lists, so an extra line or a changed
        // order fails too.
        QStringList status;
    };
    const ListCase cases[] = {
        {"all loading",
         true,
         false,
         true,
         false,
         true,
         false,
         {"Loading incoming links\u2026", "Loading connections\u2026", "Finding related items\u2026"}},
        {"incoming links failed", false, true, false, false, false, false, {"Couldn't load incoming links."}},
        {"links failed", false, false, false, true, false, false, {"Couldn't load connections."}},
        {"suggestions failed", false, false, false, false, false, true, {"Couldn't load related items."}},
        {"links loading, suggestions failed",
         false,
         false,
         true,
         false,
         false,
         true,
         {"Loading connections\u2026", "Couldn't load related items."}},
    };
    for (const ListCase& c : cases) {
        PanelRig rig;
        rig.repository->backlinks = {connectionsBacklink(QStringLiteral("b1"), QStringLiteral("Standup notes"))};
        rig.repository->links = {connectionsLink(QStringLiteral("l1"), QStringLiteral("Budget"), "manual")};
        rig.repository->suggestions = {connectionsLink(QStringLiteral("s1"), QStringLiteral("Hiring plan"), "system",
                                                       QStringLiteral("references"))};
        // A held read stays pending until release() is called, which keeps its list in the loading
        // state through the settle. These flags must be set before showPanel, because that is
        // where the first reads start.
        rig.repository->backlinksRead.hold = c.holdBacklinks;
        rig.repository->backlinksRead.fail = c.failBacklinks;
        rig.repository->linksRead.hold = c.holdLinks;
        rig.repository->linksRead.fail = c.failLinks;
        rig.repository->suggestionsRead.hold = c.holdSuggestions;
        rig.repository->suggestionsRead.fail = c.failSuggestions;
        ConnectionsPanel& panel = rig.showPanel();
        QStringList expected;
        for (const QString& s : c.status)
            expected << s;
        EXPECT_EQ(panel.statusTexts(), expected) << c.name;
        // A list that is pending or failed may still have entries, so the panel can't claim that
        // there are no connections.
        EXPECT_FALSE(panel.showsEmptyState()) << c.name;
        // What did load still shows beside a list that did not.
        EXPECT_EQ(panel.backlinkRows().size(), c.holdBacklinks || c.failBacklinks ? 0 : 1) << c.name;
        EXPECT_EQ(panel.linkedRows().size(), c.holdLinks || c.failLinks ? 0 : 1) << c.name;
        // The group is missing altogether unless its read succeeded. With one suggestion in the
        // repository, a loaded list must give a section and the other two states a null pointer.
        EXPECT_EQ(panel.possiblyRelatedSection() != nullptr, !c.holdSuggestions && !c.failSuggestions) << c.name;
        // Adding a connection does not depend on any list, so the button must be there even when
        // all three are loading.
        EXPECT_NE(panel.addConnectionButton(), nullptr) << c.name;
        // Held reads are let go and settled while the rig is still alive, so that none is left
        // waiting when the case's rig is destroyed.
        rig.repository->backlinksRead.release();
        rig.repository->linksRead.release();
        rig.repository->suggestionsRead.release();
        rig.settle();
    }
}

// Retry belongs to one list. The read counters show that pressing it repeats the failed links read
// and leaves the incoming links alone.
TEST(ConnectionsPanel, RetryLoadsOnlyTheListThatFailed) {
    PanelRig rig;
    rig.repository->linksRead.fail = true;
    ConnectionsPanel& panel = rig.showPanel();
    // Only the links read fails here, so the first error row found is the one for links.
    auto* error = panel.findChild<ConnectionsErrorRow*>();
    ASSERT_NE(error, nullptr);
    EXPECT_GE(error->retryButton()->width(), 44);
    EXPECT_GE(error->retryButton()->height(), 44);
    // Counted after the first load, so the checks below measure just what the retry adds: one
    // links read and no backlinks read.
    const int backlinkCalls = rig.repository->backlinksRead.calls;
    const int linkCalls = rig.repository->linksRead.calls;
    // The retry reads the repository afresh, so the failure must be lifted and the link put in
    // place before the click. Otherwise the second read would fail like the first.
    rig.repository->linksRead.fail = false;
    rig.repository->links = {connectionsLink(QStringLiteral("l1"), QStringLiteral("Budget"), "manual")};
    QTest::mouseClick(error->retryButton(), Qt::LeftButton);
    rig.settle();
    EXPECT_EQ(rig.repository->linksRead.calls, linkCalls + 1);
    EXPECT_EQ(rig.repository->backlinksRead.calls, backlinkCalls);
    EXPECT_TRUE(panel.statusTexts().isEmpty());
    EXPECT_EQ(panel.linkedRows().size(), 1);
}

// The lists are left empty on purpose. Incoming links and connections have already loaded with
// nothing in them, yet the empty state has to wait for the suggestions as well.
TEST(ConnectionsPanel, TheEmptyStateWaitsForAllThreeLists) {
    PanelRig rig;
    rig.repository->suggestionsRead.hold = true;
    ConnectionsPanel& panel = rig.showPanel();
    EXPECT_FALSE(panel.showsEmptyState()) << "suggestions still loading";
    EXPECT_EQ(panel.statusTexts(), QStringList{"Finding related items\u2026"});
    // findChild also finds hidden widgets, so a null here means that the empty state has not been
    // built at all, not just that it is out of sight.
    EXPECT_EQ(panel.findChild<QWidget*>(QStringLiteral("connectionsEmptyState")), nullptr);

    rig.repository->suggestionsRead.release();
    rig.settle();
    EXPECT_TRUE(panel.showsEmptyState());
    EXPECT_NE(panel.findChild<QWidget*>(QStringLiteral("connectionsEmptyState")), nullptr);
    EXPECT_TRUE(panel.statusTexts().isEmpty());
    ASSERT_NE(panel.addConnectionButton(), nullptr);
    EXPECT_GE(panel.addConnectionButton()->width(), 44);
    EXPECT_GE(panel.addConnectionButton()->height(), 44);

    // More links than the compact list shows is not empty: the note shows, without a header.
    PanelRig more;
    // The links list is empty but the repository says there are more, so "no connections" would be
    // untrue. There are also no rows to count, which is why the note stands without a count
    // header.
    more.repository->hasMore = true;
    ConnectionsPanel& morePanel = more.showPanel();
    EXPECT_FALSE(morePanel.showsEmptyState());
    auto notes = morePanel.findChildren<ConnectionsNote*>();
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes[0]->text(), QStringLiteral("More connections exist than are shown in this compact list."));
    EXPECT_EQ(morePanel.findChild<ConnectionsCountHeader*>(), nullptr);
}

TEST(ConnectionsPanel, RowsGetTheirActionsAndShowOnceInTheirSection) {
    PanelRig rig;
    // "shared" is also among the links below. An item that already shows as an incoming link must
    // not appear a second time among the linked rows.
    rig.repository->backlinks = {
        connectionsBacklink(QStringLiteral("shared"), QStringLiteral("Kickoff"), QStringLiteral("references")),
        connectionsBacklink(QStringLiteral("b2"), QStringLiteral("Retro"), QStringLiteral("mentioned_in"))};
    // One link for each way a row can be treated: m1 was made by hand, r1 is a system reference,
    // x1 is a mention, p1 is structural, and "shared" repeats an incoming link. Five links go in
    // and three linked rows come out.
    rig.repository->links = {
        connectionsLink(QStringLiteral("m1"), QStringLiteral("Budget"), "manual"),
        connectionsLink(QStringLiteral("r1"), QStringLiteral("Roadmap"), "system", QStringLiteral("references")),
        connectionsLink(QStringLiteral("x1"), QStringLiteral("Minutes"), "system", QStringLiteral("mentioned_in")),
        connectionsLink(QStringLiteral("p1"), QStringLiteral("Launch"), "structural", QStringLiteral("in_project"),
                        QStringLiteral("project")),
        connectionsLink(QStringLiteral("shared"), QStringLiteral("Kickoff"), "system", QStringLiteral("references")),
    };
    ConnectionsPanel& panel = rig.showPanel();
    QStringList linked;
    QList<LinkedItemRow::Trailing> trailing;
    for (LinkedItemRow* row : panel.linkedRows()) {
        linked << row->link().id();
        trailing << row->trailing();
    }
    EXPECT_EQ(linked, (QStringList{"m1", "r1", "x1"})) << "structural and backlinked links are listed elsewhere";
    // In row order, the manual link can be edited and gets the actions menu, the system reference
    // can be judged and gets the feedback menu, and the mention offers neither and gets a plain
    // chevron.
    EXPECT_EQ(trailing,
              (QList<LinkedItemRow::Trailing>{LinkedItemRow::Trailing::actions, LinkedItemRow::Trailing::feedback,
                                              LinkedItemRow::Trailing::chevron}));
    // The structural link p1 lands here, and its row opens only: it has a chevron, without actions
    // or feedback.
    ASSERT_NE(panel.structureSection(), nullptr);
    ASSERT_EQ(panel.structureSection()->rows().size(), 1);
    EXPECT_EQ(panel.structureSection()->rows()[0]->trailing(), LinkedItemRow::Trailing::chevron);
    ASSERT_EQ(panel.backlinkRows().size(), 2);
    EXPECT_NE(panel.backlinkRows()[0]->feedbackMenu(), nullptr) << "an established system reference";
    EXPECT_EQ(panel.backlinkRows()[1]->feedbackMenu(), nullptr) << "a mention takes no feedback";
    // The object name is built from the item's id, so this also proves that the first incoming row
    // is the shared item and that it kept its place.
    EXPECT_EQ(panel.backlinkRows()[0]->surface()->objectName(), QStringLiteral("backlink:shared"));
}

TEST(ConnectionsPanel, OpeningARowPushesItsRoute) {
    PanelRig rig;
    rig.repository->backlinks = {connectionsBacklink(QStringLiteral("b1"), QStringLiteral("Standup"))};
    rig.repository->links = {connectionsLink(QStringLiteral("m1"), QStringLiteral("Budget"), "manual")};
    ConnectionsPanel& panel = rig.showPanel();
    ASSERT_EQ(panel.linkedRows().size(), 1);
    LinkedItemRow* row = panel.linkedRows()[0];
    // The point is near the left edge at half height, so the press lands on the body of the row
    // and not on the menu at its trailing side.
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(40, row->height() / 2));
    // An incoming row is opened through the surface inside it, whereas a linked row takes the
    // click itself.
    QWidget* surface = panel.backlinkRows().value(0)->surface();
    QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(40, surface->height() / 2));
    // Both rows push a route, in the order they were clicked. Only the incoming link's route adds
    // the mention, which carries the id of the item this panel belongs to.
    EXPECT_EQ(rig.navigator.went, (QStringList{"push /notes/n-m1", "push /notes/n-b1?mention=p1"}));
}

// Removing is a two-step path: the menu choice opens a dialog, and the delete goes out only after
// the answer "true". Cancelling and dismissing must both end without a write.
TEST(ConnectionsPanel, RemoveLinkAsksFirstAndOnlyRemoveUnlinks) {
    struct AnswerCase {
        const char* name;
        const char* answer; // a button's value, or "" to dismiss
        bool sent;
    };
    for (const AnswerCase& c : {AnswerCase{"cancel", "false", false}, AnswerCase{"dismissed", "", false},
                                AnswerCase{"remove", "true", true}}) {
        PanelRig rig;
        rig.repository->links = {connectionsLink(QStringLiteral("m1"), QStringLiteral("Budget"), "manual")};
        ConnectionsPanel& panel = rig.showPanel();
        ASSERT_EQ(panel.linkedRows().size(), 1) << c.name;
        ConnectionActionsMenu* actions = panel.linkedRows()[0]->actionsMenu();
        ASSERT_NE(actions, nullptr) << c.name;
        // Makes the menu's choice directly, without opening the menu. The question then appears
        // asynchronously, so the settle has to come before the overlay is looked up.
        actions->chooseRemove();
        rig.settle();
        Overlay* overlay = rig.top();
        ASSERT_NE(overlay, nullptr) << c.name;
        auto* dialog = qobject_cast<ChoiceDialog*>(overlay->content());
        ASSERT_NE(dialog, nullptr) << c.name;
        // The dialog names the item and says that only the link goes, because "Remove" beside an
        // item's title could be read as deleting the item.
        EXPECT_EQ(dialog->title(), QStringLiteral("Remove link?"));
        EXPECT_EQ(dialog->text(), QStringLiteral("\"Budget\" will no longer appear in these connections. The entity "
                                                 "itself is not deleted."));
        EXPECT_EQ(dialog->labels(), (QStringList{"Cancel", "Remove"}));
        // An empty answer starts with the terminating zero, so the condition is false and the
        // overlay is dismissed without choosing a button. "false" and "true" are passed on as the
        // values of Cancel and Remove.
        if (*c.answer)
            dialog->choose(QString::fromLatin1(c.answer));
        else
            overlay->dismiss();
        rig.settle();
        // The fake repository notes its writes as text, so "delete m1" shows both that a delete
        // was sent and which link it was for.
        EXPECT_EQ(rig.repository->calls.contains(QStringLiteral("delete m1")), c.sent) << c.name;
        // Holds for the "remove" case too: a removal that works is silent, and the row's
        // disappearance is the only sign.
        EXPECT_TRUE(rig.toastText().isEmpty()) << c.name;
    }
}

// Both runs send the delete; only its ending differs. An error is told to the user and logged,
// while a write queued for later is treated as a success and leaves neither a toast nor a log
// line.
TEST(ConnectionsPanel, AFailedUnlinkSaysSoAndAQueuedOneCountsAsDone) {
    for (const QString& end : {QStringLiteral("Server error"), QStringLiteral("queued")}) {
        PanelRig rig;
        // Log lines are captured while this object lives, so it is created before the panel and
        // stays in scope until the check at the end of the run.
        test::ScopedLogCapture log;
        rig.repository->writeEnd = end;
        rig.repository->links = {connectionsLink(QStringLiteral("m1"), QStringLiteral("Budget"), "manual")};
        ConnectionsPanel& panel = rig.showPanel();
        panel.linkedRows()[0]->actionsMenu()->chooseRemove();
        rig.settle();
        qobject_cast<ChoiceDialog*>(rig.top()->content())->choose(QStringLiteral("true"));
        rig.settle();
        EXPECT_TRUE(rig.repository->calls.contains(QStringLiteral("delete m1")));
        // Any ending other than "queued" counts as a failure. The same flag then decides both the
        // toast and the log line, so the two must appear together or not at all.
        const bool failed = end != QLatin1String("queued");
        EXPECT_EQ(rig.toastText(), failed ? QStringLiteral("Couldn't remove that link.") : QString())
            << end.toStdString();
        EXPECT_EQ(log.containsPart(QStringLiteral("[ConnectionsPanel] unlink failed: ")), failed) << end.toStdString();
    }
}

// The question outlives the panel that asked it. An answer given after the panel has gone must not
// reach the repository, even when it is "Remove".
TEST(ConnectionsPanel, ClosingThePanelWhileRemoveLinkIsAskedSendsNothing) {
    PanelRig rig;
    rig.repository->links = {connectionsLink(QStringLiteral("m1"), QStringLiteral("Budget"), "manual")};
    ConnectionsPanel& panel = rig.showPanel();
    panel.linkedRows()[0]->actionsMenu()->chooseRemove();
    rig.settle();
    Overlay* overlay = rig.top();
    ASSERT_NE(overlay, nullptr);
    // The overlay belongs to the window's host and not to the panel, so it stays open after this
    // delete and `overlay` can still be used. The QPointer in the rig turns null.
    delete rig.panel;
    qobject_cast<ChoiceDialog*>(overlay->content())->choose(QStringLiteral("true"));
    rig.settle();
    EXPECT_FALSE(rig.repository->calls.contains(QStringLiteral("delete m1")));
}

// Giving feedback makes the suggestions load again, which could rebuild the group in its first,
// collapsed state. The panel has to carry the user's choice to open it over to the new content.
TEST(ConnectionsPanel, SuggestionsKeepTheirGroupOpenAcrossReloads) {
    PanelRig rig;
    rig.repository->suggestions = {
        connectionsLink(QStringLiteral("s1"), QStringLiteral("Hiring plan"), "system", QStringLiteral("references")),
        connectionsLink(QStringLiteral("s2"), QStringLiteral("Offsite"), "system", QStringLiteral("similar_to"))};
    ConnectionsPanel& panel = rig.showPanel();
    PossiblyRelatedSection* section = panel.possiblyRelatedSection();
    ASSERT_NE(section, nullptr);
    // Suggestions are guesses, so the group starts closed and its header alone tells how many
    // there are.
    EXPECT_FALSE(section->isExpanded());
    EXPECT_EQ(section->header()->accessibleName(), QStringLiteral("Possibly related, 2 possible connections"));
    QTest::mouseClick(section->header(), Qt::LeftButton);
    EXPECT_TRUE(section->isExpanded());
    ASSERT_EQ(panel.suggestionRows().size(), 2);
    EXPECT_EQ(panel.suggestionRows()[0]->objectName(), QStringLiteral("suggestion:s1"));

    // Confirming takes the row out at once; the reload keeps the group open.
    QTest::mouseClick(panel.suggestionRows()[0]->confirmButton(), Qt::LeftButton);
    // The reload may replace the section, so from here on the test asks the panel for it again
    // instead of using the `section` pointer taken earlier.
    rig.settle();
    EXPECT_TRUE(rig.repository->calls.contains(QStringLiteral("feedback s1 confirmed")));
    ASSERT_NE(panel.possiblyRelatedSection(), nullptr);
    EXPECT_TRUE(panel.possiblyRelatedSection()->isExpanded());
    EXPECT_EQ(rig.toastText(), QStringLiteral("Confirmed \"Hiring plan\""));
}

// ---- Rows -----------------------------------------------------------------------------------------------

TEST(ConnectionRows, FeedbackMenuOffersWhatItsVerdictAllows) {
    // Each row ties the confirmed state to the menu it must give. The first choice depends on the
    // state: a confirmed connection can go back to neutral, an unconfirmed one can be confirmed.
    // "Not related" is offered in both.
    struct MenuCase {
        bool confirmed;
        QStringList labels;
        QList<RelationshipVerdict> verdicts;
        const char* accessible;
    };
    const MenuCase cases[] = {
        {true,
         {"Remove confirmation", "Not related"},
         {RelationshipVerdict::neutral, RelationshipVerdict::rejected},
         "You confirmed this connection"},
        {false,
         {"Good connection", "Not related"},
         {RelationshipVerdict::confirmed, RelationshipVerdict::rejected},
         "Connection feedback"},
    };
    for (const MenuCase& c : cases) {
        QStringList labels;
        QList<RelationshipVerdict> verdicts;
        // Labels and verdicts are gathered side by side in menu order, so a label paired with the
        // wrong verdict shows up as a mismatch in one of the two lists.
        for (const FeedbackMenuChoice& choice : feedbackMenuChoices(c.confirmed)) {
            labels << choice.label;
            verdicts << choice.verdict;
        }
        EXPECT_EQ(labels, c.labels);
        EXPECT_EQ(verdicts, c.verdicts);
        // The callback is left empty because nothing is chosen here; the menu is built only to
        // read how it describes itself.
        ConnectionFeedbackMenu menu(c.confirmed, {});
        EXPECT_EQ(menu.accessibleName(), QString::fromUtf8(c.accessible));
        EXPECT_EQ(menu.toolTip(), QString::fromUtf8(c.accessible));
    }
}

// Stands in for a feedback request that takes a while. The verdict is noted before the wait, so a
// test can see what was sent while the request is still open. `gate` and `sent` are kept as
// pointers across the wait and must outlive the task.
QCoro::Task<> heldFeedback(test::PendingResult<void>* gate, QList<RelationshipVerdict>* sent,
                           RelationshipVerdict verdict) {
    sent->append(verdict);
    co_await gate->wait();
}

TEST(ConnectionRows, ABusyFeedbackMenuSendsOneVerdict) {
    test::ConnectionsViewRig rig;
    test::PendingResult<void> gate;
    QList<RelationshipVerdict> sent;
    // The lambda is no coroutine itself; it only starts one and returns its task. What the
    // coroutine needs is passed as parameters, which are kept in its own frame and do not depend
    // on the lambda's captures staying alive.
    auto* menu = new ConnectionFeedbackMenu(
        false, [&](RelationshipVerdict verdict) { return heldFeedback(&gate, &sent, verdict); }, rig.window.get());
    rig.show();
    // The first choice starts the request and leaves the menu busy, since the gate is closed. The
    // second choice and the attempt to open the menu both come during that wait and must have no
    // effect.
    menu->choose(RelationshipVerdict::confirmed);
    menu->choose(RelationshipVerdict::rejected);
    menu->openMenu();
    rig.settle();
    EXPECT_EQ(sent, QList<RelationshipVerdict>{RelationshipVerdict::confirmed});
    EXPECT_TRUE(menu->isBusy());
    EXPECT_EQ(OverlayHost::of(rig.window.get())->topOverlay(), nullptr) << "no menu while busy";
    // Only the end of the request clears the busy state, after which the menu can be used again.
    gate.resolve();
    rig.settle();
    EXPECT_FALSE(menu->isBusy());
}

// Explanations and snippets come with stray spaces or not at all. The row's text and its spoken
// summary must agree on the trimmed explanation, or on the relationship's standard description
// when nothing is left.
TEST(ConnectionRows, BacklinkTextsTrimAndFallBack) {
    struct BacklinkCase {
        const char* name;
        std::optional<QString> explanation;
        std::optional<QString> snippet;
        qint64 stack;
        // An empty string in these two columns means "expect the standard description", not
        // "expect no text"; the loop puts it in.
        const char* explanationText;
        const char* summary;
    };
    // Taken from the presentation table rather than written out, so rewording the description does
    // not break the test.
    const QString references =
        relationshipPresentationFor(QStringLiteral("related"), QStringLiteral("references")).description;
    // Three spaces trim to nothing, so the first case falls back. The second adds its trimmed
    // snippet as "Context:". The third has a stack of 3 and gets the series part between title and
    // relationship, which a stack of 1 leaves out.
    const BacklinkCase cases[] = {
        {"white space only", QStringLiteral("   "), std::nullopt, 1, "", ""},
        {"trimmed, with context", QStringLiteral("  Named in the note "), QStringLiteral("  met Ana at lunch "), 1,
         "Named in the note", "Kickoff. Mentions. Named in the note. Context: met Ana at lunch"},
        {"series", QStringLiteral("Named"), std::nullopt, 3, "Named",
         "Kickoff. Recurring series \u00B7 3 occurrences. Mentions. Named"},
    };
    for (const BacklinkCase& c : cases) {
        const Backlink backlink = connectionsBacklink(QStringLiteral("b1"), QStringLiteral("Kickoff"),
                                                      QStringLiteral("references"), QStringLiteral("system"),
                                                      QStringLiteral("established"), c.snippet, c.explanation, c.stack);
        const QString expected = *c.explanationText ? QString::fromUtf8(c.explanationText) : references;
        EXPECT_EQ(backlinkExplanationText(backlink), expected) << c.name;
        const QString summary =
            *c.summary ? QString::fromUtf8(c.summary) : QStringLiteral("Kickoff. Mentions. ") + references;
        EXPECT_EQ(backlinkAccessibleSummary(backlink), summary) << c.name;
    }
}

TEST(ConnectionRows, StructureGroupsByKindInFirstSeenOrder) {
    // The kinds arrive as project, area, project. Projects are seen first, so their group leads
    // and takes in the later "c": the rows come out as a, c, b, under "PROJECTS (2)" and "AREAS
    // (1)".
    const QList<LinkedEntity> links = {
        connectionsLink(QStringLiteral("a"), QStringLiteral("Launch"), "structural", QStringLiteral("in_project"),
                        QStringLiteral("project")),
        connectionsLink(QStringLiteral("b"), QStringLiteral("Work"), "structural", QStringLiteral("in_area"),
                        QStringLiteral("area")),
        connectionsLink(QStringLiteral("c"), QStringLiteral("Hiring"), "structural", QStringLiteral("in_project"),
                        QStringLiteral("project")),
    };
    test::ConnectionsViewRig rig;
    auto* section = new StructureSection(links, {}, rig.window.get());
    EXPECT_EQ(section->groupHeadings(), (QStringList{"PROJECTS (2)", "AREAS (1)"}));
    QStringList order;
    for (LinkedItemRow* row : section->rows())
        order << row->link().id();
    EXPECT_EQ(order, (QStringList{"a", "c", "b"}));
    EXPECT_EQ(section->header()->accessibleName(), QStringLiteral("Structure, 3 connections"));
    // Only a count of exactly 1 takes the singular, so zero reads "0 possible connections".
    EXPECT_EQ(structureHeaderLabel(1), QStringLiteral("Structure, 1 connection"));
    EXPECT_EQ(possiblyRelatedHeaderLabel(1), QStringLiteral("Possibly related, 1 possible connection"));
    EXPECT_EQ(possiblyRelatedHeaderLabel(0), QStringLiteral("Possibly related, 0 possible connections"));

    auto* none = new StructureSection({}, {}, rig.window.get());
    EXPECT_EQ(none->heightForWidth(400), 0) << "no structural links take no room";
    // The window is not shown in this test, so isVisible would be false for any widget in it.
    // isVisibleTo asks whether the section would show along with the window, and so tests that it
    // hid itself.
    EXPECT_FALSE(none->isVisibleTo(rig.window.get()));
}

// Covers two rules of a suggestion row: the first press decides and locks the row, and large
// application text moves it to a stacked, taller layout.
TEST(ConnectionRows, APossibleConnectionActsOnceAndStacksForLargeText) {
    test::ConnectionsViewRig rig;
    int confirms = 0;
    int rejects = 0;
    const LinkedEntity suggestion =
        connectionsLink(QStringLiteral("s1"), QStringLiteral("Hiring plan"), "system", QStringLiteral("references"));
    auto* row = new PossibleConnectionRow(
        suggestion, [&] { ++confirms; }, [&] { ++rejects; }, {}, rig.window.get());
    // No layout manages the row here, so it is given the height it asks for at this width.
    // Otherwise the buttons might not be where the clicks go.
    row->setGeometry(0, 0, 400, row->heightForWidth(400));
    rig.show();
    EXPECT_EQ(row->confirmButton()->accessibleName(), QStringLiteral("Good connection to Hiring plan"));
    EXPECT_EQ(row->rejectButton()->accessibleName(), QStringLiteral("Mark Hiring plan not related"));
    // Three presses, one effect: the first confirm makes the row busy and disables its buttons, so
    // the second confirm and the reject are dropped. Confirms ends at 1 and rejects at 0.
    QTest::mouseClick(row->confirmButton(), Qt::LeftButton);
    QTest::mouseClick(row->confirmButton(), Qt::LeftButton);
    QTest::mouseClick(row->rejectButton(), Qt::LeftButton);
    EXPECT_EQ(confirms, 1);
    EXPECT_EQ(rejects, 0);
    EXPECT_TRUE(row->isBusy());
    EXPECT_FALSE(row->confirmButton()->isEnabled());
    EXPECT_FALSE(row->isStacked());

    // The application font is shared by the whole process, so it is kept here and put back at the
    // end; later tests would otherwise be laid out with large text.
    const QFont before = QGuiApplication::font();
    QFont large = before;
    large.setPointSizeF(14);
    QGuiApplication::setFont(large);
    // Built after the font change, so that it takes the large size from the start.
    auto* stacked = new PossibleConnectionRow(suggestion, {}, {}, {}, rig.window.get());
    EXPECT_TRUE(stacked->isStacked());
    EXPECT_GT(stacked->heightForWidth(400), row->heightForWidth(400));
    QGuiApplication::setFont(before);
}

// Pins where text starts to count as large: between 12.8 and 13 points, and between 17 and 18
// pixels. Widgets that switch layout for large text depend on this cut.
TEST(TextScale, LargeTextIsFourteenUnitsDrawnAboveEighteen) {
    struct ScaleCase {
        double points;
        int pixels;
        bool large;
    };
    for (const ScaleCase& c : {ScaleCase{9, 0, false}, ScaleCase{10, 0, false}, ScaleCase{12.8, 0, false},
                               ScaleCase{13, 0, true}, ScaleCase{0, 17, false}, ScaleCase{0, 18, true}}) {
        QFont font;
        // A QFont holds either a pixel size or a point size, and setting one discards the other,
        // so each case sets just one. A pixel value of 0 means that the case is given in points.
        if (c.pixels > 0)
            font.setPixelSize(c.pixels);
        else
            font.setPointSizeF(c.points);
        EXPECT_EQ(drawsLargeText(font), c.large) << c.points << "pt " << c.pixels << "px";
    }
}

// ---- Section --------------------------------------------------------------------------------------------

TEST(ConnectionsSection, TheHeaderTellsThePossibleCountWhileCollapsed) {
    // A collapsed header has to hint at what is inside without loading it. Each case gives the
    // possible count, or a failed count read, and expects where the header puts it and what
    // assistive technology is told.
    struct CountCase {
        const char* name;
        qint64 count;
        bool fail;
        bool largeText;
        ConnectionsSection::CountPlacement placement;
        const char* drawn;
        const char* value;
    };
    // Zero and a failed read look alike: no count at all, even though the failing case has 4 in
    // the repository. With large text the same "3 possible" moves from a badge to a line of its
    // own.
    const CountCase cases[] = {
        {"none", 0, false, false, ConnectionsSection::CountPlacement::none, "", ""},
        {"failed", 4, true, false, ConnectionsSection::CountPlacement::none, "", ""},
        {"three", 3, false, false, ConnectionsSection::CountPlacement::badge, "3 possible", "3 possible"},
        {"large text", 3, false, true, ConnectionsSection::CountPlacement::line, "3 possible", "3 possible"},
    };
    const QFont before = QGuiApplication::font();
    for (const CountCase& c : cases) {
        QFont font = before;
        // 10 and 14 points lie on either side of the cut that the TextScale test pins, so the
        // result does not depend on the machine's default font.
        font.setPointSizeF(c.largeText ? 14 : 10);
        QGuiApplication::setFont(font);
        // Built after the font is set, so the section is laid out at this case's size from the
        // beginning.
        PanelRig rig;
        rig.repository->count = c.count;
        rig.repository->countRead.fail = c.fail;
        ConnectionsSection& section = rig.showSection();
        EXPECT_EQ(section.countPlacement(), c.placement) << c.name;
        EXPECT_EQ(section.header()->drawnCountText(), QString::fromUtf8(c.drawn)) << c.name;
        EXPECT_EQ(section.header()->accessibleName(), QStringLiteral("Connections")) << c.name;
        // The count is given as the description and the name stays "Connections", so a changing
        // number does not change what the header is called.
        EXPECT_EQ(section.header()->accessibleDescription(), QString::fromUtf8(c.value)) << c.name;
        EXPECT_GE(section.header()->height(), 44) << c.name;
        EXPECT_EQ(section.panel(), nullptr) << c.name << ": nothing of the panel loads while collapsed";
        EXPECT_EQ(rig.repository->linksRead.calls, 0) << c.name;
    }
    QGuiApplication::setFont(before);
}

// Once the panel is open the lists speak for themselves, so the header stops drawing the count. It
// stays in the accessible description, where someone who can't see the lists still gets it.
TEST(ConnectionsSection, ExpandingShowsThePanelAndKeepsTheCountForAssistiveTechnology) {
    PanelRig rig;
    rig.repository->count = 3;
    ConnectionsSection& section = rig.showSection();
    QTest::mouseClick(section.header(), Qt::LeftButton);
    rig.settle();
    EXPECT_TRUE(section.isExpanded());
    EXPECT_TRUE(section.header()->property("expanded").toBool());
    ASSERT_NE(section.panel(), nullptr);
    EXPECT_EQ(section.countPlacement(), ConnectionsSection::CountPlacement::none);
    EXPECT_TRUE(section.header()->drawnCountText().isEmpty());
    EXPECT_EQ(section.header()->accessibleDescription(), QStringLiteral("3 possible"));
    // Collapsed, the section had read no links, so this single read shows that expanding loads
    // them, and loads them just once.
    EXPECT_EQ(rig.repository->linksRead.calls, 1);

    section.toggle();
    rig.settle();
    EXPECT_FALSE(section.isExpanded());
}

TEST(ConnectionsSection, ATallPanelScrollsInsideAtMost320) {
    PanelRig rig;
    // Thirty rows need far more room than 320, so the limit takes effect. With a few rows the test
    // would pass without any scrolling.
    for (int i = 0; i < 30; ++i)
        rig.repository->links.append(
            connectionsLink(QStringLiteral("m%1").arg(i), QStringLiteral("Item %1").arg(i), "manual"));
    ConnectionsSection& section = rig.showSection();
    section.setExpanded(true);
    rig.settle();
    // heightForWidth is not positive when a widget has no height that depends on its width; the
    // size hint is used then. Nothing lays the section out in this rig, so the test gives it the
    // height it asks for.
    section.resize(440, section.heightForWidth(440) > 0 ? section.heightForWidth(440) : section.sizeHint().height());
    rig.settle();
    QScrollArea* scroll = section.scrollArea();
    ASSERT_NE(scroll, nullptr);
    EXPECT_LE(scroll->height(), 320);
    // The content has to be taller than its viewport. This tells a list that really scrolls from
    // one that was merely squeezed into 320.
    EXPECT_GT(scroll->widget()->height(), scroll->height());
}

TEST(ConnectionsSection, GrowsInItsPageWhenItsListsGrowAfterOpening) {
    // Opened at once, so the heights compared are the settled ones.
    MotionSettings::instance().setDisableAnimations(true);
    // The setting is shared by the whole process. The guard turns animations on again however the
    // test ends, including an early return.
    const auto restore = qScopeGuard([] { MotionSettings::instance().setDisableAnimations(false); });
    PanelRig rig;
    rig.repository->links.append(connectionsLink(QStringLiteral("m0"), QStringLiteral("Item 0"), "manual"));
    auto* page = new QWidget(rig.window.get());
    auto* column = new QVBoxLayout(page);
    // Built by hand instead of through showSection, because the section must sit in a page's
    // layout: the test is about the layout giving it more room.
    auto* section = new ConnectionsSection(*rig.container, &rig.navigator, kPanelItem, page);
    column->addWidget(section);
    // The stretch takes the spare height of the page, so the section gets what it asks for and not
    // all 900. Only then does its height say anything about its content.
    column->addStretch(1);
    page->setGeometry(0, 0, 440, 900);
    rig.show();
    rig.settle();
    section->setExpanded(true);
    rig.settle();
    // The height with one link, after everything has settled. It is the mark that the section must
    // pass once it holds four.
    const int opened = section->height();
    for (int i = 1; i < 4; ++i)
        rig.repository->links.append(
            connectionsLink(QStringLiteral("m%1").arg(i), QStringLiteral("Item %1").arg(i), "manual"));
    // Changing the repository alone goes unnoticed. Invalidating the provider for this item makes
    // it read again, and the longer list must then travel from panel to section to page as a
    // request for more height.
    rig.container->invalidate(entityLinksProvider(kPanelItem));
    rig.settle();
    EXPECT_GT(section->height(), opened) << "the page gives the section the room its longer lists need";
}

} // namespace
} // namespace korvella
