/*
 * Runs a live server to check what it tells clients about new versions and how it hands out
 * package files. The version answer comes from the build itself when no feed file is configured,
 * and otherwise from that file, read afresh for each request. Packages travel over a separate
 * HTTPS listener whose address is also what the feed's placeholder stands for. The last tests
 * check the package name filter and the command line options without starting a server.
 */
#include "live_server.h"
#include "update_feed.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace korvella::server::testing {
namespace {

// Relative to the build folder, where the tests run.
constexpr const char* kTestCa = "tests/tls/test_ca.pem";
// The client below verifies against kTestCa, so this certificate has to be issued under it and be
// valid for 127.0.0.1.
constexpr const char* kServerCert = "tests/tls/server_cert.pem";
constexpr const char* kServerKey = "tests/tls/server_key.pem";

// Replaces the whole content. The stream closes on return, so a request made afterwards reads the
// complete text.
void writeUpdateFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// With no feed configured, both versions are the same value, so this compares them with each other
// and needs no edit when the version changes.
TEST(UpdateFeed, WithoutAFileTheBuildsOwnVersionIsLatestAndMinimum) {
    LiveServer server;
    const Reply reply = server.call("GET", "/api/v1/app/version?platform=linux&channel=stable&cohort=4");
    ASSERT_EQ(reply.status, 200);
    ASSERT_TRUE(reply.json.is_object());
    EXPECT_TRUE(reply.json.at("latest_version").is_string());
    EXPECT_EQ(reply.json.at("latest_version"), reply.json.at("min_supported_version"));
    EXPECT_TRUE(reply.json.at("download_url").is_string());
}

TEST(UpdateFeed, TheFileIsReadAtEveryRequestWithThePackagesAddressFilledIn) {
    std::string feed;
    // The data folder's name is known only inside this callback, so the path is handed out through
    // the captured string. The feed does not exist yet when the server starts; it only has to be
    // there by the first request.
    LiveServer server([&feed](ServerOptions& o) {
        feed = o.dataDir + "-feed.json";
        o.updateFeed = feed;
    });
    // With no listener the placeholder becomes an empty text, which leaves just the path
    // /packages/k.deb.
    writeUpdateFile(feed, R"({"latest_version":"2.0.0","min_supported_version":"1.0.0",)"
                          R"("download_url":"${PACKAGES_URL}/packages/k.deb","sha256":null})");
    Reply reply = server.call("GET", "/api/v1/app/version");
    ASSERT_EQ(reply.status, 200);
    EXPECT_EQ(reply.json.at("latest_version"), "2.0.0");
    EXPECT_EQ(reply.json.at("download_url"), "/packages/k.deb") << "no HTTPS listener: an empty address";

    // The same server must answer 2.1.0 at once, with no restart and nothing kept from the first
    // file.
    writeUpdateFile(feed, R"({"latest_version":"2.1.0","min_supported_version":"2.0.0","download_url":"x"})");
    EXPECT_EQ(server.call("GET", "/api/v1/app/version").json.at("latest_version"), "2.1.0");

    // Text that is not JSON, JSON that is not an object, and an empty file each give 500, not the
    // last good answer.
    for (const char* broken : {"not json", "[1, 2]", ""}) {
        writeUpdateFile(feed, broken);
        EXPECT_EQ(server.call("GET", "/api/v1/app/version").status, 500) << broken;
    }
    // A configured feed that has gone missing is an error as well; the build's own version is used
    // only when no feed was configured.
    std::filesystem::remove(feed);
    EXPECT_EQ(server.call("GET", "/api/v1/app/version").status, 500);
}

// Fetches one package over a verified connection, then asks for names that must not be found.
TEST(UpdatePackages, AreServedOverHttpsFromTheirFolderOnly) {
    std::string folder;
    LiveServer server([&folder](ServerOptions& o) {
        folder = o.dataDir + "-packages";
        std::filesystem::create_directories(folder);
        writeUpdateFile(folder + "/korvella_2.0.0.deb", "package bytes");
        writeUpdateFile(o.dataDir + "-secret.txt", "not a package");
        o.packagesDir = folder;
        // Port 0 lets the system pick a free one; the test learns the number from packagesBaseUrl.
        o.tlsPort = 0;
        o.tlsCert = kServerCert;
        o.tlsKey = kServerKey;
    });
    const std::string base = server.app().packagesBaseUrl();
    // A search from the end limited to position 0 is a test for a prefix. It must hold before the
    // port is cut out after the last colon.
    ASSERT_EQ(base.rfind("https://127.0.0.1:", 0), 0u) << base;
    httplib::SSLClient client("127.0.0.1", std::stoi(base.substr(base.rfind(':') + 1)));
    client.set_ca_cert_path(kTestCa);
    client.enable_server_certificate_verification(true);
    auto got = client.Get("/packages/korvella_2.0.0.deb");
    // The result is empty if the connection or the certificate check failed, so it is tested
    // before it is dereferenced.
    ASSERT_TRUE(got) << httplib::to_string(got.error());
    EXPECT_EQ(got->status, 200);
    EXPECT_EQ(got->body, "package bytes");
    // Decoded, the last two names are ../secret.txt and .., and both get the same 404 as a package
    // that does not exist.
    for (const char* path : {"/packages/missing.deb",
                             "/packages/..%2F"
                             "secret.txt",
                             "/packages/%2e%2e"}) {
        auto refused = client.Get(path);
        ASSERT_TRUE(refused) << path;
        EXPECT_EQ(refused->status, 404) << path;
    }
    // Without a feed file the answer points at the listener.
    EXPECT_EQ(Json::parse(updateFeedAnswer(server.app().context())).at("download_url"), base);
}

TEST(UpdatePackages, PackageNames) {
    struct Case {
        const char* name;
        bool allowed;
    };
    // Dots are fine inside a name but not as the whole of it, and separators of either kind,
    // spaces, letters outside ASCII and the empty name are refused.
    const Case cases[] = {{"korvella_2.0.0_amd64.deb", true},
                          {"K-1.tar.gz", true},
                          {"..", false},
                          {".", false},
                          {"...", false},
                          {"a/b", false},
                          {"a\\b", false},
                          {"", false},
                          {"k v.deb", false},
                          {"kö.deb", false}};
    for (const Case& c : cases)
        EXPECT_EQ(isPackageName(c.name), c.allowed) << c.name;
}

// A port without a certificate, a certificate without a port and a package folder without a
// listener are each refused while parsing.
TEST(UpdateOptions, TheHttpsListenerNeedsAllItsParts) {
    EXPECT_THROW(parseServerOptions({"--tls-port", "0"}), std::invalid_argument);
    EXPECT_THROW(parseServerOptions({"--tls-cert", "c.pem", "--tls-key", "k.pem"}), std::invalid_argument);
    EXPECT_THROW(parseServerOptions({"--packages", "/tmp"}), std::invalid_argument);
    const ServerOptions options = parseServerOptions(
        {"--tls-port", "0", "--tls-cert", "c.pem", "--tls-key", "k.pem", "--packages", "/p", "--update-feed", "f"});
    // Port 0 has to count as given, or asking for any free port would look like having no
    // listener.
    EXPECT_EQ(options.tlsPort, 0);
    EXPECT_EQ(options.packagesDir, "/p");
    EXPECT_EQ(options.updateFeed, "f");
}

} // namespace
} // namespace korvella::server::testing
