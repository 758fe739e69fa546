/*
 * Builds the quick capture rows of the settings over fake key grabs and a fake tray, and checks
 * their texts, their switches and the closing of the window. A test arranges the fakes, starts the
 * service, builds the rows and then acts on them. The service reaches the rows through a provider
 * override, so rows, service and fakes share one state. Changes made by a click are read after the
 * events have run.
 */
#include "app/desktop/app_desktop.h"
#include "app/desktop/desktop_preferences.h"
#include "app/hotkey_presets.h"
#include "app/settings/quick_capture_settings.h"
#include "app/shell/main_window.h"
#include "core/services/quick_capture_service.h"
#include "features/scheduling/schedule_controls.h"
#include "features/settings/settings_blocks.h"
#include "support/fake_desktop_backends.h"
#include "support/run_sync.h"
#include "support/shell_fakes.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>

#include <gtest/gtest.h>

#include <memory>

namespace korvella {
namespace {

// The settings rows over a signed-in container whose shortcuts run on fake key grabs.
struct QuickCaptureRowsRig {
    // The order of these members matters. The fakes go into the service and the service into the
    // container, while host comes after the container so that its rows are destroyed before the
    // container they were built on.
    std::shared_ptr<test::FakeHotkeyBackend> keys = std::make_shared<test::FakeHotkeyBackend>();
    std::shared_ptr<test::FakeTrayBackend> trayBackend = std::make_shared<test::FakeTrayBackend>();
    std::shared_ptr<QuickCaptureService> quickCapture = std::make_shared<QuickCaptureService>(
        std::make_shared<HotkeyService>(keys), std::make_shared<TrayService>(trayBackend));
    test::ShellContainer shell{QStringLiteral("u1"), {quickCaptureServiceProvider.overrideWithValue(quickCapture)}};
    QWidget host;
    QList<QWidget*> rows;

    // Starts both shortcuts on the first preset of their lists. Arrange the fakes before this
    // call, because the outcome of the key grabs is decided by them.
    void start() {
        runSync(quickCapture->initialize(createTaskHotkeyPresets().first(), true, scratchPadHotkeyPresets().first()));
    }
    // The rows are put under host, which lets findChild() reach them and makes host their owner.
    // Call start() first, so that the rows open with the outcome of the grabs.
    void build() {
        rows = quickCaptureSettingsRows(*shell.container, nullptr);
        for (QWidget* row : rows)
            row->setParent(&host);
        QCoreApplication::processEvents();
    }
    HotkeyShortcutRowHost* shortcut(const char* name) {
        return host.findChild<HotkeyShortcutRowHost*>(QString::fromLatin1(name));
    }
};

TEST(QuickCaptureSettings, RowsInOrderWithTheNoteAlwaysShown) {
    QuickCaptureRowsRig rig;
    rig.start();
    rig.build();
    // Stops on a wrong count, since the indexes below would otherwise run past the end.
    ASSERT_EQ(rig.rows.size(), 5);
    EXPECT_EQ(rig.rows[0]->objectName(), QStringLiteral("systemTrayRow"));
    EXPECT_EQ(rig.rows[1]->objectName(), QStringLiteral("launchAtStartupRow"));
    EXPECT_EQ(rig.rows[2]->objectName(), QStringLiteral("quickCaptureTrayNote"));
    EXPECT_EQ(rig.rows[3]->objectName(), QStringLiteral("scratchPadShortcutRow"));
    EXPECT_EQ(rig.rows[4]->objectName(), QStringLiteral("createTaskShortcutRow"));
    EXPECT_EQ(rig.shortcut("scratchPadShortcutRow")->row()->subtitle(),
              QStringLiteral("Opens the scratch pad from anywhere."));
    EXPECT_EQ(rig.shortcut("createTaskShortcutRow")->row()->presetList()->currentText(),
              QStringLiteral("Ctrl+Shift+A"));
}

TEST(QuickCaptureSettings, TheSubtitleSaysWhyAShortcutIsNotActive) {
    struct Case {
        const char* name;
        // Changes the fakes and runs before start(); afterwards the grabs would already have been
        // tried.
        std::function<void(QuickCaptureRowsRig&)> arrange;
        const char* createTask;
    };
    const std::vector<Case> cases{
        {"held by another app",
         [](QuickCaptureRowsRig& r) {
             r.keys->heldElsewhere = {test::FakeHotkeyBackend::combo(createTaskHotkeyPresets().first())};
         },
         "Not active — another app may be using this shortcut."},
        {"no key grabs on this platform", [](QuickCaptureRowsRig& r) { r.keys->unsupported = true; },
         "Not active — global shortcuts need an X11 session."},
        {"registered", [](QuickCaptureRowsRig&) {}, "Opens quick add task from anywhere."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QuickCaptureRowsRig rig;
        c.arrange(rig);
        rig.start();
        rig.build();
        // The expected texts contain a dash outside Latin-1, so they are read as UTF-8.
        EXPECT_EQ(rig.shortcut("createTaskShortcutRow")->row()->subtitle(), QString::fromUtf8(c.createTask));
        // The list must stay usable when the shortcut is not active, because choosing another
        // preset is the way out of a taken one, as the next test shows.
        EXPECT_TRUE(rig.shortcut("createTaskShortcutRow")->row()->presetList()->isEnabled()) << "always offered";
    }
}

TEST(QuickCaptureSettings, ChoosingAPresetRetriesAtOnceAndTheRowFollows) {
    QuickCaptureRowsRig rig;
    // Just the first preset is taken, so the second one can be registered.
    rig.keys->heldElsewhere = {test::FakeHotkeyBackend::combo(createTaskHotkeyPresets().first())};
    rig.start();
    rig.build();
    QComboBox* list = rig.shortcut("createTaskShortcutRow")->row()->presetList();
    list->setCurrentIndex(1);
    // Setting the index from code does not emit activated(), which Qt keeps for a choice made by
    // the user, so the test emits it itself.
    emit list->activated(1);
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.shell.container->read(createTaskBindingProvider).label, QStringLiteral("Ctrl+Alt+A"));
    // The index of the preset is stored, not its label.
    EXPECT_EQ(rig.shell.store->getInt(QStringLiteral("create_task_hotkey_preset")), 1);
    // Asked for again through its host, so the check does not depend on the host keeping the same
    // row across the change.
    HotkeyShortcutRow* row = rig.shortcut("createTaskShortcutRow")->row();
    EXPECT_EQ(row->subtitle(), QStringLiteral("Opens quick add task from anywhere."));
    EXPECT_EQ(row->presetList()->currentText(), QStringLiteral("Ctrl+Alt+A"));
}

TEST(QuickCaptureSettings, TheTraySwitchFollowsItsPreference) {
    QuickCaptureRowsRig rig;
    rig.start();
    rig.build();
    auto* toggle = rig.host.findChild<ScheduleSwitch*>(QStringLiteral("systemTrayRowSwitch"));
    ASSERT_TRUE(toggle);
    // On without anything having been set: this is the default, and the click below turns it off.
    EXPECT_TRUE(toggle->isOn());
    toggle->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(rig.shell.container->read(systemTrayEnabledProvider));
    EXPECT_FALSE(toggle->isOn());
    // Guards the back() below, which needs at least one write.
    ASSERT_FALSE(rig.shell.repository->puts.empty());
    EXPECT_EQ(rig.shell.repository->puts.back(), (Json{{"desktop_system_tray_enabled", false}}));
}

TEST(QuickCaptureSettings, TurningTheTrayOffRemovesTheIconAndTheCloseButtonThenQuits) {
    QuickCaptureRowsRig rig;
    rig.start();
    // Declared before the listener and the desktop, which both point to it, so it is destroyed
    // after them.
    QWidget window;
    MainWindowListener listener(&window, nullptr);
    listener.setTray(rig.quickCapture->tray());
    listener.attach(true);
    // The listener is not given the container, and desktop is given both. It is not used by name
    // later, but it has to stay alive while the switch is clicked.
    AppDesktop desktop(*rig.shell.container, &window, &listener);
    rig.build();
    // Closing has to hide the window at first, or the false below would not show a change.
    ASSERT_TRUE(listener.hidesOnClose());
    auto* toggle = rig.host.findChild<ScheduleSwitch*>(QStringLiteral("systemTrayRowSwitch"));
    toggle->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(rig.trayBackend->shown) << "the icon goes at once";
    EXPECT_FALSE(listener.closeToTray());
    EXPECT_FALSE(listener.hidesOnClose());
    // The second click turns the tray on again, so the icon and the hiding must both return
    // without a restart.
    toggle->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(rig.trayBackend->shown) << "and comes back with the current status";
    EXPECT_EQ(rig.trayBackend->tooltip, QStringLiteral("Korvella"));
    EXPECT_TRUE(listener.hidesOnClose());
}

// The note says what the close button will do: it follows the switch and whether the desktop has a tray at all.
TEST(QuickCaptureSettings, TheTrayNoteSaysWhatClosingDoes) {
    struct Case {
        const char* name;
        bool hostPresent;
        bool trayOn;
        bool hides;
        const char* opening;
    };
    // Hiding needs both a tray host and the switch on. With the tray on but no host, closing still
    // quits, and the note gives the missing tray as the reason.
    const std::vector<Case> cases{
        {"a tray host, the tray on", true, true, true, "Closing the window minimizes to the system tray"},
        {"a tray host, the tray off", true, false, false, "The tray icon is off, so closing the window quits"},
        {"no tray host", false, true, false, "No system tray was found on this desktop, so closing the window quits"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QuickCaptureRowsRig rig;
        // Set before start(), so that the service meets the desktop as the case describes it.
        rig.trayBackend->hostPresent = c.hostPresent;
        rig.start();
        QWidget window;
        MainWindowListener listener(&window, nullptr);
        listener.setTray(rig.quickCapture->tray());
        listener.attach(true);
        AppDesktop desktop(*rig.shell.container, &window, &listener);
        rig.build();
        // The switch starts on, so one click is needed in the cases that want it off.
        if (!c.trayOn) {
            rig.host.findChild<ScheduleSwitch*>(QStringLiteral("systemTrayRowSwitch"))->click();
            QCoreApplication::processEvents();
        }
        auto* note = rig.host.findChild<QLabel*>(QStringLiteral("quickCaptureTrayNoteText"));
        ASSERT_TRUE(note);
        EXPECT_EQ(listener.hidesOnClose(), c.hides);
        EXPECT_TRUE(note->text().startsWith(QString::fromUtf8(c.opening))) << note->text().toStdString();
        // Ties the wording to the behaviour checked above: the note speaks of quitting exactly
        // when closing does not hide the window.
        EXPECT_EQ(note->text().contains(QStringLiteral("quits")), !c.hides);
    }
}

} // namespace
} // namespace korvella
