// The global quick add (hotkey, tray) reaches the root view through its trigger: one modal, only when signed in.
#include "app/app_root.h"
#include "features/quick_add/quick_add_providers.h"
#include "shared/components/hooks/quick_add_hook.h"
#include "support/shell_fakes.h"

#include <QApplication>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace korvella {
namespace {

struct TriggerCase {
    const char* name;
    const char* userId; // empty: signed out
    bool modalShowing;
    int opened;
};

TEST(QuickAddTrigger, TheRootViewOpensQuickAddOncePerRequestWhileSignedInAndNoModalShows) {
    const TriggerCase cases[] = {
        {"signed in", "u1", false, 1},
        {"signed out", "", false, 0},
        {"a modal already shows", "u1", true, 0},
    };
    for (const TriggerCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the container, so it outlives the handler that counts into it by
        // reference.
        int opened = 0;
        // A counter stands in for the real handler, so a case tells whether the request got
        // through without building the modal.
        test::ShellContainer s(QString::fromLatin1(c.userId),
                               {quickAddHandlerProvider.overrideWithValue(
                                   QuickAddHandler([&opened](QWidget*, const QuickAddPresets&) { ++opened; }))});
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* root = new AppRoot(*s.container, AppRoot::Options{.backgroundServices = false});
        layout->addWidget(root);
        window.show();
        QApplication::processEvents();
        s.container->flush();
        // An opening caused by mounting the root would otherwise be taken for the answer to the
        // request below.
        EXPECT_EQ(opened, 0) << "nothing opens before a request";

        // The counting handler shows no modal, so the flag that says one is up has to be set by
        // hand, before the request.
        if (c.modalShowing)
            s.container->read(quickAddModalVisibilityProvider.notifier()).setTrue();
        requestQuickAdd(*s.container);
        s.container->flush();
        QApplication::processEvents(); // the modal opens after the frame
        EXPECT_EQ(opened, c.opened);
        // Deleting a child widget also takes it out of its parent, so the window does not delete
        // it a second time.
        delete root;
        QApplication::processEvents();
    }
}

} // namespace
} // namespace korvella
