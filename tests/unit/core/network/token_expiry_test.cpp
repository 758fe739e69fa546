/*
 * Checks that an expiry is read from a token's middle part only when the token is well formed, and
 * that a token without a readable expiry counts as expired.
 */
#include "core/network/token_expiry.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

// Only the payload varies; the first and last parts are fixed text. It is encoded as base64url
// without padding, the form JWTs use.
QString jwtWithPayload(const QByteArray& payload) {
    const QByteArray encoded = payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    return QStringLiteral("eyJhbGciOiJIUzI1NiJ9.") + QString::fromLatin1(encoded) + QStringLiteral(".c2ln");
}

TEST(TokenExpiry, ReadsOnlyAnIntegerExpOfAThreePartToken) {
    struct Case {
        const char* name;
        QString token;
        std::optional<std::int64_t> expiry;
    };
    // In the malformed UTF-8 row, 0xC3 needs a continuation byte after it and 0x28 is not one, so
    // the integer exp beside it must not be used.
    const Case cases[] = {
        {"valid", jwtWithPayload(R"({"sub":"u1","exp":1700000000})"), 1700000000},
        {"padding kept",
         QStringLiteral("a.") +
             QString::fromLatin1(QByteArray(R"({"exp":5})").toBase64(QByteArray::Base64UrlEncoding)) +
             QStringLiteral(".b"),
         5},
        {"two parts", QStringLiteral("abc.def"), std::nullopt},
        {"four parts", jwtWithPayload(R"({"exp":1})") + QStringLiteral(".x"), std::nullopt},
        {"not base64url", QStringLiteral("a.@@@.b"), std::nullopt},
        {"not JSON", jwtWithPayload("hello"), std::nullopt},
        {"JSON list", jwtWithPayload("[1]"), std::nullopt},
        {"exp missing", jwtWithPayload(R"({"sub":"u1"})"), std::nullopt},
        {"exp fractional", jwtWithPayload(R"({"exp":1.5})"), std::nullopt},
        {"exp text", jwtWithPayload(R"({"exp":"1700000000"})"), std::nullopt},
        {"malformed UTF-8", jwtWithPayload("{\"exp\":1,\"n\":\"\xC3\x28\"}"), std::nullopt},
        {"empty", QString(), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tokenExpiry(c.token), c.expiry) << c.name;
    }
}

TEST(TokenExpiry, IsValidAtTheInstantOfExpAndExpiredAfter) {
    // exp is in seconds and the clock in milliseconds: 1000 s is 1'000'000 ms, which still passes,
    // and one millisecond more does not.
    const QString token = jwtWithPayload(R"({"exp":1000})");
    EXPECT_FALSE(isTokenExpired(token, 1'000'000));
    EXPECT_TRUE(isTokenExpired(token, 1'000'001));
    EXPECT_TRUE(isTokenExpired(QStringLiteral("opaque"), 0));
}

} // namespace
} // namespace korvella
