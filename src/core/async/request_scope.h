#pragma once

#include "core/async/cancel_token.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <memory>

class QNetworkReply;
class QObject;

namespace korvella {

class RequestScope;

// Keeps a cancel callback registered with a RequestScope; destroying it (the
// work finished) unregisters the callback. Safe to outlive its scope.
class [[nodiscard]] CancelRegistration {
public:
    CancelRegistration() = default;
    CancelRegistration(CancelRegistration&& other) noexcept;
    CancelRegistration& operator=(CancelRegistration&& other) noexcept;
    CancelRegistration(const CancelRegistration&) = delete;
    CancelRegistration& operator=(const CancelRegistration&) = delete;
    ~CancelRegistration() { release(); }

    void release();

private:
    friend class RequestScope;
    struct State;
    CancelRegistration(std::weak_ptr<State> state, quint64 id)
        : m_state(std::move(state))
        , m_id(id) {}
    std::weak_ptr<State> m_state;
    quint64 m_id = 0;
};

// Owns the requests of a provider build, a notifier or a service: the token it
// hands out, every tracked reply and every registered cancel callback are
// cancelled when the scope is destroyed or cancelAll() is called, so a
// coroutine waiting on one resumes (with a CancelledError, the reply's
// OperationCanceledError, or whatever the callback makes it throw) and unwinds
// instead of outliving its owner. A reply leaves the scope by itself once it
// finishes or is deleted. UI thread only.
class RequestScope {
public:
    // `reason` is what a cancelled request's caller is told.
    explicit RequestScope(QString reason = QStringLiteral("the owner of the request went away"));
    ~RequestScope();
    RequestScope(const RequestScope&) = delete;
    RequestScope& operator=(const RequestScope&) = delete;

    // The token to put into the scope's requests (RequestOptions::cancelToken).
    // After cancelAll() the next call hands out a fresh one.
    const std::shared_ptr<CancelToken>& token();

    // Tracks `reply` until it finishes; returns it for chaining.
    QNetworkReply* track(QNetworkReply* reply);

    // Registers `cancel` to be called once by cancelAll() or the destructor.
    CancelRegistration onCancel(std::function<void()> cancel);

    // Cancels the token, aborts every live reply and runs every cancel callback;
    // the scope stays usable.
    void cancelAll();

    // Live replies plus registered callbacks (the token is not counted).
    qsizetype size() const;
    bool isEmpty() const { return size() == 0; }

private:
    QString m_reason;
    std::shared_ptr<CancelToken> m_token; // made on first use
    std::shared_ptr<CancelRegistration::State> m_state;
    std::unique_ptr<QObject> m_context; // ends the reply connections with the scope
    QList<QPointer<QNetworkReply>> m_replies;
};

} // namespace korvella
