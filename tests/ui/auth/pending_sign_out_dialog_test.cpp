/*
 * Checks what happens when a user signs out while writes made offline still wait in the queue. The
 * shared fixture builds a real queue service over memory storage and puts it in the provider
 * container, along with a sender that drains the queue under the control of the keep and gate
 * fields. Tests open the question through the settings helper or the account menu, answer it with
 * real mouse and key events, then compare the signed-in state, the counters and the stored queue
 * text. Changing keep between two sends, or holding the gate shut, reproduces a partial delivery
 * and a send still in progress.
 */
#include "app/shell/account_menu.h"
#include "core/services/service_providers.h"
#include "data/session/session_providers.h"
#include "features/auth/auth_controller.h"
#include "features/auth/pending_sign_out_dialog.h"
#include "features/auth/sign_out_confirm_dialog.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "support/fake_transport.h"
#include "support/memory_queue_storage.h"
#include "support/pending_result.h"
#include "support/run_sync.h"
#include "support/shell_fakes.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace korvella {
namespace {

// QCoro tasks start eagerly, so this one has already finished when the hook returns it and nothing
// waits on it.
QCoro::Task<> pendingSignOutNoWindows() {
    co_return;
}

// What "Send now" does here: replays all but `keep` of the listed writes, once `gate` (when given) opens.
QCoro::Task<> pendingSignOutReplay(std::shared_ptr<OfflineQueueService> queue, int keep,
                                   test::PendingResult<void>* gate) {
    // A null gate lets the replay run at once; otherwise no write is removed until the test
    // resolves the gate.
    if (gate) {
        auto opening = gate->wait();
        co_await opening;
    }
    // The list is read again on each pass because remove shortens it. With w1, w2 and w3 queued
    // and keep at 1, w1 and w2 go and w3 stays. A keep at or above the list's size removes
    // nothing.
    while (queue->operations().size() > keep) {
        auto removing = queue->remove(queue->operations().first().id);
        co_await removing;
    }
}

// A signed-in user ("u1") with three writes queued offline, and one of another account ("u0") kept dormant.
class PendingSignOut : public ::testing::Test {
public:
    // Builds the two-account queue first, then a shown and active window with a page that fills
    // it.
    void SetUp() override {
        // Order matters: the write is queued while u0 is the adopted user, so switching to u1
        // afterwards leaves it in storage as another account's.
        queue->adoptUser(QStringLiteral("u0"));
        enqueue("other");
        queue->adoptUser(QStringLiteral("u1"));
        window.resize(900, 600);
        page = new QWidget(&window);
        page->setGeometry(window.rect());
        window.show();
        QApplication::setActiveWindow(&window);
        // QApplication::focusWidget() is null without an active window, and the focus checks and
        // the Escape key depend on it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // Runs the asynchronous enqueue to its end, so the write is in the queue when this returns.
    // The id is what storedIds() reports later.
    void enqueue(const char* id) {
        runSync(queue->enqueue(Json::object(), QStringLiteral("/tasks"), QString::fromLatin1(id),
                               QStringLiteral("POST"), QStringLiteral("create_tasks")));
    }
    // Queues w1 onwards in order; count may be at most 3, the length of the id table.
    void enqueueOwn(int count) {
        static const char* const ids[] = {"w1", "w2", "w3"};
        for (int i = 0; i < count; ++i)
            enqueue(ids[i]);
    }
    // Reads the stored text and not the service's list, so it shows dormant writes of other
    // accounts too. Storage that holds no text yet reads as an empty array.
    QStringList storedIds() const {
        QStringList ids;
        for (const Json& op : Json::parse(storage->text.value_or(QStringLiteral("[]")).toStdString()))
            ids << QString::fromStdString(op["id"].get<std::string>());
        return ids;
    }
    bool signedIn() { return s.container->read(authStateProvider).isSignedIn(); }
    // Searches the window again on each call, so it gives null when no such dialog is there and
    // never hands out an old pointer.
    PendingSignOutDialog* dialog() { return window.findChild<PendingSignOutDialog*>(); }
    // Records a failure and returns null when the dialog or the button cannot be found; click()
    // skips the mouse event in that case.
    QWidget* button(const char* name) {
        auto* found = dialog() ? dialog()->findChild<QWidget*>(QString::fromLatin1(name)) : nullptr;
        EXPECT_TRUE(found) << name;
        return found;
    }
    void click(const char* name) {
        if (QWidget* b = button(name))
            QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
        // Delivers posted events, so what the click queued can take effect before the next check.
        QCoreApplication::processEvents();
    }

    // Owned by the queue service through its unique_ptr; this raw pointer only lets the tests look
    // at the stored text and is valid as long as the queue is. It must be declared before queue,
    // whose initializer uses it.
    test::MemoryQueueStorage* storage = new test::MemoryQueueStorage();
    std::shared_ptr<OfflineQueueService> queue =
        std::make_shared<OfflineQueueService>(std::unique_ptr<OfflineQueueStorage>(storage));
    // How many listed writes a send leaves behind. It is passed by value when a send starts, so a
    // change affects the next send and not one already running.
    int keep = 0;
    // Not owned. The test that sets it must keep the object alive until the replay has passed it.
    test::PendingResult<void>* gate = nullptr;
    int sends = 0;
    int logouts = 0;
    // The overrides capture this fixture and its queue, so the container is declared after them
    // and destroyed before them. The window comes later still, so its widgets are gone before the
    // container they read from.
    test::ShellContainer s{QStringLiteral("u1"),
                           {offlineQueueServiceProvider.overrideWithValue(queue),
                            // The revocation at the end of a sign-out goes nowhere.
                            httpTransportProvider.overrideWithValue(
                                std::shared_ptr<HttpTransport>(std::make_shared<test::FakeTransport>())),
                            queuedWritesSenderProvider.overrideWithValue(std::function<QCoro::Task<>()>([this] {
                                // Counted when the send is asked for, before the replay has
                                // removed anything.
                                ++sends;
                                return pendingSignOutReplay(queue, keep, gate);
                            })),
                            signOutHooksProvider.overrideWithValue(SignOutHooks{{},
                                                                                [this] {
                                                                                    // Counts how often a sign-out reached this hook,
                                                                                    // which tells a sign-out that ran from one that was
                                                                                    // merely asked for.
                                                                                    ++logouts;
                                                                                    return pendingSignOutNoWindows();
                                                                                },
                                                                                {}})}};
    test::RecordingNavigator navigator;
    int afterwards = 0;
    QWidget window;
    // A child of window, which deletes it.
    QWidget* page = nullptr;
};

// A place the user asks to sign out from, and how it tells that the sign-out happened.
struct SignOutEntry {
    // Becomes the last part of the generated test name, so it may hold only letters, digits and
    // underscores.
    const char* name;
    // Passed to enqueueOwn, so at most 3.
    int queued;
    const char* question;
    std::function<void(PendingSignOut&)> ask;
    std::function<bool(PendingSignOut&)> followed; // what comes after a sign-out ran
};

// The fixture already derives from testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class PendingSignOutEntries : public PendingSignOut, public ::testing::WithParamInterface<SignOutEntry> {};

// Opens the question from one entry point, checks its wording, buttons and focus while nothing has
// changed yet, then discards to prove that the entry's own follow-up runs.
TEST_P(PendingSignOutEntries, AskAboutTheWaitingChangesFirst) {
    const SignOutEntry& c = GetParam();
    enqueueOwn(c.queued);
    c.ask(*this);
    ASSERT_TRUE(dialog());
    EXPECT_FALSE(window.findChild<SignOutConfirmDialog*>()) << "not the short question";
    EXPECT_EQ(OverlayHost::of(&window)->topOverlay()->kind(), OverlayKind::dialog);
    EXPECT_EQ(dialog()->text(), QString::fromUtf8(c.question));
    EXPECT_EQ(dialog()->accessibleDescription(), QString::fromUtf8(c.question));
    EXPECT_EQ(button("pendingSignOutCancel")->accessibleName(), QStringLiteral("Cancel"));
    EXPECT_EQ(button("pendingSignOutDiscard")->accessibleName(), QStringLiteral("Discard and sign out"));
    EXPECT_EQ(button("pendingSignOutSend")->accessibleName(), QStringLiteral("Send now"));
    EXPECT_EQ(QApplication::focusWidget(), button("pendingSignOutCancel")) << "Enter at once loses nothing";
    // A child's geometry is in its parent's coordinates, so it can be compared with the dialog's
    // own rectangle.
    for (const char* name : {"pendingSignOutCancel", "pendingSignOutDiscard", "pendingSignOutSend"})
        EXPECT_TRUE(dialog()->rect().contains(button(name)->geometry())) << name << " is not clipped";
    EXPECT_TRUE(signedIn()) << "asking changes nothing";
    // Checked before the answer as well, so that the true result after the click can only come
    // from the sign-out.
    EXPECT_FALSE(c.followed(*this));

    click("pendingSignOutDiscard");
    EXPECT_FALSE(signedIn());
    EXPECT_TRUE(c.followed(*this));
}

// The two entries also cover both grammatical forms: three changes "haven't" been sent, one change
// "hasn't".
INSTANTIATE_TEST_SUITE_P(
    Entries, PendingSignOutEntries,
    ::testing::Values(SignOutEntry{"SettingsAndProfile", 3, "3 changes made offline haven't been sent yet.",
                                   [](PendingSignOut& t) {
                                       AccountSettings::confirmLogout(t.page, *t.s.container, [&t] { ++t.afterwards; });
                                   },
                                   [](PendingSignOut& t) { return t.afterwards == 1; }},
                      SignOutEntry{
                          "AccountMenu", 1, "1 change made offline hasn't been sent yet.",
                          [](PendingSignOut& t) {
                              // This path takes no callback from the test; its sign-out shows as a
                              // navigation to the login route instead.
                              handleAccountMenuChoice(*t.s.container, &t.navigator, QStringLiteral("signout"), {},
                                                      t.page);
                          },
                          [](PendingSignOut& t) { return t.navigator.went == QStringList{QStringLiteral("/login")}; }}),
    [](const ::testing::TestParamInfo<SignOutEntry>& info) { return std::string(info.param.name); });

// One answer to the question, and what it leaves behind.
struct PendingAnswer {
    const char* name;
    std::function<void(PendingSignOut&)> answer;
    // Decides three expectations at once: the signed-in state, one or no run of the hook, and one
    // or no run of the callback.
    bool signsOut;
    // In stored order, with the other account's write first because SetUp queued it first.
    QStringList stored; // the stored queue afterwards
    int sends;
};

class PendingSignOutAnswers : public PendingSignOut, public ::testing::WithParamInterface<PendingAnswer> {};

// Starts each answer from the same three queued writes, so differences in the stored queue come
// from the answer alone.
TEST_P(PendingSignOutAnswers, OnlySendingEverythingOrDiscardingSignsOut) {
    const PendingAnswer& c = GetParam();
    enqueueOwn(3);
    AccountSettings::confirmLogout(page, *s.container, [this] { ++afterwards; });
    ASSERT_TRUE(dialog());
    c.answer(*this);
    // The Escape and outside-click answers do not go through click(), so posted events are
    // delivered here for them.
    QCoreApplication::processEvents();
    EXPECT_FALSE(OverlayHost::of(&window)->topOverlay()) << "every answer here closes the question";
    EXPECT_EQ(signedIn(), !c.signsOut);
    EXPECT_EQ(logouts, c.signsOut ? 1 : 0);
    EXPECT_EQ(afterwards, c.signsOut ? 1 : 0);
    EXPECT_EQ(storedIds(), c.stored);
    EXPECT_EQ(sends, c.sends);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, PendingSignOutAnswers,
    ::testing::Values(
        PendingAnswer{"Cancel", [](PendingSignOut& t) { t.click("pendingSignOutCancel"); }, false,
                      QStringList{"other", "w1", "w2", "w3"}, 0},
        PendingAnswer{"Escape", [](PendingSignOut&) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); },
                      false, QStringList{"other", "w1", "w2", "w3"}, 0},
        PendingAnswer{"ClickOutside",
                      [](PendingSignOut& t) {
                          // The point lies near the window's corner, away from the dialog. childAt
                          // gives the widget on top there, and the click is mapped into that
                          // widget's own coordinates.
                          QWidget* barrier = t.window.childAt(QPoint(20, 20));
                          ASSERT_TRUE(barrier);
                          QTest::mouseClick(barrier, Qt::LeftButton, {}, barrier->mapFrom(&t.window, QPoint(20, 20)));
                      },
                      false, QStringList{"other", "w1", "w2", "w3"}, 0},
        // The other account's dormant write is not the user's to discard.
        PendingAnswer{"Discard", [](PendingSignOut& t) { t.click("pendingSignOutDiscard"); }, true,
                      QStringList{"other"}, 0},
        PendingAnswer{"SendEverything", [](PendingSignOut& t) { t.click("pendingSignOutSend"); }, true,
                      QStringList{"other"}, 1}),
    [](const ::testing::TestParamInfo<PendingAnswer>& info) { return std::string(info.param.name); });

// The first send leaves one write, so the dialog must stay open with new wording and both answers;
// the second send empties the list and finishes the sign-out.
TEST_F(PendingSignOut, WhatSendingCouldNotDeliverIsSaidAndTheQuestionStaysForAnotherTry) {
    enqueueOwn(3);
    AccountSettings::confirmLogout(page, *s.container, [this] { ++afterwards; });
    // The sender removes w1 and w2 and leaves w3, hence "1 change" in the text below.
    keep = 1;
    click("pendingSignOutSend");
    ASSERT_TRUE(dialog());
    EXPECT_EQ(dialog()->text(),
              QStringLiteral("1 change is still waiting to be sent. Check your connection and try again."));
    EXPECT_TRUE(signedIn());
    EXPECT_TRUE(button("pendingSignOutSend")->isVisible());
    EXPECT_TRUE(button("pendingSignOutDiscard")->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), button("pendingSignOutSend")) << "the keyboard comes back to the retry";

    // The retry drains what the first try left. The callback must still have run once in total,
    // not once per try.
    keep = 0;
    click("pendingSignOutSend");
    EXPECT_FALSE(OverlayHost::of(&window)->topOverlay());
    EXPECT_FALSE(signedIn());
    EXPECT_EQ(afterwards, 1);
    EXPECT_EQ(storedIds(), QStringList{"other"});
}

TEST_F(PendingSignOut, CancellingWhileTheChangesAreSentSignsNobodyOut) {
    enqueueOwn(3);
    // Holds the sender before its first removal. It lives in the test body and is resolved there,
    // so the replay never waits on a destroyed object.
    test::PendingResult<void> held;
    gate = &held;
    AccountSettings::confirmLogout(page, *s.container, [this] { ++afterwards; });
    click("pendingSignOutSend");
    ASSERT_TRUE(dialog());
    EXPECT_TRUE(dialog()->sending());
    // Still three, because the closed gate has kept the sender from removing anything.
    EXPECT_EQ(dialog()->text(), QStringLiteral("Sending 3 changes…"));
    EXPECT_FALSE(button("pendingSignOutSend")->isVisible());
    EXPECT_FALSE(button("pendingSignOutDiscard")->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), button("pendingSignOutCancel"));
    EXPECT_EQ(button("pendingSignOutCancel")->geometry().right(), button("pendingSignOutSend")->geometry().right())
        << "alone, Cancel stands where the dialog's answers end";

    click("pendingSignOutCancel");
    EXPECT_FALSE(OverlayHost::of(&window)->topOverlay());
    // The dialog is already closed when the replay resumes. The replay still drains w1 to w3, and
    // its completion must not carry on into a sign-out.
    held.resolve();
    QCoreApplication::processEvents();
    EXPECT_TRUE(signedIn()) << "the replay went on, the sign-out did not";
    EXPECT_EQ(afterwards, 0);
    EXPECT_EQ(storedIds(), QStringList{"other"});
}

// The text follows the queue while the dialog is open: two writes when it opens, three after
// another enqueue, without asking again.
TEST_F(PendingSignOut, AWriteQueuedWhileItAsksCountsInTheQuestion) {
    enqueueOwn(2);
    // The callback is optional; this test has no use for one.
    AccountSettings::confirmLogout(page, *s.container);
    ASSERT_TRUE(dialog());
    enqueue("w3");
    EXPECT_EQ(dialog()->text(), QStringLiteral("3 changes made offline haven't been sent yet."));
}

} // namespace
} // namespace korvella
