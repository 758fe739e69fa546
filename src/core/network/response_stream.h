#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace korvella {

class TransportFailure;

// The body of a streamed response as it arrives: chunks, then one end signal
// (clean or failed). cancel() aborts the transfer with a reason.
class ResponseStream : public QObject {
    Q_OBJECT
public:
    ~ResponseStream() override;

    void cancel(const QString& reason);
    bool isEnded() const { return m_ended; }
    // The failure that ended the stream; nothing after a clean end or while it runs.
    const TransportFailure* failure() const { return m_failure.get(); }

    // For the transport (and fakes): deliver data and the end.
    void deliver(const QByteArray& chunk);
    void finish();
    void fail(const TransportFailure& failure);
    // Called once by cancel(); the transport aborts its transfer.
    void setCancelHandler(std::function<void(const QString&)> handler) { m_onCancel = std::move(handler); }

signals:
    void chunkReceived(const QByteArray& chunk);
    void ended();

private:
    bool m_ended = false;
    std::shared_ptr<TransportFailure> m_failure;
    std::function<void(const QString&)> m_onCancel;
};

} // namespace korvella
