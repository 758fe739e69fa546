// The Google Calendar settings section: two accounts (one to reconnect, one read-only) and their calendars,
// the access sheet and a calendar's colour menu.
#include "features/calendar/calendar_event_providers.h"
#include "features/calendar/calendar_preferences.h"
#include "features/calendar/calendar_settings_section.h"
#include "features/settings/settings_blocks.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/scope/provider_scope.h"
#include "ui/gallery.h"

#include <QVBoxLayout>

#include <memory>
#include <vector>

using namespace korvella;

namespace {

// Shows the calendar settings with fixed accounts, calendars and preferences, then opens the parts
// a click would open: the access sheet, a colour menu and the consent address. The three lists
// reach the section through provider overrides and are tied together by account and calendar ids,
// so an id changed in one has to change in the others. calendarSettingsGalleryPage builds and
// settles the section before it returns, which the pages need because they look up its rows or
// call its methods at once.
class GalleryCalendarPreferences final : public CalendarPreferences {
public:
    QCoro::Task<QList<CalendarPreference>> build(Ref&) override {
        // Two of the four calendars have a preference: the holidays are hidden with no colour
        // chosen, and the team calendar is visible with its own colour in place of the one in the
        // calendar list. The others show how a calendar looks without any.
        co_return QList<CalendarPreference>{
            CalendarPreference::fromJsonText(
                R"({"account_id":"a1","calendar_id":"holidays","visible":false,"color":null})"),
            CalendarPreference::fromJsonText(
                R"({"account_id":"a2","calendar_id":"team","visible":true,"color":"#d99c3b"})"),
        };
    }
};

ProviderContainer& calendarSettingsGalleryContainer() {
    // Kept for the run: a page's views are destroyed with its window, after the builder returns.
    static std::vector<std::unique_ptr<ProviderContainer>> kept;
    // The first account needs to be connected again and has a long address, which tries the narrow
    // page; the second leaves that key out and so shows the ordinary state.
    const QList<GoogleAccount> accounts{
        GoogleAccount::fromJsonText(R"({"id":"a1","email":"ada.lovelace@analytical-engines.example.com",)"
                                    R"("connected_at":"2026-01-05T10:00:00Z","needs_reauth":true,"read_only":true})"),
        GoogleAccount::fromJsonText(R"({"id":"a2","email":"team@example.org",)"
                                    R"("connected_at":"2026-02-01T10:00:00Z","read_only":true})"),
    };
    // Two calendars belong to account a1 and one to a2. The last has neither a summary nor an
    // account, so it covers the case where the id is all there is to show.
    const QList<GoogleCalendar> calendars{
        GoogleCalendar::fromJsonText(
            R"({"id":"primary","summary":"Ada Lovelace","background_color":"#3E5766",)"
            R"("account_id":"a1","account_email":"ada.lovelace@analytical-engines.example.com"})"),
        GoogleCalendar::fromJsonText(
            R"({"id":"holidays","summary":"Holidays in the United Kingdom","background_color":"#7A8560",)"
            R"("account_id":"a1","account_email":"ada.lovelace@analytical-engines.example.com"})"),
        GoogleCalendar::fromJsonText(R"({"id":"team","summary":"Team rota","background_color":"#8E6B8E",)"
                                     R"("account_id":"a2","account_email":"team@example.org"})"),
        GoogleCalendar::fromJsonText(R"({"id":"shared@group.example","background_color":"#C79472"})"),
    };
    kept.push_back(std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
        googleCalendarSettingsAccountsProvider.overrideWithValue(AsyncValue<QList<GoogleAccount>>::data(accounts)),
        googleCalendarsListProvider.overrideWithValue(AsyncValue<QList<GoogleCalendar>>::data(calendars)),
        calendarPreferencesProvider.overrideWith([] { return std::make_shared<GalleryCalendarPreferences>(); }),
    }));
    // The reference stays good when later pages add containers, as the vector moves its pointers
    // and not the containers. Each call makes a new one, so no page sees another's changes.
    return *kept.back();
}

GoogleCalendarSettingsSection* calendarSettingsGalleryPage(gallery::Page& page) {
    ProviderContainer& container = calendarSettingsGalleryContainer();
    setProviderScope(page.canvas, container);
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(24, 16, 24, 16);
    auto* section = new GoogleCalendarSettingsSection(container);
    // The section was made without a parent and is passed to the card, which places it under its
    // heading as a settings page would.
    column->addWidget(
        new SettingsCard(QStringLiteral("Integrations"), std::nullopt, QList<QWidget*>{section}, page.canvas));
    column->addStretch(1);
    // Preferences come from a coroutine, so rows can change after the first flush. Four turns of
    // 50 ms give them 200 ms to settle.
    for (int turn = 0; turn < 4; ++turn) {
        container.flush();
        page.advance(std::chrono::milliseconds(50));
    }
    return section;
}

} // namespace

KORVELLA_GALLERY_PAGE(calendar_settings, QSize(600, 720),
                      [](gallery::Page& page) { calendarSettingsGalleryPage(page); });

// The same content at 380 instead of 600, to show how long addresses and names fit.
KORVELLA_GALLERY_PAGE(calendar_settings_narrow, QSize(380, 760),
                      [](gallery::Page& page) { calendarSettingsGalleryPage(page); });

KORVELLA_GALLERY_PAGE(calendar_settings_add_sheet, QSize(600, 720), [](gallery::Page& page) {
    calendarSettingsGalleryPage(page)->openAddAccountSheet();
    page.advance(std::chrono::milliseconds(400));
});

KORVELLA_GALLERY_PAGE(calendar_settings_color_menu, QSize(600, 720), [](gallery::Page& page) {
    auto* section = calendarSettingsGalleryPage(page);
    // Account a2 has a single calendar, so one row matches and one menu opens; a second calendar
    // on it would open a second menu. The point lies inside the row, near its corner.
    for (auto* row : section->findChildren<CalendarVisibilityRow*>())
        if (row->accountId() == QLatin1String("a2"))
            row->openColorMenu(QPoint(8, 8));
    page.advance(std::chrono::milliseconds(400));
});

// No browser could be started: the consent address to copy, under the add button.
KORVELLA_GALLERY_PAGE(calendar_settings_consent_address, QSize(600, 720), [](gallery::Page& page) {
    auto* section = calendarSettingsGalleryPage(page);
    // The address is given first and the panel shown after, so it appears with its text in place.
    // It is a fixed text, and no sign-in is started.
    section->consentPanel()->showAddress(
        QStringLiteral("https://accounts.example.com/o/oauth2/consent?state=5f2a9c41d7e8b0&client=korvella"), false);
    section->consentPanel()->show();
    page.advance(std::chrono::milliseconds(100));
});
