/*
 * Tests how toasts reach the one channel slot, toastProvider, and what a ToastLayer and the async
 * wrappers make of it. The show functions write a Toast into a ProviderContainer, and a layer
 * attached to that container picks it up on the next flush, animates and times it, and empties the
 * slot once the toast has left. Time in the layer tests is manual, so each check depends on the
 * exact order of posting, flushing and advancing. The later tests let a view or its container
 * disappear while an action still waits for its server, and check whether the failure becomes a
 * toast or only a log entry.
 */
#include "core/network/api_error.h"
#include "shared/components/animation/frame_scheduler.h"
#include "shared/components/overlay/toast_channel.h"
#include "shared/components/overlay/toast_controller.h"
#include "shared/components/overlay/toast_layer.h"
#include "support/log_capture.h"
#include "support/pending_result.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"

#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using namespace std::chrono_literals;

namespace korvella {
namespace {

// Wraps an ApiError the way a caught failure is passed on. The status decides whether a retry is
// offered, and the message is the text the toast is expected to show.
std::exception_ptr apiError(std::optional<int> status, const char* message = "Server said no") {
    return std::make_exception_ptr(ApiError(QString::fromLatin1(message), status));
}

// One row of the table below. The show callback gets both a container and a view because the
// mutation functions take a view where the others take a container; each row uses just one of
// them.
struct ShowCase {
    const char* name;
    std::function<void(ProviderContainer&, QWidget*)> show;
    QString message;
    ToastTone tone;
    ToastAction::Kind action;
    std::chrono::milliseconds duration;
};

class ToastChannelShows : public ::testing::TestWithParam<ShowCase> {};

// The view's scope is set before show runs, because the mutation functions are handed only the
// view and must find the container through it. The final check ties the two halves of an action
// together: a callback is present exactly when the kind is not none.
TEST_P(ToastChannelShows, BuildsTheToastItsRulesSay) {
    const ShowCase& c = GetParam();
    ProviderContainer container;
    QWidget view;
    setProviderScope(&view, container);
    c.show(container, &view);
    const std::optional<Toast>& toast = container.read(toastProvider);
    ASSERT_TRUE(toast.has_value());
    EXPECT_EQ(toast->message(), c.message);
    EXPECT_EQ(toast->tone(), c.tone);
    EXPECT_EQ(toast->action().kind(), c.action);
    EXPECT_EQ(toast->duration(), c.duration);
    EXPECT_EQ(static_cast<bool>(toast->action().callback()), c.action != ToastAction::Kind::none);
}

// A callable that does nothing but still converts to a non-empty callback, so the action's
// callback tests as set.
const auto noop = [] {};

// The rows pin down the defaults as well as the explicit arguments: without a duration a toast
// lasts 4 s, while the 6 s of ErrorWithRetry must come through unchanged. A mutation error gets a
// Retry only when a callback is given and the status allows it: 503 with noop does, 409 with noop
// does not, and 503 without a callback does not. An exception that is no ApiError shows a general
// text in place of its own "x". The names become part of the test names, so they must be unique
// and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Functions, ToastChannelShows,
    ::testing::Values(
        ShowCase{"Plain", [](auto& c, auto*) { showToast(c, "Saved"); }, "Saved", ToastTone::success,
                 ToastAction::Kind::none, 4s},
        ShowCase{"PlainWithTone", [](auto& c, auto*) { showToast(c, "Heads up", ToastTone::warning); }, "Heads up",
                 ToastTone::warning, ToastAction::Kind::none, 4s},
        ShowCase{"Created", [](auto& c, auto*) { showCreatedToast(c, "Task created", noop); }, "Task created",
                 ToastTone::success, ToastAction::Kind::view, 4s},
        ShowCase{"Destructive", [](auto& c, auto*) { showDestructiveToast(c, "Task deleted", noop); }, "Task deleted",
                 ToastTone::destructive, ToastAction::Kind::undo, 4s},
        ShowCase{"ErrorWithoutRetry", [](auto& c, auto*) { showErrorToast(c, "Failed"); }, "Failed", ToastTone::error,
                 ToastAction::Kind::none, 4s},
        ShowCase{"ErrorWithRetry", [](auto& c, auto*) { showErrorToast(c, "Failed", noop, 6s); }, "Failed",
                 ToastTone::error, ToastAction::Kind::retry, 6s},
        ShowCase{"MutationRetryable", [](auto&, auto* v) { showMutationErrorToast(v, apiError(503), noop); },
                 "Server said no", ToastTone::error, ToastAction::Kind::retry, 4s},
        // A conflict is not retryable: repeating would send the same stale version.
        ShowCase{"MutationNotRetryable", [](auto&, auto* v) { showMutationErrorToast(v, apiError(409), noop); },
                 "Server said no", ToastTone::error, ToastAction::Kind::none, 4s},
        ShowCase{"MutationWithoutRetry", [](auto&, auto* v) { showMutationErrorToast(v, apiError(503)); },
                 "Server said no", ToastTone::error, ToastAction::Kind::none, 4s},
        ShowCase{"MutationOfAnyError",
                 [](auto&, auto* v) { showMutationErrorToast(v, std::make_exception_ptr(std::runtime_error("x"))); },
                 "An unexpected error occurred. Please try again.", ToastTone::error, ToastAction::Kind::none, 4s},
        ShowCase{"PreferenceSaveFailed", [](auto& c, auto*) { showPreferenceSaveFailedSnackBar(c, noop); },
                 QStringLiteral("Couldn't save that change \u2014 check your connection and try again."),
                 ToastTone::error, ToastAction::Kind::retry, 4s}),
    [](const auto& info) { return std::string(info.param.name); });

// A window with its toast layer following the channel; the frame clock is manual.
class ToastLayerChannelTest : public ::testing::Test {
protected:
    // Manual time is switched on first, so nothing the layer starts can run on the real clock. The
    // scope and the attachment name the same container, which is the one the tests post to.
    void SetUp() override {
        FrameScheduler::instance().setManualTime(true);
        window.resize(800, 600);
        setProviderScope(&window, container);
        layer = new ToastLayer(&window);
        layer->attach(container);
        window.show();
    }
    // The scheduler is shared by the whole process, so manual time left on would freeze animations
    // in later tests.
    void TearDown() override { FrameScheduler::instance().setManualTime(false); }
    void advance(std::chrono::milliseconds ms) { FrameScheduler::instance().advance(ms); }
    // What the channel holds, which can differ from layer->current(), the view on screen: a toast
    // that was just posted or is waiting is here before the layer shows it.
    const std::optional<Toast>& current() { return container.read(toastProvider); }

    // Members are destroyed in reverse order, so the window goes before the container that its
    // scope refers to.
    ProviderContainer container;
    QWidget window;
    ToastLayer* layer = nullptr;
};

// The first toast starts at 0 ms and the second at 3000 ms. At 6900 ms the first one's 4 s are
// long over, yet the second must still be up, because it has used only 3900 ms of its own.
TEST_F(ToastLayerChannelTest, SameTextTwiceIsANewToastWithItsOwnFullDuration) {
    showToast(container, "Saved");
    container.flush();
    // A QPointer turns null when its object is destroyed, so the later isNull check proves the
    // replaced view is really gone and not merely hidden.
    QPointer<ToastView> first = layer->current();
    advance(3000ms);
    showToast(container, "Saved");
    container.flush();
    EXPECT_TRUE(first.isNull());
    ASSERT_NE(layer->current(), nullptr);
    EXPECT_LT(layer->current()->entry(), 0.5); // its own entry animation
    advance(3900ms);
    EXPECT_FALSE(layer->current()->isDismissing());
    // This makes 4300 ms since the second toast appeared: its 4 s and then 300 ms for the way out.
    advance(400ms);
    container.flush();
    EXPECT_EQ(current(), std::nullopt);
    EXPECT_EQ(layer->current(), nullptr);
}

// The end of an exit may empty the channel only if the channel still holds the toast that is
// leaving. Without that rule, "Second" would be wiped before the layer had ever shown it.
TEST_F(ToastLayerChannelTest, AToastFinishingItsExitAfterBeingReplacedLeavesItsSuccessor) {
    showToast(container, "First");
    container.flush();
    advance(4100ms); // the first is sliding out
    ASSERT_TRUE(layer->current()->isDismissing());
    showToast(container, "Second"); // set, but the layer only hears of it on the next flush
    advance(300ms);                 // meanwhile the first one's exit ends
    ASSERT_TRUE(current().has_value());
    EXPECT_EQ(current()->message(), "Second");
    container.flush();
    EXPECT_EQ(layer->current()->content().message, "Second");
}

TEST_F(ToastLayerChannelTest, UndoRunsOnceAndTheTimerDoesNotDismissAgain) {
    int undone = 0;
    showDestructiveToast(container, "Task deleted", [&] { ++undone; });
    container.flush();
    ToastView* view = layer->current();
    ASSERT_NE(view, nullptr);
    // The countdown is the share of time left: 1.0 at the start and about 0.5 after 2 of 4 s. The
    // tolerance allows for a small offset in when the count begins.
    EXPECT_DOUBLE_EQ(view->countdown(), 1.0);
    advance(2000ms);
    EXPECT_NEAR(view->countdown(), 0.5, 0.02);
    QTest::mouseClick(view->actionButton(), Qt::LeftButton);
    EXPECT_EQ(undone, 1);
    // The press itself starts the way out, so the channel is empty 2300 ms after the Undo
    // appeared, well before its 4 s are up.
    advance(300ms);
    EXPECT_EQ(current(), std::nullopt);
    showToast(container, "Next");
    advance(2000ms); // past the Undo toast's 4 s: its timer is gone and clears nothing
    EXPECT_TRUE(current().has_value());
    EXPECT_EQ(undone, 1);
}

// Another toast posted while an Undo counts down (a create's or a restore's answer landing late): the Undo stays
// pressable and the other toast follows once it has left, for its own full duration; a newer Undo replaces it.
TEST_F(ToastLayerChannelTest, AnUndoCountingDownIsCoveredOnlyByAnotherUndo) {
    struct Case {
        const char* name;
        std::function<void(ProviderContainer&)> post;
        // True when the posted toast takes the Undo's place on the next flush, false when it has
        // to wait in the channel until the Undo has left.
        bool replacesAtOnce;
    };
    const Case cases[] = {
        {"plain", [](ProviderContainer& c) { showToast(c, "Restored Launch"); }, false},
        {"with View", [](ProviderContainer& c) { showCreatedToast(c, "Project added", noop); }, false},
        {"error with Retry", [](ProviderContainer& c) { showErrorToast(c, "Couldn't save", noop); }, false},
        {"another Undo", [](ProviderContainer& c) { showDestructiveToast(c, "Note deleted", noop); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool press : {true, false}) {
            SCOPED_TRACE(press ? "Undo pressed" : "Undo left to run out");
            // All rounds share the fixture's layer, so whatever the previous round left there is
            // cleared first.
            layer->clear();
            int undone = 0;
            showDestructiveToast(container, "Project deleted", [&] { ++undone; });
            container.flush();
            QPointer<ToastView> undoView = layer->current();
            ASSERT_TRUE(undoView);
            advance(1000ms);
            c.post(container);
            // Taken straight after posting, to prove later that the waiting toast is the very same
            // one and was not posted again with equal text.
            const std::uint64_t laterId = current()->id();
            container.flush();
            if (c.replacesAtOnce) {
                EXPECT_TRUE(undoView.isNull());
                EXPECT_EQ(layer->current()->content().message, current()->message());
                // With the first Undo gone there is no button left to press or leave alone, so the
                // second round of the inner loop would add nothing.
                break;
            }
            // Channel and layer now disagree on purpose: the channel already holds the later toast
            // while the layer still shows the Undo.
            ASSERT_EQ(layer->current(), undoView.data()) << "the Undo stays up";
            advance(500ms);
            if (press) {
                QTest::mouseClick(undoView->actionButton(), Qt::LeftButton);
                EXPECT_EQ(undone, 1);
                advance(300ms); // its way out
            } else {
                // The Undo is 1500 ms old here, so 2500 ms complete its 4 s and 300 ms cover the
                // exit. Its callback must not have run.
                advance(2500ms + 300ms); // its countdown, then its way out
                EXPECT_EQ(undone, 0);
            }
            // The layer takes up the waiting toast on this flush.
            container.flush();
            ASSERT_NE(layer->current(), nullptr);
            EXPECT_NE(layer->current(), undoView.data());
            EXPECT_EQ(layer->current()->content().message, current()->message());
            EXPECT_EQ(current()->id(), laterId);
            // The later toast was posted when the Undo was 1000 ms old but appears only at 1800 ms
            // (pressed) or 4300 ms (run out). Still being up 3900 ms after that shows that its
            // time counts from appearing, not from posting.
            advance(3900ms);
            EXPECT_FALSE(layer->current()->isDismissing()) << "its own full duration";
            advance(400ms);
            container.flush();
            EXPECT_EQ(current(), std::nullopt);
            EXPECT_EQ(layer->current(), nullptr);
        }
    }
}

// An Undo that comes up while an earlier toast is still shown or already sliding out takes its place at once, and
// the earlier one finishing its way out neither clears the Undo nor keeps its press from running.
TEST_F(ToastLayerChannelTest, AnUndoAfterAnotherToastIsPressableWhateverTheEarlierOneDoes) {
    // 1000 ms leaves the earlier toast well inside its 4 s; 4100 ms is past them, so its exit is
    // already running when the Undo is posted.
    for (const auto earlierAge : {1000ms, 4100ms}) {
        SCOPED_TRACE(earlierAge == 1000ms ? "earlier one still shown" : "earlier one sliding out");
        layer->clear();
        showToast(container, "Restored Launch");
        container.flush();
        advance(earlierAge);
        int undone = 0;
        showDestructiveToast(container, "Project deleted", [&] { ++undone; });
        container.flush();
        ToastView* view = layer->current();
        ASSERT_EQ(view->content().button, ToastButton::undo);
        // Long enough for an exit of about 300 ms to have ended, yet well within the Undo's own 4
        // s, so a view that changed or vanished here could only be the earlier toast's doing.
        advance(1500ms);
        container.flush();
        ASSERT_EQ(layer->current(), view);
        QTest::mouseClick(view->actionButton(), Qt::LeftButton);
        EXPECT_EQ(undone, 1);
    }
}

TEST(RunWithErrorToast, AFailureShowsAToastWhileTheViewIsShown) {
    ProviderContainer container;
    QWidget view;
    setProviderScope(&view, container);
    runSync(runWithErrorToast(&view, []() -> QCoro::Task<> {
        throw ApiError(QStringLiteral("Name is required"), 422);
        // The unreachable co_return is what makes this lambda a coroutine. Without it the
        // exception would leave the call itself instead of being carried by the task and surfacing
        // when that is awaited.
        co_return;
    }));
    ASSERT_TRUE(container.read(toastProvider).has_value());
    EXPECT_EQ(container.read(toastProvider)->message(), "Name is required");
}

TEST(RunWithErrorToast, AFailureAfterTheViewClosedShowsNothingFailsNothingAndIsLogged) {
    ProviderContainer container;
    auto view = std::make_unique<QWidget>();
    setProviderScope(view.get(), container);
    test::PendingResult<void> server;
    test::ScopedLogCapture log;
    // The order matters from here: the action is waiting on server when the view is destroyed, and
    // only then does the answer arrive. The lambda refers to server, which therefore has to
    // outlive the run.
    auto run = runWithErrorToast(view.get(), [&] { return server.wait(); });
    view.reset();
    server.fail(ApiError(QStringLiteral("Gateway down"), 502));
    EXPECT_NO_THROW(runSync(std::move(run)));
    EXPECT_EQ(container.read(toastProvider), std::nullopt);
    EXPECT_TRUE(log.containsPart("runWithErrorToast: the view closed before its action failed: Gateway down"));
}

// The window's container can go while a view inside it still waits (the view outlives it): nothing is shown,
// nothing fails, and the failure still reaches the log.
TEST(RunWithErrorToast, AFailureAfterTheContainerWentWhileTheViewStaysIsLogged) {
    // Held by pointer so that it can be destroyed before the view, the reverse of the usual order.
    auto container = std::make_unique<ProviderContainer>();
    QWidget view;
    setProviderScope(&view, *container);
    test::PendingResult<void> server;
    test::ScopedLogCapture log;
    auto run = runWithErrorToast(&view, [&] { return server.wait(); });
    container.reset();
    server.fail(ApiError(QStringLiteral("Gateway down"), 502));
    EXPECT_NO_THROW(runSync(std::move(run)));
    // The same text is logged as for a closed view, so the log does not tell the two situations
    // apart.
    EXPECT_TRUE(log.containsPart("runWithErrorToast: the view closed before its action failed: Gateway down"));
}

// After the wait the toast goes to the container the view's scope names then.
TEST(RunWithErrorToast, AViewMovedToAnotherScopeMidWaitShowsInItsNewContainer) {
    ProviderContainer first;
    ProviderContainer second;
    QWidget firstWindow;
    QWidget secondWindow;
    setProviderScope(&firstWindow, first);
    setProviderScope(&secondWindow, second);
    // The view has no scope of its own and finds its container through its parent, so moving it to
    // the other window changes where the toast goes. The parent also owns it, which is why nothing
    // deletes it here.
    auto* view = new QWidget(&firstWindow);
    test::PendingResult<void> server;
    auto run = runWithErrorToast(view, [&] { return server.wait(); });
    view->setParent(&secondWindow);
    server.fail(ApiError(QStringLiteral("Name is required"), 422));
    runSync(std::move(run));
    EXPECT_EQ(first.read(toastProvider), std::nullopt);
    ASSERT_TRUE(second.read(toastProvider).has_value());
    EXPECT_EQ(second.read(toastProvider)->message(), "Name is required");
}

// One outcome of restoring or deleting an archived row, combined with what has disappeared by the
// time the server answers. A null toast means the channel must stay empty.
struct ArchivedCase {
    const char* name;
    bool unarchive; // else delete
    bool fails;     // with a retryable server error
    bool rowGoneBeforeAnswer;
    const char* toast;                      // nullptr: none
    bool containerGoneBeforeAnswer = false; // the row stays
};

class ArchivedRowToasts : public ::testing::TestWithParam<ArchivedCase> {};

TEST_P(ArchivedRowToasts, ReportOnlyWhileTheRowIsShown) {
    const ArchivedCase& c = GetParam();
    // Container and row are both held by pointer so that a case can destroy either of them between
    // the start of the action and its answer.
    auto container = std::make_unique<ProviderContainer>();
    auto row = std::make_unique<QWidget>();
    setProviderScope(row.get(), *container);
    test::PendingResult<void> server;
    test::ScopedLogCapture log;
    auto action = [&] { return server.wait(); };
    auto run = c.unarchive ? unarchiveWithToast(row.get(), QStringLiteral("Garden"), action)
                           : deleteArchivedWithToast(row.get(), action);
    if (c.rowGoneBeforeAnswer)
        row.reset();
    if (c.containerGoneBeforeAnswer)
        container.reset();
    if (c.fails)
        server.fail(ApiError(QStringLiteral("Server is down"), 503));
    else
        server.resolve();
    EXPECT_NO_THROW(runSync(std::move(run)));
    if (!container) { // nothing to show in: a failure is only logged
        // Checks both directions: a failure must be logged, and a success must not leave this
        // message behind.
        EXPECT_EQ(log.containsPart("the view closed before its action failed: Server is down"), c.fails);
        return;
    }
    const std::optional<Toast>& toast = container->read(toastProvider);
    if (!c.toast) {
        EXPECT_EQ(toast, std::nullopt);
        return;
    }
    ASSERT_TRUE(toast.has_value());
    EXPECT_EQ(toast->message(), c.toast);
    EXPECT_EQ(toast->tone(), c.fails ? ToastTone::error : ToastTone::success);
    // 503 does bring a Retry in the MutationRetryable row above, so its absence here comes from
    // the row functions and not from the status.
    EXPECT_EQ(toast->action().kind(), ToastAction::Kind::none); // never Retry here
}

// A successful restore is announced with the row's title, while a successful delete stays silent.
// Where only the row has gone, the container is still there to be read, so those cases check that
// it stayed empty and do not look at the log.
INSTANTIATE_TEST_SUITE_P(
    Rows, ArchivedRowToasts,
    ::testing::Values(ArchivedCase{"Unarchived", true, false, false, "Restored Garden"},
                      ArchivedCase{"UnarchivedAfterRowClosed", true, false, true, nullptr},
                      ArchivedCase{"UnarchiveFailed", true, true, false, "Server is down"},
                      ArchivedCase{"UnarchiveFailedAfterRowClosed", true, true, true, nullptr},
                      ArchivedCase{"Deleted", false, false, false, nullptr},
                      ArchivedCase{"DeleteFailed", false, true, false, "Server is down"},
                      ArchivedCase{"UnarchivedAfterContainerWent", true, false, false, nullptr, true},
                      ArchivedCase{"UnarchiveFailedAfterContainerWent", true, true, false, nullptr, true},
                      ArchivedCase{"DeleteFailedAfterContainerWent", false, true, false, nullptr, true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace korvella
