/*
 * Checks what the user sees of an update: the banner's texts, the overlay that shows a banner or
 * the forced screen, and the settings card that starts a check. The fixture holds a provider
 * container whose update service asks a scripted repository. Overlay tests skip the service and
 * set the controller's state directly, while card tests run a real check whose answer, failure or
 * delay the repository decides. Results are read back from the controller's phase, the toast
 * provider and the widgets found by object name.
 */
#include "core/state/provider_container.h"
#include "core/storage/preferences_store.h"
#include "core/storage/storage_providers.h"
#include "core/time/clock.h"
#include "data/repositories/update_repository.h"
#include "features/scheduling/schedule_controls.h"
#include "features/settings/settings_blocks.h"
#include "features/updates/update_overlay.h"
#include "features/updates/update_providers.h"
#include "features/updates/update_service.h"
#include "features/updates/update_settings_card.h"
#include "shared/components/overlay/toast_controller.h"
#include "shared/components/release_notes/release_notes_view.h"
#include "support/pending_result.h"
#include "support/pump_until.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace korvella {
namespace {

// The default 1.5.0 is newer than the running 1.4.0 that the fixture sets, so it counts as an
// update; pass "1.4.0" for an answer that is up to date. Notes may be missing (nullopt), empty or
// blank, and the views treat these differently.
AppVersionInfo viewVersion(std::optional<QString> notes = std::nullopt, const char* latest = "1.5.0") {
    return AppVersionInfo({.latestVersion = QString::fromUtf8(latest),
                           .minSupportedVersion = QStringLiteral("1.0.0"),
                           .downloadUrl = QStringLiteral("https://updates.example/k.deb"),
                           .sha256 = QStringLiteral("00"),
                           .notes = std::move(notes)});
}

// By default the state carries the 1.5.0 information. Pass std::nullopt explicitly for a phase
// reached without any.
UpdateState viewState(UpdatePhase phase, std::optional<AppVersionInfo> info = viewVersion(),
                      std::optional<QString> message = std::nullopt) {
    UpdateState state;
    state.phase = phase;
    state.info = std::move(info);
    state.message = std::move(message);
    return state;
}

// One row of the banner table. An empty title or primary means that the banner has none; QString
// compares null and empty as equal, so either passes.
struct BannerCase {
    const char* name;
    UpdateState state;
    UpdateMechanism mechanism;
    const char* title;
    const char* body;
    const char* primary;
};

class UpdateBannerText : public ::testing::TestWithParam<BannerCase> {};

TEST_P(UpdateBannerText, FollowsThePhase) {
    const BannerCase& c = GetParam();
    const auto content = updateBannerContent(c.state, c.mechanism);
    // Stops here when there is no banner, as the lines below dereference the optional.
    ASSERT_TRUE(content) << c.name;
    EXPECT_EQ(content->title, QString::fromUtf8(c.title)) << c.name;
    EXPECT_EQ(content->body, QString::fromUtf8(c.body)) << c.name;
    EXPECT_EQ(content->primaryLabel, QString::fromUtf8(c.primary)) << c.name;
}

// The title names the version only when the state has its information. A message takes the place
// of the usual body but leaves title and button alone. The store mechanism changes body and
// button, and a running download has neither title nor button label.
INSTANTIATE_TEST_SUITE_P(
    Phases, UpdateBannerText,
    ::testing::Values(BannerCase{"offered", viewState(UpdatePhase::available), UpdateMechanism::windowsInstaller,
                                 "Update to 1.5.0", "A new version of Korvella is ready to install.", "Update now"},
                      BannerCase{"offered without information", viewState(UpdatePhase::available, std::nullopt),
                                 UpdateMechanism::windowsInstaller, "Update available",
                                 "A new version of Korvella is ready to install.", "Update now"},
                      BannerCase{"offered from the store", viewState(UpdatePhase::available),
                                 UpdateMechanism::storeRedirect, "Update to 1.5.0",
                                 "A new version of Korvella is available on the App Store.", "Open App Store"},
                      BannerCase{"a message replaces the body",
                                 viewState(UpdatePhase::available, viewVersion(),
                                           QString::fromLatin1(UpdateController::downloadFailed)),
                                 UpdateMechanism::windowsInstaller, "Update to 1.5.0",
                                 "The download didn't finish. Check your connection and try again.", "Update now"},
                      BannerCase{"ready", viewState(UpdatePhase::readyToInstall), UpdateMechanism::windowsInstaller,
                                 "Update to 1.5.0 ready", "Restart Korvella to finish updating.", "Restart now"},
                      BannerCase{"ready without information", viewState(UpdatePhase::readyToInstall, std::nullopt),
                                 UpdateMechanism::windowsInstaller, "Update ready",
                                 "Restart Korvella to finish updating.", "Restart now"},
                      BannerCase{"downloading", viewState(UpdatePhase::downloading), UpdateMechanism::windowsInstaller,
                                 "", "Downloading update", ""}));

// The parameterised tests are registered as Phases/UpdateBannerText, so this plain suite can carry
// the same name without mixing fixtures.
TEST(UpdateBannerText, IdleAndForcedShowNoBanner) {
    EXPECT_FALSE(updateBannerContent(UpdateState(), UpdateMechanism::windowsInstaller));
    EXPECT_FALSE(updateBannerContent(viewState(UpdatePhase::forced), UpdateMechanism::windowsInstaller));
}

TEST(UpdateProgressText, RoundsToWholePercents) {
    const QString label = QStringLiteral("Downloading update");
    // An unknown progress shows no number at all, which keeps it apart from a known 0 %.
    EXPECT_EQ(updateProgressText(label, std::nullopt), QStringLiteral("Downloading update…"));
    EXPECT_EQ(updateProgressText(label, 0.0), QStringLiteral("Downloading update… 0%"));
    EXPECT_EQ(updateProgressText(label, 0.424), QStringLiteral("Downloading update… 42%"));
    // 42.5 rounds up to 43, while 42.4 above goes down to 42.
    EXPECT_EQ(updateProgressText(label, 0.425), QStringLiteral("Downloading update… 43%"));
    EXPECT_EQ(updateProgressText(label, 1.0), QStringLiteral("Downloading update… 100%"));
}

// A repository that answers from its fields. The base gets a null argument, which is enough
// because the one call the checks make is overridden here and uses nothing of the base.
class UpdateViewRigVersions final : public UpdateRepository {
public:
    UpdateViewRigVersions()
        : UpdateRepository(nullptr) {}
    // None makes the call throw, as when the server is out of reach.
    std::optional<AppVersionInfo> answer;
    // When set, a call waits here until the test resolves it; null lets calls answer at once. It
    // must be set before the check starts, since a call looks at it only on entry.
    std::shared_ptr<test::PendingResult<void>> gate;
    QCoro::Task<AppVersionInfo> getVersionInfo(int, std::shared_ptr<CancelToken>) override {
        // The local copy keeps the pending result alive while the coroutine is suspended, even if
        // the test replaces the field meanwhile.
        if (auto held = gate) {
            auto waiting = held->wait();
            co_await waiting;
        }
        // Read after the wait, so a held call gives the answer that is set when the gate opens.
        // The exception reaches whoever awaits the task.
        if (!answer)
            throw std::runtime_error("the server cannot be reached");
        co_return *answer;
    }
};

// Gives a test a window, a preferences store in a temporary folder and a container wired to the
// scripted repository. Tests create their views as children of the window, which deletes them.
class UpdateViews : public ::testing::Test {
protected:
    void SetUp() override {
        UpdateServiceParts parts;
        parts.repository = versions;
        parts.preferences = &store;
        parts.clock = &Clock::system();
        // A fixed cohort instead of a random draw, so the outcome of a check is the same on each
        // run.
        parts.drawCohort = [] { return 0; };
        parts.runningVersion = QStringLiteral("1.4.0");
        make(UpdateMechanism::windowsInstaller, std::move(parts));
        window.resize(800, 600);
        window.show();
    }
    // Replaces the container and with it the state of its providers. The parts are taken by value,
    // so a caller can pass the same ones to a second call.
    void make(UpdateMechanism mechanism, UpdateServiceParts parts) {
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            appPreferencesProvider.overrideWithValue(&store),
            updateServiceProvider.overrideWithValue(std::make_shared<UpdateService>(std::move(parts))),
            updateMechanismProvider.overrideWithValue(mechanism)});
        // Automatic updates start switched off, whatever the default is; the switch test relies on
        // it, as its single click must turn them on.
        container->read(autoUpdateEnabledProvider.notifier()).save(false);
    }
    // Puts the controller into a phase without running a check or download. The events are
    // processed so that work posted in answer is done before the test looks at the widgets.
    void setState(const UpdateState& state) {
        container->read(updateControllerProvider.notifier()).setState(state);
        QCoreApplication::processEvents();
    }
    // No toast gives a null string, which equals the empty text that the tests use for "nothing
    // was said".
    QString toastText() const {
        const auto& toast = container->read(toastProvider);
        return toast ? toast->message() : QString();
    }
    // Searches the window's whole tree, hidden widgets included. The result is null when the name
    // is absent and also when the widget bearing it is not a W.
    template <class W> W* find(const char* name) const { return window.findChild<W*>(QString::fromLatin1(name)); }

    // The order of the members matters. The store needs the folder's path, so the folder comes
    // first. Destruction runs backwards: the window goes first with its views, which were built on
    // the container, then the container, and only then the store and the folder that it uses.
    QTemporaryDir folder;
    PreferencesStore store{folder.path()};
    std::shared_ptr<UpdateViewRigVersions> versions = std::make_shared<UpdateViewRigVersions>();
    std::unique_ptr<ProviderContainer> container;
    QWidget window;
};

TEST_F(UpdateViews, TheOverlayShowsTheBannerOrTheForcedScreenByPhase) {
    auto* overlay = new UpdateOverlay(*container, &window);
    EXPECT_EQ(overlay->shown(), nullptr);

    setState(viewState(UpdatePhase::available, viewVersion(QStringLiteral("- Faster"))));
    auto* banner = qobject_cast<UpdateBanner*>(overlay->shown());
    ASSERT_NE(banner, nullptr);
    EXPECT_LE(banner->width(), UpdateBanner::maxWidth);
    // QRect::bottom() is the last row inside the rectangle, hence the - 1: in this window of 600
    // the banner ends at 599 - edge.
    EXPECT_EQ(banner->geometry().bottom(), window.height() - 1 - UpdateBanner::edge);
    EXPECT_EQ(banner->geometry().center().x(), window.rect().center().x());
    EXPECT_NE(find<QWidget>("updateBannerDivider"), nullptr);
    EXPECT_NE(find<QWidget>("updateWhatsNewButton"), nullptr);

    setState(viewState(UpdatePhase::forced, viewVersion(QStringLiteral("- Faster"))));
    auto* forced = qobject_cast<ForcedUpdateScreen*>(overlay->shown());
    ASSERT_NE(forced, nullptr);
    EXPECT_EQ(forced->geometry(), window.rect());
    // The banner must be gone from the tree, not just covered by the forced screen.
    EXPECT_EQ(find<UpdateBanner>("updateBanner"), nullptr);
    EXPECT_EQ(find<QWidget>("updateLaterButton"), nullptr) << "a forced update has no Later";

    setState(UpdateState());
    EXPECT_EQ(overlay->shown(), nullptr);
    EXPECT_EQ(find<QWidget>("forcedUpdateScreen"), nullptr);
}

TEST_F(UpdateViews, LaterDismissesTheOffer) {
    // The window owns the overlay, so no pointer to it is kept.
    new UpdateOverlay(*container, &window);
    setState(viewState(UpdatePhase::readyToInstall));
    auto* later = find<UpdateButton>("updateLaterButton");
    ASSERT_NE(later, nullptr);
    QTest::mouseClick(later, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(container->read(updateControllerProvider).phase, UpdatePhase::idle);
    EXPECT_EQ(find<QWidget>("updateBanner"), nullptr);
}

TEST_F(UpdateViews, BlankNotesHideTheBannersNotesButNotTheForcedScreens) {
    const QString blanks = QStringLiteral("  \n\t\n ");
    new UpdateOverlay(*container, &window);
    setState(viewState(UpdatePhase::available, viewVersion(blanks)));
    EXPECT_EQ(find<QWidget>("updateBannerDivider"), nullptr);
    EXPECT_EQ(find<ReleaseNotesView>("updateBannerNotes"), nullptr);
    EXPECT_EQ(find<QWidget>("updateWhatsNewButton"), nullptr);
    setState(viewState(UpdatePhase::forced, viewVersion(blanks)));
    EXPECT_NE(find<ReleaseNotesView>("forcedUpdateNotes"), nullptr);
    // These notes are present but empty, unlike the blanks above: the optional holds a value. The
    // forced screen leaves its notes out for an empty text and keeps them for one of white space.
    setState(viewState(UpdatePhase::forced, viewVersion(QString())));
    EXPECT_EQ(find<ReleaseNotesView>("forcedUpdateNotes"), nullptr);
}

// One check from the settings card. The toast is empty where the card must stay silent.
struct CardCheckCase {
    const char* name;
    std::optional<AppVersionInfo> answer; // none: the server cannot be reached
    // The phase set before the check; anything but idle means that an update is already under way.
    UpdatePhase phaseBefore;
    const char* toast;
};

// UpdateViews already derives from Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class UpdateCardCheck : public UpdateViews, public ::testing::WithParamInterface<CardCheckCase> {};

TEST_P(UpdateCardCheck, ToastsWhatTheCheckFound) {
    const CardCheckCase& c = GetParam();
    if (c.phaseBefore != UpdatePhase::idle)
        setState(viewState(c.phaseBefore));
    auto* card = new UpdateSettingsCard(*container, &window);
    card->show();
    // Set before checkNow, because without a gate the repository may answer as soon as it is
    // called.
    versions->answer = c.answer;
    card->checkNow();
    ASSERT_TRUE(test::pumpUntil([card] { return !card->checking(); }, 5000));
    EXPECT_EQ(toastText(), QString::fromUtf8(c.toast)) << c.name;
    // Only an idle controller that learns of a version other than the running 1.4.0 moves to
    // available. With a failed or current answer it stays idle, and a download or a ready update
    // is left in its phase.
    EXPECT_EQ(container->read(updateControllerProvider).phase,
              c.phaseBefore == UpdatePhase::idle && c.answer && c.answer->latestVersion() != QStringLiteral("1.4.0")
                  ? UpdatePhase::available
                  : c.phaseBefore)
        << c.name;
}

INSTANTIATE_TEST_SUITE_P(Answers, UpdateCardCheck,
                         ::testing::Values(CardCheckCase{"up to date", viewVersion(std::nullopt, "1.4.0"),
                                                         UpdatePhase::idle, "You're on the latest version."},
                                           CardCheckCase{
                                               "server out of reach", std::nullopt, UpdatePhase::idle,
                                               "Couldn't check for updates. Check your connection and try again."},
                                           CardCheckCase{"an update is found", viewVersion(), UpdatePhase::idle, ""},
                                           CardCheckCase{"while a download runs", viewVersion(std::nullopt, "1.4.0"),
                                                         UpdatePhase::downloading, ""},
                                           CardCheckCase{"while an update is ready", viewVersion(std::nullopt, "1.4.0"),
                                                         UpdatePhase::readyToInstall, ""}));

TEST_F(UpdateViews, TheCardSaysCheckingWhileItsCheckRuns) {
    versions->gate = std::make_shared<test::PendingResult<void>>();
    versions->answer = viewVersion(std::nullopt, "1.4.0");
    auto* card = new UpdateSettingsCard(*container, &window);
    card->show();
    card->checkNow();
    EXPECT_TRUE(card->checking());
    auto* row = card->findChild<QWidget*>(QStringLiteral("checkForUpdatesRow"));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->accessibleName(), QStringLiteral("Checking…"));
    card->checkNow(); // a second tap while checking does nothing
    // One waiter shows that the second checkNow did not reach the repository.
    EXPECT_EQ(versions->gate->waiterCount(), 1u);
    versions->gate->resolve();
    ASSERT_TRUE(test::pumpUntil([card] { return !card->checking(); }, 5000));
    // Looked up again, so the test does not depend on the same row widget surviving the end of the
    // check.
    row = card->findChild<QWidget*>(QStringLiteral("checkForUpdatesRow"));
    EXPECT_EQ(row->accessibleName(), QStringLiteral("Check for updates"));
}

TEST_F(UpdateViews, ACheckOutlivesItsCard) {
    versions->gate = std::make_shared<test::PendingResult<void>>();
    versions->answer = viewVersion();
    auto* card = new UpdateSettingsCard(*container, &window);
    card->checkNow();
    // The check is suspended at the gate at this point. It must finish without touching the card,
    // so the wait below watches the controller's phase instead of the card.
    delete card;
    versions->gate->resolve();
    ASSERT_TRUE(
        test::pumpUntil([this] { return container->read(updateControllerProvider).phase != UpdatePhase::idle; }, 5000));
    EXPECT_EQ(toastText(), QString());
}

TEST_F(UpdateViews, TheAutomaticSwitchFollowsAndSavesThePreference) {
    auto* card = new UpdateSettingsCard(*container, &window);
    card->show();
    auto* row = card->findChild<SettingsSwitchRow*>(QStringLiteral("automaticUpdatesRow"));
    ASSERT_NE(row, nullptr);
    row->toggle()->click();
    QCoreApplication::processEvents();
    // The click must reach both the provider, which the views follow, and the store, which keeps
    // the choice.
    EXPECT_TRUE(container->read(autoUpdateEnabledProvider));
    EXPECT_EQ(store.getBool(QString::fromLatin1(AutoUpdate::localKey)), true);
}

TEST_F(UpdateViews, TheStoreHasNoSwitchAndABuildWithoutUpdatesNoCard) {
    UpdateServiceParts parts;
    parts.repository = versions;
    parts.preferences = &store;
    parts.clock = &Clock::system();
    make(UpdateMechanism::storeRedirect, parts);
    auto* card = new UpdateSettingsCard(*container, &window);
    EXPECT_EQ(card->findChild<QWidget*>(QStringLiteral("automaticUpdatesRow")), nullptr);
    EXPECT_NE(card->findChild<QWidget*>(QStringLiteral("checkForUpdatesRow")), nullptr);
    // Without an update mechanism the factory returns null, so its caller has to be ready for no
    // card.
    make(UpdateMechanism::none, parts);
    EXPECT_EQ(makeUpdateSettingsCard(*container), nullptr);
}

} // namespace
} // namespace korvella

namespace korvella {
namespace {

TEST_F(UpdateViews, TheForcedScreensNotesKeepClearOfItsButton) {
    auto* overlay = new UpdateOverlay(*container, &window);
    setState(viewState(UpdatePhase::forced, viewVersion(QStringLiteral("## [1.5.0]\n\n- One\n- Two\n- Three"))));
    // setState handled one round of events; another lets the layouts settle before positions are
    // compared.
    QCoreApplication::processEvents();
    auto* notes = find<ReleaseNotesView>("forcedUpdateNotes");
    auto* button = find<QWidget>("forcedUpdateButton");
    ASSERT_TRUE(notes && button && overlay->shown());
    // Both boxes are mapped to the window, since geometry() is relative to a widget's own parent
    // and the two may have different ones.
    const QRect notesBox(notes->mapTo(&window, QPoint(0, 0)), notes->size());
    const QRect buttonBox(button->mapTo(&window, QPoint(0, 0)), button->size());
    EXPECT_LE(notesBox.bottom(), buttonBox.top()) << notesBox.bottom() << " " << buttonBox.top();
    // Staying clear of the button must not come from squeezing the notes below the height their
    // content needs.
    EXPECT_GE(notes->height(), notes->contentHeightFor(notes->width()));
}

} // namespace
} // namespace korvella
