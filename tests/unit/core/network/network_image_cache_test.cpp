/*
 * Exercises the picture cache against loopback HTTP servers, starting with the pure helpers that
 * judge, compare and shorten addresses and choose headers. The cache tests go through ImageServer,
 * which records requests and writes a scripted answer, and ImageCacheRig, which owns a temporary
 * folder and turns an asynchronous load into bytes or an error text. What a test proves often
 * comes from comparing the two sides: the bytes returned by the rig and the requests the server
 * has seen. The last test leaves the rig aside and reaches the cache through provider containers,
 * to tell a sign-out reset from an ordinary end of the run.
 */
#include "core/async/cancelled_error.h"
#include "core/network/network_image_cache.h"
#include "core/network/user_scoped_providers.h"
#include "core/state/provider_container.h"
#include "support/run_sync.h"
#include "support/scripted_http_server.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvella {
namespace {

using namespace std::chrono_literals;
using test::ScriptedHttpServer;

struct ImageUrlCase {
    const char* url;
    bool fetchable;
};
class ImageUrlScheme : public ::testing::TestWithParam<ImageUrlCase> {};
TEST_P(ImageUrlScheme, OnlyHttpAndHttpsWithAHostAreFetched) {
    EXPECT_EQ(isFetchableImageUrl(QUrl(QString::fromUtf8(GetParam().url))), GetParam().fetchable);
}
INSTANTIATE_TEST_SUITE_P(Schemes, ImageUrlScheme,
                         ::testing::Values(ImageUrlCase{"http://example.com/a.png", true},
                                           ImageUrlCase{"HTTPS://Example.com/a.png", true},
                                           ImageUrlCase{"file:///etc/passwd", false},
                                           ImageUrlCase{"data:image/png;base64,iVBORw0KGgo=", false},
                                           ImageUrlCase{"ftp://example.com/a.png", false},
                                           ImageUrlCase{"javascript:alert(1)", false},
                                           ImageUrlCase{"http:///a.png", false}, ImageUrlCase{"/relative/a.png", false},
                                           ImageUrlCase{"", false}));

struct ImageOriginCase {
    const char* a;
    const char* b;
    bool same;
};
class ImageOrigin : public ::testing::TestWithParam<ImageOriginCase> {};
TEST_P(ImageOrigin, ComparesSchemeHostAndPort) {
    EXPECT_EQ(isSameOrigin(QUrl(QString::fromUtf8(GetParam().a)), QUrl(QString::fromUtf8(GetParam().b))),
              GetParam().same);
}
// A missing port means the scheme's default: 443 written out equals an https address without a
// port, while http without a port means 80 and so differs from 8080. Hosts must match whole, so
// one that merely begins with the server's name is foreign. Names are compared as text and not
// resolved, which is why localhost and the loopback number differ.
INSTANTIATE_TEST_SUITE_P(
    Origins, ImageOrigin,
    ::testing::Values(ImageOriginCase{"https://api.korvella.app/files/1", "https://api.korvella.app", true},
                      ImageOriginCase{"https://API.Korvella.app/x", "https://api.korvella.app/v1", true},
                      ImageOriginCase{"https://api.korvella.app:443/x", "https://api.korvella.app", true},
                      ImageOriginCase{"http://127.0.0.1:8080/x", "http://127.0.0.1:8080", true},
                      ImageOriginCase{"http://127.0.0.1:8081/x", "http://127.0.0.1:8080", false},
                      ImageOriginCase{"http://127.0.0.1/x", "http://127.0.0.1:8080", false},
                      ImageOriginCase{"http://api.korvella.app/x", "https://api.korvella.app", false},
                      ImageOriginCase{"https://api.korvella.app.evil.com/x", "https://api.korvella.app", false},
                      ImageOriginCase{"https://evil.com/x", "https://api.korvella.app", false},
                      ImageOriginCase{"https://localhost/x", "https://127.0.0.1", false}));

TEST(ImageRequestHeaders, CredentialsGoOnlyToTheServersOrigin) {
    const HttpHeaders given{{QStringLiteral("Authorization"), QStringLiteral("Bearer secret")},
                            {QStringLiteral("cookie"), QStringLiteral("s=1")},
                            {QStringLiteral("Accept"), QStringLiteral("image/*")}};
    const QUrl server(QStringLiteral("https://api.korvella.app"));
    // For the server's own origin the headers come back unchanged, the cookie included.
    EXPECT_EQ(imageRequestHeaders(given, QUrl(QStringLiteral("https://api.korvella.app/files/a.png")), server), given);
    const HttpHeaders foreign =
        imageRequestHeaders(given, QUrl(QStringLiteral("https://cdn.example.com/a.png")), server);
    EXPECT_FALSE(foreign.contains(QStringLiteral("Authorization")));
    EXPECT_FALSE(foreign.contains(QStringLiteral("Cookie")));
    // Accept carries no credentials, so it must survive for a foreign host; dropping the whole set
    // would fail here.
    EXPECT_EQ(foreign.value(QStringLiteral("Accept")), QStringLiteral("image/*"));
}

TEST(ImageUrlForLog, DropsQueryFragmentAndUserInfo) {
    // User info can hold a password and a query can hold a signature, so a log line keeps just
    // scheme, host and path.
    EXPECT_EQ(imageUrlForLog(QStringLiteral("https://user:pw@cdn.example.com/a.png?X-Amz-Signature=abc#top")),
              QStringLiteral("https://cdn.example.com/a.png"));
    EXPECT_EQ(imageUrlForLog(QStringLiteral("http://h/p")), QStringLiteral("http://h/p"));
}

// A loopback server that answers every request with `answer` and remembers what it was sent.
struct ImageServer {
    // The handler captures this, so an ImageServer must stay where it was built. A request is
    // recorded before its answer is written, so a test can read seen as soon as its load has
    // returned.
    explicit ImageServer(std::function<QByteArray(const ScriptedHttpServer::Request&)> answer)
        : server([this, answer = std::move(answer)](const ScriptedHttpServer::Request& request, QTcpSocket* socket) {
            seen.append(request);
            socket->write(answer(request));
            // Closing after the answer also marks the end of a body that was sent without a
            // length. Qt writes out pending bytes before it closes the socket.
            socket->disconnectFromHost();
        }) {}
    QString url(const char* path) const { return server.baseUrl() + QString::fromUtf8(path); }
    // Declared before server because members are destroyed in reverse order: the server goes
    // first, and its handler cannot append to a list that is gone.
    QList<ScriptedHttpServer::Request> seen;
    ScriptedHttpServer server;
};

// The body is plain text despite the image/png type; the tests compare bytes, and no picture is
// decoded.
QByteArray imagePngAnswer(const QByteArray& body = QByteArray("picture-bytes")) {
    return ScriptedHttpServer::response(200, body, "image/png");
}

// The folder comes first so that its path exists when cache is built and the cache is gone before
// the folder is removed. Tests that need other limits replace cache with one on the same images
// subfolder.
struct ImageCacheRig {
    QTemporaryDir folder;
    std::shared_ptr<NetworkImageCache> cache = std::make_shared<NetworkImageCache>(folder.path() + "/images");

    // Blocks until the load ends, with 5 s as the limit. The null token means that the load cannot
    // be cancelled from outside.
    QByteArray load(const QString& url, const QString& base, HttpHeaders headers = {}) {
        return runSync(cache->load(url, std::move(headers), base, nullptr), 5s);
    }
    // Gives the error's text so that a test can compare it exactly. A load that succeeds gives
    // "(loaded)", which matches none of the expected texts, and an exception of another type
    // passes through and fails the test.
    std::string failure(const QString& url, const QString& base, HttpHeaders headers = {}) {
        try {
            load(url, base, std::move(headers));
        } catch (const ImageFetchError& error) {
            return error.what();
        }
        return "(loaded)";
    }
};

const HttpHeaders kImageBearer{{QStringLiteral("Authorization"), QStringLiteral("Bearer secret")}};

TEST(NetworkImageCache, SendsTheAuthorizationOnlyToTheServersOriginAlsoAcrossARedirect) {
    ImageServer other([](const auto&) { return imagePngAnswer("other"); });
    // Both servers listen on the loopback host but on different ports, so they are different
    // origins. The handler uses other by reference, hence other is declared first.
    ImageServer server([&](const ScriptedHttpServer::Request& r) {
        if (r.head.startsWith("GET /moved"))
            return QByteArray("HTTP/1.1 302 Found\r\nLocation: ") + other.url("/b.png").toUtf8() +
                   "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        return imagePngAnswer("own");
    });
    ImageCacheRig rig;
    EXPECT_EQ(rig.load(server.url("/a.png"), server.server.baseUrl(), kImageBearer), "own");
    ASSERT_EQ(server.seen.size(), 1);
    EXPECT_EQ(server.seen[0].header("Authorization"), "Bearer secret");

    EXPECT_EQ(rig.load(other.url("/direct.png"), server.server.baseUrl(), kImageBearer), "other");
    EXPECT_EQ(rig.load(server.url("/moved"), server.server.baseUrl(), kImageBearer), "other");
    // One request came directly and one through the redirect; checking the count first keeps the
    // loop from passing on an empty list.
    ASSERT_EQ(other.seen.size(), 2);
    for (const auto& request : other.seen)
        EXPECT_TRUE(request.header("Authorization").isEmpty()) << request.head.toStdString();
    // The last request here was /moved, which did carry the credentials. They were therefore
    // dropped on the way to the second host, not left out from the start.
    EXPECT_EQ(server.seen.last().header("Authorization"), "Bearer secret");
}

TEST(NetworkImageCache, RefusesOtherSchemesBeforeAndAfterARedirect) {
    ImageServer server([](const auto&) {
        return QByteArray("HTTP/1.1 301 Moved\r\nLocation: file:///etc/passwd\r\nContent-Length: 0\r\n"
                          "Connection: close\r\n\r\n");
    });
    ImageCacheRig rig;
    EXPECT_EQ(rig.failure(QStringLiteral("file:///etc/passwd"), server.server.baseUrl()),
              "only http and https addresses are loaded");
    EXPECT_EQ(rig.failure(QStringLiteral("data:image/png;base64,AAAA"), server.server.baseUrl()),
              "only http and https addresses are loaded");
    // Has to be checked before the next load, which does reach the server in order to be
    // redirected.
    EXPECT_TRUE(server.seen.isEmpty());
    EXPECT_EQ(rig.failure(server.url("/x.png"), server.server.baseUrl()),
              "redirected to an address that is not http or https");
}

TEST(NetworkImageCache, StopsAPictureLargerThanTheLimitWithOrWithoutAnAnnouncedLength) {
    const QByteArray big(4096, 'x');
    ImageServer announced([&](const auto&) { return imagePngAnswer(big); });
    // Without a Content-Length the size is unknown until the bytes arrive, so the limit has to be
    // enforced while reading.
    ImageServer unannounced([&](const auto&) {
        return QByteArray("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\n\r\n") + big;
    });
    ImageCacheRig rig;
    NetworkImageLimits limits;
    limits.maxBytes = 1000;
    // The limits are handed over at construction, so the rig's default cache is replaced. 4096
    // bytes against a limit of 1000 must fail on both paths.
    rig.cache = std::make_shared<NetworkImageCache>(rig.folder.path() + "/images", limits);
    EXPECT_EQ(rig.failure(announced.url("/big.png"), announced.server.baseUrl()), "larger than 1000 bytes");
    EXPECT_EQ(rig.failure(unannounced.url("/big.png"), unannounced.server.baseUrl()), "larger than 1000 bytes");
    // A refused picture must not leave a part of itself on disk that a later load would serve.
    EXPECT_FALSE(rig.cache->stored(announced.url("/big.png")));
    // At the limit it loads.
    ImageServer exact([&](const auto&) { return imagePngAnswer(QByteArray(1000, 'y')); });
    EXPECT_EQ(rig.load(exact.url("/ok.png"), exact.server.baseUrl()).size(), 1000);
}

TEST(NetworkImageCache, AnHttpErrorNamesTheStatusButNotTheAddress) {
    ImageServer server([](const auto&) { return ScriptedHttpServer::response(404, "missing", "text/plain"); });
    ImageCacheRig rig;
    // The text is compared whole, so an address or its token in the message would fail the test.
    EXPECT_EQ(rig.failure(server.url("/gone.png?token=abc"), server.server.baseUrl()), "HTTP 404");
}

TEST(NetworkImageCache, ServesAStoredPictureFromDiskAndForgetsItOnAWipe) {
    ImageServer server([](const auto&) { return imagePngAnswer("stored"); });
    ImageCacheRig rig;
    const QString url = server.url("/a.png");
    EXPECT_EQ(rig.load(url, server.server.baseUrl()), "stored");
    EXPECT_EQ(rig.load(url, server.server.baseUrl()), "stored");
    EXPECT_EQ(server.seen.size(), 1) << "the second load came from disk";
    EXPECT_EQ(rig.cache->stored(url), QByteArray("stored"));
    rig.cache->wipe();
    // The wipe removes the folder itself, so the load that follows has to create it again as well
    // as ask the server again.
    EXPECT_FALSE(QDir(rig.cache->folder()).exists());
    EXPECT_EQ(rig.load(url, server.server.baseUrl()), "stored");
    EXPECT_EQ(server.seen.size(), 2);
}

TEST(NetworkImageCache, KeepsTheDiskWithinItsBoundOldestFirst) {
    // In "GET /a HTTP/1.1" the character at index 5 is the a after the slash, so each path gets
    // its own 400-byte body.
    ImageServer server([](const ScriptedHttpServer::Request& r) { return imagePngAnswer(QByteArray(400, r.head[5])); });
    ImageCacheRig rig;
    NetworkImageLimits limits;
    // Three pictures of 400 bytes make 1200, past the bound of 1000. Dropping one leaves 800, so
    // two files remain, and /c, the newest, must be among them.
    limits.diskBytes = 1000;
    rig.cache = std::make_shared<NetworkImageCache>(rig.folder.path() + "/images", limits);
    for (const char* path : {"/a", "/b", "/c"})
        rig.load(server.url(path), server.server.baseUrl());
    const int kept = int(QDir(rig.cache->folder()).entryList(QDir::Files).size());
    EXPECT_EQ(kept, 2);
    EXPECT_TRUE(rig.cache->stored(server.url("/c")));
}

TEST(NetworkImageCache, ACancelledLoadUnwindsWithCancelledError) {
    ScriptedHttpServer silent([](const auto&, QTcpSocket*) {}); // never answers
    ImageCacheRig rig;
    auto token = CancelToken::create();
    auto task = rig.cache->load(silent.baseUrl() + "/slow.png", {}, silent.baseUrl(), token);
    // Fires while the server is still silent and well inside the 5 s given to runSync, so the
    // cancellation is what ends the load.
    QTimer::singleShot(50, token.get(), [token] { token->cancel(QStringLiteral("view gone")); });
    EXPECT_THROW(runSync(std::move(task), 5s), CancelledError);
}

// The reset at sign-out (the user-scoped registry) wipes the disk; the container's own end does not.
TEST(NetworkImageCache, TheSignOutResetWipesTheDiskButTheEndOfTheRunKeepsIt) {
    ImageServer server([](const auto&) { return imagePngAnswer("kept"); });
    QTemporaryDir folder;
    const QString images = folder.path() + "/images";
    const QString url = server.url("/a.png");
    {
        // The inner scope ends this container without a reset, although the cache is registered as
        // user-scoped. The picture must still be there for a new cache on the same folder.
        ProviderContainer container{networkImageCacheFolderProvider.overrideWithValue(images)};
        container.read(userScopedProvidersProvider)->add(networkImageCacheProvider, "networkImageCacheProvider");
        runSync(container.read(networkImageCacheProvider)->load(url, {}, server.server.baseUrl(), nullptr), 5s);
    }
    EXPECT_EQ(NetworkImageCache(images).stored(url), QByteArray("kept"));

    // This container loads nothing: the picture on disk is left from the first one. Reading the
    // provider makes the cache exist before the reset, which then has something to wipe.
    ProviderContainer container{networkImageCacheFolderProvider.overrideWithValue(images)};
    container.read(userScopedProvidersProvider)->add(networkImageCacheProvider, "networkImageCacheProvider");
    (void)container.read(networkImageCacheProvider);
    resetUserScopedProviders(container);
    EXPECT_FALSE(NetworkImageCache(images).stored(url));
    // Checked after another cache was built on the folder and asked for a picture, so neither step
    // may create the folder.
    EXPECT_FALSE(QDir(images).exists());
}

} // namespace
} // namespace korvella
