#pragma once

#include <QObject>
#include <QString>

#include <memory>

namespace korvella {

// Lets the owner of a piece of work abort it and say why. A request carrying
// it (RequestOptions::cancelToken) is aborted by the transport, and its caller
// resumes with a CancelledError holding that reason.
class CancelToken final : public QObject {
    Q_OBJECT
public:
    static std::shared_ptr<CancelToken> create() { return std::make_shared<CancelToken>(); }

    // The first reason wins; later calls change nothing.
    void cancel(const QString& reason);
    bool isCancelled() const { return m_cancelled; }
    const QString& reason() const { return m_reason; }

signals:
    void cancelled();

private:
    bool m_cancelled = false;
    QString m_reason;
};

// A token cancelled as soon as either source is (with its reason); a null source counts as never cancelled.
std::shared_ptr<CancelToken> cancelledByEither(const std::shared_ptr<CancelToken>& first,
                                               const std::shared_ptr<CancelToken>& second);

} // namespace korvella
