// The main process's window host and a secondary window's client, in one process: the windows it started, messages
// routed to the handler a window registered, and the refusals of calls it cannot serve.
#include "core/platform/multi_window_host.h"
#include "support/run_sync.h"
#include "support/settle_sync.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvella {
namespace {

// A window process that waits to be killed, whatever its arguments.
QString idleWindowProgram(const QTemporaryDir& dir) {
    const QString path = dir.filePath(QStringLiteral("idle-window"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    // exec replaces the shell with sleep, so killing the process ends the sleeper itself and
    // leaves no child behind. A process that is missed still ends after 60 seconds.
    file.write("#!/bin/sh\nexec sleep 60\n");
    // Closing flushes the script and drops the write handle before the program is started; Linux
    // refuses to execute a file that is still open for writing.
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// Acts as a window's message handler. The method is recorded before it is checked, so a refused
// message shows up in the list too. The list is held by pointer and must outlive the task.
QCoro::Task<Json> recordWindowMessage(QStringList* seen, QString method) {
    seen->append(method);
    if (method != QLatin1String("korvella_focus"))
        throw WindowHostError("Not implemented: " + method.toStdString());
    co_return Json("focused");
}

// Drives the task to its end and returns the text of a WindowHostError. Another exception passes
// through and fails the test, and a call that succeeds gives a text that matches no expected
// refusal.
std::string hostFailureOf(QCoro::Task<Json> task) {
    try {
        runSync(std::move(task));
    } catch (const WindowHostError& error) {
        return error.what();
    }
    return "no failure";
}

class ProcessWindowHostTest : public ::testing::Test {
protected:
    ProcessWindowHostTest()
        : host(ProcessWindowHost::Options{
              idleWindowProgram(dir), {}, std::nullopt, QProcess::ForwardedChannels, std::chrono::seconds(5)}) {}
    // Kills the processes of the windows still listed, so that no sleeper outlives its test. A
    // listing without a value counts as empty, and a window with no process is skipped.
    ~ProcessWindowHostTest() override {
        for (const auto& window : test::settleSync(host.getAll()).value_or(QList<WindowDefinition>())) {
            if (QProcess* process = host.process(window.windowId)) {
                process->kill();
                process->waitForFinished(2000);
            }
        }
    }

    // Declared before host because host's initializer writes the window program into it; it is
    // also destroyed after host.
    QTemporaryDir dir;
    ProcessWindowHost host;
};

TEST_F(ProcessWindowHostTest, RoutesMessagesToTheHandlerAWindowRegistered) {
    EXPECT_EQ(host.windowDefinition(), (WindowDefinition{QStringLiteral("0"), QString()}));
    EXPECT_TRUE(host.serverName().isEmpty()); // no window yet, no server

    const QString argument = QStringLiteral(R"({"kind":"scratch_pad"})");
    const QString id = runSync(host.create(argument));
    EXPECT_EQ(id, QStringLiteral("1"));
    EXPECT_FALSE(host.serverName().isEmpty());
    EXPECT_EQ(runSync(host.getAll()), (QList<WindowDefinition>{{id, argument}}));

    // The window's side joins and registers; the main window's message then reaches its handler.
    WindowHostClient client(host.serverName(), id);
    QStringList seen;
    runSync(client.registerHandler([&seen](QString method, Json) { return recordWindowMessage(&seen, method); }));
    EXPECT_EQ(runSync(host.invoke(id, QStringLiteral("korvella_focus"), Json())), Json("focused"));
    EXPECT_EQ(hostFailureOf(host.invoke(id, QStringLiteral("korvella_bogus"), Json())),
              "Not implemented: korvella_bogus");
    EXPECT_EQ(seen, (QStringList{QStringLiteral("korvella_focus"), QStringLiteral("korvella_bogus")}));

    // The same calls through the client, as another window would make them.
    EXPECT_EQ(runSync(client.getAll()), (QList<WindowDefinition>{{id, argument}}));
    EXPECT_EQ(runSync(client.invoke(id, QStringLiteral("korvella_focus"), Json())), Json("focused"));
    EXPECT_EQ(hostFailureOf(client.invoke(QStringLiteral("42"), QStringLiteral("korvella_focus"), Json())),
              "Unknown window 42");
    // Id 0 is the main window itself; it is refused with a text of its own and not as an unknown
    // window.
    EXPECT_EQ(hostFailureOf(host.invoke(QStringLiteral("0"), QStringLiteral("korvella_focus"), Json())),
              "the main window has no message handler");
}

TEST_F(ProcessWindowHostTest, AWindowWhoseProcessEndsLeavesTheList) {
    const QString id = runSync(host.create(QStringLiteral("{}")));
    // The spy must exist before the kill, or the signal could pass unseen. The wait returns as
    // soon as the signal comes and gives up after five seconds.
    QSignalSpy ended(&host, &ProcessWindowHost::windowEnded);
    host.process(id)->kill();
    ASSERT_TRUE(ended.wait(5000));
    EXPECT_EQ(ended.first().first().toString(), id);
    EXPECT_TRUE(runSync(host.getAll()).isEmpty());
    EXPECT_EQ(hostFailureOf(host.invoke(id, QStringLiteral("korvella_close"), Json())),
              "Unknown window " + id.toStdString());
}

TEST_F(ProcessWindowHostTest, AMessageToAWindowStillStartingWaitsForItsHandler) {
    const QString id = runSync(host.create(QStringLiteral("{}")));
    QStringList seen;
    WindowHostClient client(host.serverName(), id);
    bool answered = false;
    // The lambda captures nothing and takes its inputs as parameters: a coroutine copies its
    // parameters into its frame, while captures live in the lambda object, which is gone once this
    // statement ends. The task runs up to its first suspension here and is left to finish in the
    // event loop.
    [](ProcessWindowHost* target, QString window, bool* flag) -> QCoro::Task<> {
        co_await target->invoke(window, QStringLiteral("korvella_focus"), Json());
        *flag = true;
    }(&host, id, &answered);
    EXPECT_FALSE(answered);
    runSync(client.registerHandler([&seen](QString method, Json) { return recordWindowMessage(&seen, method); }));
    QElapsedTimer clock;
    clock.start();
    // The answer comes back through the event loop, so it is pumped until the flag is set or five
    // seconds have passed.
    while (!answered && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_TRUE(answered);
    EXPECT_EQ(seen, (QStringList{QStringLiteral("korvella_focus")}));
}

TEST(WindowHostFlags, ChooseTheClientOnlyWithBothFlags) {
    EXPECT_TRUE(dynamic_cast<ProcessWindowHost*>(makeWindowHost({QStringLiteral("korvella")}).get()));
    EXPECT_TRUE(dynamic_cast<ProcessWindowHost*>(
        makeWindowHost({QStringLiteral("korvella"), QStringLiteral("--window-id"), QStringLiteral("3")}).get()));
    EXPECT_TRUE(dynamic_cast<WindowHostClient*>(
        makeWindowHost({QStringLiteral("korvella"), QStringLiteral("--window-host"), QStringLiteral("x"),
                        QStringLiteral("--window-id"), QStringLiteral("3")})
            .get()));
}

} // namespace
} // namespace korvella
