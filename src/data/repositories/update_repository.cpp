/*
 * Asks the server which app version applies to this platform, build channel and cohort, and turns
 * the JSON answer into an AppVersionInfo.
 */
#include "data/repositories/update_repository.h"

#include "data/repositories/repository_calls.h"

#ifndef KORVELLA_UPDATE_CHANNEL
// A build may define its own channel; it has to be a string literal, because QStringLiteral wraps
// the macro below.
#define KORVELLA_UPDATE_CHANNEL "stable"
#endif

namespace korvella {

QCoro::Task<AppVersionInfo> UpdateRepository::getVersionInfo(int cohort, std::shared_ptr<CancelToken> cancel) {
    RequestQuery query{{QStringLiteral("platform"), QString::fromLatin1(platform)},
                       {QStringLiteral("channel"), QStringLiteral(KORVELLA_UPDATE_CHANNEL)},
                       {QStringLiteral("cohort"), QString::number(cohort)}};
    auto sending = sendApiRequest(m_client, QStringLiteral("GET"), QStringLiteral("/api/v1/app/version"),
                                  std::move(query), std::nullopt, std::move(cancel));
    HttpResponse response = co_await sending;
    co_return readAppVersionInfo(response.data);
}

} // namespace korvella
