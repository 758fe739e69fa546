#pragma once

#include "data/repositories/search_repository.h"
#include "support/pending_result.h"

#include <QList>

#include <memory>

namespace korvella::test {

// A mention search whose answers the test gives by hand; it records every query and its cancel token.
class FakeMentionSearch final : public MentionSearchService {
public:
    FakeMentionSearch()
        : MentionSearchService(nullptr) {}

    struct Call {
        QString query;
        std::shared_ptr<CancelToken> token;
        std::shared_ptr<PendingResult<QList<SearchResult>>> answer;
    };

    QCoro::Task<QList<SearchResult>> search(QString query, std::shared_ptr<CancelToken> cancel) override {
        auto pending = std::make_shared<PendingResult<QList<SearchResult>>>();
        calls.append({query, cancel, pending});
        if (answerAtOnce)
            pending->resolve(*answerAtOnce);
        co_return co_await pending->wait();
    }

    // When set, every search is answered with these hits at once.
    std::optional<QList<SearchResult>> answerAtOnce;
    QList<Call> calls;
};

inline SearchResult mentionHit(const QString& id, const QString& kind, const QString& name,
                               std::optional<QString> alias = std::nullopt,
                               std::optional<QString> subtitle = std::nullopt) {
    return SearchResult({.id = id,
                         .entityType = kind,
                         .name = name,
                         .subtitle = std::move(subtitle),
                         .matchedAlias = std::move(alias)});
}

} // namespace korvella::test
