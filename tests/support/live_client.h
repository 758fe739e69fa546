#pragma once

#include "core/network/api_client.h"
#include "support/korvella_server_fixture.h"

#include <memory>

namespace korvella::test {

// A client of the live stand-in for the holder of `accessToken` (a bearer header, JSON bodies) over `transport`.
inline std::shared_ptr<ApiClient> liveClientFor(const testing::KorvellaServerFixture& server,
                                                const QString& accessToken, std::shared_ptr<HttpTransport> transport) {
    ClientOptions options{server.baseUrl().toString()};
    options.headers.set(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + accessToken);
    options.headers.set(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    return std::make_shared<ApiClient>(options, std::move(transport));
}

} // namespace korvella::test
