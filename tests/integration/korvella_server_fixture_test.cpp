/*
 * Exercises the server fixture against the binary named by KORVELLA_SERVER_BIN, taking one server
 * from start through sign-up, faults, an event and a reset to its stop, and checks that a start on
 * a missing path fails with a message.
 */
#include "support/korvella_server_fixture.h"

#include <gtest/gtest.h>

namespace korvella::testing {
namespace {

TEST(KorvellaServerFixture, StartsSignsUpInjectsFaultsAndStops) {
    KorvellaServerFixture server(QStringLiteral(KORVELLA_SERVER_BIN));
    ASSERT_TRUE(server.start()) << server.errorString().toStdString();
    EXPECT_EQ(server.baseUrl().host(), QStringLiteral("127.0.0.1"));
    EXPECT_GT(server.baseUrl().port(), 0);

    const auto account = server.registerUser();
    ASSERT_FALSE(account.accessToken.isEmpty());
    EXPECT_EQ(server.request("GET", QStringLiteral("/users/me"), {}, account.accessToken).status, 200);

    ASSERT_TRUE(server.injectFault(R"({"path_prefix":"/users/me","action":"status","status":503})"));
    EXPECT_EQ(server.request("GET", QStringLiteral("/users/me"), {}, account.accessToken).status, 503);
    ASSERT_TRUE(server.injectFault(R"({"path_prefix":"/users/me","action":"drop"})"));
    // A dropped connection brings no HTTP status at all, which the fixture reports as -1.
    EXPECT_EQ(server.request("GET", QStringLiteral("/users/me"), {}, account.accessToken).status, -1);

    EXPECT_TRUE(server.pushEvent(account.id, R"({"type":"update_available","platform":"linux"})"));
    EXPECT_TRUE(server.reset());
    // The token was good for a 200 before the reset and gets 401 after it, so a token does not
    // outlive a reset.
    EXPECT_EQ(server.request("GET", QStringLiteral("/users/me"), {}, account.accessToken).status, 401);

    server.stop();
    EXPECT_FALSE(server.isRunning());
}

TEST(KorvellaServerFixture, ReportsAMissingBinary) {
    KorvellaServerFixture server(QStringLiteral("/nonexistent/korvella-server"));
    EXPECT_FALSE(server.start());
    EXPECT_FALSE(server.errorString().isEmpty());
}

} // namespace
} // namespace korvella::testing
