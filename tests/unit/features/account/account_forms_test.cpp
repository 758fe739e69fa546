/*
 * Pins down the text helpers behind the account forms: session labels and times, and the messages
 * of the e-mail, password and deletion checks. The helpers are called directly with values and
 * compared with the exact wording; a check that passes returns no message. Session times depend on
 * the local zone, so that test sets one first.
 */
#include "core/time/zone_provider.h"
#include "features/account/account_forms.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

using namespace accountForms;

// Lets the tables write nullptr for "no error": a null pointer becomes nullopt, which is what a
// passing check returns.
std::optional<QString> msg(const char* text) {
    return text ? std::optional<QString>(QString::fromUtf8(text)) : std::nullopt;
}

// Up to 80 characters are shown whole. From 81 on, the first 77 are kept and an ellipsis is added,
// so the cut label has 78 characters.
TEST(AccountForms, SessionLabelsCutAtEightyUserPerceivedCharacters) {
    // Each code point needs two UTF-16 units, so 80 of these make a QString of size 320. Counting
    // by size would cut a label that has to stay whole.
    const QString thumb = QStringLiteral("👍🏽"); // two code points, one character
    struct Case {
        const char* name;
        std::optional<QString> agent;
        QString shown;
    };
    const Case cases[] = {
        {"none", std::nullopt, "Unknown device"},
        {"80 whole", QString(80, QLatin1Char('a')), QString(80, QLatin1Char('a'))},
        {"81 cut", QString(81, QLatin1Char('a')), QString(77, QLatin1Char('a')) + "…"},
        {"80 emoji whole", thumb.repeated(80), thumb.repeated(80)},
        {"81 emoji cut", thumb.repeated(81), thumb.repeated(77) + "…"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sessionDeviceLabel(c.agent), c.shown) << c.name;
}

TEST(AccountForms, SessionTimesAreLocalMinutesWithLeadingZeros) {
    // Berlin is one hour ahead of UTC in winter, so 13:05:59 is shown as 14:05; the seconds are
    // dropped, not rounded up.
    ScopedLocalZone zone("Europe/Berlin");
    EXPECT_EQ(sessionTimeText(DateTime::utc(2026, 2, 3, 13, 5, 59)), "2026-02-03 14:05");
    // 23:30 UTC on New Year's Eve is already the next year here.
    EXPECT_EQ(sessionTimeText(DateTime::utc(2025, 12, 31, 23, 30)), "2026-01-01 00:30");
}

TEST(AccountForms, EmailAndPasswordFieldChecks) {
    struct Case {
        const char* name;
        std::optional<QString> got;
        const char* expected;
    };
    // The e-mail is trimmed before it is checked, so blanks alone count as missing. Passwords are
    // taken as typed: three spaces satisfy the required check, and the space in "1234 678" counts
    // towards the eight. An empty confirmation reports "Required" before any comparison with the
    // new password.
    const Case cases[] = {
        {"blank e-mail", newEmailError("   "), "Required"},
        {"spaces around pass", newEmailError("  a@b.co "), nullptr},
        {"no dot after @", newEmailError("a@bco"), "Enter a valid email"},
        {"space inside", newEmailError("a b@c.de"), "Enter a valid email"},
        {"two @", newEmailError("a@b@c.de"), "Enter a valid email"},
        {"password of spaces", requiredError("   "), nullptr},
        {"empty password", requiredError(""), "Required"},
        {"new empty", newPasswordError(""), "Required"},
        {"new of 7", newPasswordError("1234567"), "At least 8 characters"},
        {"new of 8", newPasswordError("1234 678"), nullptr},
        {"confirm empty", confirmPasswordError("", "12345678"), "Required"},
        {"confirm differs", confirmPasswordError("12345679", "12345678"), "Passwords do not match"},
        {"confirm same", confirmPasswordError("12345678", "12345678"), nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, msg(c.expected)) << c.name;
}

// With both fields wrong, the password message is shown, which fixes the order. The word is
// trimmed but has to match in case, while a password of one space is accepted.
TEST(AccountForms, DeletionChecksThePasswordFirstThenTheWord) {
    struct Case {
        const char* password;
        const char* word;
        const char* expected;
    };
    const Case cases[] = {
        {"", "", "Enter your password to confirm"},
        {"", "DELETE", "Enter your password to confirm"},
        {"pw", "delete", "Type DELETE exactly to confirm"},
        {"pw", "DELETE!", "Type DELETE exactly to confirm"},
        {"pw", "  DELETE \t", nullptr},
        {" ", "DELETE", nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(deleteAccountError(c.password, c.word), msg(c.expected)) << c.password << "|" << c.word;
}

} // namespace
} // namespace korvella
