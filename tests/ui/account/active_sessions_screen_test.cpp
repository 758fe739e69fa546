/*
 * Runs the active sessions screen against scripted server answers and checks what it shows and
 * which requests it sends. SessionsPage puts the screen in the rig's window; its first load starts
 * on opening, so answers are scripted or requests held beforehand. A test then waits with
 * settled(), clicks a button, answers the question that opens, and compares cards, phase, toast
 * and request counts. Where order matters, requests are held and released by index. Scripted
 * answers are used up in the order the requests go out, so a list of them follows the expected
 * sequence.
 */
#include "core/time/zone_provider.h"
#include "features/account/active_sessions_screen.h"
#include "features/account/profile_parts.h"
#include "shared/components/search/icon_button.h"
#include "support/account_screen_rig.h"
#include "support/qt_printers.h"

#include <QPushButton>

#include <gtest/gtest.h>

namespace korvella {
namespace {

using test::accountRigSession;
using test::AccountScreenRig;
using test::FakeTransport;

// GET here reads the list and DELETE here revokes all sessions at once; a single session is
// revoked at this path plus "/" and its id.
const QString kSessionsPath = QStringLiteral("/users/me/sessions");

// The ids double as roles: "this" carries is_current and stands for the running device, while
// "other" can be revoked without signing out.
Json twoSessions() {
    return Json::array({accountRigSession("this", {{"is_current", true}}), accountRigSession("other")});
}

class SessionsPage {
public:
    // The answers are scripted before open(), because the screen sends its first request without
    // any further call.
    explicit SessionsPage(std::vector<FakeTransport::Outcome> answers) {
        rig.transport->script(std::move(answers));
        open();
    }
    // Leaves `screen` null, so a test can hold requests before it calls open(); nothing may use
    // `screen` until then.
    SessionsPage() = default;
    void open() {
        screen = new ActiveSessionsScreen(rig.container(), &navigator, &rig.window);
        screen->resize(rig.window.size());
        screen->show();
    }
    // True as soon as the load has ended, whether in done or failed, so tests that care which one
    // check the phase as well.
    bool settled() {
        return AccountScreenRig::pump([this] { return screen->phase() != ActiveSessionsScreen::Phase::pending; });
    }
    // Null when no card has the id. Tests that dereference the result at once depend on the
    // scripted list containing it.
    SessionCard* card(const QString& id) {
        for (SessionCard* c : screen->cards())
            if (c->session().id() == id)
                return c;
        return nullptr;
    }
    // Answers the open question with `value`.
    void answer(const char* value) {
        ChoiceDialog* question = rig.question();
        // A failed ASSERT leaves just this helper and not the calling test, which goes on to its
        // own checks.
        ASSERT_TRUE(question);
        question->choose(QString::fromLatin1(value));
        // Lets the work that follows the choice run before the caller looks at requests or toasts.
        AccountScreenRig::settle();
    }

    AccountScreenRig rig;
    test::RecordingNavigator navigator;
    QPointer<ActiveSessionsScreen> screen;
};

TEST(ActiveSessionsScreen, ShowsTheStateOfItsLoad) {
    struct Case {
        const char* name;
        FakeTransport::Outcome answer;
        ActiveSessionsScreen::Phase phase;
        int cards;
        QStringList texts;
    };
    // The first two cases show the screen's own empty text and the message sent by the server. In
    // the third the status is 200 but the list is wrapped in an object, which counts as a failure
    // and gets the general text.
    const Case cases[] = {
        {"empty",
         FakeTransport::answer(200, Json::array()),
         ActiveSessionsScreen::Phase::done,
         0,
         {"No active sessions."}},
        {"server message",
         FakeTransport::answer(403, Json{{"message", "Not allowed"}}),
         ActiveSessionsScreen::Phase::failed,
         0,
         {"Not allowed"}},
        {"not a list",
         FakeTransport::answer(200, Json{{"sessions", Json::array()}}),
         ActiveSessionsScreen::Phase::failed,
         0,
         {"Failed to load sessions"}},
        {"list", FakeTransport::answer(200, twoSessions()), ActiveSessionsScreen::Phase::done, 2, {}},
    };
    for (const Case& c : cases) {
        SessionsPage page({c.answer});
        ASSERT_TRUE(page.settled()) << c.name;
        EXPECT_EQ(page.screen->phase(), c.phase) << c.name;
        EXPECT_EQ(page.screen->cards().size(), c.cards) << c.name;
        EXPECT_EQ(page.screen->bodyTexts(), c.texts) << c.name;
        // Signing out everywhere is offered only beside cards: the list case has 2, the other
        // three have 0 and expect no button.
        EXPECT_EQ(page.screen->signOutEverywhereButton() != nullptr, c.cards > 0) << c.name;
        EXPECT_EQ(page.screen->retryButton() != nullptr, c.phase == ActiveSessionsScreen::Phase::failed) << c.name;
    }
}

TEST(ActiveSessionsScreen, RetryAndRefreshStartANewLoad) {
    SessionsPage page(
        {FakeTransport::answer(403, Json{{"message", "Not allowed"}}), FakeTransport::answer(200, twoSessions())});
    ASSERT_TRUE(page.settled());
    page.screen->retryButton()->click();
    // The phase has to be pending again right after the click; otherwise settled() would return on
    // the old failure and the card count below would be read too early.
    ASSERT_TRUE(page.settled());
    EXPECT_EQ(page.screen->cards().size(), 2);
    AccountScreenRig::click(page.screen->refreshButton());
    // Two answers are scripted and this is the third load, so nothing is asked of its result
    // except that it ends.
    ASSERT_TRUE(page.settled());
    // Three loads: opening, retry and refresh.
    EXPECT_EQ(page.rig.sent("GET", kSessionsPath), 3);
    EXPECT_EQ(page.screen->refreshButton()->toolTip(), "Refresh");
}

TEST(ActiveSessionsScreen, CardsShowTheDeviceAddressAndLocalTimes) {
    // The expected lines below hold local times, so the zone is fixed before the cards are built;
    // otherwise they would depend on the machine running the test.
    ScopedLocalZone zone("Europe/Berlin");
    // One full session, one whose optional fields are null, and one with an 81-character agent to
    // force shortening.
    const Json sessions = Json::array({
        accountRigSession("a", {{"is_current", true}}),
        accountRigSession("b", {{"user_agent", nullptr}, {"ip_address", nullptr}, {"last_used_at", nullptr}}),
        accountRigSession("c", {{"user_agent", std::string(81, 'x')}}),
    });
    SessionsPage page({FakeTransport::answer(200, sessions)});
    ASSERT_TRUE(page.settled());
    ASSERT_EQ(page.screen->cards().size(), 3);
    SessionCard* current = page.card("a");
    SessionCard* bare = page.card("b");
    SessionCard* longAgent = page.card("c");
    ASSERT_TRUE(current && bare && longAgent);
    EXPECT_EQ(current->deviceLabel(), "Korvella/1.0 (Linux)");
    EXPECT_TRUE(current->showsCurrentBadge());
    EXPECT_EQ(current->detailLines(),
              (QStringList{"IP 10.0.0.1", "Last used 2026-02-03 15:05", "Expires 2026-03-05 10:07"}));
    EXPECT_EQ(bare->deviceLabel(), "Unknown device");
    EXPECT_FALSE(bare->showsCurrentBadge());
    // With last_used_at null the line still shows a time, 11:00 instead of the 15:05 of session
    // "a", so a missing value falls back rather than dropping the line.
    EXPECT_EQ(bare->detailLines(),
              (QStringList{"IP Unknown IP", "Last used 2026-02-03 11:00", "Expires 2026-03-05 10:07"}));
    // The 81 characters become 77 plus the ellipsis, 78 in all.
    EXPECT_EQ(longAgent->deviceLabel(), QString(77, QLatin1Char('x')) + QStringLiteral("…"));
    for (SessionCard* card : page.screen->cards()) {
        EXPECT_TRUE(card->rect().contains(card->revokeButton()->geometry())) << "Revoke is never clipped";
    }
}

TEST(ActiveSessionsScreen, TheNewestLoadIsTheOneShown) {
    SessionsPage page;
    // Holding has to begin before open(), or the first load would be answered before the refresh
    // could overtake it.
    page.rig.holdRequests();
    page.open();
    ASSERT_TRUE(AccountScreenRig::pump([&] { return page.rig.held.size() == 1; }));
    // A refresh during a pending load sends a second request instead of waiting for the first.
    AccountScreenRig::click(page.screen->refreshButton());
    ASSERT_TRUE(AccountScreenRig::pump([&] { return page.rig.held.size() == 2; }));

    // Index 0 is the older load. Its two sessions must be dropped, even though they arrive first.
    page.rig.release(0, 200, twoSessions());
    AccountScreenRig::settle();
    EXPECT_EQ(page.screen->phase(), ActiveSessionsScreen::Phase::pending) << "an older answer is not shown";
    // Index 1 still names the newer request after 0 was released. Its single card "only" shows
    // whose answer was used.
    page.rig.release(1, 200, Json::array({accountRigSession("only", {{"is_current", true}})}));
    ASSERT_TRUE(page.settled());
    ASSERT_EQ(page.screen->cards().size(), 1);
    EXPECT_EQ(page.screen->cards().front()->session().id(), "only");
}

TEST(ActiveSessionsScreen, RevokingAnotherDevicesSessionReloadsTheList) {
    // In order of use: the first list, the reply to the DELETE, and the shorter list of the
    // reload.
    SessionsPage page({FakeTransport::answer(200, twoSessions()), FakeTransport::answer(200, Json::object()),
                       FakeTransport::answer(200, Json::array({accountRigSession("this", {{"is_current", true}})}))});
    ASSERT_TRUE(page.settled());
    page.card("other")->revokeButton()->click();
    ASSERT_TRUE(page.rig.question());
    EXPECT_EQ(page.rig.question()->title(), "Revoke session?");
    EXPECT_EQ(page.rig.question()->text(), "This will sign out whichever device is using this session.");
    EXPECT_EQ(page.rig.question()->labels(), (QStringList{"Cancel", "Revoke"}));
    page.answer("revoke");
    // Waits for the card count and not for settled(), which could return at once while the first
    // list is still shown.
    ASSERT_TRUE(AccountScreenRig::pump([&] { return page.screen->cards().size() == 1; }));
    EXPECT_EQ(page.rig.sent("DELETE", kSessionsPath + "/other"), 1);
    EXPECT_EQ(page.rig.sent("GET", kSessionsPath), 2);
    EXPECT_TRUE(page.rig.auth().isSignedIn());
}

TEST(ActiveSessionsScreen, RevokingThisDevicesSessionSignsOutWithoutReloading) {
    SessionsPage page({FakeTransport::answer(200, twoSessions()), FakeTransport::answer(200, Json::object())});
    ASSERT_TRUE(page.settled());
    page.card("this")->revokeButton()->click();
    ASSERT_TRUE(page.rig.question());
    EXPECT_EQ(page.rig.question()->text(), "This is the session on this device. Revoking it will sign you out.");
    page.answer("revoke");
    // The logout request marks the end of the chain: the DELETE is answered first, then the
    // session on this device is closed.
    ASSERT_TRUE(AccountScreenRig::pump([&] { return page.rig.sent("POST", "/auth/logout") == 1; }));
    EXPECT_FALSE(page.rig.auth().isSignedIn());
    EXPECT_EQ(page.rig.sent("DELETE", kSessionsPath + "/this"), 1);
    // Still just the opening load; a reload after signing out would raise this to 2.
    EXPECT_EQ(page.rig.sent("GET", kSessionsPath), 1);
}

TEST(ActiveSessionsScreen, ARefusedOrCancelledRevocationKeepsTheList) {
    SessionsPage page(
        {FakeTransport::answer(200, twoSessions()), FakeTransport::answer(400, Json{{"message", "Not yours"}})});
    ASSERT_TRUE(page.settled());
    page.card("other")->revokeButton()->click();
    page.answer("cancel");
    // The cancelled question sent nothing, so the scripted 400 is still waiting for the second
    // attempt.
    EXPECT_EQ(page.rig.sent("DELETE", kSessionsPath + "/other"), 0);

    page.card("other")->revokeButton()->click();
    page.answer("revoke");
    ASSERT_TRUE(AccountScreenRig::pump([&] { return page.rig.toast().has_value(); }));
    EXPECT_EQ(page.rig.toast(), "Not yours");
    EXPECT_EQ(page.screen->cards().size(), 2);
    // A refused revocation leaves the old cards in place without asking the server again.
    EXPECT_EQ(page.rig.sent("GET", kSessionsPath), 1);
    EXPECT_TRUE(page.rig.auth().isSignedIn());
}

TEST(ActiveSessionsScreen, SigningOutEverywhereRevokesAllThenSignsOut) {
    SessionsPage page({FakeTransport::answer(200, twoSessions()), FakeTransport::answer(200, Json::object())});
    ASSERT_TRUE(page.settled());
    page.screen->signOutEverywhereButton()->click();
    ASSERT_TRUE(page.rig.question());
    EXPECT_EQ(page.rig.question()->title(), "Sign out everywhere?");
    EXPECT_EQ(page.rig.question()->text(),
              "This revokes every session, including this device. You will need to sign in again.");
    EXPECT_EQ(page.rig.question()->labels(), (QStringList{"Cancel", "Sign out everywhere"}));
    // The choice is picked by its value "all", not by its label.
    page.answer("all");
    ASSERT_TRUE(AccountScreenRig::pump([&] { return !page.rig.auth().isSignedIn(); }));
    // One DELETE on the list path covers both sessions, not one request per card.
    EXPECT_EQ(page.rig.sent("DELETE", kSessionsPath), 1);
}

TEST(ActiveSessionsScreen, AnAnswerAfterThePageClosedShowsNothing) {
    SessionsPage page({FakeTransport::answer(200, twoSessions())});
    ASSERT_TRUE(page.settled());
    // Held only after the list has loaded, so the DELETE is the single held request.
    page.rig.holdRequests();
    page.card("other")->revokeButton()->click();
    page.answer("revoke");
    ASSERT_TRUE(AccountScreenRig::pump([&] { return page.rig.held.size() == 1; }));
    // Deleting the screen sets the QPointer to null; the request outlives it and is answered
    // below.
    delete page.screen.data();
    page.rig.release(0, 403, Json{{"message", "Not yours"}});
    // Gives the late answer a chance to run, so that the missing toast means something.
    AccountScreenRig::settle();
    EXPECT_FALSE(page.rig.toast());
}

} // namespace
} // namespace korvella
