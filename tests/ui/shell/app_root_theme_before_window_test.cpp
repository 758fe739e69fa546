// The root view paints its window with the chosen theme, also when it was made before it had a window.
#include "app/app_root.h"
#include "app/theme_mode.h"
#include "shared/components/theme/theme.h"
#include "support/run_sync.h"
#include "support/shell_fakes.h"

#include <QApplication>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace korvella {
namespace {

TEST(AppRootThemeBeforeWindow, AChosenThemeReachesTheViewsOfARootMadeBeforeItsWindow) {
    test::ShellContainer s;
    QWidget window;
    auto* root = new AppRoot(*s.container, AppRoot::Options{.backgroundServices = false});
    auto* inside = new QWidget(root); // any view of the interface
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(root);
    window.show();
    QApplication::processEvents();
    s.container->flush();
    const bool systemDark = AppRoot::systemPrefersDark();
    EXPECT_EQ(Theme::of(inside).brightness, systemDark ? Brightness::dark : Brightness::light);

    for (const ThemePreference preference : {ThemePreference::dark, ThemePreference::light}) {
        runSync(s.container->read(themeModeProvider.notifier()).setThemeMode(preference));
        s.container->flush();
        QApplication::processEvents();
        const Brightness expected = preference == ThemePreference::dark ? Brightness::dark : Brightness::light;
        EXPECT_EQ(Theme::of(inside).brightness, expected);
        EXPECT_EQ(Theme::of(&window).brightness, expected);
    }
    delete root;
    QApplication::processEvents();
}

} // namespace
} // namespace korvella
