#include "app/app_router.h"
#include "app/shell/command_palette.h"
#include "app/shell/panel_flags.h"
#include "app/theme_mode.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/scope/provider_scope.h"
#include "shared/components/search/search_field.h"
#include "support/shell_fakes.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace korvella {
namespace {

TEST(CommandPaletteText, ModeAndCommandFilter) {
    const struct {
        const char* text;
        PaletteMode mode;
        QStringList commands;
    } cases[] = {
        {"", PaletteMode::idle, {}},
        {"  ", PaletteMode::search, {}},
        {"dark", PaletteMode::search, {}},
        {">",
         PaletteMode::command,
         {"Toggle Dark Mode", "Go to Favorites", "Go to Calendar", "Go to Knowledge", "Toggle AI Panel"}},
        {"> dark", PaletteMode::command, {"Toggle Dark Mode"}},
        {">   ",
         PaletteMode::command,
         {"Toggle Dark Mode", "Go to Favorites", "Go to Calendar", "Go to Knowledge", "Toggle AI Panel"}},
        {">GO TO", PaletteMode::command, {"Go to Favorites", "Go to Calendar", "Go to Knowledge"}},
        {">zzz", PaletteMode::command, {}},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(palette::modeOf(text), c.mode) << c.text;
        if (c.mode != PaletteMode::command)
            continue;
        QStringList labels;
        for (const PaletteItem& item : palette::matchingCommands(text))
            labels << item.label;
        EXPECT_EQ(labels, c.commands) << c.text;
    }
}

class Palette : public ::testing::Test {
protected:
    QStringList made;
    test::ShellContainer s{QStringLiteral("u1"),
                           {commandPaletteHooksProvider.overrideWithValue(CommandPaletteHooks{
                               [this](ProviderContainer&, QWidget*, const QString& at) { made << "task at " + at; },
                               [this](ProviderContainer&, const QString& at) { made << "note at " + at; }})}};
    QWidget window;
    void SetUp() override {
        window.resize(1000, 800);
        setProviderScope(&window, *s.container);
        window.show();
    }
    QuickFindModal* open() {
        openCommandPalette(&window);
        Overlay* overlay = OverlayHost::of(&window)->topOverlay();
        if (!overlay || !overlay->isOpen())
            return nullptr;
        QApplication::processEvents();
        return qobject_cast<QuickFindModal*>(overlay->content());
    }
    bool isOpen() {
        Overlay* overlay = OverlayHost::of(&window)->topOverlay();
        return overlay && overlay->isOpen();
    }
    static void press(QuickFindModal* modal, Qt::Key key, bool repeat = false) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, QString(), repeat);
        QApplication::sendEvent(modal->field()->input(), &event);
    }
    static void type(QuickFindModal* modal, const QString& text) { QTest::keyClicks(modal->field()->input(), text); }
};

TEST_F(Palette, OpensIdleWithTheQuickActionsAndTheFieldFocused) {
    QuickFindModal* modal = open();
    ASSERT_TRUE(modal);
    EXPECT_EQ(modal->mode(), PaletteMode::idle);
    EXPECT_EQ(modal->rowLabels(),
              (QStringList{"Create Task", "Create Note", "Go to Today", "Go to Connections", "Open Settings"}));
    EXPECT_EQ(modal->selectedIndex(), 0);
    EXPECT_EQ(modal->width(), 520);
    EXPECT_EQ(modal->height(), 460);
    EXPECT_EQ(QApplication::focusWidget(), modal->field()->input());
    EXPECT_EQ(modal->field()->input()->placeholderText(), QStringLiteral("Search or type > for commands\u2026"));
}

TEST_F(Palette, ArrowsWrapEveryEditResetsTheHighlightAndAHeldKeyDoesNotRepeat) {
    QuickFindModal* modal = open();
    ASSERT_TRUE(modal);
    press(modal, Qt::Key_Up);
    EXPECT_EQ(modal->selectedIndex(), 4) << "Create Task up to Open Settings";
    press(modal, Qt::Key_Down);
    EXPECT_EQ(modal->selectedIndex(), 0) << "Open Settings down to Create Task";
    press(modal, Qt::Key_Down);
    press(modal, Qt::Key_Down, true);
    EXPECT_EQ(modal->selectedIndex(), 1);
    type(modal, QStringLiteral(">"));
    EXPECT_EQ(modal->mode(), PaletteMode::command);
    EXPECT_EQ(modal->selectedIndex(), 0);
    press(modal, Qt::Key_Down);
    type(modal, QStringLiteral("go"));
    EXPECT_EQ(modal->selectedIndex(), 0) << "also when the mode stays";
    EXPECT_EQ(modal->rowLabels(), (QStringList{"Go to Favorites", "Go to Calendar", "Go to Knowledge"}));

    type(modal, QStringLiteral("zzz"));
    EXPECT_EQ(modal->message(), QStringLiteral("No matching commands"));
    EXPECT_EQ(modal->itemCount(), 0);
    press(modal, Qt::Key_Down);
    press(modal, Qt::Key_Return);
    EXPECT_EQ(modal->selectedIndex(), 0);
    EXPECT_TRUE(isOpen()) << "nothing to run";
}

TEST_F(Palette, CommandsAndActionsCloseThePaletteFirstAndRun) {
    auto runByKeys = [this](const QString& text, int downs) {
        QuickFindModal* modal = open();
        ASSERT_TRUE(modal);
        if (!text.isEmpty())
            type(modal, text);
        for (int i = 0; i < downs; ++i)
            press(modal, Qt::Key_Down);
        press(modal, Qt::Key_Return);
        EXPECT_FALSE(isOpen()) << text.toStdString();
        QApplication::processEvents();
    };
    EXPECT_EQ(s.container->read(themeModeProvider), ThemePreference::system);
    runByKeys(QStringLiteral("> dark"), 0);
    EXPECT_EQ(s.container->read(themeModeProvider), ThemePreference::dark) << "system becomes dark";
    runByKeys(QStringLiteral(">dark"), 0);
    EXPECT_EQ(s.container->read(themeModeProvider), ThemePreference::light);
    const bool ai = s.container->read(aiPanelProvider);
    runByKeys(QStringLiteral(">"), 4);
    EXPECT_NE(s.container->read(aiPanelProvider), ai);

    const QString location = s.container->read(appRouterProvider)->location();
    runByKeys(QString(), 0);
    runByKeys(QString(), 1);
    EXPECT_EQ(made, (QStringList{"task at " + location, "note at " + location}));

    QuickFindModal* modal = open();
    ASSERT_TRUE(modal);
    EXPECT_TRUE(modal->field()->input()->text().isEmpty()) << "the next opening starts empty";
    press(modal, Qt::Key_Escape);
    EXPECT_FALSE(isOpen());
}

TEST_F(Palette, TheRowUnderThePointerIsTheOneEnterRuns) {
    QuickFindModal* modal = open();
    ASSERT_TRUE(modal);
    QWidget* row = modal->findChild<QWidget*>(QStringLiteral("palette_create_note"));
    ASSERT_TRUE(row);
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QApplication::sendEvent(row, &enter);
    EXPECT_EQ(modal->selectedIndex(), 1);
    press(modal, Qt::Key_Return);
    EXPECT_EQ(made.size(), 1);
    EXPECT_TRUE(made.first().startsWith(QStringLiteral("note at ")));
}

TEST_F(Palette, SearchTextShowsThatSearchIsNotHereYet) {
    QuickFindModal* modal = open();
    ASSERT_TRUE(modal);
    type(modal, QStringLiteral("  "));
    EXPECT_EQ(modal->mode(), PaletteMode::search);
    EXPECT_EQ(modal->itemCount(), 0);
    EXPECT_FALSE(modal->message().isEmpty());
    press(modal, Qt::Key_Return);
    EXPECT_TRUE(isOpen());
}

TEST(CommandPaletteOutsideAContainer, OpensNothing) {
    QWidget window;
    window.show();
    openCommandPalette(&window);
    openCommandPalette(nullptr);
    EXPECT_FALSE(OverlayHost::of(&window)->topOverlay());
}

} // namespace
} // namespace korvella
