/*
 * Opens the settings screen against fakes and checks which sections, cards and rows it shows, what
 * its switches write and where its rows lead. SettingsScreenFixture carries the tests: open()
 * prepares the time zone, provider overrides, stored settings and hooks before it builds the
 * screen. Tests then act through tap() and flip(), which let the screen settle, and read the
 * result back by object name or accessible name. The fake repository records writes, the navigator
 * records pushes and a counter records sign-outs. Parameterized suites combine the fixture with a
 * table of cases; the last test drives the theme picker alone on a hand-moved clock.
 */
#include "app/route_table.h"
#include "app/settings/settings_screen.h"
#include "app/settings/theme_segmented_control.h"
#include "app/theme_mode.h"
#include "core/network/api_config.h"
#include "core/network/deployment_addresses.h"
#include "core/time/device_timezone.h"
#include "features/assistant/assistant_providers.h"
#include "features/scheduling/schedule_controls.h"
#include "features/settings/settings_blocks.h"
#include "features/settings/synced_toggles.h"
#include "shared/components/hooks/settings_screen_hooks.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/utils/url_launcher.h"
#include "support/log_capture.h"
#include "support/manual_frame_time.h"
#include "support/run_sync.h"
#include "support/shell_fakes.h"

#include <QApplication>
#include <QLayout>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

namespace korvella {

// The daily note's switch as its feature will hold it; here a plain state.
const StateProvider<bool> settingsTestDailyNoteProvider = StateProvider<bool>([](Ref&) { return false; });

namespace {

// Finishes as soon as it is awaited; it serves wherever a hook must return a task but has nothing
// to do.
QCoro::Task<> settingsTestNothingToClose() {
    co_return;
}

// The object name is the row's whole identity here: rows() reports it, and the expected lists are
// compared with it.
QWidget* settingsFakeRow(const char* name) {
    auto* row = new QWidget;
    row->setObjectName(QString::fromLatin1(name));
    row->setMinimumHeight(40);
    return row;
}

// The factory keeps the pointer, not a copy of the text, so name must outlive it. String literals
// do.
SettingsRowFactory settingsFakeFactory(const char* name) {
    return [name](ProviderContainer&, RouteNavigator*) -> QWidget* { return settingsFakeRow(name); };
}

// Every hook filled with a named stand-in; the daily note follows settingsTestDailyNoteProvider.
void fillSettingsTestHooks(SettingsScreenHooks& hooks) {
    // Reads the provider at each call, so the value is the current one and not the one from when
    // the hooks were filled.
    hooks.dailyNote.value = [](ProviderContainer& c) { return c.read(settingsTestDailyNoteProvider); };
    hooks.dailyNote.set = [](ProviderContainer& c, bool on) {
        c.read(settingsTestDailyNoteProvider.notifier()).setState(on);
    };
    hooks.dailyNote.follow = [](ProviderContainer& c, std::function<void()> changed) {
        // The screen's callback takes no argument, so the new value is dropped here and has to be
        // fetched again through value. The result of listen() is handed back to the caller, who
        // thereby holds the subscription.
        return c.listen(settingsTestDailyNoteProvider, [changed](bool) { changed(); });
    };
    hooks.dailyNoteSaveLocation = settingsFakeFactory("saveLocation");
    hooks.weatherLocation = settingsFakeFactory("weatherLocation");
    hooks.weatherUnits = settingsFakeFactory("weatherUnits");
    // This hook yields several rows at once, unlike the single-row factories around it, and builds
    // new widgets on each call.
    hooks.quickCaptureRows = [](ProviderContainer&, RouteNavigator*) {
        return QList<QWidget*>{settingsFakeRow("systemTray"), settingsFakeRow("launchAtStartup")};
    };
    hooks.notificationSettings = settingsFakeFactory("notificationSettings");
    hooks.lookingBackRow = settingsFakeFactory("lookingBack");
    hooks.aiPeopleAccessRow = settingsFakeFactory("aiPeopleAccess");
    hooks.aiProviderNotice = settingsFakeFactory("aiProviderNotice");
    hooks.calendarIntegrations = settingsFakeFactory("calendarIntegrations");
    hooks.updateCard = settingsFakeFactory("updateCard");
}

// Kept apart from the gtest base classes so that plain and parameterized suites can both inherit
// it. Everything except the options depends on open() having run: before that, shell and screen
// are null.
class SettingsScreenFixture {
    QString m_zoneName;
    // The callback reads m_zoneName when it is called, not when it is created. That lets open()
    // choose the zone after the fixture was constructed, provided it does so before init().
    TimezoneService m_zone{[this] { return m_zoneName; }};

public:
    // Tests set these with designated initializers and name only what differs from the defaults.
    // C++ requires such initializers in declaration order, so reordering the fields breaks the
    // callers.
    struct Options {
        QString userId = QStringLiteral("u1");
        bool assistant = false;
        bool dailyNote = false;
        bool hooks = true;
        QString zone = QStringLiteral("Europe/Berlin");
        std::vector<ProviderOverride> overrides;
    };

    // The order matters: the zone is set before the service starts, the overrides are complete
    // before the container takes them, and stored settings and hooks are in place before the
    // screen is built from them.
    void open(Options options) {
        m_zoneName = options.zone;
        runSync(m_zone.init());
        // The local pointer shadows the member, so the sign-out hook can capture the counter's
        // address without capturing the fixture.
        int* logouts = &this->logouts;
        // Appended after the overrides a test passed in; the service itself stays a member of the
        // fixture, and the container only gets its address.
        options.overrides.push_back(timezoneServiceProvider.overrideWithValue(&m_zone));
        // Sign-out's revocation goes nowhere beyond this machine.
        options.overrides.push_back(apiBaseUrlProvider.overrideWith(
            [] { return std::make_shared<ApiBaseUrlNotifier>(QStringLiteral("http://127.0.0.1:9")); }));
        options.overrides.push_back(
            signOutHooksProvider.overrideWithValue(SignOutHooks{{},
                                                                [logouts] {
                                                                    // Counts when the hook is called, before its task is
                                                                    // awaited, so a sign-out that never gets this far
                                                                    // leaves the counter at 0.
                                                                    ++*logouts;
                                                                    return settingsTestNothingToClose();
                                                                },
                                                                {}}));
        shell = std::make_unique<test::ShellContainer>(options.userId, std::move(options.overrides));
        // Without this the repository keeps its default contents, with which the assistant is off.
        if (options.assistant)
            shell->repository->stored = Json{{"ai_enabled", true}};
        ProviderContainer& c = *shell->container;
        if (options.hooks)
            fillSettingsTestHooks(*c.read(settingsScreenHooksProvider));
        // Set on the provider before the screen exists, so the first build already sees the daily
        // note on or off.
        c.read(settingsTestDailyNoteProvider.notifier()).setState(options.dailyNote);
        window = std::make_unique<QWidget>();
        window->resize(800, 1000);
        // The window is the parent and deletes the screen, so the raw pointer is valid only until
        // window.reset().
        screen = new SettingsScreen(c, &navigator, window.get());
        screen->setGeometry(window->rect());
        window->show();
        settle();
    }

    // Runs several rounds because one step can feed the next: an event changes a provider, the
    // flush notifies the screen, and the rebuild posts new events and deletions. Needs an open
    // shell.
    void settle() {
        for (int i = 0; i < 6; ++i) {
            QCoreApplication::processEvents();
            // processEvents() does not by itself carry out a deleteLater() requested at this
            // level. Without this line, replaced widgets could linger and still be found by name.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            shell->container->flush();
        }
    }

    // Searches all descendants and gives nullptr if none matches both name and type. Look a widget
    // up again after a change, since a rebuilt section may have replaced it.
    template <class W = QWidget> W* find(const QString& name) const { return screen->findChild<W*>(name); }

    // The rows of a card, by name, in order.
    QStringList rows(const char* card) const {
        QStringList names;
        auto* widget = find(QString::fromLatin1(card));
        // A marker instead of an empty list: a missing card then fails the comparison with a
        // readable text and cannot pass for a card without rows.
        if (!widget)
            return {QStringLiteral("<no card>")};
        for (int i = 0; i < widget->layout()->count(); ++i) {
            // Null for spacers and nested layouts, hence the check below. Dividers and the card's
            // own texts are skipped too, which leaves the rows.
            QWidget* item = widget->layout()->itemAt(i)->widget();
            if (item && !qobject_cast<SettingsDivider*>(item) && !qobject_cast<SettingsText*>(item))
                names << item->objectName();
        }
        return names;
    }

    // Sections are told apart by accessible name, which is the title shown in the expected lists;
    // nullptr means the section is left out.
    QWidget* section(const QString& title) const {
        for (QWidget* shown : screen->shownSections()) {
            if (shown->accessibleName() == title)
                return shown;
        }
        return nullptr;
    }

    // The cards of a section, by name, in order.
    QStringList cards(const char* title) const {
        QWidget* shown = section(QString::fromUtf8(title));
        if (!shown)
            return {QStringLiteral("<no section>")};
        QStringList names;
        for (int i = 0; i < shown->layout()->count(); ++i) {
            // The update card comes from a hook and is a plain widget in these tests, so the cast
            // misses it and it is recognized by name instead. Other widgets of the section, such
            // as its heading, are passed over.
            if (auto* card = qobject_cast<SettingsCard*>(shown->layout()->itemAt(i)->widget()))
                names << card->objectName();
            else if (QWidget* other = shown->layout()->itemAt(i)->widget();
                     other && other->objectName() == "updateCard")
                names << other->objectName();
        }
        return names;
    }

    QStringList sections() const {
        QStringList titles;
        for (QWidget* shown : screen->shownSections())
            titles << shown->accessibleName();
        return titles;
    }

    // A failed ASSERT in here leaves only this helper, not the test that called it. The click goes
    // to the centre of the row, so it works for rows that react as a whole.
    void tap(const char* row) {
        auto* widget = find(QString::fromLatin1(row));
        ASSERT_TRUE(widget) << row;
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        settle();
    }

    void flip(const char* name) {
        // A switch is named after its row: "aiAssistant" looks for "aiAssistantSwitch".
        auto* toggle = find<ScheduleSwitch>(QString::fromLatin1(name) + QStringLiteral("Switch"));
        ASSERT_TRUE(toggle) << name;
        toggle->click();
        settle();
    }

    QString textOf(const char* row) const {
        QStringList texts;
        if (auto* widget = find(QString::fromLatin1(row))) {
            for (auto* text : widget->findChildren<SettingsText*>())
                texts << text->text();
        }
        return texts.join(QLatin1Char('|'));
    }

    int logouts = 0;
    // Members are destroyed in reverse order: the window with the screen goes first, then the
    // navigator and the container that the screen refers to.
    std::unique_ptr<test::ShellContainer> shell;
    test::RecordingNavigator navigator;
    std::unique_ptr<QWidget> window;
    SettingsScreen* screen = nullptr;
};

class SettingsScreenTest : public ::testing::Test, public SettingsScreenFixture {
protected:
    void TearDown() override {
        // The window goes first, while the container is still alive; settle() then works off what
        // the screen's end has posted. The check covers a test that stopped before open() made a
        // shell.
        window.reset();
        if (shell)
            settle();
    }
};

TEST_F(SettingsScreenTest, TheEightSectionsComeInOrderWhenEveryHookIsFilled) {
    open({});
    EXPECT_EQ(sections(), (QStringList{"Account", "Appearance", "General", "Notifications", "Features", "Connections",
                                       "Data & Privacy", "About"}));
    EXPECT_EQ(cards("General"), (QStringList{"dailyNoteCard", "weatherCard", "regionalCard", "quickCaptureCard"}));
    EXPECT_EQ(rows("quickCaptureCard"), (QStringList{"systemTray", "launchAtStartup"}));
    EXPECT_EQ(rows("weatherCard"), (QStringList{"weatherLocation", "weatherUnits"}));
    EXPECT_EQ(rows("appearanceCard"),
              (QStringList{"theme", "keyboardShortcuts", "customizeSidebar", "customizeBottomBar"}));
    EXPECT_EQ(rows("yourDataCard"), (QStringList{"exportData", "importData", "deleteAccount"}));
    EXPECT_EQ(rows("archivedCard"), (QStringList{"archivedProjects", "archivedPeople", "archivedOrganizations"}));
    // The description is compared with the one built from the configured endpoint, so the test
    // holds for any deployment address.
    EXPECT_TRUE(textOf("mcpAccessCard").contains(SettingsScreen::mcpAccessDescription(mcpEndpointUrl())));
}

TEST_F(SettingsScreenTest, EmptyHooksTakeNoSpaceAndASectionWithoutCardsIsLeftOut) {
    open({.hooks = false});
    // Notifications is the section that disappears: its content comes from a hook alone.
    // Connections stays because the access card does not depend on one.
    EXPECT_EQ(sections(),
              (QStringList{"Account", "Appearance", "General", "Features", "Connections", "Data & Privacy", "About"}));
    EXPECT_EQ(cards("General"), QStringList{"regionalCard"});
    EXPECT_EQ(cards("Connections"), QStringList{"mcpAccessCard"});
    EXPECT_EQ(cards("About"), (QStringList{"helpSupportCard", "legalCard"}));
    // Six rows instead of seven, as "lookingBack" is supplied by a hook.
    EXPECT_EQ(rows("featuresCard"), (QStringList{"orvane", "habitTracking", "aiAssistant", "viewPastMoments",
                                                 "manageHiddenItems", "viewStatistics"}));
}

// What one card or section holds in a given state.
struct SettingsShapeCase {
    const char* name;
    bool assistant;
    bool dailyNote;
    bool hooks;
    // Picks what to compare once the screen is open. It gets the fixture as const, so it can use
    // the reading helpers but cannot tap or flip.
    std::function<QStringList(const SettingsScreenFixture&)> read;
    QStringList expected;
};

// The tear-down repeats the one above because the parameterized base class is a different one; the
// order, window before settle(), matters here just the same.
class SettingsScreenShape : public ::testing::TestWithParam<SettingsShapeCase>, public SettingsScreenFixture {
protected:
    void TearDown() override {
        window.reset();
        if (shell)
            settle();
    }
};

TEST_P(SettingsScreenShape, ShowsTheRowsItsStateCallsFor) {
    const SettingsShapeCase& c = GetParam();
    // zone, userId and overrides keep their defaults, so the three flags are all that separates
    // one case from another.
    open({.assistant = c.assistant, .dailyNote = c.dailyNote, .hooks = c.hooks});
    EXPECT_EQ(c.read(*this), c.expected);
}

// The three flags in each case are assistant, dailyNote and hooks, in that order. The function at
// the end turns the name into the test's name, so it must be unique and free of blanks and
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    States, SettingsScreenShape,
    ::testing::Values(SettingsShapeCase{"AssistantOffHasSevenFeatureRows",
                                        false,
                                        false,
                                        true,
                                        [](const SettingsScreenFixture& f) { return f.rows("featuresCard"); },
                                        {"orvane", "habitTracking", "aiAssistant", "lookingBack", "viewPastMoments",
                                         "manageHiddenItems", "viewStatistics"}},
                      SettingsShapeCase{"AssistantOffHasNoPrivacyCard",
                                        false,
                                        false,
                                        true,
                                        [](const SettingsScreenFixture& f) { return f.cards("Features"); },
                                        {"featuresCard"}},
                      SettingsShapeCase{"AssistantOnHasNineFeatureRows",
                                        true,
                                        false,
                                        true,
                                        [](const SettingsScreenFixture& f) { return f.rows("featuresCard"); },
                                        {"orvane", "habitTracking", "aiAssistant", "manageKnowledge",
                                         "actionPermissions", "lookingBack", "viewPastMoments", "manageHiddenItems",
                                         "viewStatistics"}},
                      SettingsShapeCase{"AssistantOnAddsThePrivacyCard",
                                        true,
                                        false,
                                        true,
                                        [](const SettingsScreenFixture& f) { return f.cards("Features"); },
                                        {"featuresCard", "aiPrivacyCard"}},
                      SettingsShapeCase{"PrivacyCardWithTheAssistantsRows",
                                        true,
                                        false,
                                        true,
                                        [](const SettingsScreenFixture& f) { return f.rows("aiPrivacyCard"); },
                                        {"aiIncludeTasks", "aiIncludeNotes", "aiIncludeKnowledge", "aiPeopleAccess",
                                         "aiIncludeCalendar", "aiProviderNotice"}},
                      SettingsShapeCase{"PrivacyCardKeepsAPeopleSwitchWithoutTheHook",
                                        true,
                                        false,
                                        false,
                                        [](const SettingsScreenFixture& f) { return f.rows("aiPrivacyCard"); },
                                        {"aiIncludeTasks", "aiIncludeNotes", "aiIncludeKnowledge", "aiIncludePeople",
                                         "aiIncludeCalendar"}},
                      SettingsShapeCase{"DailyNoteOffHoldsOnlyItsSwitch",
                                        false,
                                        false,
                                        true,
                                        [](const SettingsScreenFixture& f) { return f.rows("dailyNoteCard"); },
                                        {"showDailyNote"}},
                      SettingsShapeCase{"DailyNoteOnAddsTheSaveLocation",
                                        false,
                                        true,
                                        true,
                                        [](const SettingsScreenFixture& f) { return f.rows("dailyNoteCard"); },
                                        {"showDailyNote", "saveLocation"}},
                      SettingsShapeCase{"NoUpdateMechanismLeavesHelpAndLegal",
                                        false,
                                        false,
                                        false,
                                        [](const SettingsScreenFixture& f) { return f.cards("About"); },
                                        {"helpSupportCard", "legalCard"}},
                      SettingsShapeCase{"TheUpdateCardSitsBetweenHelpAndLegal",
                                        false,
                                        false,
                                        true,
                                        [](const SettingsScreenFixture& f) { return f.cards("About"); },
                                        {"helpSupportCard", "updateCard", "legalCard"}}),
    [](const ::testing::TestParamInfo<SettingsShapeCase>& info) { return std::string(info.param.name); });

struct SignedInCase {
    const char* name;
    // An empty id stands for nobody being signed in.
    const char* userId;
    const char* shown;
};

class SettingsScreenSignedIn : public ::testing::TestWithParam<SignedInCase>, public SettingsScreenFixture {
protected:
    void TearDown() override {
        window.reset();
        if (shell)
            settle();
    }
};

TEST_P(SettingsScreenSignedIn, ShowsTheUsersAddressOrUnknown) {
    open({.userId = QString::fromLatin1(GetParam().userId)});
    // textOf() joins label and value with a bar; the label is in capitals because the info row
    // converts it.
    EXPECT_EQ(textOf("signedInAs"), QStringLiteral("SIGNED IN AS|") + QString::fromLatin1(GetParam().shown));
}

INSTANTIATE_TEST_SUITE_P(Users, SettingsScreenSignedIn,
                         ::testing::Values(SignedInCase{"SignedIn", "u1", "a@example.com"},
                                           SignedInCase{"NoUser", "", "Unknown"}),
                         [](const ::testing::TestParamInfo<SignedInCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(SettingsScreenTest, TheAssistantSwitchShowsAndHidesItsRowsAtOnce) {
    open({});
    // Seven rows with the assistant off; turning it on adds "manageKnowledge" and
    // "actionPermissions", which makes nine.
    ASSERT_EQ(rows("featuresCard").size(), 7);
    flip("aiAssistant");
    EXPECT_EQ(rows("featuresCard").size(), 9);
    EXPECT_EQ(cards("Features"), (QStringList{"featuresCard", "aiPrivacyCard"}));
    EXPECT_TRUE(find<ScheduleSwitch>(QStringLiteral("aiAssistantSwitch"))->isOn());
    ASSERT_FALSE(shell->repository->puts.empty());
    // The write holds only the changed setting, not the whole set.
    EXPECT_EQ(shell->repository->puts.back(), (Json{{"ai_enabled", true}}));

    // From the keyboard: the rebuilt section gives the focus back to the switch.
    QApplication::setActiveWindow(window.get());
    // QApplication::focusWidget() is null while no window of the application is active, so the
    // focus check below would fail without this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // flip() clicks the switch in code and does not move the focus, so the focus has to be placed
    // first.
    find<ScheduleSwitch>(QStringLiteral("aiAssistantSwitch"))->setFocus(Qt::TabFocusReason);
    flip("aiAssistant");
    EXPECT_EQ(rows("featuresCard").size(), 7);
    EXPECT_EQ(cards("Features"), QStringList{"featuresCard"});
    ASSERT_TRUE(QApplication::focusWidget());
    // Compared by name and not by pointer, because the rebuilt section may hold a new switch
    // object.
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("aiAssistantSwitch"));
}

TEST_F(SettingsScreenTest, TheDailyNoteSwitchShowsAndHidesItsSaveLocation) {
    open({});
    flip("showDailyNote");
    // Shows that the flip went through the hook's set to the provider; the rows then follow from
    // the hook's follow callback.
    EXPECT_TRUE(shell->container->read(settingsTestDailyNoteProvider));
    EXPECT_EQ(rows("dailyNoteCard"), (QStringList{"showDailyNote", "saveLocation"}));
    flip("showDailyNote");
    EXPECT_EQ(rows("dailyNoteCard"), QStringList{"showDailyNote"});
}

TEST_F(SettingsScreenTest, APrivacySwitchSendsItsOwnMember) {
    open({.assistant = true});
    ASSERT_FALSE(find<ScheduleSwitch>(QStringLiteral("aiIncludeCalendarSwitch")) == nullptr);
    flip("aiIncludeCalendar");
    ASSERT_EQ(shell->repository->privacyPuts.size(), 1u);
    // The calendar switch starts on, so one flip sends false, and the other privacy members are
    // absent from the write.
    EXPECT_EQ(shell->repository->privacyPuts.back(), (Json{{"include_calendar", false}}));
    EXPECT_FALSE(find<ScheduleSwitch>(QStringLiteral("aiIncludeCalendarSwitch"))->isOn());
}

struct BadgeCase {
    const char* name;
    // Given to the provider as a fixed value, which also allows the loading state to be held for
    // as long as the test runs.
    AsyncValue<PatchStatsResponse> stats;
    const char* shown; // empty: no badge
};

class SettingsScreenBadge : public ::testing::TestWithParam<BadgeCase>, public SettingsScreenFixture {
protected:
    void TearDown() override {
        window.reset();
        if (shell)
            settle();
    }
};

TEST_P(SettingsScreenBadge, CountsPendingKnowledge) {
    std::vector<ProviderOverride> overrides;
    overrides.push_back(patchStatsProvider.overrideWithValue(GetParam().stats));
    // The badge belongs to the "manageKnowledge" row, which exists only while the assistant is on.
    open({.assistant = true, .overrides = std::move(overrides)});
    auto* badge = find(QStringLiteral("manageKnowledgeBadge"));
    // The badge widget must exist in each case, even for 0 or while loading; only its visibility
    // and its accessible name differ.
    ASSERT_TRUE(badge);
    const QString shown = QString::fromLatin1(GetParam().shown);
    // isVisibleTo() asks about visibility relative to the window, so a badge scrolled out of view
    // still counts as shown.
    EXPECT_EQ(badge->isVisibleTo(window.get()), !shown.isEmpty());
    EXPECT_EQ(badge->accessibleName(), shown);
}

INSTANTIATE_TEST_SUITE_P(
    Counts, SettingsScreenBadge,
    ::testing::Values(
        BadgeCase{"None", AsyncValue<PatchStatsResponse>::data(PatchStatsResponse({.pendingCount = 0})), ""},
        BadgeCase{"Twelve", AsyncValue<PatchStatsResponse>::data(PatchStatsResponse({.pendingCount = 12})), "12"},
        BadgeCase{"Loading", AsyncValue<PatchStatsResponse>::loading(), ""}),
    [](const ::testing::TestParamInfo<BadgeCase>& info) { return std::string(info.param.name); });

struct ZoneCase {
    const char* name;
    // The zone id as the device reports it; the screen changes only how it is displayed.
    const char* zone;
    const char* shown;
};

class SettingsScreenZone : public ::testing::TestWithParam<ZoneCase>, public SettingsScreenFixture {
protected:
    void TearDown() override {
        window.reset();
        if (shell)
            settle();
    }
};

TEST_P(SettingsScreenZone, ShowsEveryUnderscoreAsABlank) {
    open({.zone = QString::fromLatin1(GetParam().zone)});
    auto* value = find<SettingsText>(QStringLiteral("timezoneValue"));
    ASSERT_TRUE(value);
    EXPECT_EQ(value->text(), QString::fromLatin1(GetParam().shown));
}

// The first zone has two underscores in different segments, so replacing just the first would
// leave "New_Salem" and fail.
INSTANTIATE_TEST_SUITE_P(Zones, SettingsScreenZone,
                         ::testing::Values(ZoneCase{"ThreeSegments", "America/North_Dakota/New_Salem",
                                                    "America/North Dakota/New Salem"},
                                           ZoneCase{"NoUnderscore", "Europe/Berlin", "Europe/Berlin"}),
                         [](const ::testing::TestParamInfo<ZoneCase>& info) { return std::string(info.param.name); });

TEST_F(SettingsScreenTest, TappingTheChosenThemeStillSetsIt) {
    open({});
    auto* picker = find<ThemeSegmentedControl>(QStringLiteral("themeSegmentedControl"));
    ASSERT_TRUE(picker);
    // Nothing is stored, so the preference is system, which is also what segment 0 stands for.
    ASSERT_EQ(picker->preference(), ThemePreference::system);
    // Drops earlier writes, so that the count of one below belongs to this click.
    shell->repository->puts.clear();
    QTest::mouseClick(picker, Qt::LeftButton, {}, picker->segmentRect(0).center().toPoint());
    settle();
    ASSERT_EQ(shell->repository->puts.size(), 1u);
    EXPECT_EQ(shell->repository->puts.back(), (Json{{"theme_mode", "system"}}));

    // Segment 2 is dark; this time the choice really changes, and provider, picker and stored
    // value must all agree.
    QTest::mouseClick(picker, Qt::LeftButton, {}, picker->segmentRect(2).center().toPoint());
    settle();
    EXPECT_EQ(shell->container->read(themeModeProvider), ThemePreference::dark);
    EXPECT_EQ(picker->preference(), ThemePreference::dark) << "the picker follows the notifier";
    EXPECT_EQ(shell->repository->puts.back(), (Json{{"theme_mode", "dark"}}));
}

struct HabitWriteCase {
    const char* name;
    bool fails;
    // What the habit provider must hold when the reminders are rescheduled: true once the write is
    // stored, false again after a refusal.
    bool stateAtReschedule;
};

class SettingsScreenHabits : public ::testing::TestWithParam<HabitWriteCase>, public SettingsScreenFixture {
protected:
    void TearDown() override {
        window.reset();
        if (shell)
            settle();
    }
};

TEST_P(SettingsScreenHabits, RemindersAreRescheduledOnlyAfterTheWriteFinished) {
    open({});
    std::vector<bool> rescheduledWith;
    // Set after open(), so the screen has to look this hook up when it needs it and not when it is
    // built.
    shell->container->read(settingsScreenHooksProvider)->rerunHabitReminders =
        [&rescheduledWith](ProviderContainer& c) -> QCoro::Task<> {
        // Records the state at the moment of the call, which shows whether a refused write had
        // already been taken back by then.
        rescheduledWith.push_back(c.read(habitTrackingProvider));
        return settingsTestNothingToClose();
    };
    // Keeps the write pending until release(), which opens a gap in which a reschedule that comes
    // too early would show up.
    shell->repository->putOutcomes = {test::FakeUserRepository::Outcome::hold};
    flip("habitTracking");
    ASSERT_EQ(shell->repository->puts.size(), 1u);
    EXPECT_EQ(shell->repository->puts.back(), (Json{{"habit_tracking_enabled", true}}));
    EXPECT_TRUE(rescheduledWith.empty()) << "the write is still on its way";

    // With fails set to true the write is refused: the switch had gone to true and must be back at
    // false before the hook runs.
    shell->repository->release(GetParam().fails);
    settle();
    // Comparing the whole list also proves that the hook ran exactly once, after success and
    // failure alike.
    EXPECT_EQ(rescheduledWith, std::vector<bool>{GetParam().stateAtReschedule});
    EXPECT_EQ(find<ScheduleSwitch>(QStringLiteral("habitTrackingSwitch"))->isOn(), GetParam().stateAtReschedule);
}

INSTANTIATE_TEST_SUITE_P(Writes, SettingsScreenHabits,
                         ::testing::Values(HabitWriteCase{"Stored", false, true},
                                           HabitWriteCase{"Refused", true, false}),
                         [](const ::testing::TestParamInfo<HabitWriteCase>& info) {
                             return std::string(info.param.name);
                         });

struct PushCase {
    // Used twice: as the object name to tap and as the name of the test, so it must stay a plain
    // identifier.
    const char* row;
    const char* location;
};

class SettingsScreenPushes : public ::testing::TestWithParam<PushCase>, public SettingsScreenFixture {
protected:
    void TearDown() override {
        window.reset();
        if (shell)
            settle();
    }
};

TEST_P(SettingsScreenPushes, ARowPushesItsPage) {
    // The rows for knowledge and action permissions exist only with the assistant on.
    open({.assistant = true});
    tap(GetParam().row);
    // The complete record is compared, so a second navigation or a replace instead of a push fails
    // as well.
    EXPECT_EQ(navigator.went, QStringList{QStringLiteral("push ") + QString::fromLatin1(GetParam().location)});
    EXPECT_TRUE(routeTable::match(QString::fromLatin1(GetParam().location))) << "the router knows the page";
}

INSTANTIATE_TEST_SUITE_P(Rows, SettingsScreenPushes,
                         ::testing::Values(PushCase{"customizeSidebar", "/settings/sidebar"},
                                           PushCase{"customizeBottomBar", "/settings/bottom-bar"},
                                           PushCase{"manageKnowledge", "/settings/knowledge"},
                                           PushCase{"actionPermissions", "/settings/action-permissions"},
                                           PushCase{"viewPastMoments", "/memories"},
                                           PushCase{"manageHiddenItems", "/memories/manage"},
                                           PushCase{"viewStatistics", "/statistics"},
                                           PushCase{"setupGuide", "/settings/help/mcp-server"},
                                           PushCase{"archivedProjects", "/settings/archived-projects"},
                                           PushCase{"archivedPeople", "/settings/archived-people"},
                                           PushCase{"archivedOrganizations", "/settings/archived-organizations"},
                                           PushCase{"helpCenter", "/settings/help"}),
                         [](const ::testing::TestParamInfo<PushCase>& info) { return std::string(info.param.row); });

TEST_F(SettingsScreenTest, TheOwnLinksGoToTheLauncher) {
    // Shared, since the launcher keeps a copy of the callback and both must add to the same list.
    auto opened = std::make_shared<QList<QUrl>>();
    std::vector<ProviderOverride> overrides;
    overrides.push_back(urlLauncherProvider.overrideWithValue(UrlLauncher([opened](const QUrl& url) {
        opened->append(url);
        return false; // a refusal is not shown either
    })));
    open({.overrides = std::move(overrides)});
    // Starts after open(), so messages from building the screen are not captured.
    test::ScopedLogCapture log;
    tap("contactSupport");
    tap("privacyPolicy");
    tap("termsOfService");
    EXPECT_EQ(*opened, (QList<QUrl>{QUrl(QStringLiteral("mailto:") + supportEmailAddress()),
                                    QUrl(siteUrl() + QStringLiteral("/privacy.html")),
                                    QUrl(siteUrl() + QStringLiteral("/terms.html"))}));
    EXPECT_FALSE(log.containsPart(QStringLiteral("launchUrl failed")));
    // A refused launch must not bring up an overlay, and the line above shows that it is not
    // logged as a failure either.
    EXPECT_FALSE(OverlayHost::of(window.get())->topOverlay());
}

TEST_F(SettingsScreenTest, ALinkThatCannotBeOpenedIsOnlyLogged) {
    std::vector<ProviderOverride> overrides;
    overrides.push_back(urlLauncherProvider.overrideWithValue(
        UrlLauncher([](const QUrl&) -> bool { throw std::runtime_error("no browser"); })));
    open({.overrides = std::move(overrides)});
    test::ScopedLogCapture log;
    tap("privacyPolicy");
    EXPECT_TRUE(log.contains(QStringLiteral("[SettingsScreen] launchUrl failed: no browser")));
    EXPECT_FALSE(OverlayHost::of(window.get())->topOverlay()) << "the user sees nothing";

    log.clear();
    // Calls the method directly with a malformed address: a blank in the host and "%zz", which is
    // no valid percent code. Only the start of the message is compared, as the reason after it
    // depends on where the attempt fails.
    screen->openLink(QStringLiteral("https://exa mple.com/%zz"));
    EXPECT_TRUE(log.containsPart(QStringLiteral("[SettingsScreen] launchUrl failed: ")));
}

TEST_F(SettingsScreenTest, SignOutAsksFirstAndADismissedQuestionChangesNothing) {
    open({});
    tap("signOut");
    Overlay* question = OverlayHost::of(window.get())->topOverlay();
    ASSERT_TRUE(question);
    // The overlay covers the window, and the corner at (10, 10) lies outside the question itself,
    // so the topmost child there is the barrier.
    QWidget* barrier = window->childAt(QPoint(10, 10));
    ASSERT_TRUE(barrier);
    // The point is given in window coordinates and has to be mapped, because mouseClick() expects
    // it relative to the barrier.
    QTest::mouseClick(barrier, Qt::LeftButton, {}, barrier->mapFrom(window.get(), QPoint(10, 10)));
    settle();
    EXPECT_FALSE(OverlayHost::of(window.get())->topOverlay());
    EXPECT_TRUE(shell->container->read(authStateProvider).isSignedIn());
    // Neither the hook nor the auth state may have been touched by a dismissed question.
    EXPECT_EQ(logouts, 0);

    // Asking a second time also shows that the dismissal left the row usable.
    tap("signOut");
    auto* confirm = window->findChild<QWidget*>(QStringLiteral("signOutConfirm"));
    ASSERT_TRUE(confirm);
    QTest::mouseClick(confirm, Qt::LeftButton, {}, confirm->rect().center());
    settle();
    EXPECT_EQ(logouts, 1);
    EXPECT_FALSE(shell->container->read(authStateProvider).isSignedIn());
}

// Animation time advances only through advance(), so positions midway can be checked without real
// waiting.
class ThemePicker : public testing::ManualFrameTime {};

TEST_F(ThemePicker, ReportsEveryTapAndMovesItsCardOver160Milliseconds) {
    std::vector<ThemePreference> chosen;
    QWidget window;
    auto* picker = new ThemeSegmentedControl(
        ThemePreference::light, [&chosen](ThemePreference p) { chosen.push_back(p); }, &window);
    // No layout manages the picker here, so it needs its size set before segmentRect() can give
    // usable click positions.
    picker->resize(picker->sizeHint());
    window.show();
    // The position counts in segments: light is the middle one, at index 1, and the card starts
    // there without sliding in.
    EXPECT_EQ(picker->cardPosition(), 1.0);
    for (int segment = 0; segment < ThemeSegmentedControl::segmentCount; ++segment)
        QTest::mouseClick(picker, Qt::LeftButton, {}, picker->segmentRect(segment).center().toPoint());
    // Light is reported as well although it is already selected; the picker does not filter out
    // repeated choices.
    EXPECT_EQ(chosen,
              (std::vector<ThemePreference>{ThemePreference::system, ThemePreference::light, ThemePreference::dark}));
    EXPECT_EQ(picker->preference(), ThemePreference::light) << "it shows what it is given, not what was tapped";

    picker->setPreference(ThemePreference::dark);
    // Half of the 160 milliseconds on the way from 1 to 2. The checks demand only a place strictly
    // in between, which leaves the easing curve open.
    advance(80);
    EXPECT_GT(picker->cardPosition(), 1.0);
    EXPECT_LT(picker->cardPosition(), 2.0);
    advance(80);
    // After the full 160 milliseconds the card must rest exactly on segment 2, with no remainder
    // from the easing.
    EXPECT_DOUBLE_EQ(picker->cardPosition(), 2.0);
}

} // namespace
} // namespace korvella
