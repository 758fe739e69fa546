#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace korvella {

class TransportFailure;

// The body of a streamed response as it arrives. Received bytes wait in the stream
// until taken with readAll() (so nothing is lost before a reader connects); then one
// end signal follows, clean or failed. cancel() aborts the transfer with a reason.
class ResponseStream : public QObject {
    Q_OBJECT
public:
    ~ResponseStream() override;

    void cancel(const QString& reason);
    // The bytes received and not yet taken.
    QByteArray readAll() { return std::exchange(m_buffer, {}); }
    qsizetype bytesAvailable() const { return m_buffer.size(); }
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
    void readyRead();
    void ended();

private:
    bool m_ended = false;
    QByteArray m_buffer;
    std::shared_ptr<TransportFailure> m_failure;
    std::function<void(const QString&)> m_onCancel;
};

} // namespace korvella
