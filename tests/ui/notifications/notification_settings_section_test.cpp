/*
 * Checks the notification settings by tapping the real widgets and then looking in three places:
 * the providers' values, the updates sent to the user repository, and the rows as they are drawn
 * afterwards. The rig loads the preferences first and builds the section over the same container,
 * so a tap runs through a provider to the repository and comes back as a changed row. Rows are
 * found by object name and chips by label. Since a change can redraw rows, widgets are looked up
 * again after each settle, and the events have to be processed before anything is checked.
 */
#include "core/platform/fake_notification_backend.h"
#include "core/services/notification_service.h"
#include "core/services/service_providers.h"
#include "features/calendar/calendar_event_providers.h"
#include "features/notifications/notification_preferences.h"
#include "features/notifications/notification_settings_section.h"
#include "features/scheduling/schedule_controls.h"
#include "features/settings/settings_blocks.h"
#include "shared/components/overlay/toast_controller.h"
#include "support/run_sync.h"
#include "support/shell_fakes.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace korvella {
namespace {

// The section over a signed-in user's preferences, with or without a connected calendar.
struct NotificationSectionRig {
    // The reads start the loads before the section exists, and processing the events lets them
    // finish, so the section is built over loaded values. `more` lets a test put further overrides
    // into the container, which is possible just at its creation.
    explicit NotificationSectionRig(bool calendar = false, std::vector<ProviderOverride> more = {})
        : shell(QStringLiteral("u1"), withCalendar(calendar, std::move(more))) {
        (void)shell.container->read(taskReminderNotificationsProvider);
        (void)shell.container->read(defaultReminderOffsetsProvider);
        (void)shell.container->read(deadlineReminderSettingsProvider);
        QCoreApplication::processEvents(); // the first loads
        section = std::make_unique<NotificationSettingsSection>(*shell.container);
        section->resize(560, 900);
        section->show();
    }
    static std::vector<ProviderOverride> withCalendar(bool calendar, std::vector<ProviderOverride> more) {
        more.push_back(googleCalendarConnectedProvider.overrideWithValue(AsyncValue<bool>::data(calendar)));
        return more;
    }
    ProviderContainer& c() { return *shell.container; }
    // Lets the writes and the rebuild after them run.
    void settle() {
        // One pass is not enough: a finished write can queue the notification, and that in turn
        // the rebuild, each for a later pass.
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    }
    QWidget* row(const char* name) const { return section->findChild<QWidget*>(QString::fromLatin1(name)); }
    // Null when the row is missing, is not a row of chips or has no such chip. `tap` turns that
    // null into a test failure.
    ReminderChip* chip(const char* rowName, const char* label) const {
        auto* chips = qobject_cast<ReminderChipRow*>(row(rowName));
        return chips ? chips->chip(QString::fromUtf8(label)) : nullptr;
    }
    void tap(QWidget* w) {
        // The assert leaves this helper but not the test that called it, so a test goes on after a
        // missing widget.
        ASSERT_TRUE(w);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        settle();
    }
    QStringList rowOrder() const {
        QStringList names;
        for (QWidget* w : section->findChildren<QWidget*>()) {
            // Keeps the named widgets exactly two levels below the section, which are the rows;
            // deeper ones, such as the chips, are passed over. `isVisibleTo` leaves out hidden
            // rows without asking whether the window itself is on screen.
            if (w->isVisibleTo(section.get()) && !w->objectName().isEmpty() && w->parentWidget() &&
                w->parentWidget()->parentWidget() == section.get())
                names << w->objectName();
        }
        return names;
    }

    test::ShellContainer shell;
    // Declared after the shell so that it is destroyed first: the section works on the shell's
    // container, which has to outlive it.
    std::unique_ptr<NotificationSettingsSection> section;
};

TEST(NotificationSettingsSectionView, RowsInOrderWithTheEventRowsOnlyWhileTheCalendarIsConnected) {
    const QStringList common{"taskReminders", "defaultReminders", "deadlineReminders", "deadlineDays",
                             "deadlineTime",  "overdueAlerts",    "completionSounds"};
    NotificationSectionRig without(false);
    EXPECT_EQ(without.rowOrder(), common + QStringList({"note"}));
    // The dividers stand between rows and the note has none. Seven rows give six, and the two
    // event rows make it nine rows and eight dividers, which is `common.size() + 1`.
    EXPECT_EQ(without.section->findChildren<SettingsDivider*>().size(), common.size() - 1);

    NotificationSectionRig with(true);
    EXPECT_EQ(with.rowOrder(), common + QStringList({"eventReminders", "eventOffset", "note"}));
    EXPECT_EQ(with.section->findChildren<SettingsDivider*>().size(), common.size() + 1);
    EXPECT_TRUE(with.chip("eventOffset", "10m")->selected()) << "the default event offset";
}

TEST(NotificationSettingsSectionView, DefaultReminderChipsToggleInAscendingOrderAndIgnoreTapsWhileOff) {
    NotificationSectionRig rig;
    rig.tap(rig.chip("defaultReminders", "1 day"));
    // Offsets are in minutes before the time, so "1 day" is 1440 and "At time" is 0, which is
    // selected from the start. The 15 tapped next lands between the two, in order of value and not
    // of tapping.
    EXPECT_EQ(rig.c().read(defaultReminderOffsetsProvider), (QList<qint64>{0, 1440}));
    rig.tap(rig.chip("defaultReminders", "15m"));
    EXPECT_EQ(rig.c().read(defaultReminderOffsetsProvider), (QList<qint64>{0, 15, 1440}));
    rig.tap(rig.chip("defaultReminders", "1 day"));
    EXPECT_EQ(rig.c().read(defaultReminderOffsetsProvider), (QList<qint64>{0, 15}));
    EXPECT_TRUE(rig.chip("defaultReminders", "15m")->selected());
    rig.tap(rig.chip("defaultReminders", "At time"));
    rig.tap(rig.chip("defaultReminders", "15m"));
    EXPECT_TRUE(rig.c().read(defaultReminderOffsetsProvider).isEmpty()) << "an empty list is saved";
    // The empty list is sent as an empty array. Leaving the key out would not tell the server that
    // the last reminder was removed.
    EXPECT_EQ(rig.shell.repository->puts.back(), (Json{{"default_reminder_offsets", Json::array()}}));

    auto* reminders = rig.row("taskReminders")->findChild<ScheduleSwitch*>();
    ASSERT_TRUE(reminders);
    reminders->click();
    rig.settle();
    EXPECT_FALSE(rig.c().read(taskReminderNotificationsProvider));
    // Looked up after the switch was turned off, so this is the chip as it stands now.
    ReminderChip* chip = rig.chip("defaultReminders", "30m");
    ASSERT_TRUE(chip);
    EXPECT_FALSE(chip->chipEnabled());
    rig.tap(chip);
    EXPECT_TRUE(rig.c().read(defaultReminderOffsetsProvider).isEmpty()) << "a disabled chip does nothing";
}

TEST(NotificationSettingsSectionView, AFifthDeadlineDayIsRefusedWithAWarning) {
    NotificationSectionRig rig;
    // Days 0 and 1 are selected from the start, so these two taps fill the four places: 0, 1, 2,
    // 7.
    rig.tap(rig.chip("deadlineDays", "2 days"));
    rig.tap(rig.chip("deadlineDays", "1 week"));
    EXPECT_EQ(rig.c().read(deadlineReminderSettingsProvider).daysBefore, (QList<qint64>{0, 1, 2, 7}));
    EXPECT_EQ(rig.shell.repository->puts.back(), Json::parse(R"({"deadline_reminder_days_before": [0, 1, 2, 7]})"));
    // Kept so that the refused tap can be shown to send nothing, besides leaving the value alone.
    const std::size_t sent = rig.shell.repository->puts.size();

    rig.tap(rig.chip("deadlineDays", "3 days"));
    EXPECT_EQ(rig.c().read(deadlineReminderSettingsProvider).daysBefore, (QList<qint64>{0, 1, 2, 7}));
    EXPECT_EQ(rig.shell.repository->puts.size(), sent);
    const std::optional<Toast> toast = rig.c().read(toastProvider);
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->message(), QStringLiteral("Choose up to 4 reminder days."));
    EXPECT_EQ(toast->tone(), ToastTone::warning);

    // The limit holds for adding alone; with four days chosen, one can still be taken away.
    rig.tap(rig.chip("deadlineDays", "Day of"));
    EXPECT_EQ(rig.c().read(deadlineReminderSettingsProvider).daysBefore, (QList<qint64>{1, 2, 7}));
}

TEST(NotificationSettingsSectionView, ThePickedDeadlineTimeIsSavedAndADismissalSavesNothing) {
    NotificationSectionRig rig;
    std::optional<std::pair<int, int>> answer;
    std::pair<int, int> shown;
    // Stands in for the time dialog and replies at once. `answer` is captured by reference: while
    // it is empty the picker acts as dismissed, and setting it later changes the next reply.
    rig.section->setTimePicker([&](QWidget*, int hour, int minute, auto reply) {
        shown = {hour, minute};
        reply(answer);
    });
    auto* button = rig.row("deadlineTime")->findChild<ReminderTimeButton*>();
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text(), QStringLiteral("9:00 AM"));

    rig.tap(button);
    EXPECT_EQ(shown, (std::pair<int, int>{9, 0}));
    EXPECT_TRUE(rig.shell.repository->puts.empty()) << "dismissed";

    answer = std::pair<int, int>{7, 5};
    rig.tap(rig.row("deadlineTime")->findChild<ReminderTimeButton*>());
    ASSERT_FALSE(rig.shell.repository->puts.empty());
    // The time is sent as hours, minutes and seconds with leading zeros, while the button shows
    // the same value as "7:05 AM".
    EXPECT_EQ(rig.shell.repository->puts.back(), (Json{{"deadline_reminder_time", "07:05:00"}}));
    EXPECT_EQ(rig.row("deadlineTime")->findChild<ReminderTimeButton*>()->text(), QStringLiteral("7:05 AM"));
}

TEST(NotificationSettingsSectionView, ARefusedSaveShowsTheRevertedValue) {
    NotificationSectionRig rig;
    // The refusal is set up before the click. The switch goes off at first, the save fails, and
    // both the provider and the redrawn switch have to be back on.
    rig.shell.repository->putOutcomes = {test::FakeUserRepository::Outcome::fail};
    auto* overdue = rig.row("overdueAlerts")->findChild<ScheduleSwitch*>();
    ASSERT_TRUE(overdue);
    overdue->click();
    rig.settle();
    EXPECT_TRUE(rig.c().read(overdueTaskAlertsProvider));
    EXPECT_TRUE(rig.row("overdueAlerts")->findChild<ScheduleSwitch*>()->isOn());
}

TEST(NotificationSettingsSectionView, TheEventOffsetChipSavesTheTappedValue) {
    NotificationSectionRig rig(true);
    rig.tap(rig.chip("eventOffset", "30m"));
    // The value stays at its default of 10 minutes, because the chip is disabled until the switch
    // below turns event reminders on.
    EXPECT_EQ(rig.c().read(eventReminderOffsetProvider), 10) << "disabled while event reminders are off";
    rig.row("eventReminders")->findChild<ScheduleSwitch*>()->click();
    rig.settle();
    rig.tap(rig.chip("eventOffset", "30m"));
    EXPECT_EQ(rig.c().read(eventReminderOffsetProvider), 30);
    // This setting is checked in the local store under its own key, unlike the reminder and
    // deadline settings above, which go to the user repository.
    EXPECT_EQ(rig.shell.store->getInt(QStringLiteral("notif_event_reminder_offset")), std::optional<qint64>(30));
}

// While no notification server answers, the section says so above its note; a server that comes up later
// takes the line away.
TEST(NotificationSettingsSectionView, SaysWhenNoNotificationServerAnswers) {
    auto backend = std::make_shared<FakeNotificationBackend>();
    backend->connectError = QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown");
    auto service = std::make_shared<NotificationService>(NotificationService::Options{.backend = backend});
    // Run to its end before the section is built, so the failed connection is already known when
    // the rows are first laid out.
    runSync(service->initialize());
    NotificationSectionRig rig(false, {notificationServiceProvider.overrideWithValue(service)});
    rig.settle();
    ASSERT_GE(rig.rowOrder().size(), 2);
    EXPECT_EQ(rig.rowOrder().mid(rig.rowOrder().size() - 2), (QStringList{"noServerNote", "note"}));
    auto* line = rig.row("noServerNote")->findChild<QLabel*>();
    ASSERT_TRUE(line);
    EXPECT_EQ(line->text(), QString::fromUtf8(NotificationSettingsSection::noServerText));

    // Nothing here touches the section. The line has to go because the backend's news reaches the
    // provider and the section follows it.
    backend->serverAppears();
    rig.settle();
    EXPECT_FALSE(rig.c().read(notificationServerMissingProvider));
    EXPECT_EQ(rig.rowOrder().last(), QStringLiteral("note"));
    EXPECT_FALSE(rig.rowOrder().contains(QStringLiteral("noServerNote")));
}

} // namespace
} // namespace korvella
