// The root view's theme follows the theme preference everywhere in its window: the routed page and the window's
// own layers see the same theme, before and after a switch.
#include "app/app_root.h"
#include "app/router_view.h"
#include "app/theme_mode.h"
#include "support/run_sync.h"
#include "support/shell_fakes.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace korvella {
namespace {

TEST(AppRootTheme, SwitchingThePreferenceReachesTheRoutedPageAndTheWindow) {
    test::ShellContainer s;
    auto& notifier = s.container->read(themeModeProvider.notifier());
    runSync(notifier.setThemeMode(ThemePreference::light));
    QWidget window;
    window.resize(1000, 700);
    auto* layout = new QVBoxLayout(&window);
    // Made before it is in the window, as start-up makes it.
    auto* root = new AppRoot(*s.container, AppRoot::Options{.backgroundServices = false});
    layout->addWidget(root);
    auto* label = new QLabel(QStringLiteral("Label"), root->routerView());
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(Theme::of(root->routerView()).brightness, Brightness::light);

    for (const auto& [preference, brightness] :
         {std::pair{ThemePreference::dark, Brightness::dark}, std::pair{ThemePreference::light, Brightness::light}}) {
        runSync(notifier.setThemeMode(preference));
        s.container->flush();
        QApplication::processEvents();
        const Theme expected = brightness == Brightness::dark ? Theme::dark() : Theme::light();
        EXPECT_EQ(Theme::of(root->routerView()).brightness, brightness);
        EXPECT_EQ(Theme::of(&window).brightness, brightness);
        EXPECT_EQ(label->palette().color(QPalette::WindowText), expected.textColor);
    }
    delete root;
    QApplication::processEvents();
}

} // namespace
} // namespace korvella
