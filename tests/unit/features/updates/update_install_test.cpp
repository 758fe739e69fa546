/*
 * Runs the update controller, service and installer together, from the check through download and
 * digest verification to opening the package and quitting, then tests file naming and digest
 * checks alone. A check moves the controller's phase; with automatic updates on, an optional
 * update then downloads as detached work that settle() has to drive. The fakes record requests,
 * downloads, opened files and quits instead of touching a network or desktop. Store, timers and
 * fakes belong to the fixture and survive a rebuilt container, so settings and counts carry over
 * while the controller's state starts afresh.
 */
#include "core/network/package_download.h"
#include "core/state/provider_container.h"
#include "core/storage/preferences_store.h"
#include "core/storage/storage_providers.h"
#include "core/time/clock.h"
#include "data/repositories/update_repository.h"
#include "features/updates/update_controller.h"
#include "features/updates/update_installer.h"
#include "features/updates/update_providers.h"
#include "features/updates/update_service.h"
#include "support/manual_timers.h"
#include "support/pending_result.h"
#include "support/run_sync.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvella {
namespace {

// Begins like a PDF, unlike the script and ELF bodies further down that must stay unopened.
const QByteArray kPackageBytes = QByteArrayLiteral("%PDF-1.4 a harmless package body\n");

QString digestOf(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// The defaults make an update that is optional for the running 1.4.0 and passes verification: an
// https address, a matching digest and a minimum of 1.0.0. Pass std::nullopt for an answer without
// a digest, QString() for one whose digest is empty.
AppVersionInfo offeredVersion(std::optional<QString> sha256 = digestOf(kPackageBytes),
                              QString url = QStringLiteral("https://updates.example/pkg/korvella_1.5.0.deb"),
                              const char* minimum = "1.0.0") {
    return AppVersionInfo({.latestVersion = QStringLiteral("1.5.0"),
                           .minSupportedVersion = QString::fromUtf8(minimum),
                           .downloadUrl = std::move(url),
                           .sha256 = std::move(sha256),
                           .notes = QStringLiteral("## [1.5.0]\n- Faster")});
}

// Writes a scripted body where the real downloader would, optionally held until the test lets it go.
class FakePackageDownloader final : public PackageDownloader {
public:
    QByteArray body = kPackageBytes;
    std::exception_ptr failure;
    // When null, the download runs straight through.
    std::shared_ptr<test::PendingResult<void>> gate;
    int calls = 0;
    QString lastPath;

    // The address is ignored, so a plain http address is not refused here; that refusal has to
    // come from the code under test.
    QCoro::Task<QString> download(QUrl, QString path, std::function<void(qint64, qint64)> progress) override {
        ++calls;
        lastPath = path;
        // The local copy keeps the pending result alive while this coroutine is suspended, even if
        // the test resets the gate meanwhile.
        if (auto held = gate) {
            auto waiting = held->wait();
            co_await waiting;
        }
        if (failure)
            std::rethrow_exception(failure);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            throw PackageDownloadError("cannot write");
        file.write(body);
        // Closed before returning, so the bytes are on disk when the installer reads the file to
        // verify it.
        file.close();
        if (progress) {
            // Two reports, half and whole: for the 33 bytes of kPackageBytes, 16 of 33 and then 33
            // of 33.
            progress(body.size() / 2, body.size());
            progress(body.size(), body.size());
        }
        // The digest of what was written, not of what the server promised, so a mismatch can
        // surface.
        co_return digestOf(body);
    }
};

class ScriptedVersionRepository final : public UpdateRepository {
public:
    ScriptedVersionRepository()
        : UpdateRepository(nullptr) {}
    // Stays in place after a request, so later checks get the same answer until the test changes
    // it. Empty stands for a server that cannot be reached.
    std::optional<AppVersionInfo> answer;
    int requests = 0;
    QCoro::Task<AppVersionInfo> getVersionInfo(int, std::shared_ptr<CancelToken>) override {
        ++requests;
        if (!answer)
            throw std::runtime_error("the server cannot be reached");
        co_return *answer;
    }
};

// The real controller, service and installer over a scripted server, a fake download, a fake opener and quit.
class UpdateFlow : public ::testing::Test {
protected:
    void SetUp() override { makeContainer(UpdateMechanism::windowsInstaller); }

    // Starts a new controller as an application restart would. The lists and counters of the
    // fixture are not reset, so a test that loops over this has to allow for earlier rounds.
    void makeContainer(UpdateMechanism mechanism) {
        // The container goes first, because its overrides share the installer and service being
        // replaced.
        container.reset();
        installer.reset();
        UpdateInstallerParts parts;
        parts.downloader = downloader;
        // Records a local path, so tests can compare it directly with installerPath. The result is
        // read at the time of the call, which lets a test set opens after SetUp() has run.
        parts.opener = [this](const QUrl& url) {
            opened << url.toLocalFile();
            return opens;
        };
        parts.quit = [this] { ++quits; };
        installer = std::make_shared<UpdateInstaller>(std::move(parts));
        UpdateServiceParts service;
        service.repository = repository;
        service.preferences = &store;
        service.clock = &clock;
        service.drawCohort = [] { return 5; };
        // The version that the answers in these tests are measured against.
        service.runningVersion = QStringLiteral("1.4.0");
        // The mechanism is supplied by the test, so the installer, store and native paths can each
        // be run on one machine.
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            appPreferencesProvider.overrideWithValue(&store),
            updateServiceProvider.overrideWithValue(std::make_shared<UpdateService>(std::move(service))),
            updateInstallerProvider.overrideWithValue(installer),
            updateTimersProvider.overrideWithValue(static_cast<TimerFactory*>(&timers)),
            updateMechanismProvider.overrideWithValue(mechanism)});
    }

    // Looked up anew on each call, since makeContainer() destroys the container and a kept
    // reference would dangle.
    UpdateController& controller() { return container->read(updateControllerProvider.notifier()); }
    const UpdateState& state() { return container->read(updateControllerProvider); }
    // Ends up in the store, so the setting outlasts makeContainer().
    void setAutomatic(bool on) { container->read(autoUpdateEnabledProvider.notifier()).save(on); }
    // Forced by default because the clock stands still: after one fetched answer, an unforced
    // check would be throttled. The result is empty when the controller declines to check at all.
    std::optional<UpdateStatus> check(bool force = true) { return runSync(controller().check(force)); }
    // Lets detached work (a background download) run to its end.
    void settle() { QCoreApplication::processEvents(); }

    QTemporaryDir folder;
    PreferencesStore store{folder.path()};
    ManualClock clock{std::int64_t(1'800'000'000'000'000)};
    ManualTimers timers;
    std::shared_ptr<ScriptedVersionRepository> repository = std::make_shared<ScriptedVersionRepository>();
    std::shared_ptr<FakePackageDownloader> downloader = std::make_shared<FakePackageDownloader>();
    std::shared_ptr<UpdateInstaller> installer;
    // Declared after the store, clock and timers it holds pointers to, so it is destroyed before
    // them.
    std::unique_ptr<ProviderContainer> container;
    QStringList opened;
    bool opens = true;
    int quits = 0;
};

TEST_F(UpdateFlow, WithAutomaticUpdatesAnOptionalUpdateDownloadsUntilReady) {
    repository->answer = offeredVersion();
    EXPECT_EQ(check(), UpdateStatus::optional);
    // check() returns without waiting for the download, so the phase is not ready until the event
    // loop has run.
    settle();
    ASSERT_EQ(state().phase, UpdatePhase::readyToInstall);
    ASSERT_TRUE(state().installerPath);
    EXPECT_TRUE(QFile::exists(*state().installerPath));
    EXPECT_TRUE(state().installerPath->endsWith(QStringLiteral("/korvella_1.5.0.deb")));
    EXPECT_TRUE(opened.isEmpty()) << "nothing opens before the user asks";

    controller().restartNow();
    EXPECT_EQ(opened, QStringList{*state().installerPath});
    EXPECT_EQ(quits, 1);
}

TEST_F(UpdateFlow, WithoutAutomaticUpdatesUpdateNowDownloadsOpensAndQuits) {
    setAutomatic(false);
    repository->answer = offeredVersion();
    check();
    ASSERT_EQ(state().phase, UpdatePhase::available);
    EXPECT_EQ(downloader->calls, 0);
    // One task covers the whole way: download, verification, opening and quitting, with no
    // separate restartNow().
    runSync(controller().updateNow());
    EXPECT_EQ(downloader->calls, 1);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(quits, 1);
    // Quitting is just a counter here, so the phase left behind can be seen.
    EXPECT_EQ(state().phase, UpdatePhase::readyToInstall);
}

struct CheckAnswerCase {
    const char* name;
    // Reached by a first check with a suitable answer, not set directly.
    UpdatePhase from;
    std::optional<AppVersionInfo> answer; // none: the server cannot be reached
    UpdatePhase to;
};

class UpdateCheckAnswers : public UpdateFlow, public ::testing::WithParamInterface<CheckAnswerCase> {};

TEST_P(UpdateCheckAnswers, MoveThePhase) {
    const CheckAnswerCase& c = GetParam();
    // Otherwise an offer would go on to download and not rest at available.
    setAutomatic(false);
    if (c.from == UpdatePhase::available)
        repository->answer = offeredVersion();
    else if (c.from == UpdatePhase::forced)
        repository->answer = offeredVersion(digestOf(kPackageBytes), offeredVersion().downloadUrl(), "1.4.1");
    if (c.from != UpdatePhase::idle)
        check();
    // Stops here if the first check did not reach the starting phase, since the second would then
    // prove nothing.
    ASSERT_EQ(state().phase, c.from);
    repository->answer = c.answer;
    check();
    EXPECT_EQ(state().phase, c.to) << c.name << ": " << toString(state().phase).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateCheckAnswers,
    ::testing::Values(
        CheckAnswerCase{"an offer ends when up to date", UpdatePhase::available,
                        offeredVersion(std::nullopt, QStringLiteral("https://x/k.deb"), "1.0.0")
                            .copyWith({.latestVersion = QStringLiteral("1.4.0")}),
                        UpdatePhase::idle},
        CheckAnswerCase{"a forced update ends when supported again", UpdatePhase::forced,
                        offeredVersion().copyWith({.latestVersion = QStringLiteral("1.4.0")}), UpdatePhase::idle},
        CheckAnswerCase{"a failed check keeps a forced update", UpdatePhase::forced, std::nullopt, UpdatePhase::forced},
        CheckAnswerCase{"an unreadable version keeps a forced update", UpdatePhase::forced,
                        offeredVersion().copyWith({.latestVersion = QStringLiteral("v1.6.0")}), UpdatePhase::forced},
        CheckAnswerCase{"a failed check lifts an offer", UpdatePhase::available, std::nullopt, UpdatePhase::idle},
        CheckAnswerCase{"an offer becomes forced", UpdatePhase::available,
                        offeredVersion(digestOf(kPackageBytes), QStringLiteral("https://x/k.deb"), "1.4.1"),
                        UpdatePhase::forced},
        CheckAnswerCase{"a forced update becomes an offer", UpdatePhase::forced, offeredVersion(),
                        UpdatePhase::available}));

TEST_F(UpdateFlow, AManualCheckThatFailsSaysSo) {
    // No answer is scripted, so the repository throws; the caller learns of it from the status, as
    // the phase does not change.
    EXPECT_EQ(check(), UpdateStatus::failed);
    EXPECT_EQ(state().phase, UpdatePhase::idle);
}

TEST_F(UpdateFlow, DownloadFailuresBecomeTheBannersMessage) {
    struct FailureCase {
        const char* name;
        AppVersionInfo info;
        bool automatic;
        const char* message;
    };
    // The message depends on who started the download: automatic ones use the background text,
    // Update now the other. A missing digest and an empty one are refused just like a wrong one,
    // so a package cannot be installed without a digest to check it against.
    const FailureCase cases[] = {
        {"plain http in the background", offeredVersion(digestOf(kPackageBytes), QStringLiteral("http://x/k.deb")),
         true, UpdateController::backgroundDownloadFailed},
        {"plain http after Update now", offeredVersion(digestOf(kPackageBytes), QStringLiteral("http://x/k.deb")),
         false, UpdateController::downloadFailed},
        {"a digest that does not match", offeredVersion(digestOf("other bytes")), true,
         UpdateController::backgroundDownloadFailed},
        {"no digest", offeredVersion(std::nullopt), false, UpdateController::downloadFailed},
        {"an empty digest", offeredVersion(QString()), true, UpdateController::backgroundDownloadFailed},
    };
    for (const FailureCase& c : cases) {
        makeContainer(UpdateMechanism::windowsInstaller);
        // Set in every round, because the stored setting of the previous case survives the new
        // container.
        setAutomatic(c.automatic);
        repository->answer = c.info;
        check();
        if (!c.automatic)
            runSync(controller().updateNow());
        settle();
        // The offer remains, so the user can try again.
        EXPECT_EQ(state().phase, UpdatePhase::available) << c.name;
        EXPECT_EQ(state().message, QString::fromLatin1(c.message)) << c.name;
        EXPECT_TRUE(opened.isEmpty()) << c.name;
        EXPECT_EQ(quits, 0) << c.name;
        // An empty path means the downloader was not called in this round and there is no file to
        // look for.
        if (!downloader->lastPath.isEmpty()) {
            EXPECT_FALSE(QFile::exists(downloader->lastPath)) << c.name << ": a refused file is deleted";
        }
        // Otherwise a case that stops before downloading would be judged by the file of the case
        // before it.
        downloader->lastPath.clear();
    }
}

TEST_F(UpdateFlow, ChecksAndTheDailyTimerDoNothingWhileADownloadRunsOrIsReady) {
    // Holds the download open, so the downloading phase can be observed.
    downloader->gate = std::make_shared<test::PendingResult<void>>();
    repository->answer = offeredVersion();
    check();
    ASSERT_EQ(state().phase, UpdatePhase::downloading);
    // The fake reports progress after the gate, so nothing has arrived yet.
    EXPECT_EQ(state().progress, 0.0);
    EXPECT_EQ(repository->requests, 1);
    // Empty, not failed: the controller declined and no request was made.
    EXPECT_EQ(check(), std::nullopt);
    timers.advance(std::chrono::hours(24));
    settle();
    EXPECT_EQ(repository->requests, 1);
    EXPECT_EQ(downloader->calls, 1) << "one download of the file at a time";

    // Lets the held download resume, write its file and finish.
    downloader->gate->resolve();
    settle();
    ASSERT_EQ(state().phase, UpdatePhase::readyToInstall);
    EXPECT_EQ(check(), std::nullopt);

    // "Later", then the next check downloads again.
    controller().dismiss();
    // The whole state goes back to its defaults, installer path included, so the finished file is
    // not picked up again and the next check has to fetch it anew.
    EXPECT_EQ(state(), UpdateState());
    downloader->gate.reset();
    check();
    settle();
    EXPECT_EQ(downloader->calls, 2);
    EXPECT_EQ(state().phase, UpdatePhase::readyToInstall);
}

TEST_F(UpdateFlow, TheDailyTimerChecksForcedEveryTwentyFourHours) {
    // With the latest version equal to the running one, no download starts that would keep the
    // timer from checking.
    repository->answer = offeredVersion().copyWith({.latestVersion = QStringLiteral("1.4.0")});
    check(false);
    EXPECT_EQ(repository->requests, 1);
    timers.advance(std::chrono::hours(23));
    settle();
    EXPECT_EQ(repository->requests, 1);
    timers.advance(std::chrono::hours(1));
    settle();
    // The timers moved but the clock did not, so to the service the first check happened just now.
    // An unforced check would have been held back, and the second request shows that the timer's
    // check is forced.
    EXPECT_EQ(repository->requests, 2) << "forced: the day's throttle does not hold it back";
}

TEST_F(UpdateFlow, APackageTheDesktopDoesNotOpenIsNamedAndKept) {
    opens = false;
    repository->answer = offeredVersion();
    check();
    settle();
    // A copy, since restartNow() changes the state that the path is read from.
    const QString path = *state().installerPath;
    controller().restartNow();
    // Quitting now would close the application with no installer running. The file stays and the
    // message names it, so the user can open it by hand.
    EXPECT_EQ(quits, 0);
    EXPECT_EQ(state().phase, UpdatePhase::readyToInstall);
    EXPECT_EQ(state().message, UpdateController::notOpenedMessage(path));
    EXPECT_TRUE(QFile::exists(path));
}

TEST_F(UpdateFlow, APackageChangedAfterItsCheckIsNeitherOpenedNorKept) {
    repository->answer = offeredVersion();
    check();
    settle();
    const QString path = *state().installerPath;
    QFile file(path);
    // Appending leaves the beginning of the package as it was, so the change shows in the digest
    // and not in the first bytes.
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("swapped");
    file.close();
    // The digest is verified again right before opening. The first check, made after the download,
    // says nothing about what happened to the file while it waited.
    controller().restartNow();
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(quits, 0);
    EXPECT_FALSE(QFile::exists(path));
    // Back to an offer, because the file is gone and has to be downloaded again.
    EXPECT_EQ(state().phase, UpdatePhase::available);
    EXPECT_EQ(state().message, QString::fromLatin1(UpdateController::packageChanged));
}

TEST_F(UpdateFlow, NothingDownloadedThatCouldRunAProgramIsOpened) {
    // The digest matches in both rounds, so verification passes and it is the content that keeps
    // the file closed. The ELF text is split after \x7f because the E that follows is a hex digit
    // and would be read as part of the escape.
    for (const QByteArray& program :
         {QByteArrayLiteral("#!/bin/sh\necho hi\n"), QByteArrayLiteral("\x7f"
                                                                       "ELF\x02\x01\x01")}) {
        makeContainer(UpdateMechanism::windowsInstaller);
        downloader->body = program;
        repository->answer = offeredVersion(digestOf(program), QStringLiteral("https://x/korvella-update"));
        check();
        settle();
        ASSERT_EQ(state().phase, UpdatePhase::readyToInstall);
        controller().restartNow();
        EXPECT_TRUE(opened.isEmpty());
        EXPECT_EQ(quits, 0);
        EXPECT_TRUE(state().message && state().message->contains(*state().installerPath));
    }
}

TEST_F(UpdateFlow, WithoutAMechanismNothingIsChecked) {
    makeContainer(UpdateMechanism::none);
    repository->answer = offeredVersion();
    // Empty, as when a download is running: the controller does not ask the server, by hand or by
    // timer.
    EXPECT_EQ(check(), std::nullopt);
    EXPECT_EQ(repository->requests, 0);
    timers.advance(std::chrono::hours(48));
    EXPECT_EQ(repository->requests, 0);
}

TEST_F(UpdateFlow, TheStoreAndNativeMechanismsSayWhenTheyCannotHandOver) {
    makeContainer(UpdateMechanism::storeRedirect);
    repository->answer = offeredVersion();
    check();
    // Automatic updates are on here, yet nothing is downloaded: this mechanism waits for the user.
    EXPECT_EQ(state().phase, UpdatePhase::available) << "the store always asks first";
    // The fixture supplies a downloader, an opener and a quit function; with just these the
    // hand-over to the store fails, and the user must be told.
    runSync(controller().updateNow());
    EXPECT_EQ(state().message, QString::fromLatin1(UpdateController::storeFailed));

    makeContainer(UpdateMechanism::nativeUpdater);
    repository->answer = offeredVersion(digestOf(kPackageBytes), offeredVersion().downloadUrl(), "1.4.1");
    check();
    runSync(controller().updateNow());
    // A failed hand-over does not soften a forced update into an offer.
    EXPECT_EQ(state().phase, UpdatePhase::forced);
    EXPECT_EQ(state().message, QString::fromLatin1(UpdateController::updaterFailed));
}

TEST_F(UpdateFlow, AutomaticUpdatesAreKeptLocally) {
    // On while nothing is stored.
    EXPECT_TRUE(container->read(autoUpdateEnabledProvider));
    setAutomatic(false);
    EXPECT_EQ(store.getBool(QString::fromLatin1(AutoUpdate::localKey)), false);
    makeContainer(UpdateMechanism::windowsInstaller);
    // The new container has its value from the store, as after a restart.
    EXPECT_FALSE(container->read(autoUpdateEnabledProvider));
}

struct FileNameCase {
    const char* url;
    const char* name;
};

class UpdateFileName : public ::testing::TestWithParam<FileNameCase> {};

TEST_P(UpdateFileName, IsTheLastSafeSegmentOrTheDefault) {
    EXPECT_EQ(UpdateInstaller::installerFileName(QUrl(QString::fromUtf8(GetParam().url))),
              QString::fromUtf8(GetParam().name))
        << GetParam().url;
}

// The name becomes part of a local path, so a segment that could lead elsewhere gives way to the
// default. Decoded, ..%2F..%2Fbashrc is ../../bashrc, and a%5Cb.deb contains a backslash. Names of
// nothing but dots, a space (%20) and a non-ASCII letter (%C3%B6) are refused as well. The query
// is not part of the name, and a leading dot alone is accepted.
INSTANTIATE_TEST_SUITE_P(
    Urls, UpdateFileName,
    ::testing::Values(FileNameCase{"https://x/pkg/korvella_1.5.0_amd64.deb", "korvella_1.5.0_amd64.deb"},
                      FileNameCase{"https://x/pkg/Korvella-1.5.0.tar.gz?token=1", "Korvella-1.5.0.tar.gz"},
                      FileNameCase{"https://x/pkg/", "KorvellaSetup.exe"},
                      FileNameCase{"https://x/pkg/..", "KorvellaSetup.exe"},
                      FileNameCase{"https://x", "KorvellaSetup.exe"},
                      FileNameCase{"https://x/pkg/...", "KorvellaSetup.exe"},
                      FileNameCase{"https://x/pkg/..%2F..%2Fbashrc", "KorvellaSetup.exe"},
                      FileNameCase{"https://x/pkg/a%5Cb.deb", "KorvellaSetup.exe"},
                      FileNameCase{"https://x/pkg/k%20v.deb", "KorvellaSetup.exe"},
                      FileNameCase{"https://x/pkg/k%C3%B6.deb", "KorvellaSetup.exe"},
                      FileNameCase{"https://x/pkg/.hidden", ".hidden"}));

TEST(UpdateDigest, ADigestMatchesInAnyCaseAndNoneNeverMatches) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("pkg.deb"));
    // The file closes when the lambda returns, so the bytes are written out before verification
    // reads them.
    const auto write = [&] {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kPackageBytes);
    };
    write();
    // digestOf() gives lower-case hex; upper case and a leading space must match too.
    EXPECT_NO_THROW(UpdateInstaller::verifySha256(path, digestOf(kPackageBytes).toUpper()));
    EXPECT_NO_THROW(UpdateInstaller::verifySha256(path, QStringLiteral(" ") + digestOf(kPackageBytes)));
    EXPECT_TRUE(QFile::exists(path));
    for (const std::optional<QString>& wrong :
         {std::optional<QString>(), std::optional<QString>(QString()), std::optional<QString>(digestOf("x"))}) {
        // Written again in each round, because a failed verification deletes the file.
        write();
        try {
            UpdateInstaller::verifySha256(path, wrong);
            ADD_FAILURE() << "accepted";
        } catch (const UpdateInstallerException& error) {
            // The same message for all three, though in the first two there was no digest to
            // compare with.
            EXPECT_EQ(error.message(), QStringLiteral("Update integrity check failed (SHA-256 mismatch)."));
        }
        EXPECT_FALSE(QFile::exists(path));
    }
}

} // namespace
} // namespace korvella
