/*
 * Runs the Google Calendar settings section in a real widget window and checks what it shows and
 * what it asks for. start() builds a provider container whose accounts, calendars, preferences,
 * launcher and clipboard are fixed or recording fakes, then puts the section on top of it. Clicks
 * and direct calls pass through the section into those fakes, which log each call as a short
 * string for the test to compare. Frame time is manual, so after an action a test has to call
 * settle() before it looks at the result. The window must go before the container, because the
 * section is built on a reference to it.
 */
#include "core/network/api_error.h"
#include "core/state/provider_container.h"
#include "features/calendar/calendar_event_providers.h"
#include "features/calendar/calendar_integration_actions.h"
#include "features/calendar/calendar_preferences.h"
#include "features/calendar/calendar_settings_section.h"
#include "features/calendar/calendar_settings_text.h"
#include "features/tasks/completion_checkbox.h"
#include "shared/components/animation/frame_scheduler.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/toast_controller.h"
#include "shared/components/scope/provider_scope.h"
#include "shared/utils/platform_clipboard.h"
#include "shared/utils/url_launcher.h"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace korvella {
namespace {

class SettingsFakeConnections final : public GoogleCalendarConnectionRepository {
public:
    // The base is constructed with nullptr, so a test that reaches a repository method not
    // overridden here would run base code holding that null.
    SettingsFakeConnections()
        : GoogleCalendarConnectionRepository(nullptr) {}
    QCoro::Task<QList<GoogleAccount>> getAccounts(std::shared_ptr<CancelToken>) override { co_return {}; }
    // Logs one entry for each call, with force_reauth before read_only. Both flags give
    // "force_reauth&read_only", and neither gives an empty string that still counts as a request.
    QCoro::Task<GoogleConnectResponse> getConnectUrl(bool forceReauth, bool readOnly,
                                                     std::shared_ptr<CancelToken>) override {
        QStringList flags;
        if (forceReauth)
            flags << QStringLiteral("force_reauth");
        if (readOnly)
            flags << QStringLiteral("read_only");
        requests << flags.join(QLatin1Char('&'));
        // Thrown after the request is logged, so a failed attempt is still counted. Inside a
        // coroutine the exception travels with the task and surfaces where it is awaited.
        if (fail)
            throw ApiError(QStringLiteral("Google is unavailable"), 503);
        // The address is pasted into the JSON without escaping, so a test address must hold no
        // quotes or backslashes.
        co_return GoogleConnectResponse::fromJsonText(R"({"url":")" + url.toStdString() + R"("})");
    }
    QCoro::Task<> disconnect(QString accountId, std::shared_ptr<CancelToken>) override {
        disconnected << accountId;
        co_return;
    }

    QString url = QStringLiteral("https://accounts.example.com/consent?state=1");
    bool fail = false;
    QStringList requests;
    QStringList disconnected;
};

// The real connect and disconnect; the preference writes recorded.
class SettingsRecordingActions final : public CalendarIntegrationActions {
public:
    // Entries read "account/calendar"; a calendar without an account leaves the part before the
    // slash empty, as in "/loose".
    QCoro::Task<> toggleVisibility(QString accountId, QString calendarId) override {
        toggles << accountId + QLatin1Char('/') + calendarId;
        co_return;
    }
    // A missing colour is logged as "<auto>", which keeps clearing a colour distinct from setting
    // one.
    QCoro::Task<> setColor(QString accountId, QString calendarId, std::optional<QString> color) override {
        colors << accountId + QLatin1Char('/') + calendarId + QLatin1Char('=') +
                      color.value_or(QStringLiteral("<auto>"));
        co_return;
    }
    QStringList toggles;
    QStringList colors;
};

class SettingsFixedPreferences final : public CalendarPreferences {
public:
    explicit SettingsFixedPreferences(QList<CalendarPreference> list)
        : m_list(std::move(list)) {}
    // Ignores the Ref and so watches nothing: the list given at construction is the answer for
    // every build.
    QCoro::Task<QList<CalendarPreference>> build(Ref&) override { co_return m_list; }

private:
    QList<CalendarPreference> m_list;
};

// Builds the account through the JSON parser, so the tests use the same field names as the parser
// reads. The connection time is the same for all accounts and cannot tell them apart.
GoogleAccount settingsAccount(const char* id, const char* email, bool readOnly, bool needsReauth) {
    return GoogleAccount::fromJsonText(std::string(R"({"id":")") + id + R"(","email":")" + email +
                                       R"(","connected_at":"2026-01-05T10:00:00Z","read_only":)" +
                                       (readOnly ? "true" : "false") + R"(,"needs_reauth":)" +
                                       (needsReauth ? "true" : "false") + "}");
}

GoogleCalendar settingsCalendar(const std::string& json) {
    return GoogleCalendar::fromJsonText(json);
}

// Frames move only when the test advances them.
class CalendarSettingsManualTime : public ::testing::Test {
protected:
    // The scheduler is a process-wide instance, so TearDown has to switch manual time off again or
    // later tests would find their frames standing still.
    void SetUp() override { FrameScheduler::instance().setManualTime(true); }
    void TearDown() override { FrameScheduler::instance().setManualTime(false); }
    static void advance(int ms) { FrameScheduler::instance().advance(std::chrono::milliseconds(ms)); }
};

class CalendarSettingsSectionTest : public CalendarSettingsManualTime {
protected:
    // The window is destroyed first, while the container its section refers to still exists.
    // Manual time ends last, so it still holds while the widgets are torn down.
    void TearDown() override {
        window.reset();
        container.reset();
        CalendarSettingsManualTime::TearDown();
    }

    // Accounts arrive as an AsyncValue so that a test can also show the loading and error states;
    // calendars are always loaded data. In a test that calls this repeatedly, the window and
    // container must be reset in between.
    void start(AsyncValue<QList<GoogleAccount>> accounts, QList<GoogleCalendar> calendars = {},
               QList<CalendarPreference> preferences = {}) {
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            googleCalendarRepositoryProvider.overrideWithValue(
                std::static_pointer_cast<GoogleCalendarConnectionRepository>(connections)),
            googleCalendarSettingsAccountsProvider.overrideWithValue(std::move(accounts)),
            googleCalendarAccountsProvider.overrideWithValue(AsyncValue<QList<GoogleAccount>>::data({})),
            googleCalendarsListProvider.overrideWithValue(AsyncValue<QList<GoogleCalendar>>::data(calendars)),
            calendarPreferencesProvider.overrideWith(
                [preferences] { return std::make_shared<SettingsFixedPreferences>(preferences); }),
            calendarIntegrationActionsProvider.overrideWith([this] { return actions; }),
            urlLauncherProvider.overrideWithValue(UrlLauncher([this](const QUrl& url) {
                // Logged before the throw or the answer, so the list holds attempted launches, not
                // only successful ones.
                launched << url.toString();
                if (launchThrows)
                    throw std::runtime_error("no browser");
                return launchTakes;
            })),
            platformClipboardProvider.overrideWithValue(std::shared_ptr<PlatformClipboard>(clipboard))});
        // The callback does nothing because toastText() reads the current value itself; the
        // subscription is kept in a member so that it outlives this function.
        toasts = container->listen(toastProvider, [](const auto&) {});
        window = std::make_unique<QWidget>();
        window->resize(600, 800);
        // Set before the section is created, so the scope is already on the window when the
        // section's constructor runs.
        setProviderScope(window.get(), *container);
        // The window owns the section as its Qt parent, so this raw pointer dangles once the
        // window is reset, until the next start().
        section = new GoogleCalendarSettingsSection(*container, window.get());
        section->setGeometry(0, 0, 600, 800);
        window->show();
        settle();
    }
    // One step can set off the next: an event resumes a task, the task changes a provider, and the
    // change needs a frame. Six rounds let such chains finish and move manual time on by 6 x 20 =
    // 120 ms without real waiting.
    void settle() {
        for (int i = 0; i < 6; ++i) {
            QCoreApplication::processEvents();
            container->flush();
            advance(20);
        }
    }
    // An empty string means that no toast is set, which is how tests check that nothing was
    // announced.
    QString toastText() {
        const auto& toast = container->read(toastProvider);
        return toast ? toast->message() : QString();
    }
    QList<ConnectedAccountRow*> accountRows() const { return section->findChildren<ConnectedAccountRow*>(); }
    static QStringList badgesOf(QWidget* row) {
        QStringList out;
        for (auto* badge : row->findChildren<AccountStatusBadge*>())
            out << badge->text();
        return out;
    }
    // Returns null when the row has no such button. Tests use that to prove absence, and must rule
    // it out before passing the result to click().
    static QWidget* buttonOf(QWidget* row, const char* name) {
        return row->findChild<QWidget*>(QString::fromLatin1(name));
    }
    // Events go straight to the widget, skipping Qt's hit testing, so the click arrives even if
    // something covers it. The release carries NoButton as its held buttons, since by then the
    // left button is up.
    void click(QWidget* w) {
        const QPoint at = w->rect().center();
        QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(w, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, {});
        QApplication::sendEvent(w, &release);
        settle();
    }

    // The fakes belong to the fixture, not the container, so their logs survive a container reset
    // and add up over several start() calls within one test.
    std::shared_ptr<SettingsFakeConnections> connections = std::make_shared<SettingsFakeConnections>();
    std::shared_ptr<SettingsRecordingActions> actions = std::make_shared<SettingsRecordingActions>();
    QStringList launched;
    bool launchTakes = true;   // what the system answers for an address
    bool launchThrows = false; // the opener itself fails
    std::shared_ptr<InMemoryClipboard> clipboard = std::make_shared<InMemoryClipboard>();
    // Declared before the window, so that reverse-order destruction also removes the window first.
    std::unique_ptr<ProviderContainer> container;
    Subscription toasts;
    std::unique_ptr<QWidget> window;
    GoogleCalendarSettingsSection* section = nullptr;
};

TEST_F(CalendarSettingsSectionTest, StatusLineCountsTheAccounts) {
    using Accounts = AsyncValue<QList<GoogleAccount>>;
    const GoogleAccount a = settingsAccount("a", "ana@example.com", false, false);
    const GoogleAccount b = settingsAccount("b", "bo@example.com", false, false);
    const std::pair<Accounts, const char*> cases[] = {
        {Accounts::loading(), "Checking…"},
        {Accounts::error(std::make_exception_ptr(ApiError(QStringLiteral("down"), 500))), "Unable to check status."},
        {Accounts::data({}), "Not connected."},
        {Accounts::data({a}), "1 account connected."},
        {Accounts::data({a, b}), "2 accounts connected."},
    };
    for (const auto& [value, text] : cases) {
        start(value);
        EXPECT_EQ(section->statusLabel()->text(), QString::fromUtf8(text));
        // start() replaces the container before the window, so without this reset the old section
        // would outlive the container it refers to.
        window.reset();
        container.reset();
    }
}

TEST_F(CalendarSettingsSectionTest, NeedsReconnectRowOffersReconnectWithItsOwnAccess) {
    // The three accounts split the two flags: "r" is read-only and needs reconnecting, "o" is only
    // read-only, and "f" only needs reconnecting.
    start(AsyncValue<QList<GoogleAccount>>::data({settingsAccount("r", "revoked@example.com", true, true),
                                                  settingsAccount("o", "reader@example.com", true, false),
                                                  settingsAccount("f", "full@example.com", false, true)}));
    const auto rows = accountRows();
    ASSERT_EQ(rows.size(), 3);
    // This account is read-only too, but the reconnect badge is shown alone.
    EXPECT_EQ(badgesOf(rows[0]), QStringList({"Needs reconnect"}));
    EXPECT_EQ(badgesOf(rows[1]), QStringList({"Read-only"}));
    EXPECT_EQ(buttonOf(rows[1], "reconnectAccount"), nullptr);
    ASSERT_NE(buttonOf(rows[0], "reconnectAccount"), nullptr);
    ASSERT_NE(buttonOf(rows[1], "disconnectAccount"), nullptr);

    click(buttonOf(rows[0], "reconnectAccount"));
    click(buttonOf(rows[2], "reconnectAccount"));
    // Reconnecting forces a new consent and keeps the account's own access: "r" asks for read-only
    // again, while "f" does not.
    EXPECT_EQ(connections->requests, QStringList({"force_reauth&read_only", "force_reauth"}));

    click(buttonOf(rows[1], "disconnectAccount"));
    EXPECT_EQ(connections->disconnected, QStringList({"o"}));
}

TEST_F(CalendarSettingsSectionTest, ReadOnlyChoiceAsksForReadOnlyAndOpensTheAddressInTheBrowser) {
    start(AsyncValue<QList<GoogleAccount>>::data({}));
    Overlay* sheet = section->openAddAccountSheet();
    ASSERT_NE(sheet, nullptr);
    auto* choices = sheet->content()->findChild<AddGoogleAccountSheet*>();
    ASSERT_NE(choices, nullptr);
    choices->choose(QStringLiteral("readOnly"));
    settle();
    EXPECT_FALSE(sheet->isOpen());
    // Adding an account does not force reauthentication, so read_only is the only flag.
    EXPECT_EQ(connections->requests, QStringList({"read_only"}));
    EXPECT_EQ(launched, QStringList({"https://accounts.example.com/consent?state=1"}));
    EXPECT_EQ(toastText(), QStringLiteral("Complete the sign-in in your browser, then return here."));
}

// Whether or not a browser starts, the address stays on the section to copy; a launch that failed says so.
TEST_F(CalendarSettingsSectionTest, TheConsentAddressCanBeCopiedAndAFailedLaunchSaysSo) {
    struct Case {
        const char* name;
        bool takes;
        bool throws;
        const char* toast;
        // Only the start of the panel's message is compared, so the rest of its wording is free to
        // change.
        const char* messageStart;
    };
    // A launcher that answers false and one that throws must look the same to the user. In the
    // throwing case the answer is never reached.
    const Case cases[] = {
        {"the browser opened", true, false, "Complete the sign-in in your browser, then return here.", "If your"},
        {"the system refused", false, false, "Your browser could not be opened.", "Your browser could not"},
        {"the opener failed", false, true, "Your browser could not be opened.", "Your browser could not"},
    };
    for (const Case& c : cases) {
        launchTakes = c.takes;
        launchThrows = c.throws;
        start(AsyncValue<QList<GoogleAccount>>::data({}));
        EXPECT_FALSE(section->consentPanel()->isVisible()) << c.name;
        section->connectGoogleAccount(false, false);
        settle();
        EXPECT_EQ(toastText(), QString::fromUtf8(c.toast)) << c.name;
        ConsentAddressPanel* panel = section->consentPanel();
        EXPECT_TRUE(panel->isVisible()) << c.name;
        EXPECT_EQ(panel->address(), connections->url) << c.name;
        EXPECT_TRUE(panel->message()->text().startsWith(QString::fromUtf8(c.messageStart))) << c.name;
        click(panel->findChild<QWidget*>(QStringLiteral("copyConsentAddress")));
        EXPECT_EQ(clipboard->text(), connections->url) << c.name;
        // The copy toast has to take the place of the one left by the launch.
        EXPECT_EQ(toastText(), QStringLiteral("Address copied.")) << c.name;
        window.reset();
        container.reset();
        launched.clear();
    }
}

TEST_F(CalendarSettingsSectionTest, DismissingTheSheetConnectsNothing) {
    start(AsyncValue<QList<GoogleAccount>>::data({}));
    Overlay* sheet = section->openAddAccountSheet();
    ASSERT_NE(sheet, nullptr);
    sheet->dismiss();
    settle();
    EXPECT_TRUE(connections->requests.isEmpty());
}

TEST_F(CalendarSettingsSectionTest, AnAddressThatIsNotSecureIsNeverOpened) {
    start(AsyncValue<QList<GoogleAccount>>::data({}));
    // One plain http address and two other schemes; the section is expected to launch none of
    // them.
    for (const char* url : {"http://accounts.example.com/consent", "javascript:alert(1)", "file:///etc/passwd"}) {
        connections->url = QString::fromLatin1(url);
        section->connectGoogleAccount(false, false);
        settle();
    }
    // All three requests were made, so the address is turned down after the reply arrives, and
    // without a toast.
    EXPECT_EQ(connections->requests.size(), 3);
    EXPECT_TRUE(launched.isEmpty());
    EXPECT_TRUE(toastText().isEmpty());
}

TEST_F(CalendarSettingsSectionTest, AFailedConnectShowsTheErrorToast) {
    start(AsyncValue<QList<GoogleAccount>>::data({}));
    connections->fail = true;
    section->connectGoogleAccount(false, false);
    settle();
    EXPECT_TRUE(launched.isEmpty());
    // The exact error wording is left open; it only has to exist and differ from the success
    // message.
    EXPECT_FALSE(toastText().isEmpty());
    EXPECT_NE(toastText(), QStringLiteral("Complete the sign-in in your browser, then return here."));
}

TEST_F(CalendarSettingsSectionTest, VisibilityRowsFollowThePreferencesAndWriteThroughThem) {
    // "work" has an account and a stored preference, "loose" has no account, and "home" has an
    // account but no preference.
    const QList<GoogleCalendar> calendars{
        settingsCalendar(R"({"id":"work","summary":"Work","background_color":"#C79472","account_id":"a",)"
                         R"("account_email":"ana@example.com"})"),
        settingsCalendar(R"({"id":"loose","summary":"Loose"})"),
        settingsCalendar(R"({"id":"home","account_id":"a","account_email":"ana@example.com"})"),
    };
    const QList<CalendarPreference> preferences{
        CalendarPreference::fromJsonText(
            R"({"account_id":"a","calendar_id":"work","visible":false,"color":"#d99c3b"})"),
    };
    start(AsyncValue<QList<GoogleAccount>>::data({settingsAccount("a", "ana@example.com", false, false)}), calendars,
          preferences);
    const auto groups = section->findChildren<CalendarAccountGroup*>();
    ASSERT_EQ(groups.size(), 2); // ana@example.com first, then "Unknown"
    const auto rows = section->findChildren<CalendarVisibilityRow*>();
    ASSERT_EQ(rows.size(), 3);
    CalendarVisibilityRow* work = nullptr;
    CalendarVisibilityRow* loose = nullptr;
    // Rows are found by their state, not their position. "home" shares account "a", so the
    // unchecked box is what singles out "work", whose preference says it is hidden.
    for (auto* row : rows) {
        if (row->accountId() == QLatin1String("a") && !row->checkbox()->value())
            work = row;
        if (row->accountId().isEmpty())
            loose = row;
    }
    ASSERT_NE(work, nullptr);
    ASSERT_NE(loose, nullptr);
    // Without a stored preference a calendar counts as visible.
    EXPECT_TRUE(loose->checkbox()->value());

    click(loose->checkbox());
    click(work->checkbox());
    settle();
    EXPECT_EQ(actions->toggles, QStringList({"/loose", "a/work"}));

    // The stored colour is Amber in lower-case letters: the menu ticks Amber; Auto clears it.
    Overlay* menu = work->openColorMenu(QPoint(4, 4));
    ASSERT_NE(menu, nullptr);
    auto* colors = menu->content()->findChild<CalendarColorMenu*>();
    // findChild() searches descendants only, so this covers an overlay whose content is the menu
    // itself.
    if (!colors)
        colors = qobject_cast<CalendarColorMenu*>(menu->content());
    ASSERT_NE(colors, nullptr);
    EXPECT_EQ(colors->checkedValue(), QStringLiteral("#D99C3B"));
    // The menu's "__auto__" value has to reach the actions as no colour at all, which the fake
    // logs as "<auto>".
    colors->choose(QStringLiteral("__auto__"));
    settle();
    EXPECT_EQ(actions->colors, QStringList({"a/work=<auto>"}));
}

TEST_F(CalendarSettingsSectionTest, AGroupHeaderCollapsesItsCalendars) {
    start(AsyncValue<QList<GoogleAccount>>::data({settingsAccount("a", "ana@example.com", false, false)}),
          {settingsCalendar(R"({"id":"work","account_id":"a","account_email":"ana@example.com"})")});
    auto* group = section->findChild<CalendarAccountGroup*>();
    ASSERT_NE(group, nullptr);
    EXPECT_TRUE(group->isExpanded());
    auto* row = section->findChild<CalendarVisibilityRow*>();
    ASSERT_NE(row, nullptr);
    // isVisibleTo() looks at hiding between the row and the section, so the result does not depend
    // on the window being on screen.
    EXPECT_TRUE(row->isVisibleTo(section));
    // No settle() follows, so the row has to be hidden at once, not at the end of an animation.
    group->setExpanded(false);
    EXPECT_FALSE(row->isVisibleTo(section));
}

} // namespace
} // namespace korvella
