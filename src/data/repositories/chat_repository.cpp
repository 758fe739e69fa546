/*
 * Manages chat sessions on the server and turns a streamed reply into events. The plain calls send
 * a request, await it and read the answer; createSession and deleteSession also update the cache
 * that getSessions can read from. A reply takes another path: streamMessage returns a stream whose
 * next() sends the POST when first awaited, ChatSseSplitter cuts the arriving bytes into blocks at
 * blank lines, and parseSseEvent makes at most one event of a block. Failures of a reply end it
 * with an error event, while a cancellation is thrown.
 */
#include "data/repositories/chat_repository.h"

#include "core/async/cancelled_error.h"
#include "core/async/wait_list.h"
#include "core/json/json.h"
#include "core/json/json_reader.h"
#include "core/json/read_error.h"
#include "core/log/log.h"
#include "core/network/api_client.h"
#include "core/network/api_error.h"
#include "core/network/response_readers.h"
#include "core/network/response_stream.h"
#include "core/network/transport_failure.h"
#include "core/services/connectivity_service.h"
#include "core/storage/entity_cache.h"
#include "data/repositories/repository_calls.h"

#include <QObject>

#include <deque>
#include <exception>
#include <string>

namespace korvella {

namespace {

const QString chatSessionKind = QStringLiteral("chat_session");
constexpr std::chrono::seconds chatReplyReceiveTimeout{300};

// Wakes the reader on new bytes, the end of the body or a cancelled token.
class ChatStreamWaiter {
public:
    // The three signals wake the same list and leave no trace of which one fired, so the reader
    // has to look at the stream and the token again after a wake.
    ChatStreamWaiter(ResponseStream* stream, CancelToken* cancel) {
        QObject::connect(stream, &ResponseStream::readyRead, &m_context, [this] { m_waiting.wake(); });
        QObject::connect(stream, &ResponseStream::ended, &m_context, [this] { m_waiting.wake(); });
        if (cancel)
            QObject::connect(cancel, &CancelToken::cancelled, &m_context, [this] { m_waiting.wake(); });
    }
    WaitList::Wait next() { return m_waiting.wait(); }

private:
    // Receiver of the connections: they end when it is destroyed, so no lambda can run on a waiter
    // that is gone.
    QObject m_context;
    WaitList m_waiting;
};

// A reply pulled by its listener: nothing is sent until the first next(). The state moves from
// unstarted through m_started to m_done and never back. m_done means that no more will be read;
// events still in m_queue are handed out first.
class SseChatReplyStream final : public ChatReplyStream {
public:
    // A missing token is replaced by a fresh one, so the rest of the class can use m_cancel
    // without a null test.
    SseChatReplyStream(std::shared_ptr<ApiClient> client, QString path, Json body, std::shared_ptr<CancelToken> cancel)
        : m_client(std::move(client))
        , m_path(std::move(path))
        , m_body(std::move(body))
        , m_cancel(cancel ? std::move(cancel) : CancelToken::create()) {}

    // Stops a transfer that is still running when the listener drops the stream early. m_stream is
    // null until the response has arrived.
    ~SseChatReplyStream() override {
        if (m_stream && !m_stream->isEnded())
            m_stream->cancel(QStringLiteral("the reply's listener went away"));
    }

    // Loops until there is an event, an end or a cancellation. One pass of readMore may queue
    // several events or none: a chunk with three events serves this call and the next two without
    // touching the network, and a chunk with half an event just leads to another pass.
    QCoro::Task<std::optional<ChatStreamEvent>> next() override {
        for (;;) {
            // Tested before m_done and before the token, so events that already arrived are still
            // delivered after the end or a cancellation. The error event queued by endWith depends
            // on this too, since m_done is set by then.
            if (!m_queue.empty()) {
                ChatStreamEvent event = m_queue.front();
                m_queue.pop_front();
                co_return event;
            }
            if (m_done)
                co_return std::nullopt;
            if (m_cancel->isCancelled())
                throw CancelledError(m_cancel->reason().toStdString());
            try {
                auto reading = readMore();
                co_await reading;
            } catch (const CancelledError&) {
                // A cancellation is passed on instead of becoming an event. With m_done set here,
                // a later next() reports the end.
                abortBody();
                throw;
            } catch (const ApiError& error) {
                endWith(error.message());
            } catch (const TransportFailure& failure) {
                endWith(ApiError::fromTransportFailure(failure).message());
            } catch (const std::exception&) {
                // The std::exception clause has to stay last, or it would take any of the types
                // above that derive from it. Its own text is not shown; the listener gets the
                // general message.
                endWith(chatReplyFailedText());
            }
        }
    }

private:
    // Sends the request on the first call, else takes what arrived (waiting for it) and queues its events.
    QCoro::Task<> readMore() {
        if (!m_started) {
            // Set before the first await, so the message is posted at most once, even when the
            // request fails.
            m_started = true;
            RequestOptions options;
            options.headers.set(QStringLiteral("Accept"), QStringLiteral("text/event-stream"));
            options.headers.set(QStringLiteral("Cache-Control"), QStringLiteral("no-cache"));
            options.responseKind = ResponseKind::stream;
            options.receiveTimeout = std::chrono::milliseconds(chatReplyReceiveTimeout);
            options.cancelToken = m_cancel;
            auto posting = m_client->post(m_path, m_body, std::move(options));
            HttpResponse response = co_await posting;
            if (m_cancel->isCancelled())
                throw CancelledError(m_cancel->reason().toStdString());
            if (!response.stream) {
                throw ApiError(QStringLiteral("The server response could not be read."), std::nullopt,
                               Json("Streaming response had no body"), std::nullopt, true, false);
            }
            m_stream = response.stream;
            // Bytes or an end that came before these connections existed woke nobody. The call
            // therefore returns here, and the next pass looks at the stream before it waits.
            m_waiter = std::make_unique<ChatStreamWaiter>(m_stream.get(), m_cancel.get());
            co_return;
        }
        // Bytes are taken before the end is looked at: a body can have ended with data still
        // unread, and testing isEnded() first would lose its last events.
        const QByteArray bytes = m_stream->readAll();
        if (!bytes.isEmpty()) {
            for (const QString& block : m_splitter.feed(bytes))
                queue(block);
            co_return;
        }
        if (m_stream->isEnded()) {
            // A broken transfer must not reach finish(), which would treat the cut-off rest as a
            // complete last block.
            if (const TransportFailure* failure = m_stream->failure())
                throw *failure;
            // The last block need not be followed by a blank line: a body that ends right after
            // its data line still gives that event.
            if (std::optional<QString> last = m_splitter.finish())
                queue(*last);
            m_done = true;
            co_return;
        }
        co_await m_waiter->next();
        // Thrown from here the cancellation passes through the catch in next(), which also aborts
        // the body.
        if (m_cancel->isCancelled())
            throw CancelledError(m_cancel->reason().toStdString());
    }

    void queue(const QString& block) {
        if (std::optional<ChatStreamEvent> event = ChatRepository::parseSseEvent(block))
            m_queue.push_back(std::move(*event));
    }

    // The listener gets this message as the last event and then std::nullopt, because next()
    // empties the queue before it looks at m_done.
    void endWith(const QString& message) {
        abortBody();
        m_queue.push_back(ChatStreamEvent(ChatErrorEvent({.message = message})));
        m_done = true;
    }

    void abortBody() {
        m_done = true;
        if (m_stream && !m_stream->isEnded())
            m_stream->cancel(QStringLiteral("the reply stream ended"));
    }

    std::shared_ptr<ApiClient> m_client;
    QString m_path;
    Json m_body;
    std::shared_ptr<CancelToken> m_cancel;
    std::shared_ptr<ResponseStream> m_stream;
    // Declared after m_stream and m_cancel and so destroyed before them: its connections end while
    // this object still holds what they watch.
    std::unique_ptr<ChatStreamWaiter> m_waiter;
    ChatSseSplitter m_splitter;
    std::deque<ChatStreamEvent> m_queue;
    bool m_started = false;
    bool m_done = false;
};

QString chatSessionReadLabel(const char* operation) {
    return QStringLiteral("ChatRepository.") + QLatin1String(operation);
}

} // namespace

QString chatReplyFailedText() {
    return QStringLiteral("Something went wrong while replying. Try again in a moment.");
}

// Whether the bytes end inside a multi-byte UTF-8 sequence (its lead byte seen, not all of its continuation).
static bool chatBytesEndMidSequence(const QByteArray& tail) {
    // Walks back over continuation bytes (10xxxxxx) to the lead byte, counting the bytes seen, and
    // compares that with the length the lead byte announces. A tail of E2 82 stops at E2 with 2
    // seen of 3, so it is unfinished; E2 82 AC has 3 of 3 and is complete.
    for (qsizetype i = tail.size() - 1, seen = 1; i >= 0 && seen <= 4; --i, ++seen) {
        const auto byte = static_cast<unsigned char>(tail[i]);
        if ((byte & 0xC0) == 0x80)
            continue;
        const int length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > seen;
    }
    // An empty tail, or one with nothing but continuation bytes, has no lead byte to judge by and
    // does not count as unfinished.
    return false;
}

std::vector<QString> ChatSseSplitter::feed(const QByteArray& chunk) {
    // Four bytes are the longest UTF-8 sequence, so this tail is enough for finish(). The old tail
    // is joined first because a chunk may be a single byte.
    m_tail = (m_tail + chunk).right(4);
    // The decoder carries its state from chunk to chunk, so a character split between two of them
    // is not an error. That is also why an unfinished one has to be looked for in finish().
    const QString text = m_decoder.decode(chunk);
    if (m_decoder.hasError())
        throw ReadError("the reply stream is not valid UTF-8");
    m_buffer += text;
    std::vector<QString> blocks;
    // Traced on "data: a\n\ndata: b\n\nda": the first separator is at 7, so from becomes 9; the
    // second is at 16, so from becomes 18. Two blocks come out and "da" stays for the next chunk.
    // A separator split between chunks is found too, as its first newline stays in the buffer.
    qsizetype from = 0;
    for (;;) {
        const qsizetype end = m_buffer.indexOf(QLatin1String("\n\n"), from);
        if (end < 0)
            break;
        blocks.push_back(m_buffer.mid(from, end - from));
        from = end + 2;
    }
    if (from > 0)
        m_buffer.remove(0, from);
    // Measured after the complete blocks are gone, so the limit holds for one unfinished event and
    // not for the size of a chunk. Exactly maxBufferChars still passes.
    if (m_buffer.size() > maxBufferChars)
        throw ReadError("an event of the reply stream exceeds " + std::to_string(maxBufferChars) + " characters");
    return blocks;
}

std::optional<QString> ChatSseSplitter::finish() {
    // An unfinished multi-byte sequence at the very end is malformed too.
    if (chatBytesEndMidSequence(m_tail))
        throw ReadError("the reply stream is not valid UTF-8");
    // Empties the buffer as it takes the rest, so the same rest is not returned twice. A rest of
    // mere whitespace, such as a lone newline, is no block.
    QString rest = std::exchange(m_buffer, {});
    if (rest.trimmed().isEmpty())
        return std::nullopt;
    return rest;
}

ChatRepository::ChatRepository(std::shared_ptr<ApiClient> client, EntityCache* cache,
                               std::shared_ptr<ConnectivityService> connectivity)
    : m_client(std::move(client))
    , m_cache(cache)
    , m_connectivity(std::move(connectivity)) {}

QString chatSessionPath(const QString& sessionId, const QString& tail) {
    const QString base = QStringLiteral("/chat/sessions");
    return tail.isEmpty() ? pathWithId(base, sessionId) : pathWithId(base, sessionId, tail);
}

QCoro::Task<QList<ChatSession>> ChatRepository::getSessions(std::shared_ptr<CancelToken> cancel) {
    CachedListSpec spec{.kind = chatSessionKind,
                        .path = QStringLiteral("/chat/sessions"),
                        .query = {},
                        .member = "sessions",
                        .label = chatSessionReadLabel("getSessions"),
                        .cacheSource = QStringLiteral("[ChatRepository]"),
                        .cacheFailure = QStringLiteral("Cache read failed"),
                        .awaitCacheWrite = true};
    auto reading = readCachedList<ChatSession>(
        m_client, m_cache, m_connectivity, std::move(spec),
        [](const Json& json) { return ChatSession::fromJson(json); }, std::move(cancel));
    CachedListRead<ChatSession> read = co_await reading;
    co_return read.items;
}

// Neither reads nor fills the cache, unlike getSessions, so it needs the server.
QCoro::Task<QList<ChatMessage>> ChatRepository::getMessages(QString sessionId, std::shared_ptr<CancelToken> cancel) {
    const QString path = chatSessionPath(sessionId, QStringLiteral("messages"));
    auto sending = sendApiRequest(m_client, QStringLiteral("GET"), path, {}, std::nullopt, std::move(cancel));
    HttpResponse response = co_await sending;
    co_return readResponseList(
        listMemberOr(response.data, "messages"), [](const Json& json) { return ChatMessage::fromJson(json); },
        chatSessionReadLabel("getMessages"));
}

QCoro::Task<ChatSession> ChatRepository::createSession(std::shared_ptr<CancelToken> cancel) {
    Json body = Json::object();
    body["title"] = nullptr;
    std::optional<Json> sent = std::move(body);
    auto sending = sendApiRequest(m_client, QStringLiteral("POST"), QStringLiteral("/chat/sessions"), {},
                                  std::move(sent), std::move(cancel));
    HttpResponse response = co_await sending;
    const Json& object = listMemberOr(response.data, "session");
    ChatSession session = readResponseObject(
        object, [](const Json& json) { return ChatSession::fromJson(json); }, chatSessionReadLabel("createSession"));
    // The session was read first, so an answer without a readable session throws before this. The
    // stored JSON is the session object itself, under the id the server gave it.
    if (m_cache) {
        auto storing = m_cache->put(chatSessionKind, session.id(), object);
        co_await storing;
    }
    co_return session;
}

QCoro::Task<> ChatRepository::deleteSession(QString sessionId, std::shared_ptr<CancelToken> cancel) {
    const QString path = chatSessionPath(sessionId);
    auto sending = sendApiRequest(m_client, QStringLiteral("DELETE"), path, {}, std::nullopt, std::move(cancel));
    co_await sending;
    // A failed delete throws at the await above and leaves the cached session in place.
    if (m_cache) {
        auto removing = m_cache->remove(chatSessionKind, sessionId);
        co_await removing;
    }
}

// "mentions" is left out when there are none: "hi" alone gives {"content": "hi"}. Otherwise it
// lists one object per mention, in the order given.
Json ChatRepository::messageBody(const QString& text, const QList<MentionToken>& mentions) {
    Json body = Json::object();
    body["content"] = text.toStdString();
    if (!mentions.isEmpty()) {
        Json list = Json::array();
        for (const MentionToken& mention : mentions) {
            Json item = Json::object();
            item["entity_type"] = mention.type.toStdString();
            item["entity_id"] = mention.id.toStdString();
            item["display_name"] = mention.name.toStdString();
            list.push_back(std::move(item));
        }
        body["mentions"] = std::move(list);
    }
    return body;
}

std::unique_ptr<ChatReplyStream> ChatRepository::streamMessage(QString sessionId, QString text,
                                                               QList<MentionToken> mentions,
                                                               std::shared_ptr<CancelToken> cancel) {
    // Built before the stream exists, because an id that cannot form a path throws here, in the
    // caller's own call.
    QString path;
    try {
        path = chatSessionPath(sessionId, QStringLiteral("messages"));
    } catch (const ApiError& error) {
        // The stream never throws: a path that cannot be sent is its only, last event.
        class RefusedStream final : public ChatReplyStream {
        public:
            explicit RefusedStream(QString message)
                : m_message(std::move(message)) {}
            QCoro::Task<std::optional<ChatStreamEvent>> next() override {
                if (m_done)
                    co_return std::nullopt;
                m_done = true;
                co_return ChatStreamEvent(ChatErrorEvent({.message = m_message}));
            }

        private:
            QString m_message;
            bool m_done = false;
        };
        return std::make_unique<RefusedStream>(error.message());
    }
    // The stream gets its own share of the client and its own copy of the body, and parseSseEvent
    // needs no object, so it can outlive this repository.
    return std::make_unique<SseChatReplyStream>(m_client, std::move(path), messageBody(text, mentions),
                                                std::move(cancel));
}

QCoro::Task<> ChatRepository::respondToToolApproval(QString sessionId, QString toolCallId, bool approved,
                                                    std::optional<QString> remember,
                                                    std::shared_ptr<CancelToken> cancel) {
    // The call id is encoded on its own, as the slash before it has to stay a separator: session
    // "s1" and call "t2" give /chat/sessions/s1/tool-approvals/t2.
    const QString path = chatSessionPath(sessionId, QStringLiteral("tool-approvals/") + encodedPathSegment(toolCallId));
    Json body = Json::object();
    body["approved"] = approved;
    // Without a value the key is absent from the body, not null.
    if (remember)
        body["remember"] = remember->toStdString();
    std::optional<Json> sent = std::move(body);
    auto sending = sendApiRequest(m_client, QStringLiteral("POST"), path, {}, std::move(sent), std::move(cancel));
    co_await sending;
}

// Gives std::nullopt for a block without usable data, such as a comment sent to keep the
// connection open; the reader skips it and goes on.
std::optional<ChatStreamEvent> ChatRepository::parseSseEvent(const QString& block) {
    if (block.trimmed().isEmpty())
        return std::nullopt;
    QStringList data;
    bool hasData = false;
    for (const QString& line : block.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char(':')))
            continue;
        // The longer prefix is tested first, since "data:" matches these lines as well and would
        // leave the space in the value. Lines with other field names are ignored.
        if (line.startsWith(QLatin1String("data: "))) {
            data.append(line.mid(6));
            hasData = true;
        } else if (line.startsWith(QLatin1String("data:"))) {
            data.append(line.mid(5));
            hasData = true;
        }
    }
    if (!hasData)
        return std::nullopt;
    // Several data lines form one text with newlines between them, so JSON spread over the lines
    // {"a": and 1} is read as one object.
    const QString joined = data.join(QLatin1Char('\n'));
    if (joined.isEmpty())
        return std::nullopt;
    // Data that does not read costs this one event and not the reply: the exception stops here and
    // later blocks are still parsed.
    try {
        const QByteArray utf8 = joined.toUtf8();
        return ChatStreamEvent::fromJsonText(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
    } catch (const std::exception& error) {
        // The data is the assistant's output and may hold the user's tasks and notes: only its size is logged.
        logLine(QStringLiteral("[ChatRepository] SSE parse error: ") + errorText(error) +
                QStringLiteral("\nData: <%1 chars>").arg(joined.size()));
        return std::nullopt;
    }
}

} // namespace korvella
