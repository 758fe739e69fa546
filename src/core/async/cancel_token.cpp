#include "core/async/cancel_token.h"

namespace korvella {

void CancelToken::cancel(const QString& reason) {
    if (m_cancelled) {
        return;
    }
    m_cancelled = true;
    m_reason = reason;
    emit cancelled();
}

} // namespace korvella
