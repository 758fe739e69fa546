/*
 * Checks the state behind the shell: theme tokens, the theme choice and its sync, the detail
 * panel's width and content, the collapsed sidebar, and the messages of the sign-in fields. The
 * stateful tests build a ShellContainer, act through a provider's notifier, then compare the
 * provider's value with the local store and with the writes the fake repository recorded.
 * putOutcomes scripts how the next writes end, and held reads or writes let a test place a second
 * action in the middle of the first. runSync drives a task to its end, while processEvents lets
 * work that nobody awaits finish. Validators are plain functions and need no container.
 */
#include "app/app_theme.h"
#include "app/shell/detail_panel.h"
#include "app/shell/panel_flags.h"
#include "app/theme_mode.h"
#include "features/auth/auth_validators.h"
#include "shared/components/overlay/toast_controller.h"
#include "support/log_capture.h"
#include "support/manual_timers.h"
#include "support/run_sync.h"
#include "support/shell_fakes.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace korvella {
namespace {

using ShellStateOutcome = test::FakeUserRepository::Outcome;

TEST(AppTheme, TokensOfBothThemes) {
    const AppTheme light = AppTheme::light();
    const AppTheme dark = AppTheme::dark();
    // Two themes built separately compare equal, so equality goes by the tokens and not by
    // identity.
    EXPECT_EQ(light, AppTheme::light());
    EXPECT_EQ(dark.theme.colors.background, QColor(0x1C, 0x1A, 0x19));
    EXPECT_EQ(dark.pageBackground, QColor(0x1C, 0x1A, 0x19));
    EXPECT_EQ(dark.theme.colors.textPrimary, QColor(0xFD, 0xFB, 0xF6));
    EXPECT_EQ(light.inputs.focusedBorder, QColor(0xE2, 0x72, 0x5B));
    EXPECT_EQ(light.inputs.focusedWidth, 2);
    EXPECT_EQ(light.inputs.fill, QColor(0xEE, 0xE7, 0xDA));
    EXPECT_EQ(dark.inputs.fill, QColor(0x20, 0x1D, 0x1B));
    // 18 of 255 is about 7 % opacity.
    EXPECT_EQ(light.scheme.outline.alpha(), 18);
    EXPECT_GT(light.scheme.outlineVariant.alpha(), light.scheme.outline.alpha());
    // No border without focus: the resting field draws only its fill.
    EXPECT_TRUE(light.styleSheet().contains(
        QStringLiteral("QLineEdit[frame=\"true\"] { background: rgba(238, 231, 218, 255); color: "
                       "rgba(28, 26, 25, 255); border: 2px solid transparent;")));
    // The focused border is as wide as the transparent one at rest, 2px, so focus changes the
    // colour without moving the text. 226, 114, 91 is the focusedBorder checked above, 0xE2, 0x72,
    // 0x5B.
    EXPECT_TRUE(light.styleSheet().contains(
        QStringLiteral("QLineEdit[frame=\"true\"]:focus { border: 2px solid rgba(226, 114, 91, 255); }")));
}

TEST(ThemeMode, StoredTextsAndTheSystemChoice) {
    // The match is exact and case-sensitive: "Dark" and the unknown "auto" both fall back to the
    // system's choice instead of failing.
    EXPECT_EQ(themePreferenceFromText(QStringLiteral("dark")), ThemePreference::dark);
    EXPECT_EQ(themePreferenceFromText(QStringLiteral("Dark")), ThemePreference::system);
    EXPECT_EQ(themePreferenceFromText(QStringLiteral("auto")), ThemePreference::system);
    // The second argument says whether the system is dark. It decides only for the system
    // preference; an explicit light stays light on a dark system.
    EXPECT_EQ(resolveBrightness(ThemePreference::system, true), Brightness::dark);
    EXPECT_EQ(resolveBrightness(ThemePreference::light, true), Brightness::light);
}

// A choice goes to the provider, the local store and the server. If the server refuses it, the
// first two return to the value before; a queued write counts as accepted and keeps the new one.
TEST(ThemeMode, SwitchingWritesBothCopiesAndAFailedServerWriteReverts) {
    test::ShellContainer s;
    auto& notifier = s.container->read(themeModeProvider.notifier());
    runSync(notifier.setThemeMode(ThemePreference::dark));
    EXPECT_EQ(s.container->read(themeModeProvider), ThemePreference::dark);
    EXPECT_EQ(s.store->getString(QStringLiteral("theme_mode")), QStringLiteral("dark"));
    EXPECT_EQ(s.repository->puts.back(), (Json{{"theme_mode", "dark"}}));

    test::ScopedLogCapture log;
    // Applies to the next write. The write above had no scripted outcome and succeeded.
    s.repository->putOutcomes = {ShellStateOutcome::fail};
    runSync(notifier.setThemeMode(ThemePreference::light));
    // Dark is the value from the successful write above, so the revert goes back to the last
    // choice and not to the default.
    EXPECT_EQ(s.container->read(themeModeProvider), ThemePreference::dark);
    EXPECT_EQ(s.store->getString(QStringLiteral("theme_mode")), QStringLiteral("dark"));
    EXPECT_TRUE(log.containsPart(QStringLiteral("[ThemeNotifier] Server sync failed, reverting: ")));

    s.repository->putOutcomes = {ShellStateOutcome::queued};
    runSync(notifier.setThemeMode(ThemePreference::light));
    EXPECT_EQ(s.container->read(themeModeProvider), ThemePreference::light) << "a queued write is delivered later";
}

TEST(ThemeMode, AFailedServerWriteShowsTheSaveToastWhoseRetrySendsTheSameChoice) {
    test::ShellContainer s;
    auto& notifier = s.container->read(themeModeProvider.notifier());
    runSync(notifier.setThemeMode(ThemePreference::light));
    EXPECT_FALSE(s.container->read(toastProvider));

    test::ScopedLogCapture log;
    s.repository->putOutcomes = {ShellStateOutcome::fail};
    runSync(notifier.setThemeMode(ThemePreference::dark));
    EXPECT_EQ(s.container->read(themeModeProvider), ThemePreference::light) << "flipped back";
    EXPECT_EQ(s.store->getString(QStringLiteral("theme_mode")), QStringLiteral("light"));
    // Taken by value, so the toast and its action stay usable when the provider's toast changes
    // during the retry.
    const std::optional<Toast> toast = s.container->read(toastProvider);
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->message(),
              QStringLiteral("Couldn't save that change \u2014 check your connection and try again."));
    EXPECT_EQ(toast->tone(), ToastTone::error);
    EXPECT_EQ(toast->action().kind(), ToastAction::Kind::retry);
    EXPECT_EQ(toast->action().label(), QStringLiteral("Retry"));
    EXPECT_EQ(toast->duration(), std::chrono::milliseconds(4000));

    // Counted from here, so that the check below sees just the retry's write, whatever was
    // recorded before it.
    const std::size_t putsBefore = s.repository->puts.size();
    // The callback starts the write without handing back anything to await; the processEvents
    // after it lets the write finish. The scripted failure is used up, so this attempt succeeds.
    toast->action().callback()();
    QCoreApplication::processEvents();
    ASSERT_EQ(s.repository->puts.size(), putsBefore + 1);
    EXPECT_EQ(s.repository->puts.back(), (Json{{"theme_mode", "dark"}}));
    EXPECT_EQ(s.container->read(themeModeProvider), ThemePreference::dark);
    EXPECT_EQ(s.store->getString(QStringLiteral("theme_mode")), QStringLiteral("dark"));

    // The toast is cleared first, so one found at the end could only come from the queued write.
    s.container->read(toastProvider.notifier()).dismiss();
    s.repository->putOutcomes = {ShellStateOutcome::queued};
    runSync(notifier.setThemeMode(ThemePreference::light));
    EXPECT_FALSE(s.container->read(toastProvider)) << "a queued write is no failure";
}

TEST(ThemeMode, AChoiceMadeWhileTheLoadRunsOutlivesTheServerCopy) {
    test::ShellContainer s;
    auto& notifier = s.container->read(themeModeProvider.notifier());
    QCoreApplication::processEvents(); // the load the first read starts is over
    s.repository->stored = Json{{"theme_mode", "light"}};
    // Keeps the load waiting for its answer, which makes room for the user's choice between
    // request and reply.
    s.repository->holdGets = true;
    // The task starts running when it is called and stops at the held read; it is kept so that it
    // can be awaited after the release.
    auto load = notifier.load();
    runSync(notifier.setThemeMode(ThemePreference::dark));
    // The server's "light" arrives after the user chose dark. A load that applied its answer
    // blindly would overwrite the newer choice in both the provider and the store.
    s.repository->releaseGet();
    runSync(std::move(load));
    EXPECT_EQ(s.container->read(themeModeProvider), ThemePreference::dark);
    EXPECT_EQ(s.store->getString(QStringLiteral("theme_mode")), QStringLiteral("dark"));
}

TEST(ThemeMode, AnEarlierWriteThatFailsLateNeitherUndoesALaterChoiceNorOffersARetry) {
    test::ShellContainer s;
    auto& notifier = s.container->read(themeModeProvider.notifier());
    QCoreApplication::processEvents(); // the load the first read starts is over
    // The first write is held open and the second would succeed at once, so only the queueing of
    // writes can keep the second from being sent.
    s.repository->putOutcomes = {ShellStateOutcome::hold, ShellStateOutcome::ok};
    auto first = notifier.setThemeMode(ThemePreference::dark);
    auto second = notifier.setThemeMode(ThemePreference::light);
    QCoreApplication::processEvents();
    EXPECT_EQ(s.repository->puts.size(), 1u) << "the writes reach the server one after another";
    // Ends the held write, after which the second goes out: one recorded write before this line,
    // two at the end.
    s.repository->release(true);
    runSync(std::move(first));
    runSync(std::move(second));
    // The earlier write's end must not touch what the later choice set: provider, store and last
    // write all say light, and no toast offers to send the outdated dark again.
    EXPECT_EQ(s.container->read(themeModeProvider), ThemePreference::light);
    EXPECT_EQ(s.store->getString(QStringLiteral("theme_mode")), QStringLiteral("light"));
    EXPECT_FALSE(s.container->read(toastProvider));
    ASSERT_EQ(s.repository->puts.size(), 2u);
    EXPECT_EQ(s.repository->puts.back(), (Json{{"theme_mode", "light"}}));
}

TEST(DetailPanelWidth, ClampsToTheLimitsAndSavesOncePerChange) {
    // Declared before the container, which holds a bare pointer to it, so the timers are destroyed
    // after their user.
    ManualTimers timers;
    test::ShellContainer s(QStringLiteral("u1"),
                           {shellTimersProvider.overrideWithValue(static_cast<TimerFactory*>(&timers))});
    auto& width = s.container->read(detailPanelWidthProvider.notifier());
    EXPECT_EQ(s.container->read(detailPanelWidthProvider), 320);
    struct Case {
        double requested, maximum, expected;
    };
    // 100 is raised to the lower limit of 280, 2000 is cut to the maximum passed with it, 600, and
    // 450 fits under 900 and stays. The three changes follow each other with no time passing, so
    // they share one delayed save.
    for (const Case& c : {Case{100, 600, 280}, Case{2000, 600, 600}, Case{450, 900, 450}}) {
        width.setWidth(c.requested, c.maximum);
        EXPECT_EQ(s.container->read(detailPanelWidthProvider), c.expected);
    }
    timers.advance(std::chrono::milliseconds(299));
    EXPECT_EQ(s.store->getDouble(QStringLiteral("detail_panel_width")), std::nullopt)
        << "saved 300 ms after the last change";
    // The 300th millisecond writes 450, the last of the three widths; the earlier two never reach
    // the store.
    timers.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(s.store->getDouble(QStringLiteral("detail_panel_width")), 450);
    width.setWidth(450, 900);
    EXPECT_EQ(timers.activeCount(), 0u) << "the width already held does not restart the save";
    // A stored width is limited as well when it is loaded: 5000 comes back as 900, the maximum
    // given to the last setWidth.
    s.store->setDouble(QStringLiteral("detail_panel_width"), 5000);
    width.load();
    EXPECT_EQ(s.container->read(detailPanelWidthProvider), 900);
}

TEST(DetailPanel, OpeningShowsThePanelAndTheActiveTaskNeedsItVisible) {
    test::ShellContainer s;
    ProviderContainer& c = *s.container;
    // Hidden first, so that openTask has to show the panel itself.
    c.read(detailPanelVisibleProvider.notifier()).setFalse();
    DetailPanel::openTask(c, QStringLiteral("t1"));
    EXPECT_TRUE(c.read(detailPanelVisibleProvider));
    EXPECT_EQ(c.read(activeDetailPanelTaskIdProvider), QStringLiteral("t1"));
    // Hiding empties the active task id but leaves the content at t1. The id depends on both the
    // content and the visibility, so code that highlights the open task sees none while the panel
    // is hidden.
    c.read(detailPanelVisibleProvider.notifier()).toggle();
    EXPECT_FALSE(c.read(activeDetailPanelTaskIdProvider));
    EXPECT_EQ(c.read(detailPanelContentProvider), DetailPanelContent::task(QStringLiteral("t1")));
    DetailPanel::clear(c);
    EXPECT_EQ(c.read(detailPanelContentProvider), DetailPanelContent::todayNote());
    EXPECT_FALSE(c.read(detailPanelVisibleProvider)) << "clearing keeps the visibility";
    // The label depends on the route as well as the content: the same task reads "Back to note"
    // under /tasks/today and "Close task" under /notes. Today's note has nothing to go back to and
    // gives an empty label.
    EXPECT_EQ(DetailPanelView::backLabel(DetailPanelContent::task(QStringLiteral("t")), QStringLiteral("/tasks/today")),
              QStringLiteral("Back to note"));
    EXPECT_EQ(DetailPanelView::backLabel(DetailPanelContent::task(QStringLiteral("t")), QStringLiteral("/notes")),
              QStringLiteral("Close task"));
    EXPECT_TRUE(DetailPanelView::backLabel(DetailPanelContent::todayNote(), QStringLiteral("/notes")).isEmpty());
}

TEST(SidebarCollapsed, TheToggleIsStoredLocallyOnly) {
    test::ShellContainer s;
    // toggle() returns the new state, here collapsed.
    EXPECT_TRUE(s.container->read(sidebarStateProvider.notifier()).toggle());
    EXPECT_EQ(s.store->getBool(QStringLiteral("sidebar_collapsed")), true);
    EXPECT_TRUE(s.repository->puts.empty());
    // A second container stands for the next start. Its store is filled by hand, and load() has to
    // bring the flag from there into the provider.
    test::ShellContainer restarted;
    restarted.store->setBool(QStringLiteral("sidebar_collapsed"), true);
    restarted.container->read(sidebarStateProvider.notifier()).load();
    EXPECT_TRUE(restarted.container->read(sidebarStateProvider));
}

// The validators share one signature, so a plain function pointer lets a single table cover them
// all.
struct ValidatorCase {
    std::optional<QString> (*check)(const QString&);
    const char* input;
    const char* message; // nullptr: passes
};

class Validators : public ::testing::TestWithParam<ValidatorCase> {};

TEST_P(Validators, GiveTheFieldMessage) {
    const ValidatorCase& c = GetParam();
    const auto message = c.check(QString::fromUtf8(c.input));
    // A validator returns no value for accepted input. When a message is expected but none comes,
    // value_or turns it into an empty text, so the test reports a mismatch instead of reading an
    // empty optional.
    if (!c.message)
        EXPECT_FALSE(message) << c.input;
    else
        EXPECT_EQ(message.value_or(QString()), QString::fromUtf8(c.message)) << c.input;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Validators,
    ::testing::Values(
        ValidatorCase{authValidators::email, "", "Please enter your email"},
        ValidatorCase{authValidators::email, " a@b.co", "Please enter a valid email"},
        ValidatorCase{authValidators::email, "a@b", "Please enter a valid email"},
        ValidatorCase{authValidators::email, "a@b.co", nullptr},
        ValidatorCase{authValidators::signInPassword, "", "Please enter your password"},
        ValidatorCase{authValidators::displayName, "", "Please enter your name"},
        ValidatorCase{authValidators::displayName, "A", "Name must be at least 2 characters"},
        ValidatorCase{authValidators::displayName, " A", nullptr},
        ValidatorCase{authValidators::newPassword, "", "Please enter a password"},
        ValidatorCase{authValidators::newPassword, "abc1", "Password must be at least 8 characters"},
        ValidatorCase{authValidators::newPassword, "abcdefgh", "Password must include at least one number"},
        ValidatorCase{authValidators::newPassword, "12345678", "Password must include at least one letter"},
        ValidatorCase{authValidators::newPassword, "abcdefg1", nullptr},
        ValidatorCase{authValidators::serverUrl, "", "Server URL is required"}));

TEST(Validators, ServerUrlNeedsASchemeAndAnAuthority) {
    EXPECT_TRUE(authValidators::serverUrl(QStringLiteral("no scheme here")));
    EXPECT_TRUE(authValidators::serverUrl(QStringLiteral("localhost")));
    EXPECT_TRUE(authValidators::serverUrl(QStringLiteral("https://")));
    EXPECT_FALSE(authValidators::serverUrl(QStringLiteral("http://localhost:8787")));
    EXPECT_FALSE(authValidators::serverUrl(QStringLiteral("ftp://example.com")));
    EXPECT_EQ(authValidators::confirmPassword(QStringLiteral("abc"), QStringLiteral("abd")),
              QStringLiteral("Passwords do not match"));
    // The confirmation is the first argument. An empty one is reported as missing before the two
    // are compared, though it differs from "abd" as well.
    EXPECT_EQ(authValidators::confirmPassword(QString(), QStringLiteral("abd")),
              QStringLiteral("Please confirm your password"));
}

} // namespace
} // namespace korvella
