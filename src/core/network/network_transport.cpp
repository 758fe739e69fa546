#include "core/network/network_transport.h"

#include "core/async/memory_release.h"
#include "core/async/wait_list.h"
#include "core/json/json_reader.h"

#include <QFile>
#include <QFutureWatcher>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QSslConfiguration>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace korvella {

void preloadTlsBackend() {
#if QT_CONFIG(ssl)
    // What a request's reply reads first; thread-safe, and done once for the process.
    (void)QtConcurrent::run([] { (void)QSslConfiguration::defaultConfiguration(); });
#endif
}

TransportFailureKind failureKindForNetworkError(QNetworkReply::NetworkError error) {
    using E = QNetworkReply::NetworkError;
    switch (error) {
    case E::TimeoutError:
    case E::ProxyTimeoutError:
        return TransportFailureKind::connectionTimeout;
    case E::OperationCanceledError:
        return TransportFailureKind::cancelled;
    case E::SslHandshakeFailedError:
        return TransportFailureKind::badCertificate;
    case E::ConnectionRefusedError:
    case E::RemoteHostClosedError:
    case E::HostNotFoundError:
    case E::TemporaryNetworkFailureError:
    case E::NetworkSessionFailedError:
    case E::BackgroundRequestNotAllowedError:
    case E::UnknownNetworkError:
    case E::ProxyConnectionRefusedError:
    case E::ProxyConnectionClosedError:
    case E::ProxyNotFoundError:
    case E::UnknownProxyError:
        return TransportFailureKind::connectionError;
    default:
        return TransportFailureKind::unknown;
    }
}

namespace {

// From this size on an answer's body is parsed on a worker.
constexpr qsizetype kWorkerDecodeBytes = 256 * 1024;

static_assert(std::size_t(HttpResponse::kAnswerPadding) >= kRawMemberPadding);

QString answerTooLargeMessage(qint64 bound) {
    return QStringLiteral("The server's answer is too large to load (over %1 MB).").arg(bound / (1024 * 1024));
}

bool isNetworkLayerError(QNetworkReply::NetworkError error) {
    const int code = static_cast<int>(error);
    return code > 0 && code < 200;
}

QByteArray encodeBody(const HttpRequest& request) {
    if (!request.data) {
        return {};
    }
    if (request.data->is_string()) {
        return QByteArray::fromStdString(request.data->get<std::string>());
    }
    return QByteArray::fromStdString(request.data->dump());
}

// The body of a multipart request. A file part opens its file here, at every send, so a repeated request
// streams the file again from its start; nothing of it is held in memory.
QHttpMultiPart* buildMultipart(const HttpRequest& request) {
    auto multipart = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
    for (const MultipartField& field : request.multipart) {
        QHttpPart part;
        QString disposition = QStringLiteral("form-data; name=\"%1\"").arg(multipartHeaderName(field.name));
        if (!field.fileName.isEmpty()) {
            disposition += QStringLiteral("; filename=\"%1\"").arg(multipartHeaderName(field.fileName));
        }
        part.setHeader(QNetworkRequest::ContentDispositionHeader, disposition);
        if (!field.contentType.isEmpty()) {
            part.setHeader(QNetworkRequest::ContentTypeHeader, field.contentType);
        }
        if (field.isFile()) {
            auto* file = new QFile(field.filePath, multipart.get());
            if (!file->open(QIODevice::ReadOnly)) {
                throw TransportFailure(request, TransportFailureKind::unknown,
                                       QStringLiteral("The file to upload could not be opened"));
            }
            if (field.filePathLength >= 0 && file->size() != field.filePathLength) {
                throw TransportFailure(request, TransportFailureKind::unknown,
                                       QStringLiteral("The file to upload changed while it was being sent"));
            }
            part.setBodyDevice(file);
        } else {
            part.setBody(field.data);
        }
        multipart->append(part);
    }
    return multipart.release();
}

HttpHeaders responseHeaders(const QNetworkReply& reply) {
    HttpHeaders headers;
    for (const auto& [name, value] : reply.rawHeaderPairs()) {
        headers.set(QString::fromLatin1(name).toLower(), QString::fromUtf8(value));
    }
    return headers;
}

// Watches one reply until it settles: an answer (its headers for a stream, the
// whole body otherwise) or a failure. Owns the reply and its timers; destroying
// it aborts a transfer still running.
class ReplyWatch {
public:
    ReplyWatch(HttpRequest request, QNetworkReply* reply, qint64 maxAnswerBytes)
        : m_request(std::move(request))
        , m_reply(reply)
        , m_maxAnswerBytes(maxAnswerBytes) {
        using namespace std::chrono;
        m_context = std::make_unique<QObject>();
        if (m_request.connectTimeout > milliseconds::zero()) {
            m_connectTimer = startTimer(m_request.connectTimeout, TransportFailureKind::connectionTimeout);
            QObject::connect(m_reply, &QNetworkReply::requestSent, m_context.get(), [this] { onSent(); });
        } else {
            onSent();
        }
        QObject::connect(m_reply, &QNetworkReply::metaDataChanged, m_context.get(), [this] { onHeaders(); });
        QObject::connect(m_reply, &QNetworkReply::readyRead, m_context.get(), [this] { onData(); });
        QObject::connect(m_reply, &QNetworkReply::finished, m_context.get(), [this] { onFinished(); });
        // A manager destroyed mid-transfer deletes its replies; the waiting call then fails instead of
        // never resuming, and no timer touches the deleted reply.
        QObject::connect(m_reply, &QObject::destroyed, m_context.get(), [this] { onReplyDestroyed(); });
        if (m_request.cancelToken) {
            if (m_request.cancelToken->isCancelled()) {
                abortWith(TransportFailureKind::cancelled, m_request.cancelToken->reason());
            } else {
                QObject::connect(m_request.cancelToken.get(), &CancelToken::cancelled, m_context.get(), [this] {
                    abortWith(TransportFailureKind::cancelled, m_request.cancelToken->reason());
                });
            }
        }
    }

    ~ReplyWatch() {
        m_context.reset(); // no callback runs from here on
        if (m_reply) {
            // Not m_reply->disconnect(): a watch ended inside the reply's own abort() would cut the
            // reply from its network thread, whose connection then stays open after the abort.
            if (!m_reply->isFinished()) {
                m_reply->abort();
            }
            m_reply->deleteLater();
        }
    }

    ReplyWatch(const ReplyWatch&) = delete;
    ReplyWatch& operator=(const ReplyWatch&) = delete;

    // Resumes the awaiting coroutine once the reply has settled.
    WaitList::Wait settled() { return m_settledWaiters.wait(); }

    HttpResponse takeResponse() { return std::move(m_response); }
    const std::optional<TransportFailure>& failure() const { return m_failure; }

    // After a streamed answer settles, the rest of the body goes to `stream`.
    void attachStream(ResponseStream* stream) {
        m_stream = stream;
        stream->setCancelHandler([this](const QString& reason) { abortWith(TransportFailureKind::cancelled, reason); });
        if (!m_reply) {
            m_stream->fail(managerGone());
            return;
        }
        if (m_reply->bytesAvailable() > 0) {
            m_stream->deliver(m_reply->readAll());
        }
        if (m_reply->isFinished()) {
            onFinished();
        }
    }

private:
    std::unique_ptr<QTimer> startTimer(std::chrono::milliseconds interval, TransportFailureKind kind) {
        auto timer = std::make_unique<QTimer>();
        timer->setSingleShot(true);
        QObject::connect(timer.get(), &QTimer::timeout, m_context.get(), [this, kind] {
            abortWith(kind, kind == TransportFailureKind::connectionTimeout ? QStringLiteral("Connection timed out")
                                                                            : QStringLiteral("Receive timed out"));
        });
        timer->start(interval);
        return timer;
    }

    void onSent() {
        if (m_sent) {
            return;
        }
        m_sent = true;
        m_connectTimer.reset();
        if (m_request.receiveTimeout > std::chrono::milliseconds::zero()) {
            m_receiveTimer = startTimer(m_request.receiveTimeout, TransportFailureKind::receiveTimeout);
        }
    }

    void rearm() {
        onSent();
        if (m_receiveTimer) {
            m_receiveTimer->start(m_request.receiveTimeout);
        }
    }

    void onHeaders() {
        rearm();
        if (m_settled) {
            return;
        }
        if (m_request.responseKind != ResponseKind::stream) {
            // A body announced past the bound is refused before any of it is held; one within it gets its room at
            // once (and the reader's padding), so it is never copied while it grows.
            const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid() && length.toLongLong() > m_maxAnswerBytes) {
                abortWith(TransportFailureKind::answerTooLarge, answerTooLargeMessage(m_maxAnswerBytes));
            } else if (length.isValid() && m_response.body.isEmpty() && m_request.responseKind == ResponseKind::raw) {
                m_response.body.reserve(qsizetype(length.toLongLong()) + HttpResponse::kAnswerPadding);
            }
            return;
        }
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid()) {
            return;
        }
        const int code = status.toInt();
        if (code >= 200 && code <= 299) {
            m_response.statusCode = code;
            m_response.headers = responseHeaders(*m_reply);
            settle();
        }
    }

    void onData() {
        rearm();
        if (m_stream) {
            m_stream->deliver(m_reply->readAll());
        } else if (m_settled || m_abortKind) {
            return;
        } else if (m_request.responseKind == ResponseKind::raw) {
            takeArrivedBody();
        } else if (m_reply->bytesAvailable() > m_maxAnswerBytes) {
            // A decoded answer is taken whole once it ended, as before; only the bound is watched as it comes.
            m_tooLarge = true;
            abortWith(TransportFailureKind::answerTooLarge, answerTooLargeMessage(m_maxAnswerBytes));
        }
    }

    // Moves what arrived into a raw answer's body as it comes, so the reply's buffer and the body are never both
    // whole, and stops at the bound: a body without a length (chunked) is only known to be too long once it is.
    void takeArrivedBody() {
        const qint64 available = m_reply->bytesAvailable();
        if (available <= 0) {
            return;
        }
        if (m_response.body.size() + available > m_maxAnswerBytes) {
            m_response.body = QByteArray();
            m_tooLarge = true;
            abortWith(TransportFailureKind::answerTooLarge, answerTooLargeMessage(m_maxAnswerBytes));
            return;
        }
        const qsizetype at = m_response.body.size();
        m_response.body.resize(at + qsizetype(available));
        const qint64 got = m_reply->read(m_response.body.data() + at, available);
        m_response.body.resize(at + qsizetype(std::max<qint64>(got, 0)));
    }

    void abortWith(TransportFailureKind kind, const QString& message) {
        if (m_abortKind || !m_reply || m_reply->isFinished()) {
            return;
        }
        m_abortKind = kind;
        m_abortMessage = message;
        m_reply->abort(); // finished() follows synchronously
    }

    std::optional<TransportFailure> failureOf() {
        if (m_abortKind) {
            return TransportFailure(m_request, *m_abortKind, m_abortMessage);
        }
        const auto error = m_reply->error();
        if (isNetworkLayerError(error) || error == QNetworkReply::OperationCanceledError) {
            return TransportFailure(m_request, failureKindForNetworkError(error), m_reply->errorString());
        }
        if (!m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
            return TransportFailure(m_request, failureKindForNetworkError(error), m_reply->errorString());
        }
        return std::nullopt;
    }

    // The status and headers arrived, then the connection closed before the announced length: the
    // server answered, so this is an unreadable answer, not a failure to reach it (which would
    // retry or queue a write the server already applied).
    bool cutOffAnswer() const {
        if (m_abortKind || m_reply->error() != QNetworkReply::RemoteHostClosedError ||
            !m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
            return false;
        }
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        return length.isValid() && m_response.body.size() + m_reply->bytesAvailable() < length.toLongLong();
    }

    void onFinished() {
        m_connectTimer.reset();
        m_receiveTimer.reset();
        if (m_stream) {
            if (m_reply->bytesAvailable() > 0) {
                m_stream->deliver(m_reply->readAll());
            }
            if (auto failure = failureOf()) {
                m_stream->fail(*failure);
            } else {
                m_stream->finish();
            }
            return;
        }
        if (m_settled) {
            return;
        }
        if (cutOffAnswer()) {
            m_response.statusCode = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            m_response.headers = responseHeaders(*m_reply);
            m_response.data = nullptr; // a part of a body is never read as if it were the whole
            if (m_request.responseKind == ResponseKind::raw) {
                m_response.body = QByteArray(); // nor is a raw one, which its reader would read
            } else {
                m_response.body += m_reply->readAll();
            }
        } else if (auto failure = failureOf()) {
            m_response.body = QByteArray();
            m_failure = std::move(failure);
        } else {
            m_response.statusCode = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            m_response.headers = responseHeaders(*m_reply);
            if (m_request.responseKind == ResponseKind::raw) {
                takeArrivedBody();
            } else if (m_reply->bytesAvailable() > m_maxAnswerBytes) {
                m_tooLarge = true;
            } else {
                m_response.body = m_reply->readAll();
            }
            if (m_tooLarge) { // the rest passed the bound after the reply had finished
                m_failure = TransportFailure(m_request, TransportFailureKind::answerTooLarge,
                                             answerTooLargeMessage(m_maxAnswerBytes));
                settle();
                return;
            }
            const QString contentType = m_reply->header(QNetworkRequest::ContentTypeHeader).toString();
            if (m_request.responseKind == ResponseKind::raw && m_response.statusCode >= 200 &&
                m_response.statusCode <= 299) {
                // Its reader parses it where it lies, which needs the padding after its end.
                if (m_response.body.capacity() - m_response.body.size() < HttpResponse::kAnswerPadding) {
                    m_response.body.reserve(m_response.body.size() + HttpResponse::kAnswerPadding);
                }
                settle();
                return;
            }
            if (m_response.body.size() >= kWorkerDecodeBytes) {
                decodeOnWorker(contentType);
                return;
            }
            m_response.data = HttpResponse::decodeBody(m_response.body, contentType);
        }
        settle();
    }

    // A long answer (a full list is megabytes) is parsed off the UI thread; the watch settles when it is done.
    // The watcher lives in the context, so a watch destroyed meanwhile hears nothing back.
    void decodeOnWorker(const QString& contentType) {
        m_decoding = true;
        auto* watcher = new QFutureWatcher<Json>(m_context.get());
        QObject::connect(watcher, &QFutureWatcher<Json>::finished, m_context.get(), [this, watcher] {
            m_decoding = false;
            m_response.data = watcher->future().takeResult(); // moved: a result is otherwise a copy of the tree
            watcher->deleteLater();
            releaseFreedMemorySoon(); // the parse's peak, and the readers' copies once they are done
            if (!m_settled) {
                settle();
            }
        });
        watcher->setFuture(QtConcurrent::run(&HttpResponse::decodeBody, m_response.body, contentType));
    }

    TransportFailure managerGone() const {
        return TransportFailure(m_request, TransportFailureKind::cancelled,
                                QStringLiteral("The network manager went away"));
    }

    void onReplyDestroyed() {
        m_connectTimer.reset();
        m_receiveTimer.reset();
        if (m_decoding) {
            return; // the whole answer is in hand: its parse settles the watch
        }
        if (m_stream) {
            m_stream->fail(managerGone());
            return;
        }
        if (m_settled) {
            return;
        }
        m_failure = managerGone();
        settle();
    }

    void settle() {
        m_settled = true;
        m_settledWaiters.open(); // last statement: the coroutine may destroy this watch
    }

    HttpRequest m_request;
    QPointer<QNetworkReply> m_reply;
    qint64 m_maxAnswerBytes;
    std::unique_ptr<QObject> m_context;
    std::unique_ptr<QTimer> m_connectTimer;
    std::unique_ptr<QTimer> m_receiveTimer;
    bool m_sent = false;
    bool m_settled = false;
    bool m_decoding = false;
    bool m_tooLarge = false;
    std::optional<TransportFailureKind> m_abortKind;
    QString m_abortMessage;
    WaitList m_settledWaiters;
    HttpResponse m_response;
    std::optional<TransportFailure> m_failure;
    ResponseStream* m_stream = nullptr;
};

// Keeps a streamed reply's watch alive exactly as long as its stream.
class StreamHolder : public ResponseStream {
public:
    std::unique_ptr<ReplyWatch> watch;
    ~StreamHolder() override { watch.reset(); }
};

} // namespace

NetworkTransport::NetworkTransport(QNetworkAccessManager* manager, qint64 maxAnswerBytes)
    : m_manager(manager)
    , m_maxAnswerBytes(maxAnswerBytes) {
    if (!m_manager) {
        m_own = std::make_unique<QNetworkAccessManager>();
        m_manager = m_own.get();
    }
}

NetworkTransport::~NetworkTransport() = default;

QCoro::Task<HttpResponse> NetworkTransport::send(HttpRequest request) {
    if (!m_manager) {
        throw TransportFailure(request, TransportFailureKind::unknown, QStringLiteral("No network manager"));
    }
    if (request.cancelToken && request.cancelToken->isCancelled()) {
        throw TransportFailure(request, TransportFailureKind::cancelled, request.cancelToken->reason());
    }
    QNetworkRequest wire(request.url());
    for (const auto& [name, value] : request.headers.entries()) {
        if (!request.multipart.isEmpty() && name.compare(QLatin1String("Content-Type"), Qt::CaseInsensitive) == 0) {
            continue; // the multipart body sets its own boundary
        }
        wire.setRawHeader(name.toUtf8(), value.toUtf8());
    }
    if (request.data && request.multipart.isEmpty() && !request.headers.contains(QStringLiteral("Content-Type"))) {
        wire.setRawHeader("Content-Type", request.data->is_string() ? "text/plain; charset=utf-8" : "application/json");
    }
    const QByteArray verb = request.method.toUpper().toLatin1();
    QNetworkReply* reply = nullptr;
    if (!request.multipart.isEmpty()) {
        QHttpMultiPart* multipart = buildMultipart(request);
        reply = m_manager->sendCustomRequest(wire, verb, multipart);
        multipart->setParent(reply);
    } else if (request.data) {
        reply = m_manager->sendCustomRequest(wire, verb, encodeBody(request));
    } else {
        reply = m_manager->sendCustomRequest(wire, verb);
    }

    const bool streamed = request.responseKind == ResponseKind::stream;
    auto watch = std::make_unique<ReplyWatch>(std::move(request), reply, m_maxAnswerBytes);
    co_await watch->settled();
    if (watch->failure()) {
        throw *watch->failure();
    }
    HttpResponse response = watch->takeResponse();
    if (streamed && response.statusCode >= 200 && response.statusCode <= 299) {
        auto stream = std::make_shared<StreamHolder>();
        ReplyWatch* raw = watch.get();
        stream->watch = std::move(watch);
        raw->attachStream(stream.get());
        response.stream = stream;
    }
    co_return response;
}

} // namespace korvella
