/*
 * Exercises the shutdown sequence with steps that write their names into a list instead of tearing
 * anything down. Steps can be made to throw, and the list and the captured log then show that the
 * remaining steps still ran in order and that the failure was reported. Further tests run the
 * sequence twice, and check when closing the window leads to the quit action at all.
 */
#include "app/app_quit.h"
#include "app/shell/main_window.h"
#include "core/services/tray_service.h"
#include "support/fake_desktop_backends.h"
#include "support/log_capture.h"
#include "support/run_sync.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <stdexcept>

namespace korvella {
namespace {

// The unreachable co_return is what makes this a coroutine. Without it the exception would leave
// the plain call; with it the exception is kept in the task and comes out where the task is
// awaited.
QCoro::Task<> quitStepThatFails(QString what) {
    throw std::runtime_error(what.toStdString());
    co_return;
}

// The name is taken by value so that it lives in the coroutine frame; the list is only pointed to
// and must outlive the task.
QCoro::Task<> quitStepThatRecords(QStringList* order, QString name) {
    *order << name;
    co_return;
}

// The teardown as a list of names; `failing` names the steps that throw.
AppQuitSteps recordingQuitSteps(QStringList* order, const QStringList& failing) {
    // Builds one step from its name. Both lambdas capture by copy, since they are called long
    // after this function's arguments are gone; just the list is shared, through its pointer.
    auto task = [order, failing](const char* name) {
        return [order, failing, name = QString::fromLatin1(name)]() -> QCoro::Task<> {
            if (failing.contains(name)) {
                *order << name + QStringLiteral(" (failed)");
                return quitStepThatFails(name + QStringLiteral(" broke"));
            }
            return quitStepThatRecords(order, name);
        };
    };
    AppQuitSteps steps;
    // This step is a plain function, so it throws directly into its caller rather than through a
    // task. It has written its bare name by then, which is why the expected list gives it no
    // failed suffix.
    steps.hideScratchPad = [order, failing] {
        *order << QStringLiteral("hide scratch pad");
        if (failing.contains(QStringLiteral("hide scratch pad")))
            throw std::runtime_error("no pad");
    };
    steps.saveBeforeQuitting = task("save before quitting");
    steps.closeSecondaryWindows = task("close secondary windows");
    steps.disposeAudio = task("dispose audio");
    steps.disposeQuickCapture = task("dispose quick capture");
    steps.closeMainWindow = [order] { *order << QStringLiteral("close window"); };
    return steps;
}

// One row of the table: the steps that throw, and the log lines that must appear because of them.
struct QuitCase {
    QStringList failing;
    QStringList logged;
};

class QuitSequence : public ::testing::TestWithParam<QuitCase> {};

TEST_P(QuitSequence, RunsEveryStepInOrderWhateverFails) {
    QStringList order;
    AppQuit quit(recordingQuitSteps(&order, GetParam().failing));
    test::ScopedLogCapture log;
    runSync(quit.run());
    QStringList expected{"hide scratch pad", "save before quitting",  "close secondary windows",
                         "dispose audio",    "dispose quick capture", "close window"};
    // Turns the normal order into the expected one. With dispose audio failing, its entry becomes
    // "dispose audio (failed)" while the five others, close window included, stay as they are.
    for (QString& step : expected) {
        if (GetParam().failing.contains(step) && step != QLatin1String("hide scratch pad"))
            step += QStringLiteral(" (failed)");
    }
    EXPECT_EQ(order, expected);
    for (const QString& line : GetParam().logged)
        EXPECT_TRUE(log.containsPart(line)) << line.toStdString();
    // A run without failures must leave no quit line in the log, so the failure lines really
    // depend on a step having thrown.
    if (GetParam().failing.isEmpty()) {
        EXPECT_FALSE(log.containsPart(QStringLiteral("[Quit]")));
    }
}

// The last row lets two neighbouring steps fail, showing that going on after an error works more
// than once in a run.
INSTANTIATE_TEST_SUITE_P(
    Failures, QuitSequence,
    ::testing::Values(QuitCase{{}, {}},
                      QuitCase{{"hide scratch pad"}, {"[Quit] hide scratch pad failed (continuing): no pad"}},
                      QuitCase{{"save before quitting"},
                               {"[Quit] save before quitting failed (continuing): save before quitting broke"}},
                      QuitCase{{"close secondary windows"},
                               {"[Quit] close secondary windows failed (continuing): close secondary windows broke"}},
                      QuitCase{{"dispose audio", "dispose quick capture"},
                               {"[Quit] dispose audio failed (continuing): dispose audio broke",
                                "[Quit] dispose quick capture failed (continuing): dispose quick capture broke"}}));

TEST(QuitSequence, OnlyTheFirstRunDoesAnything) {
    QStringList order;
    AppQuit quit(recordingQuitSteps(&order, {}));
    EXPECT_FALSE(quit.quitting());
    // The task is kept unfinished on purpose: the flag must be up as soon as run returns, before
    // anything waits on the steps.
    auto first = quit.run();
    EXPECT_TRUE(quit.quitting()) << "set before the first wait";
    runSync(quit.run());
    // A QCoro task can be moved but not copied, so the first run is handed over to be waited for.
    runSync(std::move(first));
    EXPECT_EQ(order.count(QStringLiteral("close window")), 1);
    // Six entries are one full pass; steps repeated by the second call would make it more.
    EXPECT_EQ(order.size(), 6);
}

// The close button hides the window only to a tray that really shows; otherwise it runs the quit action.
TEST(QuitSequence, CloseHidesToARealTrayElseRunsTheQuitAction) {
    struct Case {
        bool trayEnabled;
        bool hostPresent;
        bool hidden;
    };
    // Hiding needs both the setting and a host that displays the icon. Each of the last two rows
    // takes one of them away and expects the quit action to be called once.
    for (const Case& c : {Case{true, true, true}, Case{true, false, false}, Case{false, true, false}}) {
        SCOPED_TRACE(::testing::Message() << "tray " << c.trayEnabled << " host " << c.hostPresent);
        auto backend = std::make_shared<test::FakeTrayBackend>();
        backend->hostPresent = c.hostPresent;
        TrayService tray(backend);
        tray.initialize({});
        QWidget window;
        MainWindowListener listener(&window, nullptr);
        int quits = 0;
        // The action just counts, so a window that is still visible afterwards shows that the
        // listener refused the close itself.
        listener.setQuitAction([&quits] { ++quits; });
        listener.setTray(&tray);
        listener.attach(c.trayEnabled);
        window.show();
        window.close();
        EXPECT_EQ(quits, c.hidden ? 0 : 1);
        EXPECT_EQ(window.isVisible(), !c.hidden) << "the quit sequence closes the window itself, at its end";
    }
}

} // namespace
} // namespace korvella
