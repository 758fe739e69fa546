// After every dialog of the window the focus is back where it was and every window chord works again, through the
// real shortcut wiring of the frame (the key goes to the focused view, as the window would send it).
#include "app/app_router.h"
#include "app/shell/command_palette.h"
#include "app/shell/global_shortcuts.h"
#include "app/shell/keyboard_shortcuts_dialog.h"
#include "app/shell/main_frame.h"
#include "app/shell/navigate_to_picker.h"
#include "app/shell/panel_flags.h"
#include "app/shell/title_bar.h"
#include "app/theme_mode.h"
#include "features/data_portability/data_portability_actions.h"
#include "features/data_portability/data_portability_dialogs.h"
#include "features/notes/save_note_dialog.h"
#include "features/onboarding/onboarding_controller.h"
#include "features/tasks/task_providers.h"
#include "features/updates/update_controller.h"
#include "features/updates/update_overlay.h"
#include "features/updates/update_providers.h"
#include "shared/components/detail_panel/detail_panel_state.h"
#include "shared/components/hooks/quick_add_hook.h"
#include "shared/components/list/virtual_list_view.h"
#include "shared/components/overlay/choice_dialog.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/scope/provider_scope.h"
#include "shared/utils/ai_panel_state.h"
#include "shared/utils/file_picker.h"
#include "support/manual_time.h"
#include "support/run_sync.h"
#include "support/shell_fakes.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace korvella {
namespace {

// The import and export answer at once: the dialogs close as after a real round trip.
class DialogFocusPortability : public DataPortabilityActions {
public:
    // Both overrides below answer from constants and touch nothing of the base, so the base is
    // built with null.
    DialogFocusPortability()
        : DataPortabilityActions(nullptr) {}
    // Nothing is awaited in the body, so the task is already finished when the caller receives it;
    // the same holds for the other fakes here.
    QCoro::Task<QByteArray> exportData() override { co_return QByteArray("{\"format\": \"korvella-export\"}"); }
    // The parsed file is ignored and one imported task is reported whatever it holds, so the
    // import dialog can reach its success path with any readable JSON.
    QCoro::Task<std::optional<Json>> importData(Json) override {
        co_return Json::parse(R"({"imported_counts": {"tasks": 1}})");
    }
};

class DialogFocusFiles : public DataFileDialogs {
public:
    // Nothing is written to disk: the dialog only learns a path. The member is read at the time of
    // the call, so a path set after the container was built still counts, and an unset one is
    // returned as an empty optional.
    QCoro::Task<std::optional<QString>> saveFile(QWidget*, QString, QString, QByteArray) override {
        co_return savePath;
    }
    QCoro::Task<std::optional<QString>> pickJsonFile(QWidget*) override { co_return pickPath; }
    std::optional<QString> savePath;
    std::optional<QString> pickPath;
};

// Builds a container on manual time, a shown and active window with the real frame, and a page
// holding one focusable list. The list is the widget the tests expect the focus to return to. The
// counters and fakes belong to the fixture, so every test starts from zero quick adds and the
// system theme.
class DialogFocusShortcuts : public ::testing::Test {
protected:
    // The overrides take addresses of the clock and timers, share the files fake and capture this
    // for the counter. The members they use are declared before the container and so exist by now.
    DialogFocusShortcuts()
        : s(QStringLiteral("u1"),
            {taskClockProvider.overrideWithValue(static_cast<const Clock*>(&time.clock)),
             taskTimersProvider.overrideWithValue(static_cast<TimerFactory*>(&time.timers)),
             dataPortabilityActionsProvider.overrideWithValue(
                 std::shared_ptr<DataPortabilityActions>(std::make_shared<DialogFocusPortability>())),
             dataFileDialogsProvider.overrideWithValue(std::shared_ptr<DataFileDialogs>(files)),
             quickAddHandlerProvider.overrideWithValue(
                 QuickAddHandler([this](QWidget*, const QuickAddPresets&) { ++quickAdds; }))}) {
        // The controller is loaded first and only then completed; with onboarding done, the
        // location set next is not exchanged for the welcome page.
        runSync(s.container->future(onboardingControllerProvider));
        runSync(s.container->read(onboardingControllerProvider.notifier()).complete());
        router().go(QStringLiteral("/tasks/today"));
        // A real file, because the fake picker hands out only a path and the import dialog has to
        // read the contents from somewhere. The output path below merely names a place in the same
        // temporary directory.
        QFile file(dir.filePath(QStringLiteral("export.json")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"format": "korvella-export", "version": 1})");
        files->pickPath = file.fileName();
        files->savePath = dir.filePath(QStringLiteral("out.json"));

        window = std::make_unique<QWidget>();
        // The scope is put on the window before the frame is built under it, so no widget of the
        // frame exists without a container above it.
        setProviderScope(window.get(), *s.container);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        frame = new MainFrame(*s.container, router(), window.get());
        layout->addWidget(frame);
        window->resize(1200, 800);
        page = new QWidget;
        auto* column = new QVBoxLayout(page);
        list = new VirtualListView(page);
        list->setObjectName(QStringLiteral("dialogFocusList"));
        column->addWidget(list);
        frame->setPage(page, QStringLiteral("/tasks/today"));
        window->show();
        // Only a widget of the active window can hold the application's focus, and the window's
        // shortcuts match only while it is active. The events are then processed so that showing,
        // layout and activation are done before a test starts.
        QApplication::setActiveWindow(window.get());
        QApplication::processEvents();
    }
    // Member order alone would destroy the window before the container. Doing it here also lets
    // the events left behind by the widgets run while the container, the clock and the fakes are
    // still alive.
    ~DialogFocusShortcuts() override {
        window.reset();
        QApplication::processEvents();
    }
    AppRouter& router() { return *s.container->read(appRouterProvider); }
    // Plain event processing does not deliver deletions queued with deleteLater at this level, so
    // they are sent explicitly. Handling one round can post the next, for example a closing
    // overlay that is deleted and hands the focus on, hence several rounds.
    static void settle() {
        for (int i = 0; i < 4; ++i) {
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // The focus is looked up for each key, so a chord goes wherever the previous one left it. With
    // neither a focused widget nor an active window the assertion fails; it returns from this
    // helper only, not from the calling test.
    static void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
        ASSERT_TRUE(target);
        QTest::keyClick(target, Qt::Key(key), modifiers);
    }
    Overlay* top() const { return OverlayHost::of(window.get())->topOverlay(); }
    // Null both when no overlay is open and when the top one holds content of another type, so one
    // check covers both.
    template <class T> T* topContent() const { return top() ? qobject_cast<T*>(top()->content()) : nullptr; }
    static void click(QWidget* button) {
        ASSERT_TRUE(button);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // Declaration order matters from here to the container: the overrides point at the clock, the
    // timers, the files fake and the counter, so these have to be constructed earlier and
    // destroyed later than it.
    test::ManualTime time{DateTime::utc(2026, 3, 8, 12)};
    std::shared_ptr<DialogFocusFiles> files = std::make_shared<DialogFocusFiles>();
    int quickAdds = 0;
    QTemporaryDir dir;
    test::ShellContainer s;
    // Declared after the container because the frame inside works with it by reference;
    // destruction runs in reverse, so the widgets go first.
    std::unique_ptr<QWidget> window;
    // The frame is a child of the window and the list a child of the page, so these are plain
    // pointers that are not deleted here.
    MainFrame* frame = nullptr;
    QWidget* page = nullptr;
    VirtualListView* list = nullptr;
};

// Runs the full matrix: eight ways through a dialog, each followed by twelve chords. The frame is
// not rebuilt between rounds, so state left by one round is what the next begins with, and the
// chord order below brings the location back to Today.
TEST_F(DialogFocusShortcuts, EveryChordWorksAfterEveryDialogAndTheFocusIsBack) {
    // The opener has to return while the dialog is still up, since the loop inspects the dialog
    // before it calls the closer.
    struct Dialog {
        const char* name;
        std::function<void()> open;
        std::function<void()> close;
    };
    const auto escape = [] { press(Qt::Key_Escape); };
    const Dialog dialogs[] = {
        {"command palette", [&] { openCommandPalette(frame); }, escape},
        {"keyboard shortcuts", [&] { showKeyboardShortcutsDialog(frame); }, escape},
        {"navigate to", [&] { openNavigateToPicker(frame, &router(), router().location()); }, escape},
        {"a question",
         [&] {
             askChoice(frame, QStringLiteral("Delete?"), QStringLiteral("It goes for good."),
                       {DialogChoice{QStringLiteral("Cancel"), QStringLiteral("no")},
                        DialogChoice{QStringLiteral("Delete"), QStringLiteral("yes"), std::nullopt, true}},
                       [](std::optional<QString>) {});
         },
         escape},
        {"import data, imported", [&] { openImportDataDialog(frame, *s.container); },
         [&] {
             // The content is looked up while closing because it does not exist when the table is
             // built. The settle between the clicks lets the dialog take in the picked file before
             // its action button is used.
             auto* dialog = topContent<ImportDataDialog>();
             ASSERT_TRUE(dialog);
             click(dialog->fileButton());
             settle();
             click(dialog->actionButton());
         }},
        {"import data, cancelled", [&] { openImportDataDialog(frame, *s.container); },
         [&] {
             // Cancels after a file has been picked, so this closes the dialog from its loaded
             // state rather than from its first one.
             auto* dialog = topContent<ImportDataDialog>();
             ASSERT_TRUE(dialog);
             click(dialog->fileButton());
             settle();
             click(dialog->cancelButton());
         }},
        {"export data, saved", [&] { openExportDataDialog(frame, *s.container); },
         [&] {
             // One click is enough: the fake export and the fake save both answer without waiting,
             // and the save reports a path.
             auto* dialog = topContent<ExportDataDialog>();
             ASSERT_TRUE(dialog);
             click(dialog->actionButton());
         }},
        {"save note, saved",
         [&] {
             // The result is dropped. Return is sent to the focused widget, so this row also
             // depends on the focus having moved into the dialog.
             showSaveNoteDialog(frame, *s.container, QStringLiteral("Groceries"), QStringLiteral("milk"),
                                [](std::optional<SaveNoteResult>) {});
         },
         [] { press(Qt::Key_Return); }},
    };

    struct Chord {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        // Called once per press, after the events have settled. Some of these have effects of
        // their own: they close the palette or remember the new value, so a second call would give
        // another answer.
        std::function<bool()> acted; // asked right after the key
    };
    // The palette is closed here because the loop expects no overlay right after this call. No
    // events are processed in between, so Escape has to take it off the stack while the key is
    // being handled.
    const auto paletteOpen = [&] {
        const bool open = topContent<QuickFindModal>() != nullptr;
        if (open)
            press(Qt::Key_Escape);
        return open;
    };
    // Remembers the last seen value across rounds: if a panel starts hidden, the first press must
    // show it and the second round's press must hide it. A dialog that toggled the panel itself
    // would be noticed too, because the press would then bring back the remembered value.
    const auto flips = [&](auto provider) {
        // Shared rather than captured by value: the closure is copied into std::function and its
        // call operator is const, so the value it updates lives outside it.
        auto before = std::make_shared<bool>(s.container->read(provider));
        return [this, provider, before] {
            const bool now = s.container->read(provider);
            const bool flipped = now != *before;
            *before = now;
            return flipped;
        };
    };
    // These two are captured by reference and refreshed just before each press, so the checks
    // compare with the state right before the key rather than with the start of the test.
    int quickAddsBefore = 0;
    ThemePreference themeBefore = ThemePreference::system;
    // The order of the navigation chords is deliberate: Today, Inbox, Next 7 Days, Settings, and
    // back to Today. Each one has to leave the current location, so a chord that did nothing
    // cannot pass, and the next dialog opens from the same place as the first.
    const Chord chords[] = {
        {"Ctrl+K", Qt::Key_K, Qt::ControlModifier, paletteOpen},
        {"Ctrl+/", Qt::Key_Slash, Qt::ControlModifier, paletteOpen},
        {"Meta+K", Qt::Key_K, Qt::MetaModifier, paletteOpen},
        {"Ctrl+2", Qt::Key_2, Qt::ControlModifier,
         [&] { return router().location() == QStringLiteral("/tasks/inbox"); }},
        {"Ctrl+3", Qt::Key_3, Qt::ControlModifier,
         [&] { return router().location() == QStringLiteral("/tasks/next7days"); }},
        {"Ctrl+,", Qt::Key_Comma, Qt::ControlModifier,
         [&] { return router().location() == QStringLiteral("/settings"); }},
        {"Ctrl+1", Qt::Key_1, Qt::ControlModifier,
         [&] { return router().location() == QStringLiteral("/tasks/today"); }},
        {"Ctrl+N", Qt::Key_N, Qt::ControlModifier, [&] { return quickAdds == quickAddsBefore + 1; }},
        {"Ctrl+B", Qt::Key_B, Qt::ControlModifier, flips(sidebarStateProvider)},
        {"Ctrl+\\", Qt::Key_Backslash, Qt::ControlModifier, flips(detailPanelVisibleProvider)},
        {"Ctrl+J", Qt::Key_J, Qt::ControlModifier, flips(aiPanelProvider)},
        {"Ctrl+Shift+D", Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier,
         [&] { return s.container->read(themeModeProvider) != themeBefore; }},
    };

    for (const Dialog& dialog : dialogs) {
        SCOPED_TRACE(dialog.name);
        // The chords of the previous round may have moved the focus, so each round puts it on the
        // list again and confirms it before opening.
        list->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(list->hasFocus());
        dialog.open();
        settle();
        // Fatal on purpose: the next line and most closers dereference or act on the open dialog.
        ASSERT_TRUE(top()) << "the dialog shows";
        EXPECT_TRUE(top()->content()->isAncestorOf(QApplication::focusWidget())) << "the focus went into it";
        dialog.close();
        settle();
        ASSERT_FALSE(top()) << "the dialog closed";
        // Compared with the list itself and not merely with something inside the window, since
        // chords could work from a neighbouring widget and hide a lost focus.
        EXPECT_EQ(QApplication::focusWidget(), list)
            << "the focus is back on the list, not on "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
        // The focus is not reset between chords, so each one must also work from wherever the one
        // before it left the keyboard.
        for (const Chord& chord : chords) {
            SCOPED_TRACE(chord.name);
            quickAddsBefore = quickAdds;
            themeBefore = s.container->read(themeModeProvider);
            press(chord.key, chord.modifiers);
            settle();
            EXPECT_TRUE(chord.acted());
            EXPECT_FALSE(top()) << "nothing left open";
        }
    }
}

// A window-modal file dialog that closes while the window manager already handed the keyboard back can leave the
// window counted as inactive, and then no chord of it matches: the window is activated again.
TEST_F(DialogFocusShortcuts, AWindowLeftInactiveByAFileDialogIsActivatedAgainAndItsChordsWork) {
    list->setFocus(Qt::OtherFocusReason);
    QApplication::setActiveWindow(nullptr);
    ASSERT_FALSE(window->isActiveWindow());
    // Sent straight to the list: without an active window there is neither a focused widget nor a
    // window for the usual helper to fall back on.
    QTest::keyClick(list, Qt::Key_2, Qt::ControlModifier); // as the system still sends it to the window
    ASSERT_EQ(router().location(), QStringLiteral("/tasks/today")) << "an inactive window's chords are dead";
    // The window still remembers the list as its focus widget while inactive, so activating it is
    // enough to bring the focus back there.
    reactivateWindowAfterDialog(window.get());
    settle();
    EXPECT_TRUE(window->isActiveWindow());
    EXPECT_EQ(QApplication::focusWidget(), list);
    press(Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(router().location(), QStringLiteral("/tasks/inbox"));

    // Another window of the application that is active keeps its activation.
    QWidget other;
    // The counterpart of the case above: the first window is inactive again, but now because a
    // sibling is in use, and calling the same function must not pull the user out of it.
    other.show();
    QApplication::setActiveWindow(&other);
    reactivateWindowAfterDialog(window.get());
    settle();
    EXPECT_TRUE(other.isActiveWindow());
}

// Puts the forced screen over the frame, sends keys from both sides of it, and then lifts it.
// Setting the controller's state directly stands in for an update check.
TEST_F(DialogFocusShortcuts, TheForcedUpdateScreenTakesEveryKeyButQuitAndLeavesTheTitleBar) {
    list->setFocus(Qt::OtherFocusReason);
    auto* updates = new UpdateOverlay(*s.container, window.get(), [this] {
        // Gives the y just under the title bar in window coordinates, which is where the screen
        // has to begin. The call is qualified because the title bar class has a height of its own
        // that would hide the widget's function.
        return frame->titleBar()->mapTo(window.get(), QPoint(0, frame->titleBar()->QWidget::height())).y();
    });
    UpdateState forced;
    forced.phase = UpdatePhase::forced;
    s.container->read(updateControllerProvider.notifier()).setState(forced);
    settle();
    auto* screen = qobject_cast<ForcedUpdateScreen*>(updates->shown());
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->geometry().top(), WindowTitleBar::height) << "the title bar's buttons stay uncovered";
    // Both values come from QRect::bottom(), which names the last row inside the rectangle, so
    // they compare without an offset.
    EXPECT_EQ(screen->geometry().bottom(), window->rect().bottom());
    EXPECT_TRUE(screen->isAncestorOf(QApplication::focusWidget())) << "the screen has the keys";

    // Taken with the screen already up, as the baseline the blocked keys must leave untouched.
    const QString location = router().location();
    const bool sidebar = s.container->read(sidebarStateProvider);
    // Chords and single keys that would otherwise open something, navigate, toggle the sidebar,
    // change the theme or add a task. Quit is absent because it is let through and is checked
    // separately below.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } blocked[] = {
        {Qt::Key_K, Qt::ControlModifier},     {Qt::Key_2, Qt::ControlModifier},
        {Qt::Key_Comma, Qt::ControlModifier}, {Qt::Key_N, Qt::ControlModifier},
        {Qt::Key_B, Qt::ControlModifier},     {Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier},
        {Qt::Key_Q, Qt::NoModifier},          {Qt::Key_Question, Qt::NoModifier},
    };
    // Wherever the focus is: on the screen, or sent back to the list behind it.
    for (const bool fromList : {false, true}) {
        for (const auto& chord : blocked) {
            // Repeated before each key of the second pass, because the screen may have taken the
            // focus back after the previous one.
            if (fromList)
                list->setFocus(Qt::OtherFocusReason);
            press(chord.key, chord.modifiers);
            settle();
            // The checks cover the different effects of the table together, so a key that slipped
            // through is caught whichever action it triggers.
            EXPECT_FALSE(top()) << chord.key << " opened nothing";
            EXPECT_EQ(router().location(), location) << chord.key;
            EXPECT_EQ(s.container->read(sidebarStateProvider), sidebar) << chord.key;
            EXPECT_EQ(s.container->read(themeModeProvider), ThemePreference::system) << chord.key;
            EXPECT_EQ(quickAdds, 0) << chord.key;
        }
    }
    // Tab stays on the screen's own button.
    screen->setFocus(Qt::OtherFocusReason);
    // More presses than the screen has buttons, so the focus has to wrap round inside it. A widget
    // is not its own ancestor, which is why the screen holding the focus itself is accepted
    // separately.
    for (int i = 0; i < 3; ++i) {
        press(Qt::Key_Tab);
        EXPECT_TRUE(screen->isAncestorOf(QApplication::focusWidget()) || screen->hasFocus());
    }
    // Quit is let through to whoever binds it.
    for (const bool isQuit : {true, false}) {
        // Qt sends this event before it matches shortcuts. Accepting it claims the key for the
        // widget and keeps it from the shortcuts, so an accepted event means blocked and an
        // ignored one means the window's binding may run.
        QKeyEvent chord(QEvent::ShortcutOverride, isQuit ? Qt::Key_Q : Qt::Key_K, Qt::ControlModifier);
        EXPECT_EQ(isQuitChord(chord), isQuit);
        // A new event starts out accepted, so the flag is cleared first; otherwise the check would
        // pass with nobody having claimed the key.
        chord.ignore();
        QApplication::sendEvent(list, &chord);
        EXPECT_EQ(chord.isAccepted(), !isQuit) << "only Quit is left to the window's shortcuts";
    }

    // The phase moves on: the screen goes, the focus comes back and the chords work again.
    list->setFocus(Qt::OtherFocusReason);
    // Focusing the list and then the screen makes the list the last place outside it, so the
    // expected return point is known.
    screen->setFocus(Qt::OtherFocusReason);
    s.container->read(updateControllerProvider.notifier()).setState(UpdateState());
    settle();
    EXPECT_FALSE(updates->shown());
    EXPECT_EQ(QApplication::focusWidget(), list);
    // The same chord was blocked above, so reaching Inbox shows that the block went away with the
    // screen.
    press(Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(router().location(), QStringLiteral("/tasks/inbox"));
}

} // namespace
} // namespace korvella
