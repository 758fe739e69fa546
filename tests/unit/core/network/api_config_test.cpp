/*
 * Covers the rules for server URLs and the User-Agent header. A change passes through the
 * notifier, which normalises the text, sets the URL held by its container and, when given a store,
 * saves it under server_url. Reading the stored value applies the same rules and falls back to the
 * default. The header is checked first as a string and then on a request sent through a fake
 * transport.
 */
#include "core/network/api_client.h"
#include "core/network/api_config.h"
#include "core/network/main_client.h"
#include "core/storage/preferences_store.h"
#include "support/fake_transport.h"
#include "support/log_capture.h"
#include "support/run_sync.h"

#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvella {
namespace {

class ApiConfigTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so the notifier starts from the default URL
    // every time.
    ApiBaseUrlNotifier& url() { return container.read(apiBaseUrlProvider.notifier()); }
    // Declared ahead of preferences because members are initialised in this order and destroyed in
    // reverse: the directory must exist when the store gets its path and outlast the store.
    QTemporaryDir dir;
    PreferencesStore preferences{dir.path()};
    ProviderContainer container;
};

TEST_F(ApiConfigTest, AcceptsHttpsAndLocalHttpOnly) {
    struct Case {
        const char* text;
        const char* result; // nullptr: refused
    };
    // A bare trailing slash is removed, while a path such as /v1 stays. Plain http passes only for
    // localhost and the loopback addresses in the table. Text without a scheme, or with a scheme
    // but no host, is refused.
    const Case cases[] = {
        {"https://api.example.com/", "https://api.example.com"},
        {"https://api.example.com/v1", "https://api.example.com/v1"},
        {"http://localhost:8080", "http://localhost:8080"},
        {"http://127.0.0.1:9/", "http://127.0.0.1:9"},
        {"http://[::1]:9", "http://[::1]:9"},
        {"http://api.example.com", nullptr},
        {"ftp://api.example.com", nullptr},
        {"api.example.com", nullptr},
        {"https://", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        const auto normalised = ApiConfig::normalizedServerUrl(QString::fromUtf8(c.text));
        EXPECT_EQ(normalised, c.result ? std::optional<QString>(QString::fromUtf8(c.result)) : std::nullopt) << c.text;
    }
    // The refusal has to come before any effect: the next two checks find the container's URL
    // unchanged and nothing stored.
    EXPECT_THROW(url().change(QStringLiteral("http://evil.example"), &preferences), InvalidServerUrl);
    EXPECT_EQ(container.read(apiBaseUrlProvider), ApiConfig::defaultBaseUrl());
    EXPECT_FALSE(preferences.contains(QStringLiteral("server_url")));
}

TEST_F(ApiConfigTest, ChecksAStoredUrlOnLoadAsAChangeDoes) {
    struct Case {
        const char* stored;
        bool replaces;
    };
    const Case cases[] = {{"", false}, {"http://10.0.0.5:8080", false}, {"https://self.hosted", true}};
    for (const auto& c : cases) {
        // Written straight to the store, bypassing the check in change(), so that loading has to
        // judge the text itself.
        preferences.setString(QStringLiteral("server_url"), QString::fromUtf8(c.stored));
        test::ScopedLogCapture log;
        EXPECT_EQ(ApiConfig::storedBaseUrl(preferences),
                  c.replaces ? QString::fromUtf8(c.stored) : ApiConfig::defaultBaseUrl())
            << c.stored;
    }
    url().change(QStringLiteral("http://localhost:8080/"), &preferences);
    EXPECT_EQ(container.read(apiBaseUrlProvider), QStringLiteral("http://localhost:8080"));
    EXPECT_EQ(preferences.getString(QStringLiteral("server_url")), QStringLiteral("http://localhost:8080"));
    url().reset(&preferences);
    EXPECT_EQ(container.read(apiBaseUrlProvider), ApiConfig::defaultBaseUrl());
    EXPECT_FALSE(preferences.contains(QStringLiteral("server_url")));
}

// Each container has its own URL: a change in one leaves another as it was.
TEST_F(ApiConfigTest, TheUrlIsTheStateOfOneContainer) {
    ProviderContainer other{apiBaseUrlProvider.overrideWith(
        [] { return std::make_shared<ApiBaseUrlNotifier>(QStringLiteral("https://other.example")); })};
    // With a null store the change still takes effect in the container; it is just not saved.
    url().change(QStringLiteral("https://self.hosted"), nullptr);
    EXPECT_EQ(container.read(apiBaseUrlProvider), QStringLiteral("https://self.hosted"));
    EXPECT_EQ(other.read(apiBaseUrlProvider), QStringLiteral("https://other.example"));
}

// The sessions list shows the User-Agent as it is: it names the system the process runs on.
TEST(ClientUserAgent, NamesTheSystemItRunsOn) {
    struct Case {
        const char* kernel;
        const char* product;
        const char* expected;
    };
    // On Linux the product is a distribution's name, so the kernel name is used. For winnt and
    // darwin the product gives the familiar name, and two empty strings give "unknown".
    for (const Case& c :
         {Case{"linux", "ubuntu", "linux"}, Case{"linux", "unknown", "linux"}, Case{"winnt", "windows", "windows"},
          Case{"darwin", "macos", "macos"}, Case{"freebsd", "freebsd", "freebsd"}, Case{"", "", "unknown"}})
        EXPECT_EQ(userAgentSystemName(QString::fromLatin1(c.kernel), QString::fromLatin1(c.product)),
                  QString::fromLatin1(c.expected))
            << c.kernel;

    // Built from the running system's own values, so the comparison holds on any platform. The
    // Linux branch adds a fixed string, which would also expose a mistake shared by both sides.
    const QString expected = QStringLiteral("Korvella/1.0 (Qt; %1)")
                                 .arg(userAgentSystemName(QSysInfo::kernelType(), QSysInfo::productType()));
    EXPECT_EQ(korvellaUserAgent(), expected);
#ifdef Q_OS_LINUX
    EXPECT_EQ(korvellaUserAgent(), QStringLiteral("Korvella/1.0 (Qt; linux)"));
#endif
    auto transport = std::make_shared<test::FakeTransport>();
    transport->script({test::FakeTransport::answer(200, Json::object())});
    auto bare = createBareClient(QStringLiteral("http://ua.test"), transport);
    runSync(bare->get(QStringLiteral("/users/me")));
    // An assertion that ends the test, because first() on an empty list is not allowed.
    ASSERT_EQ(transport->sent.size(), 1);
    EXPECT_EQ(transport->sent.first().headers.value(QStringLiteral("User-Agent")), expected);
}

} // namespace
} // namespace korvella
