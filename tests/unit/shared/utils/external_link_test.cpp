/*
 * Checks that openExternalLink passes a link to its opener only when it is an http or https
 * address with a host, and that it returns true only when the opener did. The opener is a lambda
 * here, so no browser starts.
 */
#include "shared/utils/external_link.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

struct LinkCase {
    const char* link;
    bool opens;
};

TEST(ExternalLink, OnlyHttpAndHttpsAddressesWithAHostReachTheOpener) {
    const LinkCase cases[] = {
        {"https://calendar.example/event?eid=1", true},
        {"http://calendar.example", true},
        {"HTTPS://Calendar.Example/a", true},
        {"  https://calendar.example/a  ", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ms-settings:privacy", false},
        {"smb://host/share", false},
        {"ftp://host/file", false},
        {"mailto:someone@example.com", false},
        {"https:///no-host", false},
        {"https:", false},
        {"//calendar.example/a", false},
        {"/tasks/today", false},
        {"calendar.example/a", false},
        {"", false},
        {"https://exa mple.com", false},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.link);
        QList<QUrl> opened;
        // The opener reports success each time, so a false result in this loop can only come from
        // a refusal.
        const bool result = openExternalLink(QString::fromUtf8(c.link), [&](const QUrl& url) {
            opened.push_back(url);
            return true;
        });
        EXPECT_EQ(result, c.opens);
        // A refused link must not reach the opener at all, and an accepted one must reach it
        // exactly once.
        EXPECT_EQ(opened.size(), c.opens ? 1 : 0);
    }
}

TEST(ExternalLink, ARefusalLogsTheSchemeButNotTheAddress) {
    test::ScopedLogCapture log;
    EXPECT_FALSE(openExternalLink(QStringLiteral("file:///home/me/secret-token.txt"), [](const QUrl&) {
        ADD_FAILURE() << "opener called";
        return true;
    }));
    EXPECT_TRUE(log.contains(QStringLiteral("openExternalLink: refused a link with scheme \"file\"")));
    // The path contains this word so that an address leaking into any log line is noticed.
    EXPECT_FALSE(log.containsPart(QStringLiteral("secret-token")));
}

TEST(ExternalLink, AFailingOpenerIsReported) {
    EXPECT_FALSE(openExternalLink(QStringLiteral("https://calendar.example"), [](const QUrl&) { return false; }));
}

} // namespace
} // namespace korvella
