// The updater against the stand-in: the version answer over the API, the package over HTTPS signed by a test
// certificate authority that only this test trusts, then the verified package handed to a fake opener.
#include "core/network/api_client.h"
#include "core/network/network_transport.h"
#include "core/state/provider_container.h"
#include "core/storage/preferences_store.h"
#include "core/storage/storage_providers.h"
#include "data/repositories/update_repository.h"
#include "features/updates/update_controller.h"
#include "features/updates/update_installer.h"
#include "features/updates/update_providers.h"
#include "shared/utils/url_launcher.h"
#include "support/korvella_server_fixture.h"
#include "support/manual_timers.h"
#include "support/pump_until.h"
#include "support/run_sync.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSslCertificate>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvella {
namespace {

const QByteArray kLivePackage = QByteArrayLiteral("%PDF-1.4 the update package served by the stand-in\n");
// The name is both the file on disk and the last part of the download address. The first test
// expects the saved path to end with it, so the updater has to keep the name from the address.
const QString kPackageName = QStringLiteral("korvella_9.9.9_amd64.deb");

// Gives 64 lower-case hex characters. The first test turns them to upper case before they go into
// the feed, so the updater's comparison must ignore case.
QString liveDigest(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// The path is relative to the working directory, and fromPath gives an empty list when nothing
// matches. SetUp checks for that first, since an empty list would otherwise look like a client
// that trusts nobody extra.
QList<QSslCertificate> testAuthority() {
    return QSslCertificate::fromPath(QStringLiteral("tests/tls/test_ca.pem"));
}

// The fixture is used in a fixed order: SetUp starts the server, the test writes a feed if it
// needs one, makeClient builds the container, and then controller() and state() may be called.
// Before makeClient the container pointer is null.
class UpdateHttps : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(testAuthority().isEmpty()) << "run from the build folder (tests/tls/test_ca.pem)";
        QFile package(files.filePath(kPackageName));
        ASSERT_TRUE(package.open(QIODevice::WriteOnly));
        package.write(kLivePackage);
        package.close();
        // The feed path is handed over before the file exists; the tests write it while the server
        // runs. Port 0 lets the system pick a free port, so the address of the packages can be
        // asked for only after the start.
        ASSERT_TRUE(server.start({QStringLiteral("--update-feed"), feedPath(), QStringLiteral("--packages"),
                                  files.path(), QStringLiteral("--tls-port"), QStringLiteral("0"),
                                  QStringLiteral("--tls-cert"), QStringLiteral("tests/tls/server_cert.pem"),
                                  QStringLiteral("--tls-key"), QStringLiteral("tests/tls/server_key.pem")}))
            << server.errorString().toStdString();
        ASSERT_TRUE(server.packagesUrl().isValid());
    }

    QString feedPath() const { return files.filePath(QStringLiteral("feed.json")); }

    // A missing digest is written as JSON null, not left out. The default minimum equals the
    // running version that makeClient sets, 1.0.0, so the update is an offer; a minimum of 2.0.0
    // makes it forced. Calling this again replaces the earlier feed.
    void writeFeed(const QString& url, std::optional<QString> sha256, const char* minimum = "1.0.0") {
        Json feed = {{"latest_version", "9.9.9"},
                     {"min_supported_version", minimum},
                     {"download_url", url.toStdString()},
                     {"sha256", sha256 ? Json(sha256->toStdString()) : Json(nullptr)},
                     {"notes", "## [9.9.9]\n- Everything"}};
        // The file is closed when the function returns, which puts the whole text on disk before a
        // check asks the server for it.
        QFile file(feedPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray::fromStdString(feed.dump()));
    }
    // The placeholder goes into the feed as it stands, so a test can write the feed without
    // knowing the port. The progress test hands its address straight to the installer and
    // therefore builds it from server.packagesUrl().
    QString packageUrl() const { return QStringLiteral("${PACKAGES_URL}/packages/") + kPackageName; }

    // Builds a new container and drops the previous one, so controller state such as the phase,
    // message and installer path starts afresh. The preferences store, the timers, the opened list
    // and the quit count belong to the fixture and carry over between calls.
    void makeClient(QList<QSslCertificate> authorities, std::chrono::milliseconds transferTimeout) {
        auto client = std::make_shared<ApiClient>(ClientOptions{server.baseUrl().toString()}, transport);
        PackageDownloadOptions download;
        download.extraCaCertificates = std::move(authorities);
        download.transferTimeout = transferTimeout;
        // The running version is fixed at 1.0.0, so the feed's 9.9.9 counts as newer whatever
        // version this build has. The store and timers are passed as plain pointers; they are
        // declared before the container and so outlive it.
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            appPreferencesProvider.overrideWithValue(&store),
            updateRepositoryProvider.overrideWithValue(std::make_shared<UpdateRepository>(client)),
            runningAppVersionProvider.overrideWithValue(QStringLiteral("1.0.0")),
            updateDownloadOptionsProvider.overrideWithValue(download),
            updateTimersProvider.overrideWithValue(static_cast<TimerFactory*>(&timers)),
            localFileOpenerProvider.overrideWithValue(LocalFileOpener([this](const QUrl& url) {
                // Recording the path and answering true tells the updater that the file was
                // opened, without starting an installer. The quit action below likewise counts
                // calls, because a real quit would end the test process.
                opened << url.toLocalFile();
                return true;
            })),
            updateQuitActionProvider.overrideWithValue(std::function<void()>([this] { ++quits; }))});
    }

    UpdateController& controller() { return container->read(updateControllerProvider.notifier()); }
    const UpdateState& state() { return container->read(updateControllerProvider); }
    // Checks and waits for the background download to end.
    void checkAndSettle() {
        // check() can return while the package is still being fetched, so the phase is watched
        // until it leaves downloading, whether by success or failure. An ASSERT that fails here
        // leaves only this helper; the calling test goes on to its own checks.
        runSync(controller().check(true));
        ASSERT_TRUE(test::pumpUntil([this] { return state().phase != UpdatePhase::downloading; }, 15000));
    }

    QTemporaryDir files;
    QTemporaryDir preferences;
    PreferencesStore store{preferences.path()};
    testing::KorvellaServerFixture server{QStringLiteral(KORVELLA_SERVER_BIN)};
    std::shared_ptr<NetworkTransport> transport = std::make_shared<NetworkTransport>();
    ManualTimers timers;
    std::unique_ptr<ProviderContainer> container;
    QStringList opened;
    int quits = 0;
};

// Covers the whole path with one feed: check, download over HTTPS, digest, saved file, opener,
// quit. The digest is given in upper case on purpose of the comparison, as hex from a feed may
// come in either case.
TEST_F(UpdateHttps, CheckOfferDownloadVerifyAndOpen) {
    writeFeed(packageUrl(), liveDigest(kLivePackage).toUpper());
    makeClient(testAuthority(), std::chrono::seconds(10));
    checkAndSettle();
    ASSERT_EQ(state().phase, UpdatePhase::readyToInstall) << state().message.value_or(QString()).toStdString();
    ASSERT_TRUE(state().info);
    EXPECT_EQ(state().info->latestVersion(), QStringLiteral("9.9.9"));
    const QString path = *state().installerPath;
    EXPECT_TRUE(path.endsWith(QStringLiteral("/") + kPackageName));
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), kLivePackage);
    // The mask keeps just the two read bits for group and others, and comparing with an empty set
    // demands that both are off.
    EXPECT_EQ(saved.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());

    // Comparing with a list of exactly one path also shows that the download alone opened nothing:
    // an earlier opening would have left a second entry.
    controller().restartNow();
    EXPECT_EQ(opened, QStringList{path});
    EXPECT_EQ(quits, 1);
}

// Calls the installer directly, without the controller or a feed, because the progress callback is
// what is under test. The address therefore has to be complete.
TEST_F(UpdateHttps, ProgressIsReportedAsAShareOfTheKnownSize) {
    makeClient(testAuthority(), std::chrono::seconds(10));
    const std::shared_ptr<UpdateInstaller> installer = container->read(updateInstallerProvider);
    QList<double> shares;
    const QString url = server.packagesUrl().toString() + QStringLiteral("/packages/") + kPackageName;
    const QString path =
        runSync(installer->download(url, liveDigest(kLivePackage), [&](double share) { shares << share; }));
    EXPECT_TRUE(QFile::exists(path));
    ASSERT_FALSE(shares.isEmpty());
    // The last report must be the full size. A first report of 0 would fail the loop below, so
    // reporting may begin only once some bytes have arrived.
    EXPECT_DOUBLE_EQ(shares.back(), 1.0);
    for (const double share : shares)
        EXPECT_TRUE(share > 0.0 && share <= 1.0) << share;
}

TEST_F(UpdateHttps, RefusedDownloadsKeepNothingAndOpenNothing) {
    struct RefusedCase {
        const char* name;
        QString url;
        std::optional<QString> sha256;
    };
    // The wrong digest and the missing one go with an address that works. The plain http and
    // missing package cases carry the right digest, so a digest mismatch cannot be what refuses
    // them.
    const RefusedCase cases[] = {
        {"a digest that does not match", packageUrl(), liveDigest("something else")},
        {"no digest", packageUrl(), std::nullopt},
        {"plain http", server.baseUrl().toString() + QStringLiteral("/packages/") + kPackageName,
         liveDigest(kLivePackage)},
        {"a missing package", QStringLiteral("${PACKAGES_URL}/packages/korvella_0.0.1.deb"), liveDigest(kLivePackage)},
    };
    for (const RefusedCase& c : cases) {
        writeFeed(c.url, c.sha256);
        // A new container for each case keeps the message or phase of one refusal from passing the
        // checks of the next.
        makeClient(testAuthority(), std::chrono::seconds(10));
        checkAndSettle();
        // A failed download falls back to the offer, so the user can still try again. The opened
        // list is shared by all the cases and must stay empty to the end.
        EXPECT_EQ(state().phase, UpdatePhase::available) << c.name;
        EXPECT_EQ(state().message, QString::fromLatin1(UpdateController::backgroundDownloadFailed)) << c.name;
        EXPECT_FALSE(state().installerPath) << c.name;
        EXPECT_TRUE(opened.isEmpty()) << c.name;
    }
}

// The package and its digest are the right ones, and only the list of extra authorities is empty.
// The failure thus comes from the certificate and not from the content.
TEST_F(UpdateHttps, AServerOutsideTheTrustedAuthoritiesIsRefused) {
    writeFeed(packageUrl(), liveDigest(kLivePackage));
    makeClient({}, std::chrono::seconds(10));
    checkAndSettle();
    EXPECT_EQ(state().phase, UpdatePhase::available);
    EXPECT_EQ(state().message, QString::fromLatin1(UpdateController::backgroundDownloadFailed));
}

TEST_F(UpdateHttps, AStalledTransferTimesOut) {
    writeFeed(QStringLiteral("${PACKAGES_URL}/__test/stalled-package"), liveDigest(kLivePackage));
    // The 400 ms limit has to end the transfer well before the wait in checkAndSettle gives up;
    // otherwise the phase would still be downloading.
    makeClient(testAuthority(), std::chrono::milliseconds(400));
    checkAndSettle();
    EXPECT_EQ(state().phase, UpdatePhase::available);
    EXPECT_EQ(state().message, QString::fromLatin1(UpdateController::backgroundDownloadFailed));
    // The updater is free again: the next check can download.
    writeFeed(packageUrl(), liveDigest(kLivePackage));
    // The same controller is used again, since a new one would hide a download flag left set by
    // the failure. The 400 ms limit still applies to this second download.
    checkAndSettle();
    EXPECT_EQ(state().phase, UpdatePhase::readyToInstall);
}

// The minimum of 2.0.0 is above the running 1.0.0, which turns the offer into a forced update. The
// phase is forced as soon as check() returns, so there is no background download to wait for;
// updateNow() then fetches, opens and quits within one awaited call.
TEST_F(UpdateHttps, AForcedUpdateFromTheFeedBlocksUntilInstalled) {
    writeFeed(packageUrl(), liveDigest(kLivePackage), "2.0.0");
    makeClient(testAuthority(), std::chrono::seconds(10));
    runSync(controller().check(true));
    ASSERT_EQ(state().phase, UpdatePhase::forced);
    runSync(controller().updateNow());
    EXPECT_EQ(opened.size(), 1);
    EXPECT_EQ(quits, 1);
}

// Uses its own server because the fixture always passes a feed path.
TEST(UpdateHttpsFeed, WithoutAFeedTheStandInNamesItsOwnVersion) {
    testing::KorvellaServerFixture server{QStringLiteral(KORVELLA_SERVER_BIN)};
    ASSERT_TRUE(server.start()) << server.errorString().toStdString();
    const auto reply =
        server.request("GET", QStringLiteral("/api/v1/app/version?platform=linux&channel=stable&cohort=3"));
    ASSERT_EQ(reply.status, 200);
    const Json body = Json::parse(reply.body.toStdString());
    // With latest and minimum both equal to the build's version, there is neither something newer
    // to offer nor a reason to force an update.
    EXPECT_EQ(body.at("latest_version"), KORVELLA_VERSION);
    EXPECT_EQ(body.at("min_supported_version"), KORVELLA_VERSION);

    QTemporaryDir folder;
    PreferencesStore store(folder.path());
    auto client =
        std::make_shared<ApiClient>(ClientOptions{server.baseUrl().toString()}, std::make_shared<NetworkTransport>());
    // The running version is not overridden here, so the app's own version is compared with the
    // server's, and the two must agree for the check to say upToDate.
    ProviderContainer container(std::vector<ProviderOverride>{
        appPreferencesProvider.overrideWithValue(&store),
        updateRepositoryProvider.overrideWithValue(std::make_shared<UpdateRepository>(client))});
    EXPECT_EQ(runSync(container.read(updateControllerProvider.notifier()).check(true)), UpdateStatus::upToDate);
}

} // namespace
} // namespace korvella
