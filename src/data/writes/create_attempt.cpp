#include "data/writes/create_attempt.h"

#include "core/network/api_error.h"
#include "core/network/idempotency_interceptor.h"

#include <QUuid>

namespace korvella {

namespace {
QString newRecordId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}
} // namespace

CreateAttempt::CreateAttempt()
    : m_id(newRecordId())
    , m_key(newIdempotencyKey()) {}

QString CreateAttempt::keyFor(const Json& body) {
    if (m_body && *m_body != body)
        m_key = newIdempotencyKey();
    m_body = body;
    ++m_sends;
    return m_key;
}

void CreateAttempt::finish() {
    m_id = newRecordId();
    m_key = newIdempotencyKey();
    m_body.reset();
    m_sends = 0;
}

CreateSend CreateSend::begin(const std::shared_ptr<CreateAttempt>& attempt) {
    CreateSend send;
    send.attempt = attempt;
    send.id = attempt ? attempt->id() : newRecordId();
    return send;
}

void CreateSend::keyFor(const Json& body) {
    if (!attempt)
        return;
    idempotencyKey = attempt->keyFor(body);
    retried = attempt->retried();
}

void CreateSend::finish() const {
    // Only while the attempt still stands for this send: a later send from the same dialog may have begun.
    if (attempt && attempt->id() == id)
        attempt->finish();
}

} // namespace korvella
