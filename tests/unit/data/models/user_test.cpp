#include "core/json/json.h"
#include "core/json/json_reader.h"
#include "data/models/user.h"

#include <gtest/gtest.h>

#include <string>

namespace korvella {
namespace {

constexpr const char* kMinimalUser = R"({"id":"u1","email":"a@example.com","display_name":"Ada",)"
                                     R"("timezone":"Europe/Berlin","created_at":"2024-01-15T10:30:00Z",)"
                                     R"("updated_at":"2024-01-16T10:30:00Z"})";

std::string userWithMember(const char* object, const std::string& member) {
    std::string text(object);
    text.insert(text.size() - 1, "," + member);
    return text;
}

std::string readError(const std::string& text, auto reader) {
    try {
        reader(text);
    } catch (const ReadError& e) {
        return e.what();
    }
    return "read";
}

TEST(UserRecord, MinimalObjectReadsTheDefaults) {
    const User u = User::fromJsonText(kMinimalUser);
    EXPECT_EQ(u.id(), QStringLiteral("u1"));
    EXPECT_FALSE(u.emailVerified());
    EXPECT_TRUE(u.aiIncludeTasks());
    EXPECT_TRUE(u.aiIncludeNotes());
    EXPECT_TRUE(u.aiIncludeKnowledge());
    EXPECT_FALSE(u.aiIncludePeople());
    EXPECT_TRUE(u.aiIncludeCalendar());
    EXPECT_FALSE(u.avatarUrl().has_value());
    EXPECT_FALSE(u.lastLoginAt().has_value());
    EXPECT_EQ(u.createdAt(), DateTime::utc(2024, 1, 15, 10, 30));
}

TEST(UserRecord, NullSwitchesTakeTheirOwnDefaults) {
    const User u =
        User::fromJsonText(userWithMember(kMinimalUser, R"("ai_include_people":null,"ai_include_notes":null)"));
    EXPECT_FALSE(u.aiIncludePeople());
    EXPECT_TRUE(u.aiIncludeNotes());
}

TEST(UserRecord, WriterOutputReadsBackEqual) {
    const User u = User::fromJsonText(kMinimalUser);
    const std::string written = u.toJsonText();
    EXPECT_NE(written.find(R"("avatar_url":null)"), std::string::npos);
    EXPECT_NE(written.find(R"("last_login_at":null)"), std::string::npos);
    EXPECT_EQ(User::fromJsonText(written), u);
    EXPECT_EQ(User::fromJson(u.toJson()), u);
    EXPECT_EQ(User::fromJsonText(written).hashCode(), u.hashCode());

    const User full = u.copyWith({.avatarUrl = "https://example.com/a.png",
                                  .emailVerified = true,
                                  .lastLoginAt = DateTime::utc(2024, 2, 1, 8, 0, 0, 250)});
    EXPECT_EQ(User::fromJsonText(full.toJsonText()), full);
}

TEST(UserRecord, WritesEveryKeyInDeclaredOrder) {
    const Json j = User::fromJsonText(kMinimalUser).toJson();
    std::vector<std::string> keys;
    for (const auto& [k, v] : j.items())
        keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "email", "display_name", "avatar_url", "timezone", "email_verified",
                                              "ai_include_tasks", "ai_include_notes", "ai_include_knowledge",
                                              "ai_include_people", "ai_include_calendar", "created_at", "updated_at",
                                              "last_login_at"}));
}

TEST(UserRecord, StrictFailuresNameTheMemberAndNotTheValue) {
    const auto readUser = [](const std::string& t) { return User::fromJsonText(t); };
    std::string noZone(kMinimalUser);
    noZone.replace(noZone.find(R"("timezone":"Europe/Berlin",)"), 27, "");
    EXPECT_EQ(readError(noZone, readUser), "timezone: expected string, got null");
    EXPECT_EQ(readError(userWithMember(kMinimalUser, R"("email_verified":0)"), readUser),
              "email_verified: expected boolean, got number");
    EXPECT_EQ(readError(userWithMember(kMinimalUser, R"("last_login_at":"yesterday")"), readUser),
              "last_login_at: Invalid date format");
    EXPECT_EQ(readError(R"(["not an object"])", readUser), "expected object, got array");
    EXPECT_EQ(readError("{", readUser).rfind("Invalid JSON", 0), 0u);
}

TEST(AuthResponseRecord, TextFormHidesBothTokens) {
    const std::string text = std::string(R"({"user":)") + kMinimalUser +
                             R"(,"access_token":"tok-access-123","refresh_token":"tok-refresh-456"})";
    const AuthResponse a = AuthResponse::fromJsonText(text);
    EXPECT_EQ(a.accessToken(), QStringLiteral("tok-access-123"));
    const QString shown = a.toString();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("AuthResponse(user: User(id: u1")));
    EXPECT_FALSE(shown.contains(QStringLiteral("tok-")));
    EXPECT_EQ(AuthResponse::fromJsonText(a.toJsonText()), a);
}

TEST(AuthResponseRecord, MissingTokensOrUserFailTheRead) {
    const auto readAuth = [](const std::string& t) { return AuthResponse::fromJsonText(t); };
    const std::string user = std::string(R"({"user":)") + kMinimalUser;
    EXPECT_EQ(readError(user + R"(,"access_token":"a","refresh_token":null})", readAuth),
              "refresh_token: expected string, got null");
    EXPECT_EQ(readError(user + R"(,"refresh_token":"r"})", readAuth), "access_token: expected string, got null");
    EXPECT_EQ(readError(R"({"user":{"id":"u1"},"access_token":"a","refresh_token":"r"})", readAuth),
              "user.email: expected string, got null");
    // A token of the wrong type is reported without its value.
    const std::string wrong = readError(user + R"(,"access_token":12345678,"refresh_token":"r"})", readAuth);
    EXPECT_EQ(wrong, "access_token: expected string, got number");
}

TEST(SessionSummaryRecord, DefaultsAndRequiredMembers) {
    const auto readSession = [](const std::string& t) { return SessionSummary::fromJsonText(t); };
    const SessionSummary s = SessionSummary::fromJsonText(
        R"({"id":"s1","created_at":"2024-01-15T10:30:00Z","expires_at":"2024-02-15T10:30:00Z"})");
    EXPECT_FALSE(s.lastUsedAt().has_value());
    EXPECT_FALSE(s.isCurrent());
    EXPECT_FALSE(s.userAgent().has_value());
    EXPECT_EQ(SessionSummary::fromJsonText(s.toJsonText()), s);
    EXPECT_EQ(readError(R"({"id":"s1","created_at":"2024-01-15T10:30:00Z"})", readSession),
              "expires_at: expected date-time string, got null");
}

} // namespace
} // namespace korvella
