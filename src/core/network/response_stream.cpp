/*
 * Buffers body chunks and signals them until finish or fail ends the stream; after that, further
 * calls change nothing and emit nothing.
 */
#include "core/network/response_stream.h"

#include "core/network/transport_failure.h"

namespace korvella {

ResponseStream::~ResponseStream() = default;

void ResponseStream::cancel(const QString& reason) {
    if (m_ended) {
        return;
    }
    // The handler is taken out before it runs, so a second cancel, even from inside it, does not
    // call it again.
    if (auto handler = std::exchange(m_onCancel, nullptr)) {
        handler(reason);
    }
}

void ResponseStream::deliver(const QByteArray& chunk) {
    if (!m_ended && !chunk.isEmpty()) {
        m_buffer += chunk;
        emit readyRead();
    }
}

void ResponseStream::finish() {
    if (m_ended) {
        return;
    }
    m_ended = true;
    m_onCancel = nullptr;
    emit ended();
}

void ResponseStream::fail(const TransportFailure& failure) {
    if (m_ended) {
        return;
    }
    // Stored before finish emits ended, so a slot on that signal already finds the failure.
    m_failure = std::make_shared<TransportFailure>(failure);
    finish();
}

} // namespace korvella
