#include "core/async/request_scope.h"

#include "core/log/log.h"

#include <QNetworkReply>
#include <QObject>

#include <algorithm>
#include <vector>

namespace korvella {

struct CancelRegistration::State {
    std::map<quint64, std::function<void()>> callbacks;
    quint64 nextId = 1;
};

CancelRegistration::CancelRegistration(CancelRegistration&& other) noexcept
    : m_state(std::move(other.m_state))
    , m_id(std::exchange(other.m_id, 0)) {}

CancelRegistration& CancelRegistration::operator=(CancelRegistration&& other) noexcept {
    if (this != &other) {
        release();
        m_state = std::move(other.m_state);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

void CancelRegistration::release() {
    if (auto state = m_state.lock()) {
        state->callbacks.erase(m_id);
    }
    m_state.reset();
    m_id = 0;
}

RequestScope::RequestScope(QString reason)
    : m_reason(std::move(reason))
    , m_state(std::make_shared<CancelRegistration::State>())
    , m_context(new QObject) {}

RequestScope::~RequestScope() {
    cancelAll();
    m_context.reset();
}

const std::shared_ptr<CancelToken>& RequestScope::token() {
    if (!m_token) {
        m_token = CancelToken::create();
    }
    return m_token;
}

QNetworkReply* RequestScope::track(QNetworkReply* reply) {
    if (!reply || reply->isFinished()) {
        return reply;
    }
    m_replies.append(reply);
    auto forget = [this, reply] {
        m_replies.removeIf([reply](const QPointer<QNetworkReply>& r) { return r == reply || !r; });
    };
    QObject::connect(reply, &QNetworkReply::finished, m_context.get(), forget);
    QObject::connect(reply, &QObject::destroyed, m_context.get(), forget);
    return reply;
}

CancelRegistration RequestScope::onCancel(std::function<void()> cancel) {
    const quint64 id = m_state->nextId++;
    m_state->callbacks.emplace(id, std::move(cancel));
    return CancelRegistration(m_state, id);
}

void RequestScope::cancelAll() {
    // Take everything first: an abort finishes its reply at once, and a
    // resumed coroutine may track new work or delete other replies.
    // Work registered while cancelling is left alone.
    const auto token = std::exchange(m_token, nullptr);
    const auto replies = std::exchange(m_replies, {});
    std::vector<quint64> ids;
    for (const auto& entry : m_state->callbacks) {
        ids.push_back(entry.first);
    }
    // From here on only locals: a coroutine resumed by the cancellation may destroy this scope.
    if (token) {
        const QString reason = m_reason;
        token->cancel(reason);
    }
    for (const auto& reply : replies) {
        if (reply && reply->isRunning()) {
            reply->abort();
        }
    }
    const auto state = m_state;
    for (const quint64 id : ids) {
        // A callback released by an earlier one (its owner went away) is skipped.
        auto node = state->callbacks.extract(id);
        if (node.empty()) {
            continue;
        }
        auto& cancel = node.mapped();
        try {
            cancel();
        } catch (const std::exception& e) {
            logError(QStringLiteral("RequestScope:"), QStringLiteral("cancel callback failed"), e);
        } catch (...) {
            logLine(QStringLiteral("RequestScope: cancel callback failed: unknown error"));
        }
    }
}

qsizetype RequestScope::size() const {
    const auto live = std::count_if(m_replies.begin(), m_replies.end(), [](const auto& r) { return !r.isNull(); });
    return live + static_cast<qsizetype>(m_state->callbacks.size());
}

} // namespace korvella
