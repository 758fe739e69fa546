/*
 * Drives NetworkTransport against scripted loopback servers and checks what goes over the wire,
 * what comes back and how a failure is classified. Most tests build a request with requestTo, run
 * it to its end with runSync, and then compare the response or the failure caught by failureOf.
 * Two kinds of trouble are kept apart: a TransportFailure is thrown by the send itself, whereas an
 * unreadable body still gives a response with its status and fails later, in the reader. Tests
 * about time order their timers with wide gaps, so the sequence of events decides the result.
 */
#include "core/network/api_error.h"
#include "core/network/network_transport.h"
#include "core/network/response_readers.h"
#include "support/run_sync.h"
#include "support/scripted_http_server.h"
#include "support/task_driver.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>
#include <simdjson.h>

namespace korvella {
namespace {

using namespace std::chrono_literals;
using test::ScriptedHttpServer;

// Fills in just the method, path and the server's address with its port; time-outs, response kind
// and the rest keep the defaults of HttpRequest, and a test changes what it needs.
HttpRequest requestTo(const ScriptedHttpServer& server, const char* method = "GET", const char* path = "/tasks") {
    HttpRequest request;
    request.method = QString::fromUtf8(method);
    request.path = QString::fromUtf8(path);
    request.baseUrl = server.baseUrl();
    return request;
}

// Returns a copy of the failure, so it outlives the catch block. A request that succeeds raises a
// different exception, so a missing failure breaks the test instead of passing unnoticed.
TransportFailure failureOf(QCoro::Task<HttpResponse> task) {
    try {
        runSync(std::move(task), 5s);
    } catch (const TransportFailure& failure) {
        return failure;
    }
    throw std::runtime_error("the request did not fail");
}

TEST(NetworkTransport, SendsMethodHeadersAndJsonBodyAndDecodesTheAnswer) {
    // Declared before the server, whose handler writes to it by reference.
    ScriptedHttpServer::Request seen;
    ScriptedHttpServer server([&](const auto& request, QTcpSocket* socket) {
        seen = request;
        socket->write(ScriptedHttpServer::response(404, R"({"detail":"no such task"})"));
    });
    NetworkTransport transport;
    HttpRequest request = requestTo(server, "PATCH", "/tasks/1");
    request.headers.set(QStringLiteral("Idempotency-Key"), QStringLiteral("k1"));
    request.data = Json{{"title", "Ünïcode"}};
    const HttpResponse response = runSync(transport.send(request), 5s);
    EXPECT_TRUE(seen.head.startsWith("PATCH /tasks/1 HTTP/1.1"));
    EXPECT_EQ(seen.header("Idempotency-Key"), "k1");
    // The test did not set this header; it comes with the JSON body.
    EXPECT_EQ(seen.header("Content-Type"), "application/json");
    // Compared as parsed JSON, so key order, spacing and the way the non-ASCII letters are escaped
    // do not matter.
    EXPECT_EQ(Json::parse(seen.body.toStdString()), request.data);
    EXPECT_EQ(response.statusCode, 404) << "the transport reports any status; the client judges it";
    EXPECT_EQ(response.data["detail"], "no such task");
}

TEST(NetworkTransport, KeepsAnUnparsableBodyAsText) {
    // The body arrives complete by its announced length but is not valid JSON. That is why it is
    // kept as a string, unlike a body cut off in transit, which gives null.
    ScriptedHttpServer server([](const auto&, QTcpSocket* socket) {
        socket->write(ScriptedHttpServer::response(200, R"({"id": "1", "title)"));
    });
    NetworkTransport transport;
    const HttpResponse response = runSync(transport.send(requestTo(server)), 5s);
    EXPECT_EQ(response.data, Json(R"({"id": "1", "title)"));
}

// A long answer is parsed off the UI thread; what the caller gets is the same as for a short one.
TEST(NetworkTransport, ALongAnswerIsDecodedAsAShortOneIs) {
    // An entry takes about 100 bytes, so 6000 of them make roughly 600,000. The orders end in .5,
    // which a double holds exactly, so the decoded list can be compared with ==.
    Json list = Json::array();
    for (int i = 0; i < 6000; ++i)
        list.push_back(Json{{"id", std::to_string(i)}, {"title", std::string(60, 'x')}, {"order", i + 0.5}});
    const QByteArray json = QByteArray::fromStdString(list.dump());
    // Keeps the test honest if the entries are ever shortened: 256 KiB is 262,144 bytes, and a
    // list below that might be handled as a short answer.
    ASSERT_GT(json.size(), 256 * 1024);
    // Without its last bracket the list is invalid JSON, yet the answer announces this shorter
    // length and so counts as complete.
    const QByteArray broken = json.left(json.size() - 1);
    for (const QByteArray& body : {json, broken}) {
        ScriptedHttpServer server(
            [&](const auto&, QTcpSocket* socket) { socket->write(ScriptedHttpServer::response(200, body)); });
        NetworkTransport transport;
        const HttpResponse response = runSync(transport.send(requestTo(server)), 5s);
        EXPECT_EQ(response.statusCode, 200);
        EXPECT_EQ(response.body, body);
        if (body == json)
            EXPECT_EQ(response.data, list);
        else
            EXPECT_EQ(response.data, Json(body.toStdString())) << "not JSON: kept as its text";
    }
}

TEST(NetworkTransport, AnAnswerCutOffBeforeItsLengthIsAnUnreadableAnswerNotANetworkFailure) {
    ScriptedHttpServer server([](const auto&, QTcpSocket* socket) {
        const QByteArray whole = ScriptedHttpServer::response(200, R"({"id":"1","title":"half of it"})");
        // The head still announces the full length, but the last 12 bytes are missing, so the body
        // stops right after the quote that opens the title's text.
        socket->write(whole.left(whole.size() - 12));
        socket->disconnectFromHost();
    });
    NetworkTransport transport;
    const HttpResponse response = runSync(transport.send(requestTo(server)), 5s);
    // The head arrived whole, so its status is kept and the send does not throw.
    EXPECT_EQ(response.statusCode, 200);
    EXPECT_TRUE(response.data.is_null()) << "a part of a body is never decoded: " << response.data.dump();
    try {
        // The null data is what turns into the error: the reader finds no object and reports a
        // parse error with a text fit for the user.
        readResponseObject(
            response.data, [](const Json& json) { return json; }, QStringLiteral("task"));
        ADD_FAILURE() << "a cut-off body was read";
    } catch (const ApiError& error) {
        EXPECT_TRUE(error.isParseError());
        EXPECT_EQ(error.message(), QStringLiteral("The server response could not be read."));
    }
}

TEST(NetworkTransport, AnAnswerNestedPastTheReadersDepthIsUnreadableNotACrash) {
    // Just past simdjson's limit, and far past where a recursive copy into Json would overflow the stack.
    for (const std::size_t depth : {std::size_t{simdjson::DEFAULT_MAX_DEPTH} + 1, std::size_t{200'000}}) {
        // The brackets are balanced, so the body is valid JSON and depth is the sole reason to
        // refuse it.
        const QByteArray body = R"({"id":"1","content":)" + QByteArray(static_cast<qsizetype>(depth), '[') +
                                QByteArray(static_cast<qsizetype>(depth), ']') + "}";
        ScriptedHttpServer server(
            [&](const auto&, QTcpSocket* socket) { socket->write(ScriptedHttpServer::response(200, body)); });
        NetworkTransport transport;
        const HttpResponse response = runSync(transport.send(requestTo(server)), 5s);
        EXPECT_EQ(response.statusCode, 200) << depth;
        try {
            // The id sits in front of the deep part and is easy to read. The answer must still be
            // refused as a whole, not read up to the point where the nesting begins.
            readResponseObject(
                response.data, [](const Json& json) { return json.at("id").get<std::string>(); },
                QStringLiteral("note"));
            ADD_FAILURE() << "an answer " << depth << " levels deep was read";
        } catch (const ApiError& error) {
            EXPECT_TRUE(error.isParseError()) << depth;
            EXPECT_EQ(error.message(), QStringLiteral("The server response could not be read.")) << depth;
        }
    }
}

TEST(NetworkTransport, ACallWhoseManagerIsDestroyedFailsAndItsTimersNeverFire) {
    ScriptedHttpServer silent([](const auto&, QTcpSocket*) {});
    // The test owns the manager and the transport gets a plain pointer, so the manager can be
    // destroyed while the call is under way.
    auto manager = std::make_unique<QNetworkAccessManager>();
    NetworkTransport transport(manager.get());
    HttpRequest request = requestTo(silent);
    request.receiveTimeout = 30ms;
    request.connectTimeout = 30ms;
    // Starts the call without waiting for it; the event loop below is what lets it move on.
    auto call = test::start(transport.send(request));
    // The order of times carries the test: the manager goes at 5 ms, both time-outs would fire at
    // 30 ms, and the loop runs until 100 ms. A timer that outlived the manager would therefore
    // have had its chance to fire.
    QTimer::singleShot(5, manager.get(), [&manager] { manager.reset(); });
    QEventLoop settle;
    QTimer::singleShot(100, &settle, &QEventLoop::quit); // past both time-outs
    settle.exec();
    ASSERT_TRUE(call->done) << "the call waits for ever";
    const auto failure = call->errorAs<TransportFailure>();
    ASSERT_TRUE(failure);
    // Cancelled, not a time-out: this shows that the loss of the manager ended the call before
    // either timer could.
    EXPECT_EQ(failure->kind(), TransportFailureKind::cancelled);
}

TEST(NetworkTransport, TellsTimeOutsFromCancellationAndRefusedConnections) {
    ScriptedHttpServer silent([](const auto&, QTcpSocket*) {});
    NetworkTransport transport;

    HttpRequest slow = requestTo(silent);
    // The server accepts the connection and stays silent, so the wait for an answer runs out, not
    // the wait for a connection.
    slow.receiveTimeout = 40ms;
    EXPECT_EQ(failureOf(transport.send(slow)).kind(), TransportFailureKind::receiveTimeout);

    HttpRequest cancelled = requestTo(silent);
    cancelled.cancelToken = CancelToken::create();
    QTimer::singleShot(10ms, cancelled.cancelToken.get(),
                       [token = cancelled.cancelToken] { token->cancel(QStringLiteral("idle")); });
    const TransportFailure failure = failureOf(transport.send(cancelled));
    EXPECT_EQ(failure.kind(), TransportFailureKind::cancelled);
    // The reason given to the token travels with the failure, so a caller can tell why the request
    // was stopped.
    EXPECT_EQ(failure.message(), QStringLiteral("idle"));

    QTcpServer closed;
    // Port 0 lets the system pick a free port. Closing the listener again leaves a port number on
    // which nothing listens, so the connection is refused at once.
    closed.listen(QHostAddress::LocalHost, 0);
    const quint16 port = closed.serverPort();
    closed.close();
    HttpRequest refused;
    refused.method = QStringLiteral("GET");
    refused.path = QStringLiteral("/");
    refused.baseUrl = QStringLiteral("http://127.0.0.1:%1").arg(port);
    EXPECT_EQ(failureOf(transport.send(refused)).kind(), TransportFailureKind::connectionError);
}

// Bodies past a transport's bound, announced by their length or only counted as they arrive, and one at the bound.
struct AnswerBoundCase {
    const char* name;
    // Chunked bodies carry no total length, so the bound can be noticed only by counting;
    // otherwise Content-Length gives it away before the body is read.
    bool chunked;
    qsizetype length;
    bool refused;
    // Rows that leave this out test the raw kind; the last three rows name the decoded kind, so
    // both are held to the same bound.
    ResponseKind kind = ResponseKind::raw;
};

class AnswerBound : public ::testing::TestWithParam<AnswerBoundCase> {};

TEST_P(AnswerBound, APastOneFailsWithItsOwnErrorAndOneWithinIsReadWhole) {
    const AnswerBoundCase& c = GetParam();
    // 2 MiB, or 2,097,152 bytes, handed to the transport's constructor below. The row lengths and
    // the "2 MB" in the expected message depend on it and must change with it.
    constexpr qint64 kBound = 2 * 1024 * 1024;
    const QByteArray body(c.length, 'x');
    ScriptedHttpServer server([&](const auto&, QTcpSocket* socket) {
        if (!c.chunked) {
            socket->write(ScriptedHttpServer::response(200, body));
            return;
        }
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n\r\n");
        // Sends pieces of 256 KiB, each led by its size in hex (262,144 is 40000). A body of 3 MiB
        // takes 12 pieces and crosses the bound with the ninth, while 2 MiB takes exactly 8 and
        // stays within it.
        for (qsizetype at = 0; at < body.size(); at += 256 * 1024) {
            const QByteArray piece = body.mid(at, 256 * 1024);
            socket->write(QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n");
        }
        // The chunk of size zero ends the body; without it the rows within the bound would wait
        // until their time-out.
        socket->write("0\r\n\r\n");
    });
    NetworkTransport transport(nullptr, kBound);
    HttpRequest request = requestTo(server);
    request.responseKind = c.kind;
    if (!c.refused) {
        const HttpResponse response = runSync(transport.send(request), 5s);
        EXPECT_EQ(response.body.size(), c.length) << c.name;
        if (c.kind == ResponseKind::raw) {
            EXPECT_TRUE(response.data.is_null()) << c.name << ": a raw answer is left to its reader";
            // Spare capacity behind the bytes lets a parser such as simdjson, which needs readable
            // padding past the end, work on the body in place. Code that shrinks the buffer to its
            // size would lose it.
            EXPECT_GE(response.body.capacity() - response.body.size(), HttpResponse::kAnswerPadding) << c.name;
        }
        return;
    }
    const TransportFailure failure = failureOf(transport.send(request));
    EXPECT_EQ(failure.kind(), TransportFailureKind::answerTooLarge) << c.name;
    const ApiError error = ApiError::fromTransportFailure(failure);
    // The transport's own message names the bound, while the one in ApiError leaves it out.
    EXPECT_EQ(failure.message(), QStringLiteral("The server's answer is too large to load (over 2 MB).")) << c.name;
    EXPECT_EQ(error.message(), QStringLiteral("The server's answer is too large to load.")) << c.name;
    EXPECT_TRUE(error.isParseError()) << c.name << ": the server answered, so no cached copy stands in for it";
    EXPECT_FALSE(error.isNetworkError()) << c.name;
}

// The bound is inclusive: 2,097,152 bytes are read whole, and a single byte more is refused.
INSTANTIATE_TEST_SUITE_P(
    Bodies, AnswerBound,
    ::testing::Values(
        AnswerBoundCase{"announced past the bound", false, 2 * 1024 * 1024 + 1, true},
        AnswerBoundCase{"chunked past the bound", true, 3 * 1024 * 1024, true},
        AnswerBoundCase{"announced at the bound", false, 2 * 1024 * 1024, false},
        AnswerBoundCase{"chunked at the bound", true, 2 * 1024 * 1024, false},
        AnswerBoundCase{"decoded, announced past the bound", false, 2 * 1024 * 1024 + 1, true, ResponseKind::decoded},
        AnswerBoundCase{"decoded, chunked past the bound", true, 3 * 1024 * 1024, true, ResponseKind::decoded},
        AnswerBoundCase{"decoded, at the bound", false, 2 * 1024 * 1024, false, ResponseKind::decoded}));

TEST(NetworkTransport, ARawAnswerKeepsA2xxBodyAsBytesAndDecodesAnErrorOrDropsACutOne) {
    // Sends the given wire bytes through a server and transport that live for this one call. The
    // response is returned by value and is used after both are gone.
    const auto rawSend = [](const QByteArray& wire) {
        ScriptedHttpServer server([wire](const auto&, QTcpSocket* socket) {
            socket->write(wire);
            socket->disconnectFromHost();
        });
        NetworkTransport transport;
        HttpRequest request = requestTo(server);
        request.responseKind = ResponseKind::raw;
        return runSync(transport.send(request), 5s);
    };
    const HttpResponse ok = rawSend(ScriptedHttpServer::response(200, R"([{"id":"1"}])"));
    EXPECT_EQ(ok.body, R"([{"id":"1"}])");
    EXPECT_TRUE(ok.data.is_null());
    const HttpResponse missing = rawSend(ScriptedHttpServer::response(404, R"({"message":"gone"})"));
    // An error answer is decoded even though raw was asked for, so its message can be read like
    // that of a decoded request.
    EXPECT_EQ(missing.data, Json({{"message", "gone"}}));
    const QByteArray whole = ScriptedHttpServer::response(200, R"([{"id":"1","title":"half of it"}])");
    // The status still says 200, so the empty body is the sign that the answer was cut.
    const HttpResponse cut = rawSend(whole.left(whole.size() - 12));
    EXPECT_EQ(cut.statusCode, 200);
    EXPECT_TRUE(cut.body.isEmpty()) << "a part of a raw body would be read as if it were the whole";
}

TEST(NetworkTransport, EveryChunkReArmsTheReceiveTimeOut) {
    ScriptedHttpServer server([](const auto&, QTcpSocket* socket) {
        // The head goes out at once with a length of 8; the bytes then follow one by one from the
        // ticker.
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 8\r\n\r\n");
        // A child of the socket, so it stops and is freed when the connection goes away.
        auto* ticker = new QTimer(socket);
        // Shared with the lambda because the handler returns before the first tick, when a local
        // counter would be gone.
        auto sent = std::make_shared<int>(0);
        QObject::connect(ticker, &QTimer::timeout, socket, [socket, ticker, sent] {
            socket->write("x");
            if (++*sent == 8) {
                ticker->stop();
            }
        });
        ticker->start(100);
    });
    NetworkTransport transport;
    HttpRequest request = requestTo(server);
    // Shorter than the whole transfer (800 ms), far longer than the gaps, so a loaded machine does not trip it.
    request.receiveTimeout = 400ms;
    const HttpResponse response = runSync(transport.send(request), 5s);
    EXPECT_EQ(response.body, "xxxxxxxx");
}

TEST(NetworkTransport, StreamsABodyChunkByChunkAndCancelsWithAReason) {
    ScriptedHttpServer server([](const auto&, QTcpSocket* socket) {
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nTransfer-Encoding: chunked\r\n\r\n");
        // The 6 is the length of data:1. The second chunk counts 7 because it starts with a line
        // break. No chunk of size zero follows, so the body stays open until the test cancels it.
        socket->write("6\r\ndata:1\r\n");
        socket->flush();
        QTimer::singleShot(10, socket, [socket] { socket->write("7\r\n\ndata:2\r\n"); });
    });
    NetworkTransport transport;
    HttpRequest request = requestTo(server);
    request.responseKind = ResponseKind::stream;
    // For a stream the send returns while the body is still arriving; the rest is read from
    // response.stream.
    const HttpResponse response = runSync(transport.send(request), 5s);
    ASSERT_TRUE(response.stream);
    // Bytes that came in before the connection below have already been signalled, so they are
    // fetched here first; otherwise the first chunk could wait unread.
    QByteArray received = response.stream->readAll();
    QObject::connect(response.stream.get(), &ResponseStream::readyRead, response.stream.get(),
                     [&] { received += response.stream->readAll(); });
    QEventLoop loop;
    QObject::connect(response.stream.get(), &ResponseStream::ended, &loop, &QEventLoop::quit);
    // Comes well after the second chunk, which is sent at 10 ms. The lambda holds its own share of
    // the stream.
    QTimer::singleShot(50, response.stream.get(),
                       [stream = response.stream] { stream->cancel(QStringLiteral("recycle")); });
    // A way out if ended is not emitted: the loop quits after 3 s and the assertion on isEnded
    // fails, instead of the test hanging.
    QTimer::singleShot(3000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(received, "data:1\ndata:2");
    ASSERT_TRUE(response.stream->isEnded());
    ASSERT_TRUE(response.stream->failure());
    EXPECT_EQ(response.stream->failure()->kind(), TransportFailureKind::cancelled);
    EXPECT_EQ(response.stream->failure()->message(), QStringLiteral("recycle"));
}

TEST(NetworkTransport, SendsMultipartBodiesWithTheirOwnBoundary) {
    ScriptedHttpServer::Request seen;
    ScriptedHttpServer server([&](const auto& request, QTcpSocket* socket) {
        seen = request;
        socket->write(ScriptedHttpServer::response(201, "{}"));
    });
    NetworkTransport transport;
    HttpRequest request = requestTo(server, "POST", "/attachments");
    // Set wrongly on purpose: the transport must replace it, since a multipart body can be split
    // only with the boundary named in its own Content-Type.
    request.headers.set(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    request.multipart.append(
        MultipartField{QStringLiteral("file"), QStringLiteral("a.txt"), QStringLiteral("text/plain"), "hello"});
    EXPECT_EQ(runSync(transport.send(request), 5s).statusCode, 201);
    EXPECT_TRUE(seen.header("Content-Type").startsWith("multipart/form-data; boundary="));
    EXPECT_TRUE(seen.body.contains("filename=\"a.txt\""));
    EXPECT_TRUE(seen.body.contains("hello"));
}

// A file part is read from disk at each send: the same request sent twice carries the whole file both times.
TEST(NetworkTransport, StreamsAFilePartAfreshAtEverySend) {
    QList<QByteArray> bodies;
    ScriptedHttpServer server([&](const auto& request, QTcpSocket* socket) {
        bodies.append(request.body);
        socket->write(ScriptedHttpServer::response(201, "{}"));
    });
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("notes.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The marker at the end shows that the file was sent to its last byte, 70,003 in all.
    file.write(QByteArray(70000, 'x') + "end");
    file.close();
    NetworkTransport transport;
    HttpRequest request = requestTo(server, "POST", "/attachments");
    request.multipart.append(MultipartField::fromFile(QStringLiteral("file"), QStringLiteral("notes.txt"),
                                                      QStringLiteral("text/plain"), path));
    EXPECT_EQ(runSync(transport.send(request), 5s).statusCode, 201);
    // Sends the same request object again, as a retry would. A file handle left at its end by the
    // first send would give an empty part here.
    EXPECT_EQ(runSync(transport.send(request), 5s).statusCode, 201);
    ASSERT_EQ(bodies.size(), 2);
    for (const QByteArray& body : bodies) {
        EXPECT_TRUE(body.contains(QByteArray(70000, 'x') + "end"));
        EXPECT_TRUE(body.contains("filename=\"notes.txt\""));
    }
}

TEST(NetworkTransport, AFilePartThatChangedOrWentAwayFailsBeforeSending) {
    int received = 0;
    ScriptedHttpServer server([&](const auto&, QTcpSocket* socket) {
        ++received;
        socket->write(ScriptedHttpServer::response(201, "{}"));
    });
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.bin"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("abc");
    file.close();
    NetworkTransport transport;
    HttpRequest request = requestTo(server, "POST", "/attachments");
    // Built while the file holds 3 bytes. The append below makes it 6, so the part no longer
    // matches the file it was made from.
    request.multipart.append(MultipartField::fromFile(QStringLiteral("file"), QStringLiteral("a.bin"), {}, path));
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("def");
    file.close();
    EXPECT_EQ(failureOf(transport.send(request)).kind(), TransportFailureKind::unknown);
    // The same request now meets a missing file instead of a changed one and must fail in the same
    // way.
    QFile::remove(path);
    EXPECT_EQ(failureOf(transport.send(request)).kind(), TransportFailureKind::unknown);
    // Neither send reached the server, so no upload was begun with content that differs from what
    // was chosen.
    EXPECT_EQ(received, 0);
}

TEST(MultipartHeaderName, EscapesQuotesAndBackslashesAndDropsLineBreaks) {
    // Quotes and backslashes gain a backslash, because the name stands inside quotes in the
    // header. Line breaks are dropped because they would end the header line and start another; a
    // tab goes too, while letters outside ASCII stay as they are.
    const std::pair<const char*, const char*> cases[] = {
        {"report.pdf", "report.pdf"}, {"say \"hi\".txt", "say \\\"hi\\\".txt"},
        {"a\\b.txt", "a\\\\b.txt"},   {"evil\r\nX-Injected: 1.txt", "evilX-Injected: 1.txt"},
        {"tab\there", "tabhere"},     {"Ünïcode ✓.png", "Ünïcode ✓.png"},
    };
    for (const auto& [given, expected] : cases)
        EXPECT_EQ(multipartHeaderName(QString::fromUtf8(given)), QString::fromUtf8(expected)) << given;
}

TEST(NetworkTransport, MapsReplyErrorsToFailureKinds) {
    using E = QNetworkReply::NetworkError;
    using K = TransportFailureKind;
    // Qt's TimeoutError maps to connectionTimeout; receiveTimeout does not come from this table.
    // OperationCanceledError counts as cancelled, and ProtocolFailure shows an error that falls to
    // unknown.
    const std::pair<E, K> cases[] = {
        {E::ConnectionRefusedError, K::connectionError},
        {E::RemoteHostClosedError, K::connectionError},
        {E::HostNotFoundError, K::connectionError},
        {E::TimeoutError, K::connectionTimeout},
        {E::OperationCanceledError, K::cancelled},
        {E::SslHandshakeFailedError, K::badCertificate},
        {E::ProxyConnectionRefusedError, K::connectionError},
        {E::ProtocolFailure, K::unknown},
    };
    for (const auto& [error, kind] : cases) {
        // The number of the Qt error is printed on failure, since the loop would otherwise not
        // tell which row went wrong.
        EXPECT_EQ(failureKindForNetworkError(error), kind) << static_cast<int>(error);
    }
}

} // namespace
} // namespace korvella
