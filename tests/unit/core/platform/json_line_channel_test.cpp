// The windows' JSON-line protocol: every malformed line gets an error answer and the channel goes on.
#include "core/json/json_bridge.h"
#include "core/platform/json_line_channel.h"
#include "support/manual_timers.h"
#include "support/run_sync.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QUuid>

#include <gtest/gtest.h>

namespace korvella {
namespace {

// Runs the event loop until `done` holds, at most five seconds.
bool pumpChannelUntil(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 5000)
            return false;
        // Waits for at most a few milliseconds of events at a time, so the condition and the clock
        // are looked at again soon.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Takes its arguments by value because a coroutine may outlive the caller's own. An exception
// thrown here reaches the other end as an error answer with the same text.
QCoro::Task<Json> serveTestCall(QString call, Json params) {
    if (call == QLatin1String("echo"))
        co_return params;
    if (call == QLatin1String("fail"))
        throw WindowHostError("refused on purpose");
    throw WindowHostError("Unknown call: " + call.toStdString());
}

// Two ends of one local connection: `served` is a channel answering echo and fail, `raw` a bare socket.
class ChannelPair {
public:
    ChannelPair() {
        // A fresh name for each pair keeps tests that run at the same time off each other's
        // server.
        server.listen(QStringLiteral("korvella-test-") + QUuid::createUuid().toString(QUuid::Id128));
        raw.connectToServer(server.serverName());
        raw.waitForConnected(2000);
        // The server notices the new connection in the event loop, so nextPendingConnection would
        // return null without this wait.
        pumpChannelUntil([this] { return server.hasPendingConnections(); });
        served = new JsonLineChannel(server.nextPendingConnection(), nullptr, &timers);
        served->setRequestHandler(serveTestCall);
    }
    // The destructor's body runs before the members are destroyed, so the channel is gone before
    // the timers it points to and the server that owns its socket.
    ~ChannelPair() { delete served; }

    void send(const QByteArray& bytes) {
        raw.write(bytes);
        raw.flush();
    }
    // The next answer lines the served end wrote, parsed.
    QList<Json> answers(int count) {
        QList<Json> lines;
        // Takes whatever whole lines have arrived, which can be more than asked for, and gives up
        // after the five seconds with fewer. Callers therefore check the size before they use an
        // element.
        pumpChannelUntil([&] {
            while (raw.canReadLine()) {
                const QByteArray line = raw.readLine().trimmed();
                lines.append(readJsonText(std::string_view(line.constData(), std::size_t(line.size())),
                                          [](JsonValue root) { return toJson(root); }));
            }
            return lines.size() >= count;
        });
        return lines;
    }

    ManualTimers timers;
    QLocalServer server;
    QLocalSocket raw;
    JsonLineChannel* served = nullptr;
};

struct MalformedLine {
    const char* name;
    QByteArray line;
    Json id; // the id the error answer carries
    const char* error;
};

TEST(JsonLineChannel, AnswersEveryMalformedLineWithAnErrorAndKeepsServing) {
    // The error carries the line's own id when that is a whole number, as 7 is, and null when
    // there is none or it is text. This lets the caller match the error to its call.
    const MalformedLine cases[] = {
        {"not JSON", "hello there", nullptr, "Malformed call: not JSON"},
        {"invalid UTF-8", "\xff\xfe{", nullptr, "Malformed call: not JSON"},
        {"a list", "[1, 2]", nullptr, "Malformed call: not a JSON object"},
        {"a number", "42", nullptr, "Malformed call: not a JSON object"},
        {"neither call nor answer", R"({"id": 7})", 7, "Malformed call: neither a call nor an answer"},
        {"no id", R"({"call": "echo"})", nullptr, "Malformed call: \"id\" must be a whole number"},
        {"text id", R"({"id": "1", "call": "echo"})", nullptr, "Malformed call: \"id\" must be a whole number"},
        {"call not text", R"({"id": 2, "call": 5})", 2, "Malformed call: \"call\" must be text"},
        {"params a list", R"({"id": 3, "call": "echo", "params": []})", 3,
         "Malformed call: \"params\" must be an object"},
        {"unknown call", R"({"id": 4, "call": "nope"})", 4, "Unknown call: nope"},
        {"handler refuses", R"({"id": 5, "call": "fail"})", 5, "refused on purpose"},
    };
    // One connection serves all the cases, so each case also shows that the channel survived the
    // lines before it.
    ChannelPair pair;
    for (const MalformedLine& c : cases) {
        SCOPED_TRACE(c.name);
        pair.send(c.line + '\n');
        const QList<Json> answers = pair.answers(1);
        ASSERT_EQ(answers.size(), 1);
        EXPECT_EQ(answers.first().at("id"), c.id);
        EXPECT_EQ(answers.first().at("error"), c.error);
        EXPECT_FALSE(answers.first().contains("result"));
    }
    // Answers to calls nobody made, and blank lines, are not answered (two peers must not trade errors forever);
    // the next call is the next line answered.
    pair.send(R"({"id": 99, "result": 1})"
              "\n"
              R"({"id": 98, "error": "x"})"
              "\n\n"
              R"({"id": 9, "call": "echo", "params": {"x": 1}})"
              "\n");
    // Lines are answered in order, so an answer to one of the earlier lines would arrive first and
    // fail the comparison below.
    const QList<Json> answers = pair.answers(1);
    ASSERT_EQ(answers.size(), 1);
    EXPECT_EQ(answers.first(), (Json{{"id", 9}, {"result", {{"x", 1}}}}));
    EXPECT_TRUE(pair.served->isOpen());
}

TEST(JsonLineChannel, RefusesAnOverlongLineUnreadAndServesTheNextOne) {
    ChannelPair pair;
    // Longer than the limit and still without a line end, so the channel has to refuse it before
    // the line is complete.
    pair.send(QByteArray(JsonLineChannel::maxLineBytes + 4096, 'a'));
    // The rest of the refused line must be dropped up to its line end. Were it read as a new line,
    // a second error would take the place of the echo's answer.
    pair.send(QByteArray("still the same line\n") + R"({"id": 1, "call": "echo"})" + '\n');
    const QList<Json> answers = pair.answers(2);
    ASSERT_EQ(answers.size(), 2);
    EXPECT_EQ(answers.at(0).at("error"), "Malformed call: the line is too long");
    // A call without params reaches the handler as an empty object, which echo returns.
    EXPECT_EQ(answers.at(1), (Json{{"id", 1}, {"result", Json::object()}}));
}

TEST(JsonLineChannel, CallsEndWithTheAnswerTheErrorATimeOutOrTheClosedConnection) {
    ChannelPair pair;
    // Drives the time-outs of the two calling channels; pair has its own timers and lends only its
    // server here.
    ManualTimers timers;
    auto* calling = new JsonLineChannel(new QLocalSocket(), nullptr, &timers);
    calling->socket()->connectToServer(pair.server.serverName());
    ASSERT_TRUE(calling->socket()->waitForConnected(2000));
    ASSERT_TRUE(pumpChannelUntil([&] { return pair.server.hasPendingConnections(); }));
    auto* answering = new JsonLineChannel(pair.server.nextPendingConnection());
    answering->setRequestHandler(serveTestCall);

    EXPECT_EQ(runSync(calling->call(QStringLiteral("echo"), Json{{"a", "b"}})), (Json{{"a", "b"}}));
    try {
        runSync(calling->call(QStringLiteral("fail"), Json::object()));
        ADD_FAILURE() << "a refused call must fail";
    } catch (const WindowHostError& error) {
        EXPECT_STREQ(error.what(), "refused on purpose");
    }

    // Nobody accepts this connection, so nobody answers: the call's time-out ends it.
    bool timedOut = false;
    auto* silent = new JsonLineChannel(new QLocalSocket(), nullptr, &timers);
    silent->socket()->connectToServer(pair.server.serverName());
    ASSERT_TRUE(silent->socket()->waitForConnected(2000));
    // The coroutine starts at once and runs until it waits for the answer. The pointers are
    // parameters and not captures, because the lambda object is gone before the coroutine resumes.
    [](JsonLineChannel* channel, bool* flag) -> QCoro::Task<> {
        try {
            co_await channel->call(QStringLiteral("echo"), Json::object(), std::chrono::milliseconds(500));
        } catch (const WindowHostError& error) {
            *flag = QString::fromUtf8(error.what()) == QStringLiteral("timed out");
        }
    }(silent, &timedOut);
    // Checks the bound exactly: still waiting at 499 ms, ended at 500.
    timers.advance(std::chrono::milliseconds(499));
    EXPECT_FALSE(timedOut);
    timers.advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(timedOut);
    delete silent;

    // The answering side goes away while a call waits: the call fails instead of hanging.
    bool failed = false;
    // The manual timers do not move from here on, so no time-out can end this call; only the
    // closed connection can.
    [](JsonLineChannel* channel, bool* flag) -> QCoro::Task<> {
        try {
            co_await channel->call(QStringLiteral("echo"), Json::object());
        } catch (const WindowHostError&) {
            *flag = true;
        }
    }(calling, &failed);
    delete answering;
    EXPECT_TRUE(pumpChannelUntil([&] { return failed; }));
    // The caller's end counts as closed too, so it is not left looking usable after its peer has
    // gone.
    EXPECT_FALSE(calling->isOpen());
    delete calling;
}

} // namespace
} // namespace korvella
