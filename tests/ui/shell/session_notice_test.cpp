/*
 * Checks that a session which cannot be remembered leads to one warning toast in the window.
 * Setting the flag in the container makes AppRoot post to the toast channel, and the toast layer
 * in the window's overlay host draws what the channel holds. Listeners run in flush(), so a check
 * of their effect has to come after one.
 */
#include "app/app_root.h"
#include "data/session/session_providers.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/overlay/toast_controller.h"
#include "shared/components/overlay/toast_layer.h"
#include "support/shell_fakes.h"

#include <QApplication>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace korvella {
namespace {

TEST(SessionNotice, ShownOnceInTheWindowWhenTheSessionCanNotBeRemembered) {
    test::ShellContainer s;
    QWidget window;
    window.resize(1000, 700);
    auto* layout = new QVBoxLayout(&window);
    auto* root = new AppRoot(*s.container, AppRoot::Options{.backgroundServices = false});
    layout->addWidget(root);
    window.show();
    QApplication::processEvents();
    s.container->flush();
    // Nothing is posted by mounting the root, so the toast found later comes from the flag.
    EXPECT_FALSE(s.container->read(toastProvider));

    s.container->read(sessionNotRememberedProvider.notifier()).setState(true);
    s.container->flush();
    const std::optional<Toast> toast = s.container->read(toastProvider);
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->message(), sessionNotRememberedNotice());
    EXPECT_EQ(toast->tone(), ToastTone::warning);
    EXPECT_EQ(toast->duration(), AppRoot::sessionNoticeDuration);
    s.container->flush(); // the toast posted from a listener reaches the layer in the next flush
    ToastLayer* layer = OverlayHost::of(&window)->toastLayer();
    ASSERT_TRUE(layer->current()) << "the toast channel is drawn in the window";

    // Once per run: the flag going off and on again does not repeat it.
    s.container->read(toastProvider.notifier()).dismiss();
    // Lowered with a flush of its own: going off and on within one flush could leave the listeners
    // with no change to see.
    s.container->read(sessionNotRememberedProvider.notifier()).setState(false);
    s.container->flush();
    s.container->read(sessionNotRememberedProvider.notifier()).setState(true);
    s.container->flush();
    EXPECT_FALSE(s.container->read(toastProvider));
    // The root goes while its window and container are still alive.
    delete root;
    QApplication::processEvents();
}

} // namespace
} // namespace korvella
