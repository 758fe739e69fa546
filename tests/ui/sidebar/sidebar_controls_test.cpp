/*
 * Drives the sidebar's search button, footer, account menu, add buttons and route picker as real
 * widgets, with synthetic clicks and key events, and checks what they cause. Effects are observed
 * from outside: navigators log the routes they receive, lambdas bump counters, provider state is
 * read from a container, and pop-ups are found as the top overlay of the window's OverlayHost.
 * Pure helpers such as the fill lookup and the account text rules are checked with tables of
 * cases. Because events are delivered synchronously, most assertions follow the click directly;
 * where a provider change must reach a widget, the container is flushed first.
 */
#include "app/desktop/desktop_preferences.h"
#include "app/hotkey_presets.h"
#include "app/shell/account_menu.h"
#include "app/shell/navigate_to_picker.h"
#include "app/shell/panel_flags.h"
#include "app/shell/sidebar_footer.h"
#include "app/shell/sidebar_footer_button.h"
#include "app/shell/sidebar_search_button.h"
#include "features/notes/scratch_pad_providers.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/scope/provider_scope.h"
#include "shared/components/sidebar/route_navigator.h"
#include "shared/components/sidebar/sidebar_add_button.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/color_utils.h"
#include "support/pending_result.h"
#include "support/shell_fakes.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace korvella {
namespace {

using test::RecordingNavigator;

// The press and release are handled before this returns, so a caller can assert on the next line.
// It aims at the centre of the widget's current rectangle, so the widget needs its geometry first.
void sidebarControlsClick(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

TEST(SidebarSearchButton, TheKeyCapAndTooltipFollowThePlatform) {
    const struct {
        bool macOS;
        const char* cap;
        const char* tooltip;
    } cases[] = {
        {false, "Ctrl+K", "Search (Ctrl+K)"},
        {true, "\u2318K", "Search (\u2318K)"},
    };
    for (const auto& c : cases) {
        // The expected texts are decoded as UTF-8 because the macOS cap holds U+2318, which
        // Latin-1 cannot represent.
        EXPECT_EQ(SidebarSearchButton::shortcutText(c.macOS), QString::fromUtf8(c.cap));
        EXPECT_EQ(SidebarSearchButton::tooltipText(c.macOS), QString::fromUtf8(c.tooltip));
    }
}

TEST(SidebarSearchButton, AClickOpensTheCommandPalette) {
    test::ShellContainer s;
    QWidget window;
    // The button is handed only its parent, so the container has to be reachable through the
    // window's scope.
    setProviderScope(&window, *s.container);
    window.resize(800, 600);
    auto* button = new SidebarSearchButton(&window);
    button->setGeometry(10, 10, 236, 36);
    window.show();
    EXPECT_EQ(button->toolTip(), QStringLiteral("Search (Ctrl+K)"));
    sidebarControlsClick(button);
    Overlay* palette = OverlayHost::of(&window)->topOverlay();
    ASSERT_TRUE(palette);
    EXPECT_EQ(palette->kind(), OverlayKind::dialog);
    EXPECT_EQ(palette->content()->accessibleName(), QStringLiteral("Command palette"));
}

TEST(SidebarFooterButton, FillAndIconByState) {
    const AppColors& colors = AppColors::light();
    // Selection wins over hover: with both set the fill stays at 0.10 opacity instead of dropping
    // to the hover value of 0.08. The idle row expects an invalid QColor, which does not compare
    // equal to a transparent one, so "no fill" must be left unset.
    const struct {
        bool selected, hovered;
        QColor fill, icon;
    } cases[] = {
        {true, false, withOpacity(accentColor, 0.10), accentColor},
        {true, true, withOpacity(accentColor, 0.10), accentColor},
        {false, true, withOpacity(accentColor, 0.08), accentColor},
        {false, false, QColor(), colors.textSecondary},
    };
    for (const auto& c : cases) {
        const auto look = SidebarFooterButton::lookFor(c.selected, c.hovered, colors);
        // The two flags print as digits on failure, so "10" means selected and not hovered.
        EXPECT_EQ(look.fill, c.fill) << c.selected << c.hovered;
        EXPECT_EQ(look.icon, c.icon) << c.selected << c.hovered;
    }
}

// Shows a footer near the bottom of a window and counts calls to its two callbacks. Member order
// matters: the container, navigator and counters are declared before the window, so they are
// destroyed after it and after the footer that refers to them.
class Footer : public ::testing::Test {
protected:
    test::ShellContainer s;
    RecordingNavigator navigator;
    int settings = 0;
    int more = 0;
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    // Owned by the window as a Qt child. A test may still delete it early, since a QObject removes
    // itself from its parent when destroyed.
    SidebarFooter* footer = nullptr;
    void SetUp() override {
        window->resize(900, 700);
        footer = new SidebarFooter(
            *s.container, &navigator, [this] { ++settings; }, [this] { ++more; }, window.get());
        // The footer covers y 640 to 692 of a 700 pixel window, which leaves room for a menu above
        // it and almost none below.
        footer->setGeometry(0, 640, 260, 52);
        window->show();
        // Lets pending show and layout work finish, so the buttons have their final positions
        // before a test clicks or measures them.
        QApplication::processEvents();
    }
};

// The order matters beyond looks: tests here reach the profile button as first() and the "More
// options" button as last().
TEST_F(Footer, FiveButtonsInOrderWithTheirTooltips) {
    QStringList tooltips;
    for (auto* button : footer->buttons())
        tooltips << button->toolTip();
    EXPECT_EQ(tooltips,
              (QStringList{"Profile", "Sync now", "Scratch Pad (Ctrl+Shift+Space)", "Settings", "More options"}));
    sidebarControlsClick(footer->settingsButton());
    sidebarControlsClick(footer->buttons().last());
    EXPECT_EQ(settings, 1);
    EXPECT_EQ(more, 1);
}

TEST_F(Footer, SettingsIsSelectedOnlyBelowSettings) {
    const struct {
        const char* location;
        bool selected;
    } cases[] = {
        {"/settings", true}, {"/settings/sidebar", true}, {"/tasks/today", false}, {"/profile", false}, {"", false},
    };
    for (const auto& c : cases) {
        // Sub-routes count as well, so "/settings/sidebar" selects the button, while an empty
        // location selects nothing. The scratch pad button stays unselected at each of these
        // locations.
        footer->setLocation(QString::fromLatin1(c.location));
        EXPECT_EQ(footer->settingsButton()->isSelected(), c.selected) << c.location;
        EXPECT_FALSE(footer->scratchPadButton()->isSelected());
    }
}

TEST_F(Footer, ScratchPadFlipsItsVisibilityAndNamesTheCurrentBinding) {
    EXPECT_FALSE(s.container->read(scratchPadVisibilityProvider));
    sidebarControlsClick(footer->scratchPadButton());
    EXPECT_TRUE(s.container->read(scratchPadVisibilityProvider));
    sidebarControlsClick(footer->scratchPadButton());
    EXPECT_FALSE(s.container->read(scratchPadVisibilityProvider));
    EXPECT_FALSE(footer->scratchPadButton()->isSelected());

    // Only the label of an existing preset is changed, so the new tooltip can come from nothing
    // but the label of the current binding.
    HotkeyPreset other = scratchPadHotkeyPresets().last();
    other.label = QStringLiteral("Alt+Space");
    s.container->read(scratchPadBindingProvider.notifier()).setState(other);
    // Delivers the provider change to its listeners before the tooltip is read.
    s.container->flush();
    EXPECT_EQ(footer->scratchPadButton()->toolTip(), QStringLiteral("Scratch Pad (Alt+Space)"));
}

TEST_F(Footer, TheProfileMenuShowsTheUserAndViewProfileGoesToTheProfile) {
    sidebarControlsClick(footer->buttons().first());
    Overlay* menu = OverlayHost::of(window.get())->topOverlay();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->kind(), OverlayKind::popup);
    // The cast is unchecked and relies on the profile button opening an AccountMenu as the
    // overlay's content.
    auto* content = static_cast<AccountMenu*>(menu->content());
    EXPECT_EQ(content->labels(), (QStringList{"View Profile", "Sign out"}));
    EXPECT_EQ(content->findChild<QLabel*>(QStringLiteral("accountMenuName"))->text(), QStringLiteral("A"));
    EXPECT_EQ(content->findChild<QLabel*>(QStringLiteral("accountMenuEmail"))->text(), QStringLiteral("a@example.com"));
    // The button's top edge is mapped into window coordinates so that it can be compared with the
    // overlay's geometry.
    EXPECT_LE(menu->contentGeometry().bottom(), footer->buttons().first()->mapTo(window.get(), QPoint(0, 0)).y())
        << "opens above the button";
    sidebarControlsClick(content->findChild<QWidget*>(QStringLiteral("menu_profile")));
    // The overlay is read through a raw pointer after it closed, so closing must not destroy it
    // within the click.
    EXPECT_FALSE(menu->isOpen());
    EXPECT_EQ(navigator.went, QStringList{"/profile"});
}

// The pop-up lives in the window: when the button that opened it goes first, a choice only closes the menu.
TEST_F(Footer, AProfileMenuChoiceAfterItsButtonWentOnlyClosesTheMenu) {
    sidebarControlsClick(footer->buttons().first());
    // A QPointer becomes null if the overlay is destroyed, so the final check can accept either a
    // deleted menu or one that is merely closed.
    QPointer<Overlay> menu = OverlayHost::of(window.get())->topOverlay();
    ASSERT_TRUE(menu);
    // Looked up before the footer is deleted; the entry belongs to the overlay's content, so it is
    // still there to be clicked afterwards.
    QWidget* profile = static_cast<AccountMenu*>(menu->content())->findChild<QWidget*>(QStringLiteral("menu_profile"));
    delete footer;
    sidebarControlsClick(profile);
    EXPECT_TRUE(!menu || !menu->isOpen());
    EXPECT_TRUE(navigator.went.isEmpty());
}

// One row of the account text table: the user going in, and the name, second line and avatar
// letter expected out. An empty user stands for being signed out.
struct AccountCase {
    std::optional<std::pair<const char*, const char*>> user; // display name, e-mail
    const char* shown;
    const char* second; // nullptr: one line only
    const char* letter;
};

// Builds the user through the JSON parser with fixed values for the fields the table does not
// vary. The pair holds the name first and the e-mail second.
std::optional<User> userOf(const AccountCase& c) {
    if (!c.user)
        return std::nullopt;
    return User::fromJson(Json{{"id", "u1"},
                               {"email", c.user->second},
                               {"display_name", c.user->first},
                               {"timezone", "UTC"},
                               {"created_at", "2026-01-01T00:00:00Z"},
                               {"updated_at", "2026-01-01T00:00:00Z"}});
}

TEST(AccountDisplay, NameSecondLineAndAvatarLetter) {
    const AccountCase cases[] = {
        {std::pair{"Ann Lee", "ann@example.com"}, "Ann Lee", "ann@example.com", "A"},
        {std::pair{"ann@example.com", "ann@example.com"}, "ann@example.com", nullptr, "A"}, // name equals e-mail
        {std::pair{"   bea", "b@example.com"}, "   bea", "b@example.com", "B"},             // leading spaces
        {std::pair{"\U0001F600 Joy", "j@example.com"}, "\U0001F600 Joy", "j@example.com", "\U0001F600"}, // emoji
        {std::pair{"e\u0301lan", "e@example.com"}, "e\u0301lan", "e@example.com", "E\u0301"}, // combining mark
        {std::pair{"", "c@example.com"}, "c@example.com", nullptr, "C"},                      // no display name
        {std::nullopt, "Signed out", nullptr, "S"},
    };
    for (const AccountCase& c : cases) {
        const std::optional<User> user = userOf(c);
        const QString shown = accountDisplay::shownName(user);
        EXPECT_EQ(shown, QString::fromUtf8(c.shown));
        EXPECT_EQ(accountDisplay::secondLine(user),
                  c.second ? std::optional<QString>(QString::fromUtf8(c.second)) : std::nullopt)
            << c.shown;
        // The letter is derived from the shown name, not from the user, which is why a signed-out
        // account gets "S". It is the first non-space character as a reader sees it, in upper
        // case: "   bea" gives "B", "e" plus U+0301 stays together as one accented capital, and
        // the emoji is kept whole although it takes two QChars.
        EXPECT_EQ(accountDisplay::avatarLetter(shown), QString::fromUtf8(c.letter)) << c.shown;
    }
    // With nothing but spaces there is no character to pick, so a question mark stands in.
    EXPECT_EQ(accountDisplay::avatarLetter(QStringLiteral("   ")), QStringLiteral("?"));
}

TEST(AccountMenuChoice, ProfileAndSettingsCloseTheDrawerFirst) {
    test::ShellContainer s;
    QStringList order;
    // Writes into the same list as the closeDrawer lambda, so the relative order of closing and
    // navigating becomes visible. The pointer has no initial value and must be set before the
    // first navigation.
    struct LoggingNavigator : RouteNavigator {
        QStringList* order;
        void go(const QString& location) override { order->append(QStringLiteral("go ") + location); }
        void push(const QString& location) override { order->append(QStringLiteral("push ") + location); }
        void replace(const QString& location) override { order->append(QStringLiteral("replace ") + location); }
        bool canPop() const override { return false; }
        void pop() override {}
        QString location() const override { return {}; }
    } logging;
    logging.order = &order;
    const auto closeDrawer = [&order] { order << QStringLiteral("close"); };
    handleAccountMenuChoice(*s.container, &logging, QStringLiteral("profile"), closeDrawer);
    handleAccountMenuChoice(*s.container, &logging, QStringLiteral("settings"), closeDrawer);
    // An unrecognised choice does nothing at all: it adds neither a "close" nor a route to the
    // list.
    handleAccountMenuChoice(*s.container, &logging, QStringLiteral("unknown"), closeDrawer);
    EXPECT_EQ(order, (QStringList{"close", "go /profile", "close", "go /settings"}));
}

TEST(AccountMenuChoice, SignOutGoesToLoginAtOnceWhileTheSignOutStillRuns) {
    // Closing secondary windows never ends here, so the sign-out stays in flight for the whole test.
    static test::PendingResult<void> neverEnds;
    // The middle hook hands back the pending result. As neverEnds is static, the lambda needs no
    // capture and the suspended sign-out still has a live object to wait on after the test
    // returns.
    test::ShellContainer s(QStringLiteral("u1"), {signOutHooksProvider.overrideWithValue(
                                                     SignOutHooks{{}, [] { return neverEnds.wait(); }, {}})});
    ProviderContainer& container = *s.container;
    RecordingNavigator navigator;
    AccountHeader header(container, &navigator, [] {});
    EXPECT_EQ(header.shownName(), QStringLiteral("A"));
    EXPECT_EQ(header.secondLine(), QStringLiteral("a@example.com"));
    EXPECT_EQ(header.toolTip(), QStringLiteral("Account"));
    int drawerClosed = 0;
    handleAccountMenuChoice(container, &navigator, QStringLiteral("signout"), [&drawerClosed] { ++drawerClosed; });
    // Checked before any flush, so the route change has to happen inside the call and not once the
    // sign-out completes. Unlike the profile and settings choices, this one leaves the drawer
    // callback alone.
    EXPECT_EQ(navigator.went, QStringList{"/login"});
    EXPECT_EQ(drawerClosed, 0);
    EXPECT_FALSE(container.read(authStateProvider).isSignedIn());
    // A single waiter proves that the sign-out did start and reached the hook, although the auth
    // state already reads as signed out.
    EXPECT_EQ(neverEnds.waiterCount(), 1u) << "the sign-out is still waiting";
    // The header picks up the new auth state through the container, so its texts are compared only
    // after this flush.
    container.flush();
    EXPECT_EQ(header.shownName(), QStringLiteral("Signed out"));
    EXPECT_EQ(header.avatarLetter(), QStringLiteral("S"));
    EXPECT_FALSE(header.secondLine());
}

// Runs a picker on its own, without an overlay. Its close callback merely counts, so the picker
// survives a choice and a test can keep pressing keys on it.
class Picker : public ::testing::Test {
protected:
    RecordingNavigator navigator;
    int closed = 0;
    std::unique_ptr<NavigateToPicker> open(const char* location) {
        auto picker = std::make_unique<NavigateToPicker>(
            QString::fromLatin1(location), [this] { ++closed; }, [this](const QString& route) { navigator.go(route); });
        picker->show();
        return picker;
    }
    // Sends the event straight to the widget, so neither focus nor an active window is needed. The
    // event is built by hand because QTest's key helpers have no auto-repeat argument.
    static void press(QWidget* w, Qt::Key key, bool autoRepeat = false) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, QString(), autoRepeat);
        QApplication::sendEvent(w, &event);
    }
};

// The positions serve as indexes in the tests below: 0 is the inbox, 1 is today, 15 is favorites
// and 16 is settings.
TEST_F(Picker, ListsEveryDestinationThenFavoritesAndSettingsAndNeverTheOverlays) {
    QStringList names;
    for (const NavigateToEntry& entry : NavigateToPicker::entries())
        names << entry.name;
    EXPECT_EQ(names, (QStringList{"inbox", "today", "tomorrow", "next7Days", "calendar", "goals", "habits", "someday",
                                  "completed", "notes", "people", "organizations", "graph", "memories", "statistics",
                                  "favorites", "settings"}));
}

TEST_F(Picker, FavoritesOpensItsPageAndIsCurrentThere) {
    auto picker = open("/favorites");
    // Favorites is second from the end: 17 entries minus 2 gives index 15.
    const int favorites = int(NavigateToPicker::entries().size()) - 2;
    EXPECT_TRUE(picker->isCurrent(favorites));
    EXPECT_FALSE(picker->isCurrent(0));
    picker->openEntry(favorites);
    EXPECT_EQ(navigator.went, QStringList{"/favorites"});
}

TEST_F(Picker, EnterOnTheInboxClosesAndStaysThere) {
    auto picker = open("/tasks/inbox");
    EXPECT_TRUE(picker->isCurrent(0));
    EXPECT_EQ(picker->highlightedIndex(), 0);
    EXPECT_LE(picker->height(), 500);
    EXPECT_EQ(picker->width(), 400);
    // Choosing the entry that is already current still closes the picker and still reports its
    // route.
    press(picker.get(), Qt::Key_Return);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(navigator.went, QStringList{"/tasks/inbox"});
}

// The highlight starts on entry 0 even though the location is today's page, entry 1. The steps
// form a sequence, each starting from the highlight the one before left, so the rows cannot be
// reordered.
TEST_F(Picker, ArrowsWrapAndAHeldKeyMovesOnce) {
    auto picker = open("/tasks/today");
    const struct {
        Qt::Key key;
        bool autoRepeat;
        int expected;
    } steps[] = {
        {Qt::Key_Up, false, 16},                           // first to Settings
        {Qt::Key_Down, false, 0},                          // Settings to Inbox
        {Qt::Key_Down, false, 1}, {Qt::Key_Down, true, 1}, // held: no repeat
        {Qt::Key_A, false, 1},                             // other keys are ignored
    };
    for (const auto& step : steps) {
        press(picker.get(), step.key, step.autoRepeat);
        EXPECT_EQ(picker->highlightedIndex(), step.expected);
    }
    // Moving the highlight does not change which entry is current; that follows the location given
    // at opening.
    EXPECT_TRUE(picker->isCurrent(1));
    // From entry 1 the first Up goes to 0 and the second wraps to 16, so Return opens settings.
    press(picker.get(), Qt::Key_Up);
    press(picker.get(), Qt::Key_Up);
    press(picker.get(), Qt::Key_Return);
    EXPECT_EQ(navigator.went, QStringList{"/settings"});
    press(picker.get(), Qt::Key_Escape);
    // One close comes from Return and one from Escape.
    EXPECT_EQ(closed, 2);
}

TEST(NavigateToPickerDialog, OpensOverTheWindowAndAChoiceClosesItBeforeNavigating) {
    QWidget window;
    window.resize(1000, 800);
    window.show();
    // Notes, at the moment of navigation, whether an open overlay is still on top. The flag starts
    // as true so that the test also fails if no navigation happens. Push and replace count the
    // same as go.
    struct OrderNavigator : RouteNavigator {
        QWidget* window;
        bool openWhenNavigating = true;
        QStringList went;
        void go(const QString& location) override {
            Overlay* top = OverlayHost::of(window)->topOverlay();
            openWhenNavigating = top && top->isOpen();
            went << location;
        }
        void push(const QString& location) override { go(location); }
        void replace(const QString& location) override { go(location); }
        bool canPop() const override { return false; }
        void pop() override {}
        QString location() const override { return {}; }
    } navigator;
    navigator.window = &window;
    openNavigateToPicker(&window, &navigator, QStringLiteral("/notes"));
    Overlay* overlay = OverlayHost::of(&window)->topOverlay();
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->kind(), OverlayKind::dialog);
    // Gives null if the content is some other widget, and the assertion then stops the test before
    // the pointer is used.
    auto* picker = qobject_cast<NavigateToPicker*>(overlay->content());
    ASSERT_TRUE(picker);
    // Lets the pending show and focus events run before the focus widget is read.
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), picker) << "the keyboard listener takes focus at once";
    sidebarControlsClick(picker->findChild<QWidget*>(QStringLiteral("pick_calendar")));
    EXPECT_FALSE(overlay->isOpen());
    EXPECT_FALSE(navigator.openWhenNavigating);
    EXPECT_EQ(navigator.went, QStringList{"/calendar"});
}

TEST(SidebarAddButtons, CallTheirActionsAndCarryTheirTooltips) {
    // Both buttons share this counter but add 1 and 10, so a total of 11 means each action ran
    // exactly once.
    int added = 0;
    SidebarAddButton small(QStringLiteral("Add project"), [&added] { ++added; });
    small.show();
    EXPECT_EQ(small.size(), QSize(24, 24));
    EXPECT_EQ(small.toolTip(), QStringLiteral("Add project"));
    sidebarControlsClick(&small);
    AddAreaButton area([&added] { added += 10; });
    area.resize(240, 34);
    area.show();
    EXPECT_EQ(area.accessibleName(), QStringLiteral("Add Area"));
    sidebarControlsClick(&area);
    EXPECT_EQ(added, 11);
}

} // namespace
} // namespace korvella
