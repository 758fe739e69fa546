/*
 * Covers the chat calls, above all the reply that arrives as server-sent events. Raw chunks go
 * into ChatSseSplitter, which hands back text blocks, and parseSseEvent turns a block into an
 * event or nothing; the reply stream runs both over a response body and reports a failure as its
 * last event. The first tests drive the splitter and the parser by hand, while later ones go
 * through the repository with a fake transport and a body that the test fills itself. The rest
 * check paths, request bodies, answer shapes and that chat requests stay out of the queue.
 */
#include "core/json/read_error.h"
#include "core/network/api_client.h"
#include "core/network/api_error.h"
#include "core/network/request_paths.h"
#include "core/network/response_stream.h"
#include "data/repositories/chat_repository.h"
#include "support/fake_transport.h"
#include "support/log_capture.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvella {
namespace {

using test::FakeTransport;

// The splitter and the block parser together, as the reply stream runs them: the text form of every event,
// or "throws" when the bytes end the stream.
QStringList chatEventsOf(const std::vector<QByteArray>& chunks) {
    ChatSseSplitter splitter;
    QStringList out;
    // A block that yields no event adds nothing to the output, so a skipped block shows in an
    // expected list only by its absence.
    const auto take = [&](const QString& block) {
        if (auto event = ChatRepository::parseSseEvent(block))
            out.append(event->toString());
    };
    try {
        for (const QByteArray& chunk : chunks)
            for (const QString& block : splitter.feed(chunk))
                take(block);
        // Must follow the last chunk. It hands over text still waiting for its blank line, and
        // throws if the bytes stopped in the middle of a character.
        if (auto last = splitter.finish())
            take(*last);
    } catch (const ReadError&) {
        // Events taken from earlier chunks are kept, so a broken stream reads as its good events
        // followed by "throws".
        out.append(QStringLiteral("throws"));
    }
    return out;
}

// One complete block, closing blank line included. The text goes into the JSON unescaped, so a
// quote or backslash in it would change or break the object.
QByteArray delta(const char* text) {
    return QByteArray("data: {\"type\":\"content_delta\",\"content\":\"") + text + "\"}\n\n";
}

TEST(ChatSseStream, ChunksBecomeEventsInOrder) {
    const QByteArray accent = delta("caf\xc3\xa9");
    // With the cut here, the first chunk ends in a lone 0xC3 and the second begins with 0xA9, so
    // decoding each chunk by itself would fail.
    const qsizetype split = accent.indexOf('\xc3') + 1; // between the two bytes of "é"
    struct Case {
        const char* name;
        std::vector<QByteArray> chunks;
        QStringList events;
    };
    // The text form shows only the length of the content, so the deltas "a" and "b" look the same.
    // The length counts characters, not bytes: "café" gives 4 although it takes 5 bytes.
    const QString a = QStringLiteral("ChatStreamEvent.contentDelta(content: <1 chars>)");
    const QString saved = QStringLiteral("ChatStreamEvent.messageSaved(id: m1)");
    // Blocks end at two line feeds in a row, which CRLF blank lines don't contain. A single CRLF
    // event therefore waits until finish() and reads there. Two of them stay one block, whose data
    // lines together are two objects and not one JSON value, so neither event comes out.
    const Case cases[] = {
        {"two blocks in one chunk", {delta("a") + delta("b")}, {a, a}},
        {"a block split across chunks", {"data: {\"type\":\"message_sa", "ved\",\"id\":\"m1\"}\n", "\n"}, {saved}},
        {"a character split across chunks",
         {accent.left(split), accent.mid(split)},
         {QStringLiteral("ChatStreamEvent.contentDelta(content: <4 chars>)")}},
        {"data without a space", {"data:{\"type\":\"message_saved\",\"id\":\"m1\"}\n\n"}, {saved}},
        {"an object over two data lines", {"data: {\"type\":\"message_saved\",\ndata: \"id\":\"m1\"}\n\n"}, {saved}},
        {"comments, names and ids are no events",
         {": keep-alive\n\n",
          "event: note\nid: 4\nretry: 10\n: hi\ndata: {\"type\":\"message_saved\",\"id\":\"m1\"}\n\n"},
         {saved}},
        {"the last block needs no blank line",
         {delta("a"), "data: {\"type\":\"message_saved\",\"id\":\"m1\"}"},
         {a, saved}},
        {"an unknown type is skipped", {"data: {\"type\":\"thinking\"}\n\n", delta("a")}, {a}},
        {"a member of the wrong type is skipped",
         {"data: {\"type\":\"content_delta\",\"content\":3}\n\n", delta("a")},
         {a}},
        {"data that is not an object is skipped", {"data: [1]\n\ndata: nope\n\ndata:\n\n", delta("a")}, {a}},
        {"one event in CRLF lines reads at the end",
         {"data: {\"type\":\"message_saved\",\"id\":\"m1\"}\r\n\r\n"},
         {saved}},
        {"two events in CRLF lines are one block that does not read",
         {"data: {\"type\":\"message_saved\",\"id\":\"m1\"}\r\n\r\n",
          "data: {\"type\":\"message_saved\",\"id\":\"m2\"}\r\n\r\n"},
         {}},
        {"malformed UTF-8 ends the stream",
         {delta("a"), QByteArray("data: \xff\xfe\n\n")},
         {a, QStringLiteral("throws")}},
        {"an unfinished character at the end", {delta("a"), QByteArray("data: \xc3")}, {a, QStringLiteral("throws")}},
    };
    // The rows keep two kinds of bad input apart: a block that makes no known event is passed over
    // and later events still arrive, while bytes that aren't UTF-8 end the stream.
    for (const Case& c : cases)
        EXPECT_EQ(chatEventsOf(c.chunks), c.events) << c.name;
}

TEST(ChatSseStream, UnfinishedTextIsCapped) {
    ChatSseSplitter splitter;
    // Half the limit at a time. The first feed leaves "data: " and one half waiting, which still
    // fits; with the second half the six characters of the prefix push it over. The CRLF ending
    // completes no block, so nothing is released in between.
    const QByteArray line(ChatSseSplitter::maxBufferChars / 2, 'x');
    EXPECT_NO_THROW(splitter.feed("data: " + line));
    EXPECT_THROW(splitter.feed(line + "\r\n\r\n"), ReadError);

    // Complete blocks leave nothing behind, however much passes through.
    ChatSseSplitter steady;
    // Eight blocks of half the limit come to about four times the limit, so text that stayed
    // behind after its block was complete would soon make this throw.
    for (int i = 0; i < 8; ++i)
        EXPECT_NO_THROW(steady.feed(": " + line + "\n\n"));
}

TEST(ChatSseStream, AParseErrorLogsTheLengthNeverTheData) {
    test::ScopedLogCapture log;
    // The log may name the unknown type x, but the note beside it must not appear.
    const QString data = QStringLiteral("{\"type\":\"x\",\"note\":\"my diagnosis\"}");
    EXPECT_FALSE(ChatRepository::parseSseEvent(QStringLiteral("data: ") + data));
    // The closing brace is missing, so this fails as JSON and not as an unknown type. A parser's
    // own error message can quote the input, which makes this a separate way for the text to reach
    // the log.
    EXPECT_FALSE(ChatRepository::parseSseEvent(QStringLiteral("data: {\"content\":\"my diagnosis\"")));
    const QStringList lines = log.lines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("[ChatRepository] SSE parse error: Unknown event type: x")))
        << lines[0].toStdString();
    // The length logged is that of the JSON alone, without the "data: " in front of it.
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("\nData: <%1 chars>").arg(data.size()))) << lines[0].toStdString();
    for (const QString& line : lines)
        EXPECT_FALSE(line.contains(QStringLiteral("diagnosis"))) << line.toStdString();
}

// The client and repository are made in the constructor body, after the transport and stream have
// been set by their member initialisers. Moving that work into initialisers would make the order
// of the members matter.
struct ChatRepositoryRig {
    ChatRepositoryRig() {
        client = std::make_shared<ApiClient>(ClientOptions{QStringLiteral("http://127.0.0.1:1")}, transport);
        repository = std::make_shared<ChatRepository>(client, nullptr, nullptr);
    }
    // Answers the next request with a body that arrives through `stream`.
    void answerWithStream() {
        // The handler captures the rig's address, so the rig must stay in place while requests
        // run. The response shares the rig's stream, which lets a test fill the body from outside.
        transport->setHandler([this](const HttpRequest&) -> QCoro::Task<HttpResponse> {
            HttpResponse response;
            response.statusCode = 200;
            response.stream = stream;
            co_return response;
        });
    }
    // Collects events until next() returns none, which marks the end of the reply. The body has to
    // be finished or failed beforehand, or the loop has nothing to end on.
    QStringList drain(ChatReplyStream& reply) {
        QStringList out;
        while (auto event = runSync(reply.next()))
            out.append(event->toString());
        return out;
    }
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    std::shared_ptr<ApiClient> client;
    std::shared_ptr<ChatRepository> repository;
    std::shared_ptr<ResponseStream> stream = std::make_shared<ResponseStream>();
};

TEST(ChatRepository, TheReplyIsAStreamedPostSentOnlyWhenRead) {
    ChatRepositoryRig rig;
    rig.answerWithStream();
    MentionToken person{.id = QStringLiteral("p1"), .type = QStringLiteral("person"), .name = QStringLiteral("Ana")};
    auto reply = rig.repository->streamMessage(QStringLiteral("s/1"), QStringLiteral("Hi @Ana"), {person});
    // Making the reply sends nothing; the request goes out once next() is called, so a reply
    // nobody reads never reaches the server.
    EXPECT_TRUE(rig.transport->sent.isEmpty());
    // The second block has no blank line after it and is read only because the stream is finished
    // next.
    rig.stream->deliver(delta("a") + "data: {\"type\":\"message_complete\",\"id\":\"m9\"}");
    rig.stream->finish();
    EXPECT_EQ(rig.drain(*reply), (QStringList{QStringLiteral("ChatStreamEvent.contentDelta(content: <1 chars>)"),
                                              QStringLiteral("ChatStreamEvent.messageComplete(id: m9)")}));
    ASSERT_EQ(rig.transport->sent.size(), 1);
    const HttpRequest& sent = rig.transport->sent.first();
    EXPECT_EQ(sent.method, QStringLiteral("POST"));
    EXPECT_EQ(sent.path, QStringLiteral("/chat/sessions/s%2F1/messages"));
    EXPECT_EQ(sent.headers.value(QStringLiteral("Accept")), QStringLiteral("text/event-stream"));
    EXPECT_EQ(sent.headers.value(QStringLiteral("Cache-Control")), QStringLiteral("no-cache"));
    EXPECT_EQ(sent.responseKind, ResponseKind::stream);
    EXPECT_EQ(sent.receiveTimeout, std::chrono::milliseconds(300'000));
    // The token's type, id and name travel as entity_type, entity_id and display_name. A request
    // without a body compares as null, so it fails here without an invalid access.
    EXPECT_EQ(
        sent.data.value_or(Json()),
        Json::parse(
            R"({"content":"Hi @Ana","mentions":[{"entity_type":"person","entity_id":"p1","display_name":"Ana"}]})"));
    // Without mentions the key is left out, not sent as an empty array.
    EXPECT_EQ(ChatRepository::messageBody(QStringLiteral("x"), {}), Json::parse(R"({"content":"x"})"));
}

TEST(ChatRepository, EveryFailureOfTheReplyIsItsLastEvent) {
    struct Case {
        const char* name;
        std::function<void(ChatRepositoryRig&)> arrange;
        QString message;
    };
    const Case cases[] = {
        {"the server refuses",
         [](ChatRepositoryRig& rig) { rig.transport->script({FakeTransport::answer(503, Json::object())}); },
         QString()},
        {"no body", [](ChatRepositoryRig& rig) { rig.transport->script({FakeTransport::answer(200)}); },
         QStringLiteral("The server response could not be read.")},
        {"the body breaks off",
         [](ChatRepositoryRig& rig) {
             rig.answerWithStream();
             rig.stream->deliver(delta("a"));
             // Text has already arrived when the connection breaks. The failure still comes as an
             // event and not as an exception, so the reader sees the partial text first and then
             // the error.
             rig.stream->fail(
                 TransportFailure(HttpRequest(), TransportFailureKind::connectionError, QStringLiteral("reset")));
         },
         QString()},
        {"bytes that are not UTF-8",
         [](ChatRepositoryRig& rig) {
             rig.answerWithStream();
             // The byte 0xFF occurs nowhere in UTF-8, so decoding fails although the chunk begins
             // with a good block.
             rig.stream->deliver(delta("a") + "\xff\n\n");
             rig.stream->finish();
         },
         QStringLiteral("Something went wrong while replying. Try again in a moment.")},
    };
    for (const Case& c : cases) {
        ChatRepositoryRig rig;
        c.arrange(rig);
        auto reply = rig.repository->streamMessage(QStringLiteral("s1"), QStringLiteral("Hi"), {});
        QStringList events = rig.drain(*reply);
        // Stops here when there are no events, because last() needs a list that isn't empty.
        ASSERT_FALSE(events.isEmpty()) << c.name;
        // Only the last event is compared, since some rows deliver text before they fail.
        EXPECT_TRUE(events.last().startsWith(QStringLiteral("ChatStreamEvent.error("))) << c.name;
        // The error ends the reply: a further read returns nothing and doesn't repeat it.
        EXPECT_FALSE(runSync(reply->next()).has_value()) << c.name;
    }
    // The texts themselves: a refusal is the mapped error's message.
    ChatRepositoryRig rig;
    rig.transport->script({FakeTransport::answer(200)});
    auto reply = rig.repository->streamMessage(QStringLiteral("s1"), QStringLiteral("Hi"), {});
    const auto event = runSync(reply->next());
    // The optional is tested before as() is called on it, and a failure stops the test before the
    // pointer is used below.
    ASSERT_TRUE(event && event->as<ChatErrorEvent>());
    EXPECT_EQ(event->as<ChatErrorEvent>()->message(), QStringLiteral("The server response could not be read."));
}

TEST(ChatRepository, IdsThatWouldNameAnotherRouteSendNothing) {
    // Percent-encoding can't make these harmless. An empty id leaves an empty segment, and dots
    // are steps in a path: /chat/sessions/../messages resolves to /chat/messages.
    for (const char* id : {"", ".", ".."}) {
        ChatRepositoryRig rig;
        const QString bad = QString::fromLatin1(id);
        EXPECT_THROW(runSync(rig.repository->getMessages(bad)), ApiError) << id;
        EXPECT_THROW(runSync(rig.repository->deleteSession(bad)), ApiError) << id;
        // Here the session id is good and the second id is the bad one, so both have to be
        // checked.
        EXPECT_THROW(runSync(rig.repository->respondToToolApproval(QStringLiteral("s1"), bad, true, std::nullopt)),
                     ApiError)
            << id;
        // Unlike the calls above, a reply doesn't throw for a bad id; the refusal is the first
        // event read from it.
        auto reply = rig.repository->streamMessage(bad, QStringLiteral("Hi"), {});
        const auto event = runSync(reply->next());
        EXPECT_TRUE(event && event->as<ChatErrorEvent>()) << id;
        EXPECT_TRUE(rig.transport->sent.isEmpty()) << id;
    }
}

TEST(ChatRepository, CallsSendTheirRequests) {
    struct Case {
        const char* name;
        std::function<void(ChatRepository&)> call;
        Json answer;
        const char* method;
        const char* path;
        // Null means that no body is expected, since the loop reads a request without data as
        // null.
        Json body;
    };
    const Json session = {{"id", "s1"},
                          {"user_id", "u1"},
                          {"title", nullptr},
                          {"created_at", "2026-03-01T10:00:00Z"},
                          {"updated_at", "2026-03-01T10:00:00Z"}};
    // The ids contain characters with a meaning in addresses: unencoded, a?b would start a query
    // and a#b a fragment. Among the bodies, create sends its title as an explicit null, whereas a
    // decision without a remember value leaves that key out.
    const Case cases[] = {
        {"sessions", [](ChatRepository& r) { runSync(r.getSessions()); }, Json{{"sessions", Json::array()}}, "GET",
         "/chat/sessions", nullptr},
        {"messages", [](ChatRepository& r) { runSync(r.getMessages(QStringLiteral("a?b"))); },
         Json{{"messages", Json::array()}}, "GET", "/chat/sessions/a%3Fb/messages", nullptr},
        {"create", [](ChatRepository& r) { runSync(r.createSession()); }, Json{{"session", session}}, "POST",
         "/chat/sessions", Json{{"title", nullptr}}},
        {"delete", [](ChatRepository& r) { runSync(r.deleteSession(QStringLiteral("a#b"))); }, nullptr, "DELETE",
         "/chat/sessions/a%23b", nullptr},
        {"approve and remember",
         [](ChatRepository& r) {
             runSync(r.respondToToolApproval(QStringLiteral("s1"), QStringLiteral("tc/1"), true,
                                             QStringLiteral("always_allow")));
         },
         nullptr, "POST", "/chat/sessions/s1/tool-approvals/tc%2F1",
         Json{{"approved", true}, {"remember", "always_allow"}}},
        {"deny once",
         [](ChatRepository& r) {
             runSync(r.respondToToolApproval(QStringLiteral("s1"), QStringLiteral("tc1"), false, std::nullopt));
         },
         nullptr, "POST", "/chat/sessions/s1/tool-approvals/tc1", Json{{"approved", false}}},
    };
    for (const Case& c : cases) {
        ChatRepositoryRig rig;
        rig.transport->script({FakeTransport::answer(200, c.answer)});
        c.call(*rig.repository);
        ASSERT_EQ(rig.transport->sent.size(), 1) << c.name;
        const HttpRequest& sent = rig.transport->sent.first();
        EXPECT_EQ(sent.method, QString::fromLatin1(c.method)) << c.name;
        EXPECT_EQ(sent.path, QString::fromLatin1(c.path)) << c.name;
        EXPECT_EQ(sent.data.value_or(Json()), c.body) << c.name;
    }
}

TEST(ChatRepository, AnswersMayBeWrappedOrBare) {
    // This session has no title key, while the one in the previous test has a null title; both
    // must read.
    const Json session = {{"id", "s1"},
                          {"user_id", "u1"},
                          {"created_at", "2026-03-01T10:00:00Z"},
                          {"updated_at", "2026-03-01T10:00:00Z"}};
    ChatRepositoryRig rig;
    // Used in order by the three calls below: a bare array, a bare session, and a wrapper whose
    // member is a text, which fails as ApiError. The wrapped forms that succeed are in the
    // previous test.
    rig.transport->script({FakeTransport::answer(200, Json::array({session})), FakeTransport::answer(200, session),
                           FakeTransport::answer(200, Json{{"sessions", "nope"}})});
    EXPECT_EQ(runSync(rig.repository->getSessions()).size(), 1);
    EXPECT_EQ(runSync(rig.repository->createSession()).id(), QStringLiteral("s1"));
    EXPECT_THROW(runSync(rig.repository->getSessions()), ApiError);
}

TEST(ChatRoutes, AreNeverQueuedNorRetriedAsWrites) {
    // A message replayed later would run the assistant's tools with nobody reading the reply.
    for (const char* path :
         {"/chat/sessions", "/chat/sessions/s1/messages", "/chat/sessions/s1/tool-approvals/t1", "/chat/sessions/s1"}) {
        HttpRequest request;
        // With a writing method set, it is the path that has to keep the request out of the queue.
        request.method = QStringLiteral("POST");
        request.path = QString::fromLatin1(path);
        EXPECT_FALSE(requestPaths::isQueueable(request)) << path;
        EXPECT_TRUE(requestPaths::matchesAny(request.path, requestPaths::idempotencyExcluded())) << path;
    }
}

} // namespace
} // namespace korvella
