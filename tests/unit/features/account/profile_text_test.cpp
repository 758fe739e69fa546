/*
 * Covers the small decisions behind the profile and session screens: which initials stand for a
 * name, how the joining month reads, which photo addresses may be fetched, and what a failed
 * session list says. Each helper is fed plain values and its result compared directly, with the
 * month repeated under several local zones.
 */
#include "core/network/api_error.h"
#include "core/time/zone_provider.h"
#include "features/account/active_sessions_screen.h"
#include "features/account/profile_parts.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace korvella {
namespace {

TEST(ProfileText, InitialsTakeTheFirstWholeCharacterOfTheFirstAndLastWord) {
    struct Case {
        const char* name;
        QString displayName;
        QString initials;
    };
    // Words are split at runs of white space, and a single word gives one initial. A character is
    // taken with its modifiers or combining marks and then upper-cased, so "e" plus U+0301 becomes
    // "E" plus U+0301. Without any word the result is "?".
    const Case cases[] = {
        {"two words", "Ada Lovelace", "AL"},
        {"one word with spaces around", " cher ", "C"},
        {"middle word ignored", "Jean Paul Sartre", "JS"},
        {"empty", "", "?"},
        {"only white space", " \t\n ", "?"},
        {"runs of white space", "ada \t  lovelace", "AL"},
        {"emoji with a modifier kept whole", QStringLiteral("👍🏽 Party"), QStringLiteral("👍🏽P")},
        {"letter outside the basic plane", QStringLiteral("𝒜da Byron"), QStringLiteral("𝒜B")},
        {"accent as a combining mark", QStringLiteral("e\u0301mile zola"), QStringLiteral("E\u0301Z")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(profileText::initials(c.displayName), c.initials) << c.name;
}

TEST(ProfileText, MemberSinceIsTheMonthAsWrittenInEveryZone) {
    struct Case {
        const char* createdAt;
        const char* shown;
    };
    const Case cases[] = {
        {"2023-12-31T23:30:00Z", "Member since December 2023"},
        // An offset is read into UTC, whose month counts.
        {"2024-01-01T00:30:00+01:00", "Member since December 2023"},
        {"2023-12-31T20:00:00-05:00", "Member since January 2024"},
        {"2024-02-29T12:00:00.123456Z", "Member since February 2024"},
    };
    // The zones lie on both sides of UTC to expose a conversion to local time. In Kiritimati, 14
    // hours ahead, 23:30 UTC on 31 December is already January; in Los Angeles, 01:00 UTC on 1
    // January is still December.
    for (const char* zone : {"UTC", "Pacific/Kiritimati", "America/Los_Angeles", "Asia/Kolkata"}) {
        ScopedLocalZone local(zone);
        for (const Case& c : cases)
            EXPECT_EQ(profileText::memberSince(DateTime::parse(QString::fromLatin1(c.createdAt))),
                      QString::fromLatin1(c.shown))
                << c.createdAt << " in " << zone;
    }
}

TEST(ProfileText, OnlyHttpsAddressesWithAHostAreFetchedForThePhoto) {
    struct Case {
        const char* url;
        bool fetched;
    };
    const Case cases[] = {
        {"https://example.com/me.jpg", true},
        {"HTTPS://EXAMPLE.COM/me.jpg", true},
        {"http://example.com/me.jpg", false},
        {"file:///etc/passwd", false},
        {"https:///me.jpg", false},
        {"data:image/png;base64,AAAA", false},
        {"ftp://example.com/me.jpg", false},
        {"me.jpg", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(profileText::isFetchablePhotoUrl(QString::fromLatin1(c.url)), c.fetched) << c.url;
}

TEST(SessionsText, AFailedListShowsTheServersMessageElseTheFallback) {
    // Takes the error by its own type, so make_exception_ptr stores an ApiError as an ApiError and
    // the helper can tell it from other exceptions.
    const auto text = [](auto error) { return sessionsText::loadErrorText(std::make_exception_ptr(error)); };
    EXPECT_EQ(text(ApiError(QStringLiteral("Not allowed"), 403)), "Not allowed");
    // Also an ApiError, but its text describes a malformed answer, so the user sees the fallback
    // instead.
    EXPECT_EQ(text(ApiError::unreadableResponse(QStringLiteral("sessions: expected a list, got object"))),
              "Failed to load sessions");
    EXPECT_EQ(text(std::runtime_error("boom")), "Failed to load sessions");
    // A null pointer holds no exception to rethrow, so it has to be handled before any attempt to
    // do so.
    EXPECT_EQ(sessionsText::loadErrorText(std::exception_ptr()), "Failed to load sessions");
}

} // namespace
} // namespace korvella
