// The sessions page against a live stand-in server: two sign-ins of one account, one of them this client's.
#include "features/account/active_sessions_screen.h"
#include "features/account/profile_parts.h"
#include "integration/live_session.h"
#include "shared/components/overlay/choice_dialog.h"
#include "shared/components/scope/provider_scope.h"

#include <QApplication>
#include <QTest>

namespace korvella::testing {
namespace {

// Works the sessions page as a user would: click a button, answer the dialog, wait for the result.
// SetUp ties the window to the session's container before showing it, openScreen builds the page
// as the window's child and waits for its first load, and answer picks from the last dialog found
// below the window. What happened to each session is then checked with refresh requests sent past
// the client.
class ActiveSessionsLive : public LiveServerTest {
protected:
    void SetUp() override {
        LiveServerTest::SetUp();
        window.resize(800, 600);
        setProviderScope(&window, session->container());
        window.show();
        QApplication::setActiveWindow(&window);
        (void)QTest::qWaitForWindowActive(&window);
    }
    void TearDown() override {
        // The screen was built on the session's container, so it goes before the base class tears
        // down; left to its parent window, it would live until the fixture's members are
        // destroyed.
        delete screen.data();
        LiveServerTest::TearDown();
    }

    void openScreen() {
        screen = new ActiveSessionsScreen(session->container(), nullptr, &window);
        screen->resize(window.size());
        screen->show();
        waitForList();
    }
    void waitForList() {
        driveLiveUntil([this] { return screen->phase() != ActiveSessionsScreen::Phase::pending; }, session->timers);
        ASSERT_EQ(screen->phase(), ActiveSessionsScreen::Phase::done) << screen->errorText().toStdString();
    }
    void answer(const char* value) {
        const QList<ChoiceDialog*> open = window.findChildren<ChoiceDialog*>();
        // last() must not be called on an empty list, so a click that opened no dialog fails here.
        ASSERT_FALSE(open.isEmpty());
        open.last()->choose(QString::fromLatin1(value));
    }
    int refreshStatus(const QString& refreshToken) {
        const Json body{{"refresh_token", refreshToken.toStdString()}};
        return server.request("POST", QStringLiteral("/auth/refresh"), QByteArray::fromStdString(body.dump())).status;
    }

    QWidget window;
    // Becomes null if the screen is destroyed elsewhere, which keeps the delete in TearDown from
    // hitting a dead object.
    QPointer<ActiveSessionsScreen> screen;
};

TEST_F(ActiveSessionsLive, OneSessionIsThisDevicesRevokingTheOtherLeavesItAndRevokingAllSignsOut) {
    openScreen();
    const QList<SessionCard*> cards = screen->cards();
    ASSERT_EQ(cards.size(), 2) << "the fixture's sign-in and this client's";
    QStringList others;
    int current = 0;
    for (SessionCard* card : cards) {
        current += card->showsCurrentBadge() ? 1 : 0;
        if (!card->showsCurrentBadge())
            others << card->session().id();
    }
    EXPECT_EQ(current, 1) << "the server marks exactly this client's session";

    // The fixture's own sign-in is the other device.
    ASSERT_EQ(others.size(), 1);
    // Cannot stay null, since the id searched for was taken from these same cards.
    SessionCard* other = nullptr;
    for (SessionCard* card : cards)
        other = card->session().id() == others.front() ? card : other;
    other->revokeButton()->click();
    answer("revoke");
    // The size is part of the condition because right after the answer the phase may still be done
    // from the first load.
    driveLiveUntil(
        [&] { return screen->phase() == ActiveSessionsScreen::Phase::done && screen->sessions().size() == 1; },
        session->timers);
    ASSERT_EQ(screen->cards().size(), 1);
    EXPECT_TRUE(screen->cards().front()->showsCurrentBadge());
    EXPECT_TRUE(session->state().isSignedIn()) << "revoking another device keeps this one";
    EXPECT_EQ(refreshStatus(account.refreshToken), 401) << "the revoked device can no longer renew";

    // Read before the sign-out, as the check after it needs the token of a session that has ended
    // by then.
    const QString ownRefresh = session->state().refreshToken.value_or(QString());
    ASSERT_FALSE(ownRefresh.isEmpty());
    screen->signOutEverywhereButton()->click();
    answer("all");
    driveLiveUntil([&] { return !session->state().isSignedIn(); }, session->timers);
    EXPECT_FALSE(session->state().isSignedIn());
    EXPECT_EQ(refreshStatus(ownRefresh), 401);
}

} // namespace
} // namespace korvella::testing
