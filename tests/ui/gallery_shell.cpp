// Gallery pages of the application shell: the sign-in and sign-up forms, the welcome page, the main frame
// in its wide and compact layouts with the drawer open and the bottom bar in edit mode, the sign-out question, and the
// fatal start screen.
#include "app/app_router.h"
#include "app/app_theme.h"
#include "app/fatal_start_screen.h"
#include "app/shell/bottom_bar_config.h"
#include "app/shell/compact_frame.h"
#include "app/shell/detail_panel.h"
#include "app/shell/main_frame.h"
#include "core/services/service_providers.h"
#include "features/auth/auth_controller.h"
#include "features/auth/auth_form.h"
#include "features/auth/pending_sign_out_dialog.h"
#include "features/auth/sign_in_screen.h"
#include "features/auth/sign_out_confirm_dialog.h"
#include "features/onboarding/welcome_page.h"
#include "shared/components/frames/page_header.h"
#include "support/memory_queue_storage.h"
#include "support/run_sync.h"
#include "support/shell_fakes.h"
#include "ui/gallery.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QVBoxLayout>

using namespace korvella;

namespace {

// One signed-in container per page build, kept for the life of the gallery run.
test::ShellContainer& freshContainer() {
    // Callers keep references into the containers. The vector moves only its pointers when it
    // grows, so those references stay good.
    static std::vector<std::unique_ptr<test::ShellContainer>> kept;
    kept.push_back(std::make_unique<test::ShellContainer>());
    return *kept.back();
}

// Ends at once without touching the queue. To the dialog the sending is over, yet the three writes
// are still there.
QCoro::Task<> galleryNothingSent() {
    co_return;
}

// A signed-in container with three writes queued offline, whose "Send now" reaches nothing.
test::ShellContainer& containerWithQueuedWrites() {
    static std::vector<std::unique_ptr<test::ShellContainer>> kept;
    auto queue = std::make_shared<OfflineQueueService>(std::make_unique<test::MemoryQueueStorage>());
    // The queue needs its user before it takes writes, and the id must be the one the container
    // below signs in with, so that the writes count as this user's.
    queue->adoptUser(QStringLiteral("u1"));
    // Each write is waited for before the next, so all three are in the queue before a container
    // can read it.
    for (const char* id : {"g1", "g2", "g3"})
        runSync(queue->enqueue(Json::object(), QStringLiteral("/tasks"), QString::fromLatin1(id),
                               QStringLiteral("POST"), QStringLiteral("create_tasks")));
    // Spelled out as a std::function, since a bare lambda has a type of its own and would not
    // match the value the provider holds.
    std::function<QCoro::Task<>()> send = [] { return galleryNothingSent(); };
    // The container takes the shared pointer, so the queue lives on after this function's own
    // pointer is gone.
    kept.push_back(std::make_unique<test::ShellContainer>(
        QStringLiteral("u1"), std::vector<ProviderOverride>{offlineQueueServiceProvider.overrideWithValue(queue),
                                                            queuedWritesSenderProvider.overrideWithValue(send)}));
    return *kept.back();
}

// The theme is applied to the window before the content goes in. It installs the canvas's only
// layout, so it may run once per page.
void fill(gallery::Page& page, QWidget* content) {
    AppTheme::forBrightness(page.dark ? Brightness::dark : Brightness::light).applyTo(page.canvas->window());
    auto* layout = new QVBoxLayout(page.canvas);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
}

} // namespace

KORVELLA_GALLERY_PAGE(shell_sign_in, QSize(520, 860), [](gallery::Page& page) {
    auto& s = freshContainer();
    auto* screen = new SignInScreen(*s.container, s.container->read(appRouterProvider).get());
    screen->serverUrl()->setOpen(true);
    screen->emailField()->setText(QStringLiteral("not-an-email"));
    // Nobody types or submits here, so the check is run by hand to bring up the field's own error.
    // The message in the error box is set separately and does not depend on it.
    screen->emailField()->validate();
    screen->errorBox()->setMessage(QStringLiteral("Invalid email or password"));
    fill(page, screen);
});

KORVELLA_GALLERY_PAGE(shell_sign_up, QSize(520, 900), [](gallery::Page& page) {
    auto& s = freshContainer();
    auto* screen = new SignUpScreen(*s.container, s.container->read(appRouterProvider).get());
    // Eight small letters with no digit or symbol, put through the same check as on the sign-in
    // page.
    screen->passwordField()->setText(QStringLiteral("abcdefgh"));
    screen->passwordField()->validate();
    fill(page, screen);
});

KORVELLA_GALLERY_PAGE(shell_welcome, QSize(900, 900), [](gallery::Page& page) {
    auto& s = freshContainer();
    fill(page, new WelcomePage(*s.container, s.container->read(appRouterProvider).get()));
});

KORVELLA_GALLERY_PAGE(shell_main_frame_wide, QSize(1440, 800), [](gallery::Page& page) {
    auto& s = freshContainer();
    auto* frame = new MainFrame(*s.container, *s.container->read(appRouterProvider));
    fill(page, frame);
    // The layout would size the frame only later, so the page's size is set by hand. The frame
    // then knows its width, and with it the wide layout, before its page goes in.
    frame->resize(1440, 800);
    frame->setPage(new PlaceholderPage(QStringLiteral("Today")), QStringLiteral("/tasks/today"));
    // The task is opened through the container rather than the frame. The flush that follows
    // delivers the change, so the frame shows the panel before the page is taken.
    DetailPanel::openTask(*s.container, QStringLiteral("t1"));
    s.container->flush();
});

KORVELLA_GALLERY_PAGE(shell_main_frame_compact, QSize(420, 700), [](gallery::Page& page) {
    auto& s = freshContainer();
    auto* frame = new MainFrame(*s.container, *s.container->read(appRouterProvider));
    fill(page, frame);
    // The same frame as on the wide page; the width of 420 is what brings out the compact layout.
    frame->resize(420, 700);
    frame->setPage(new PlaceholderPage(QStringLiteral("Inbox")), QStringLiteral("/tasks/inbox"));
});

KORVELLA_GALLERY_PAGE(shell_compact_drawer, QSize(420, 700), [](gallery::Page& page) {
    auto& s = freshContainer();
    auto* frame = new MainFrame(*s.container, *s.container->read(appRouterProvider));
    fill(page, frame);
    frame->resize(420, 700);
    frame->setPage(new PlaceholderPage(QStringLiteral("Today")), QStringLiteral("/tasks/today"));
    // The drawer belongs to the compact layout, so the narrow size has to be set first. The time
    // that follows lets it slide fully open.
    frame->compactFrame()->openDrawer();
    page.advance(std::chrono::milliseconds(400));
});

KORVELLA_GALLERY_PAGE(shell_bottom_bar_edit, QSize(420, 700), [](gallery::Page& page) {
    auto& s = freshContainer();
    auto* frame = new MainFrame(*s.container, *s.container->read(appRouterProvider));
    fill(page, frame);
    frame->resize(420, 700);
    frame->setPage(new PlaceholderPage(QStringLiteral("Notes")), QStringLiteral("/notes"));
    // Edit mode is state in the container, not in the bar. It is switched on once the frame
    // listens, and the flush passes it on before time moves.
    s.container->read(bottomBarEditModeProvider.notifier()).setTrue();
    s.container->flush();
    page.advance(std::chrono::milliseconds(50));
});

KORVELLA_GALLERY_PAGE(shell_sign_out_confirm, QSize(1000, 640), [](gallery::Page& page) {
    auto& s = freshContainer();
    auto* frame = new MainFrame(*s.container, *s.container->read(appRouterProvider));
    fill(page, frame);
    frame->resize(1000, 640);
    frame->setPage(new PlaceholderPage(QStringLiteral("Today")), QStringLiteral("/tasks/today"));
    // This container has no queued writes of its own, so the plain question comes up. The same
    // call on a container with a queue asks about the writes instead.
    AccountSettings::confirmLogout(frame, *s.container);
    page.advance(std::chrono::milliseconds(400));
});

// With writes queued offline: the question about them, and what it says once "Send now" could not deliver them.
void showPendingSignOut(gallery::Page& page, bool afterSending) {
    auto& s = containerWithQueuedWrites();
    auto* frame = new MainFrame(*s.container, *s.container->read(appRouterProvider));
    fill(page, frame);
    frame->resize(1000, 640);
    frame->setPage(new PlaceholderPage(QStringLiteral("Today")), QStringLiteral("/tasks/today"));
    AccountSettings::confirmLogout(frame, *s.container);
    // The dialog is looked up from the window because confirmLogout hands nothing back. If it is
    // not found, the key press is skipped and the page still builds.
    auto* dialog = frame->window()->findChild<PendingSignOutDialog*>();
    if (afterSending && dialog)
        if (auto* send = dialog->findChild<QWidget*>(QStringLiteral("pendingSignOutSend"))) {
            // Space works the button from the keyboard. The event goes straight to it, so the
            // button does not need the focus, which a gallery window may not have.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
            QCoreApplication::sendEvent(send, &press);
        }
    // Comes after the key press, so the finished sending and the dialog's new text are in place as
    // well as its opening.
    page.advance(std::chrono::milliseconds(400));
}

KORVELLA_GALLERY_PAGE(shell_sign_out_pending, QSize(1000, 640),
                      [](gallery::Page& page) { showPendingSignOut(page, false); });

KORVELLA_GALLERY_PAGE(shell_sign_out_still_waiting, QSize(1000, 640),
                      [](gallery::Page& page) { showPendingSignOut(page, true); });

// Shown without a container, as the screen takes none: it has to work when the start itself has
// failed.
KORVELLA_GALLERY_PAGE(shell_fatal_start, QSize(480, 240),
                      [](gallery::Page& page) { fill(page, new FatalStartScreen()); });
