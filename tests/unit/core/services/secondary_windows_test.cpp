// A secondary window's argument, the main window's close of every secondary window, and the messages a secondary
// window answers.
#include "core/platform/fake_multi_window_host.h"
#include "core/services/secondary_windows.h"
#include "support/log_capture.h"
#include "support/run_sync.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace korvella {
namespace {

// The values for alwaysOnTop and payload are compared only in cases that parse.
struct ArgumentCase {
    const char* name;
    const char* argument;
    bool parses;
    bool alwaysOnTop;
    Json payload;
};

// Only a broken object or a wrong kind refuses the argument. A wrong type in an optional field
// falls back to its default: "true" or 1 for alwaysOnTop reads as false, and a list, text or null
// for payload reads as an empty object.
TEST(SecondaryWindowArgs, ParsesOnlyAScratchPadObject) {
    const ArgumentCase cases[] = {
        {"empty", "", false, false, Json::object()},
        {"blank", "   ", false, false, Json::object()},
        {"not JSON", "scratch_pad", false, false, Json::object()},
        {"cut short", R"({"kind":"scratch_pad")", false, false, Json::object()},
        {"not an object", R"(["scratch_pad"])", false, false, Json::object()},
        {"text", R"("scratch_pad")", false, false, Json::object()},
        {"another kind", R"({"kind":"note"})", false, false, Json::object()},
        {"no kind", R"({"alwaysOnTop":true})", false, false, Json::object()},
        {"kind not text", R"({"kind":1})", false, false, Json::object()},
        {"scratch pad", R"({"kind":"scratch_pad"})", true, false, Json::object()},
        {"on top", R"({"kind":"scratch_pad","alwaysOnTop":true})", true, true, Json::object()},
        {"on top as text", R"({"kind":"scratch_pad","alwaysOnTop":"true"})", true, false, Json::object()},
        {"on top as 1", R"({"kind":"scratch_pad","alwaysOnTop":1})", true, false, Json::object()},
        {"not on top", R"({"kind":"scratch_pad","alwaysOnTop":false})", true, false, Json::object()},
        {"payload", R"({"kind":"scratch_pad","payload":{"noteId":"n1"}})", true, false, Json{{"noteId", "n1"}}},
        {"payload a list", R"({"kind":"scratch_pad","payload":["n1"]})", true, false, Json::object()},
        {"payload text", R"({"kind":"scratch_pad","payload":"n1"})", true, false, Json::object()},
        {"payload null", R"({"kind":"scratch_pad","payload":null})", true, false, Json::object()},
    };
    for (const ArgumentCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto args = SecondaryWindowArgs::parse(QString::fromUtf8(c.argument));
        ASSERT_EQ(args.has_value(), c.parses);
        if (!args)
            continue;
        EXPECT_EQ(args->kind, QStringLiteral("scratch_pad"));
        EXPECT_EQ(args->alwaysOnTop, c.alwaysOnTop);
        EXPECT_EQ(args->payload, c.payload);
        // Writing and reading again must give an equal value, also where a default replaced a
        // wrong type, because the struct then holds the default.
        EXPECT_EQ(SecondaryWindowArgs::parse(args->toArgument()), args) << "written as it reads";
    }
}

// Window 2 has an argument that does not parse, so it is not asked to close. Window 3 fails, which
// must be logged without keeping window 4 open.
TEST(SecondaryWindows, CloseAllClosesEveryReadableWindowInTurnAndLogsFailures) {
    FakeMultiWindowHost host;
    const QString pad = SecondaryWindowArgs{QStringLiteral("scratch_pad"), false, Json::object()}.toArgument();
    host.windows = {{QStringLiteral("1"), pad},
                    {QStringLiteral("2"), QStringLiteral("not an argument")},
                    {QStringLiteral("3"), pad},
                    {QStringLiteral("4"), pad}};
    host.failingWindows.insert(QStringLiteral("3"), QStringLiteral("it hangs"));
    test::ScopedLogCapture log;
    // The host lives on the stack, so the shared pointer gets a deleter that does nothing; the
    // default one would delete a local object.
    runSync(SecondaryWindows::closeAll(std::shared_ptr<MultiWindowHost>(&host, [](MultiWindowHost*) {})));

    QStringList closed;
    for (const auto& call : host.invocations) {
        EXPECT_EQ(call.method, QStringLiteral("korvella_close"));
        closed.append(call.windowId);
    }
    // Window 3 is in the list because the host records a call even when it fails.
    EXPECT_EQ(closed, (QStringList{QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("4")}));
    EXPECT_TRUE(log.contains(QStringLiteral("[SEC] close 3 failed: it hangs")));

    // Failing to list the windows is logged as well and does not reach the caller as an exception.
    host.getAllError = QStringLiteral("no host");
    runSync(SecondaryWindows::closeAll(std::shared_ptr<MultiWindowHost>(&host, [](MultiWindowHost*) {})));
    EXPECT_TRUE(log.contains(QStringLiteral("[SEC] getAll failed: no host")));
}

// Focus runs before its answer is returned, whereas close is only queued: it runs when the event
// loop next turns, so the reply can leave before the window goes.
TEST(SecondaryWindow, AnswersCloseAndFocusAndRefusesAnyOtherMessage) {
    FakeMultiWindowHost host;
    int closes = 0;
    int focuses = 0;
    runSync(SecondaryWindow::installHandler(
        host, WindowDefinition{QStringLiteral("1"), QString()}, [&closes] { ++closes; }, [&focuses] { ++focuses; }));

    EXPECT_EQ(runSync(host.deliver(QStringLiteral("korvella_focus"))), Json());
    EXPECT_EQ(focuses, 1);
    EXPECT_EQ(runSync(host.deliver(QStringLiteral("korvella_close"))), Json());
    EXPECT_EQ(closes, 0) << "the close waits until its answer has gone";
    QCoreApplication::processEvents();
    EXPECT_EQ(closes, 1);
    // Names must match exactly; an empty name and one in other letter case are refused too.
    for (const char* other : {"korvella_minimize", "", "KORVELLA_CLOSE"}) {
        try {
            runSync(host.deliver(QString::fromLatin1(other)));
            // Reached only if the call above did not throw.
            ADD_FAILURE() << other << " must be refused";
        } catch (const WindowHostError& error) {
            EXPECT_EQ(std::string(error.what()), std::string("Not implemented: ") + other);
        }
    }
    // The refused messages must not have run either callback.
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(focuses, 1);

    // Unlike the failures in closeAll, a failed registration is passed on to the caller.
    host.registerError = QStringLiteral("the main window is gone");
    EXPECT_THROW(runSync(SecondaryWindow::installHandler(
                     host, WindowDefinition{}, [] {}, [] {})),
                 WindowHostError);
}

// Wraps a host without owning it, so the host must outlive the pointer and any task that was given
// it.
std::shared_ptr<MultiWindowHost> secondaryTestHost(FakeMultiWindowHost& host) {
    return std::shared_ptr<MultiWindowHost>(&host, [](MultiWindowHost*) {});
}

QString secondaryTestPadArgument(bool onTop = false) {
    return SecondaryWindowArgs{QStringLiteral("scratch_pad"), onTop, Json::object()}.toArgument();
}

// Windows are tried in the host's order and those whose argument does not parse are passed over.
// In the last case "1" has a kind that is not text, so "2" is given although "3" is a pad too;
// being on top makes no difference.
TEST(SecondaryWindows, FindExistingGivesTheFirstScratchPadWindowOnly) {
    struct FindCase {
        const char* name;
        QList<WindowDefinition> windows;
        std::optional<QString> found;
    };
    const FindCase cases[] = {
        {"none open", {}, std::nullopt},
        {"only unreadable ones", {{"1", "not json"}, {"2", R"({"kind":"note"})"}}, std::nullopt},
        {"the first pad",
         {{"1", R"({"kind":1})"}, {"2", secondaryTestPadArgument()}, {"3", secondaryTestPadArgument(true)}},
         "2"},
    };
    for (const FindCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeMultiWindowHost host;
        host.windows = c.windows;
        const auto found = runSync(SecondaryWindows::findExisting(secondaryTestHost(host)));
        EXPECT_EQ(found ? std::optional<QString>(found->windowId) : std::nullopt, c.found);
    }

    test::ScopedLogCapture log;
    FakeMultiWindowHost broken;
    broken.getAllError = QStringLiteral("host gone");
    // A failed listing gives the same empty result as no open pad; only the log tells them apart.
    EXPECT_FALSE(runSync(SecondaryWindows::findExisting(secondaryTestHost(broken))));
    EXPECT_TRUE(log.contains(QStringLiteral("[SEC] getAll in _findExisting failed: host gone")));
}

TEST(SecondaryWindows, CreateStartsAnOnTopScratchPadAndLogsTheOutcome) {
    test::ScopedLogCapture log;
    FakeMultiWindowHost host;
    // The fake hands out this number as the new window's id, which comes back as the text "4".
    host.nextWindowId = 4;
    EXPECT_EQ(runSync(SecondaryWindows::create(secondaryTestHost(host))), std::optional<QString>(QStringLiteral("4")));
    ASSERT_EQ(host.windows.size(), 1);
    // Compared as text, so the order of the keys counts, and an empty payload is written out
    // instead of being left away.
    EXPECT_EQ(host.windows.first().windowArgument,
              QStringLiteral(R"({"kind":"scratch_pad","alwaysOnTop":true,"payload":{}})"));
    EXPECT_TRUE(log.contains(QStringLiteral("[SEC] createWindow ok id=4 kind=scratch_pad")));

    host.createError = QStringLiteral("no more processes");
    EXPECT_EQ(runSync(SecondaryWindows::create(secondaryTestHost(host))), std::nullopt);
    // Only a part is compared because the entry goes on after the line break.
    EXPECT_TRUE(log.containsPart(QStringLiteral("[SEC] createWindow failed: no more processes\n")));
    // Still the one window from the first call: a refused creation adds none.
    EXPECT_EQ(host.windows.size(), 1);
}

// The same host is used for the first three calls, each building on the window that the first one
// started.
TEST(ScratchPadWindow, FocusOrCreateFocusesTheWindowThereOrStartsOne) {
    FakeMultiWindowHost host;
    // None yet: one is started.
    const auto first = runSync(ScratchPadWindow::focusOrCreate(secondaryTestHost(host)));
    ASSERT_TRUE(first);
    EXPECT_EQ(host.windows.size(), 1);
    // A window just created gets no focus message.
    EXPECT_TRUE(host.invocations.isEmpty());

    // Found: brought to the front, no second window.
    EXPECT_EQ(runSync(ScratchPadWindow::focusOrCreate(secondaryTestHost(host))), first);
    EXPECT_EQ(host.windows.size(), 1);
    ASSERT_EQ(host.invocations.size(), 1);
    // The message goes to the window found, whose id is also what the caller gets back.
    EXPECT_EQ(host.invocations.first().windowId, *first);
    EXPECT_EQ(host.invocations.first().method, QStringLiteral("korvella_focus"));

    // A focus that fails still counts as found.
    test::ScopedLogCapture log;
    // Starting another window here would leave two pads open, so the id of the busy one is
    // returned and the failure only logged.
    host.failingWindows.insert(*first, QStringLiteral("busy"));
    EXPECT_EQ(runSync(ScratchPadWindow::focusOrCreate(secondaryTestHost(host))), first);
    EXPECT_EQ(host.windows.size(), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("[SEC] focus existing scratch pad failed: busy")));

    // Refused by the host: nothing.
    FakeMultiWindowHost refusing;
    refusing.createError = QStringLiteral("denied");
    EXPECT_EQ(runSync(ScratchPadWindow::focusOrCreate(secondaryTestHost(refusing))), std::nullopt);
}

} // namespace
} // namespace korvella
