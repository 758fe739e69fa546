// The notification settings card: every row with a connected calendar, and the task reminders off (their chips
// muted).
#include "core/storage/preferences_store.h"
#include "core/storage/storage_providers.h"
#include "features/calendar/calendar_event_providers.h"
#include "features/notifications/notification_preferences.h"
#include "features/notifications/notification_settings_section.h"
#include "features/settings/settings_blocks.h"
#include "shared/components/scope/provider_scope.h"
#include "ui/gallery.h"

#include <QTemporaryDir>
#include <QVBoxLayout>

#include <memory>
#include <vector>

using namespace korvella;

namespace {

// Kept for the run: a page's views are destroyed with its window, after the builder returns.
struct NotificationGalleryState {
    // Members are destroyed in reverse order: the container first, then the store it points to,
    // then the folder with the store's data. Declaring them in another order would leave the
    // container with a dangling store pointer during teardown.
    QTemporaryDir dir;
    std::unique_ptr<PreferencesStore> store;
    std::unique_ptr<ProviderContainer> container;
};

// Builds one page's own store and container, so two pages with opposite flags do not share
// settings. The reference stays valid until the program ends.
ProviderContainer& notificationGalleryContainer(bool calendar, bool taskReminders) {
    static std::vector<std::unique_ptr<NotificationGalleryState>> kept;
    auto state = std::make_unique<NotificationGalleryState>();
    state->store = std::make_unique<PreferencesStore>(state->dir.path());
    PreferencesStore& store = *state->store;
    // The settings are written before the container exists, so nothing that reads through it can
    // pick up defaults first.
    store.setBool(QStringLiteral("notif_task_reminders"), taskReminders);
    store.setStringList(QStringLiteral("notif_default_reminder_offsets"), {QStringLiteral("15"), "1440"});
    store.setString(QStringLiteral("notif_deadline_reminder_settings"),
                    QStringLiteral(R"({"notify_deadline_reminders":true,"deadline_reminder_time":"07:30:00",)"
                                   R"("deadline_reminder_days_before":[0,1,3]})"));
    store.setBool(QStringLiteral("notif_completion_sounds"), false);
    store.setBool(QStringLiteral("notif_event_reminders"), true);
    store.setInt(QStringLiteral("notif_event_reminder_offset"), 15);
    // The store override hands over a bare pointer; ownership stays with the state. The calendar
    // flag is given as finished data, so the page has no loading phase.
    state->container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
        appPreferencesProvider.overrideWithValue(state->store.get()),
        googleCalendarConnectedProvider.overrideWithValue(AsyncValue<bool>::data(calendar)),
    });
    // Only the pointer moves, not the state, so a growing vector leaves earlier containers at
    // their addresses.
    kept.push_back(std::move(state));
    return *kept.back()->container;
}

void notificationSettingsGalleryPage(gallery::Page& page, bool calendar, bool taskReminders) {
    ProviderContainer& container = notificationGalleryContainer(calendar, taskReminders);
    setProviderScope(page.canvas, container);
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(24, 16, 24, 16);
    auto* section = new NotificationSettingsSection(container);
    column->addWidget(new SettingsCard(std::nullopt, std::nullopt, QList<QWidget*>{section}, page.canvas));
    column->addStretch(1);
    // Flushing and advancing alternate, so changes that one turn brings about can be picked up in
    // the next. Four turns give 200 ms of page time.
    for (int turn = 0; turn < 4; ++turn) {
        container.flush();
        page.advance(std::chrono::milliseconds(50));
    }
}

} // namespace

KORVELLA_GALLERY_PAGE(notification_settings, QSize(600, 760),
                      [](gallery::Page& page) { notificationSettingsGalleryPage(page, true, true); });
// Both flags are off here, while event reminders stay on in the store, so the card shows them
// without a connected calendar.
KORVELLA_GALLERY_PAGE(notification_settings_off, QSize(600, 600),
                      [](gallery::Page& page) { notificationSettingsGalleryPage(page, false, false); });
