#pragma once

#include "core/async/cancel_token.h"
#include "data/models/chat.h"
#include "data/text/mention_markup.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringDecoder>

#include <memory>
#include <optional>
#include <vector>

namespace korvella {

class ApiClient;
class ConnectivityService;
class EntityCache;

// The reply stream's framing: blocks end at "\n\n" only (a CR stays in the text), bytes are decoded as one
// UTF-8 sequence across chunks, and unfinished text is capped so a stream without blank lines cannot grow
// the buffer without bound.
class ChatSseSplitter {
public:
    // The cap on unfinished text, as the realtime reader's.
    static constexpr qsizetype maxBufferChars = 1 << 20;

    // The complete blocks the chunk finished, in order. Throws ReadError on malformed UTF-8 and when the
    // unfinished text outgrows the cap.
    std::vector<QString> feed(const QByteArray& chunk);
    // At the end of the bytes: what is left, when it is not blank. Throws ReadError on an unfinished UTF-8
    // sequence.
    std::optional<QString> finish();

private:
    QStringDecoder m_decoder{QStringDecoder::Utf8};
    QString m_buffer;
    QByteArray m_tail; // the last bytes received, to tell an unfinished character at the end
};

// One reply of the assistant, read event by event. Nothing is sent before the first next(). Every failure
// becomes a last `error` event, after which next() gives nothing; a cancelled token ends it with
// CancelledError instead (the listener went away) and the request is aborted.
class ChatReplyStream {
public:
    virtual ~ChatReplyStream() = default;
    // The next event, or nothing once the stream ended.
    virtual QCoro::Task<std::optional<ChatStreamEvent>> next() = 0;
};

// The assistant's only door to the server. Session and tool-call ids go into paths as one escaped segment
// each (chatSessionPath); "", "." and ".." throw an ApiError before anything is sent. The chat routes are
// never queued offline, never retried and carry no idempotency key (requestPaths), so an offline send is a
// failure the user sees, not a message replayed later with nobody reading the reply.
class ChatRepository {
public:
    ChatRepository(std::shared_ptr<ApiClient> client, EntityCache* cache,
                   std::shared_ptr<ConnectivityService> connectivity);
    virtual ~ChatRepository() = default;

    // GET /chat/sessions through the cache kind "chat_session": offline, or when the request fails, the cached
    // sessions (none offline: an empty list, without a request).
    virtual QCoro::Task<QList<ChatSession>> getSessions(std::shared_ptr<CancelToken> cancel = nullptr);
    // GET /chat/sessions/<id>/messages, in the server's order; not cached.
    virtual QCoro::Task<QList<ChatMessage>> getMessages(QString sessionId,
                                                        std::shared_ptr<CancelToken> cancel = nullptr);
    // POST /chat/sessions {"title": null}; the new session is cached.
    virtual QCoro::Task<ChatSession> createSession(std::shared_ptr<CancelToken> cancel = nullptr);
    // DELETE /chat/sessions/<id>, then the cached copy goes; a failure leaves the cache alone.
    virtual QCoro::Task<> deleteSession(QString sessionId, std::shared_ptr<CancelToken> cancel = nullptr);
    // POST /chat/sessions/<id>/messages {"content", "mentions"?} read as server-sent events (300 s receive
    // time-out, re-armed by every chunk).
    virtual std::unique_ptr<ChatReplyStream> streamMessage(QString sessionId, QString text,
                                                           QList<MentionToken> mentions,
                                                           std::shared_ptr<CancelToken> cancel = nullptr);
    // POST /chat/sessions/<id>/tool-approvals/<toolCallId> {"approved", "remember"?}; remember is
    // "always_allow", "always_deny" or absent.
    virtual QCoro::Task<> respondToToolApproval(QString sessionId, QString toolCallId, bool approved,
                                                std::optional<QString> remember,
                                                std::shared_ptr<CancelToken> cancel = nullptr);

    // One block of the stream as an event; nothing for a blank block, comments only, no data or a block that
    // does not read (logged with its length, never its text).
    static std::optional<ChatStreamEvent> parseSseEvent(const QString& block);

    // The body of a message: {"content"} plus "mentions" [{entity_type, entity_id, display_name}] when any.
    static Json messageBody(const QString& text, const QList<MentionToken>& mentions);

private:
    std::shared_ptr<ApiClient> m_client;
    EntityCache* m_cache;
    std::shared_ptr<ConnectivityService> m_connectivity;
};

// "/chat/sessions/<id>" (+ "/" + tail), the id one escaped segment; throws an ApiError for "", "." and "..".
QString chatSessionPath(const QString& sessionId, const QString& tail = {});

// "Something went wrong while replying. Try again in a moment."
QString chatReplyFailedText();

} // namespace korvella
