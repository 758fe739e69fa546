#pragma once

#include "core/network/http_transport.h"
#include "core/network/transport_failure.h"

#include <QNetworkReply>
#include <QPointer>

class QNetworkAccessManager;

namespace korvella {

// The failure kind of a network-level reply error (one that arrived without an HTTP answer).
TransportFailureKind failureKindForNetworkError(QNetworkReply::NetworkError error);

// Loads the TLS backend on a pool thread. Qt loads it (a plugin and the TLS libraries) for the first request of the
// process, plain HTTP too, on the thread that sends it: a window whose page asks before its first frame would wait
// for it there.
void preloadTlsBackend();

// HttpTransport over QNetworkAccessManager with per-request connect and receive
// time-outs (own timers, the receive one re-armed by every chunk) and cancellation.
class NetworkTransport final : public HttpTransport {
public:
    // The longest answer body read (streams excepted). A 50,000-task list is about 40 MB and its decoding holds a few
    // times its body at once; an answer past six times that is no account's list but a fault, and reading it could
    // take the machine's memory, so it fails with its own error (answerTooLarge) instead.
    static constexpr qint64 kMaxAnswerBytes = 256LL * 1024 * 1024;

    // Uses `manager` when given (it must outlive the transport), else one of its own.
    explicit NetworkTransport(QNetworkAccessManager* manager = nullptr, qint64 maxAnswerBytes = kMaxAnswerBytes);
    ~NetworkTransport() override;

    QCoro::Task<HttpResponse> send(HttpRequest request) override;

private:
    std::unique_ptr<QNetworkAccessManager> m_own;
    QPointer<QNetworkAccessManager> m_manager;
    qint64 m_maxAnswerBytes;
};

} // namespace korvella
