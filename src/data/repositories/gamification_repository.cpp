/*
 * Fetches the progress object with one GET and parses the JSON answer into a model, keeping no
 * copy, so a failed request ends the task with its exception.
 */
#include "data/repositories/gamification_repository.h"

#include "data/repositories/repository_calls.h"
#include "data/repositories/statistics_answers.h"

namespace korvella {

QCoro::Task<GamificationProgress> GamificationRepository::getProgress(std::shared_ptr<CancelToken> cancel) {
    auto sending = sendApiRequest(m_client, QStringLiteral("GET"), QStringLiteral("/gamification/progress"), {},
                                  std::nullopt, std::move(cancel));
    HttpResponse response = co_await sending;
    co_return statistics_detail::readAnswerObject<GamificationProgress>(response.data);
}

} // namespace korvella
