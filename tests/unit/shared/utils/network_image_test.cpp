/*
 * Checks the loading of pictures over HTTP, from the request through the caches to a decoded
 * image. Each test scripts a local server and builds a rig whose container keeps stored files in a
 * temporary folder. Counting the requests or recording their headers at the server shows whether a
 * load went over the network and what it carried. The last test checks that a reset of the
 * user-scoped providers empties both the memory and the disk cache.
 */
#include "core/network/api_config.h"
#include "core/network/network_image_cache.h"
#include "core/network/user_scoped_providers.h"
#include "core/state/provider_container.h"
#include "shared/utils/network_image.h"
#include "support/run_sync.h"
#include "support/scripted_http_server.h"

#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvella {
namespace {

using namespace std::chrono_literals;
using test::ScriptedHttpServer;

QByteArray networkImagePng(QSize size, QColor color) {
    QImage image(size, QImage::Format_ARGB32);
    // A new QImage has uninitialised pixels, so it is filled before it is saved. PNG is lossless,
    // which lets a test compare a decoded pixel with the exact colour.
    image.fill(color);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return buffer.data();
}

// A container whose picture cache lives in a temporary folder, its server at `baseUrl`, composed as start-up
// composes the picture caches.
struct NetworkImageRig {
    explicit NetworkImageRig(const QString& baseUrl)
        : container{
              networkImageCacheFolderProvider.overrideWithValue(folder.path() + "/images"),
              apiBaseUrlProvider.overrideWith([baseUrl] { return std::make_shared<ApiBaseUrlNotifier>(baseUrl); })} {
        // Has to run before resetUserScopedProviders is used, since it registers the image caches
        // with the list of providers that the reset works on.
        registerImageCaches(*container.read(userScopedProvidersProvider), container);
    }
    // Held as a view holds it: the member is dropped a turn after its last listener.
    LoadedImage load(const NetworkImageRequest& request) {
        // The subscription is a local, so it lasts until runSync has returned and ends with this
        // call.
        const Subscription view = container.listen(networkImageProvider(request), [](const auto&) {});
        return runSync(container.future(networkImageProvider(request)), 5s);
    }
    // Turns the outcome into text: the message of the exception, or "(loaded)" when nothing was
    // thrown, so that an unexpected success shows up as a readable mismatch.
    QString failure(const NetworkImageRequest& request) {
        try {
            load(request);
        } catch (const std::exception& error) {
            return QString::fromUtf8(error.what());
        }
        return QStringLiteral("(loaded)");
    }
    // Declared before the container because the container's initialiser reads its path. Members
    // are destroyed in reverse order, so the folder is removed only after the container is gone.
    QTemporaryDir folder;
    ProviderContainer container;
};

TEST(NetworkImage, DecodesThePictureAndServesItAgainFromMemory) {
    const QByteArray png = networkImagePng(QSize(4, 3), Qt::red);
    int requests = 0;
    ScriptedHttpServer server([&](const auto&, QTcpSocket* socket) {
        ++requests;
        socket->write(ScriptedHttpServer::response(200, png, "image/png"));
        socket->disconnectFromHost();
    });
    NetworkImageRig rig(server.baseUrl());
    const NetworkImageRequest request{server.baseUrl() + "/a.png", {}};
    const LoadedImage first = rig.load(request);
    EXPECT_EQ(first.image.size(), QSize(4, 3));
    EXPECT_EQ(first.image.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(rig.container.read(decodedImageCacheProvider)->count(), 1);
    // Drops the provider's own results, so the second load has to ask the caches instead of
    // getting the finished value back. The request count staying at 1 shows that the server was
    // not asked again.
    rig.container.invalidate(networkImageProvider);
    EXPECT_EQ(rig.load(request).image.size(), QSize(4, 3));
    EXPECT_EQ(requests, 1);
}

TEST(NetworkImage, BytesThatAreNoPictureFail) {
    ScriptedHttpServer server([](const auto&, QTcpSocket* socket) {
        // The status is 200, so the failure has to come from the content and not from the HTTP
        // answer.
        socket->write(ScriptedHttpServer::response(200, "<html>sign in</html>", "text/html"));
        socket->disconnectFromHost();
    });
    NetworkImageRig rig(server.baseUrl());
    EXPECT_EQ(rig.failure({server.baseUrl() + "/a.png", {}}), QStringLiteral("not a picture"));
    EXPECT_EQ(rig.failure({QStringLiteral("file:///etc/hosts"), {}}),
              QStringLiteral("only http and https addresses are loaded"));
}

// The headers a view passes go with the request; the credentials only to the configured server.
TEST(NetworkImage, TheBearerGoesOnlyToTheConfiguredServer) {
    const QByteArray png = networkImagePng(QSize(2, 2), Qt::blue);
    QList<QByteArray> seenAuth;
    const auto answer = [&](const ScriptedHttpServer::Request& request, QTcpSocket* socket) {
        // Recorded for each request in order of arrival; a request without the header is expected
        // to add an empty value.
        seenAuth.append(request.header("Authorization"));
        socket->write(ScriptedHttpServer::response(200, png, "image/png"));
        socket->disconnectFromHost();
    };
    ScriptedHttpServer own(answer);
    ScriptedHttpServer foreign(answer);
    NetworkImageRig rig(own.baseUrl());
    const HttpHeaders bearer{{QStringLiteral("Authorization"), QStringLiteral("Bearer t0k")}};
    rig.load({own.baseUrl() + "/files/1.png", bearer});
    rig.load({foreign.baseUrl() + "/files/1.png", bearer});
    // Stops the test here if a request is missing, as the indexing below needs both entries.
    ASSERT_EQ(seenAuth.size(), 2);
    EXPECT_EQ(seenAuth[0], "Bearer t0k");
    EXPECT_TRUE(seenAuth[1].isEmpty());
}

// Sign-out resets the user's providers: the decoded pictures and the stored files go.
TEST(NetworkImage, TheSignOutResetWipesMemoryAndDisk) {
    const QByteArray png = networkImagePng(QSize(2, 2), Qt::green);
    int requests = 0;
    ScriptedHttpServer server([&](const auto&, QTcpSocket* socket) {
        ++requests;
        socket->write(ScriptedHttpServer::response(200, png, "image/png"));
        socket->disconnectFromHost();
    });
    NetworkImageRig rig(server.baseUrl());
    const NetworkImageRequest request{server.baseUrl() + "/a.png", {}};
    rig.load(request);
    const QString images = rig.container.read(networkImageCacheProvider)->folder();
    EXPECT_FALSE(QDir(images).entryList(QDir::Files).isEmpty());
    // Keeps hold of the cache from before the reset, so the check below sees that this very object
    // was emptied and not merely replaced by a new one.
    const auto memoryBefore = rig.container.read(decodedImageCacheProvider);

    resetUserScopedProviders(rig.container);
    EXPECT_EQ(memoryBefore->count(), 0);
    EXPECT_FALSE(QDir(images).exists());
    rig.load(request);
    EXPECT_EQ(requests, 2) << "fetched again, not served from a cache of the previous user";
}

} // namespace
} // namespace korvella
