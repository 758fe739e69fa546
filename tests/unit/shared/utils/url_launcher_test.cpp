#include "shared/utils/url_launcher.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace korvella {
namespace {

struct OwnUrlCase {
    const char* url;
    bool accepted;
};

class OwnUrlCheck : public ::testing::TestWithParam<OwnUrlCase> {};

TEST_P(OwnUrlCheck, TakesOnlyWebPagesAndMailLinks) {
    const QUrl url(QString::fromLatin1(GetParam().url), QUrl::StrictMode);
    if (GetParam().accepted)
        EXPECT_NO_THROW(checkOwnUrl(url));
    else
        EXPECT_THROW(checkOwnUrl(url), std::invalid_argument);
}

INSTANTIATE_TEST_SUITE_P(Addresses, OwnUrlCheck,
                         ::testing::Values(OwnUrlCase{"https://korvella.app/privacy.html", true},
                                           OwnUrlCase{"http://localhost:8080/terms.html", true},
                                           OwnUrlCase{"mailto:support@korvella.app", true},
                                           OwnUrlCase{"mailto:", false}, OwnUrlCase{"https:///privacy.html", false},
                                           OwnUrlCase{"file:///etc/passwd", false},
                                           OwnUrlCase{"javascript:alert(1)", false},
                                           OwnUrlCase{"korvella://settings", false}, OwnUrlCase{"/privacy.html", false},
                                           OwnUrlCase{"", false}));

struct LinkTargetCase {
    const char* target;
    bool opened;
};

class LinkTargetLaunch : public ::testing::TestWithParam<LinkTargetCase> {};

// A link from any document: only web pages, mail and telephone links reach the opener; the rest is logged.
TEST_P(LinkTargetLaunch, OpensOnlyWebMailAndTelephoneLinks) {
    QList<QUrl> launched;
    const UrlLauncher launcher = [&](const QUrl& url) {
        launched.append(url);
        return true;
    };
    EXPECT_EQ(launchLinkTarget(QString::fromUtf8(GetParam().target), launcher), GetParam().opened);
    EXPECT_EQ(launched.size(), GetParam().opened ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, LinkTargetLaunch,
    ::testing::Values(LinkTargetCase{"https://example.com/a?b=1", true}, LinkTargetCase{" HTTP://example.com ", true},
                      LinkTargetCase{"mailto:ann@example.com", true}, LinkTargetCase{"tel:+44-20-7946-0018", true},
                      LinkTargetCase{"tel:", false}, LinkTargetCase{"tel:call-me", false},
                      LinkTargetCase{"file:///home/ann/run.sh", false}, LinkTargetCase{"/usr/bin/xterm", false},
                      LinkTargetCase{"javascript:alert(1)", false}, LinkTargetCase{"smb://host/share", false},
                      LinkTargetCase{"vscode://open", false}, LinkTargetCase{"https://", false},
                      LinkTargetCase{"not a url", false}, LinkTargetCase{"", false}));

TEST(LinkTargetRefusal, ARefusalAndAFailingOpenerAreLoggedWithoutTheAddress) {
    test::ScopedLogCapture log;
    EXPECT_FALSE(launchLinkTarget(QStringLiteral("file:///secret/path"), [](const QUrl&) { return true; }));
    EXPECT_FALSE(launchLinkTarget(QStringLiteral("https://example.com/private"),
                                  [](const QUrl&) -> bool { throw std::runtime_error("no opener"); }));
    const QString lines = log.lines().join(QLatin1Char('\n'));
    EXPECT_TRUE(lines.contains(QStringLiteral("refused scheme \"file\""))) << lines.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("no opener")));
    EXPECT_FALSE(lines.contains(QStringLiteral("secret")));
    EXPECT_FALSE(lines.contains(QStringLiteral("private")));
}

} // namespace
} // namespace korvella
