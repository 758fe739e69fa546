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

std::shared_ptr<CancelToken> cancelledByEither(const std::shared_ptr<CancelToken>& first,
                                               const std::shared_ptr<CancelToken>& second) {
    auto joined = CancelToken::create();
    for (const auto& source : {first, second}) {
        if (!source)
            continue;
        if (source->isCancelled()) {
            joined->cancel(source->reason());
            break;
        }
        CancelToken* raw = joined.get();
        // The joined token is the context: once it goes, the source no longer calls into it.
        QObject::connect(source.get(), &CancelToken::cancelled, raw, [raw, weak = std::weak_ptr<CancelToken>(source)] {
            if (const auto s = weak.lock())
                raw->cancel(s->reason());
        });
    }
    return joined;
}

} // namespace korvella
