// The shortcuts card: its fixed sections, the hotkey presets it names, and a header that stays while the
// sections scroll.
#include "app/app_theme.h"
#include "app/hotkey_presets.h"
#include "app/shell/keyboard_shortcuts_dialog.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/scope/provider_scope.h"
#include "support/shell_fakes.h"

#include <QApplication>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace korvella {
namespace {

// Both the title and the label have to match, because a label such as "Create Task" occurs in two
// sections. The result points into the caller's list, so that list must outlive it. Null means no
// such row.
const ShortcutEntry* findShortcut(const QList<ShortcutSection>& sections, const QString& title, const QString& label) {
    for (const ShortcutSection& section : sections) {
        if (section.title != title)
            continue;
        for (const ShortcutEntry& entry : section.entries) {
            if (entry.label == label)
                return &entry;
        }
    }
    return nullptr;
}

// With a null store the sections are built without any saved preference, so the system-wide rows
// show the default keys.
TEST(KeyboardShortcutsCard, ListsTwentyRowsInFourSectionsWithTitlesInCapitals) {
    const QList<ShortcutSection> sections = keyboardShortcutSections(nullptr);
    KeyboardShortcutsDialog dialog(sections, {});
    QStringList titles;
    int rows = 0;
    for (ShortcutSectionView* view : dialog.sectionViews()) {
        titles << view->shownTitle();
        rows += int(view->rows().size());
    }
    // The section data carries titles in normal case, as the "Actions" lookup below shows. The
    // capitals appear only in what the section view displays, so the two are compared separately.
    EXPECT_EQ(titles, (QStringList{"NAVIGATION", "ACTIONS", "GENERAL", "ANYWHERE (SYSTEM-WIDE)"}));
    EXPECT_EQ(rows, 20);

    const ShortcutEntry* inApp = findShortcut(sections, QStringLiteral("Actions"), QStringLiteral("Create Task"));
    const ShortcutEntry* systemWide =
        findShortcut(sections, QStringLiteral("Anywhere (system-wide)"), QStringLiteral("Create Task"));
    // An assertion rather than an expectation, since the next lines dereference both pointers.
    ASSERT_TRUE(inApp && systemWide) << "Create Task is listed twice";
    EXPECT_EQ(inApp->keys, (QStringList{"Ctrl", "N"}));
    EXPECT_EQ(systemWide->keys, (QStringList{"Ctrl", "Shift", "A"}));

    // Ctrl+\ toggles the detail panel, and the card says so.
    const ShortcutEntry* backslash =
        findShortcut(sections, QStringLiteral("Actions"), QStringLiteral("Toggle Detail Panel"));
    ASSERT_TRUE(backslash);
    // The escaped literal is a single backslash character.
    EXPECT_EQ(backslash->keys, (QStringList{"Ctrl", "\\"}));
    EXPECT_FALSE(findShortcut(sections, QStringLiteral("Actions"), QStringLiteral("Toggle Sidebar (alt)")));
}

TEST(KeyboardShortcutsCard, TheSystemWideRowsNameTheChosenPresets) {
    struct Case {
        const char* name;
        std::function<void(PreferencesStore&)> store;
        QStringList scratchPad;
        QStringList createTask;
    };
    // Stored presets count from zero, so 1 picks the second preset and 2 the third. A value that
    // can't be used gives the first preset: 7 lies past the end, and the string "1" is not read as
    // the number 1.
    const Case cases[] = {
        {"none chosen", [](PreferencesStore&) {}, {"Ctrl", "Shift", "Space"}, {"Ctrl", "Shift", "A"}},
        {"second and third",
         [](PreferencesStore& p) {
             p.setInt(QStringLiteral("scratch_pad_hotkey_preset"), 1);
             p.setInt(QStringLiteral("create_task_hotkey_preset"), 2);
         },
         {"Ctrl", "Alt", "Space"},
         {"Ctrl", "Shift", "T"}},
        {"third scratch-pad preset",
         [](PreferencesStore& p) { p.setInt(QStringLiteral("scratch_pad_hotkey_preset"), 2); },
         {"Ctrl", "Shift", "."},
         {"Ctrl", "Shift", "A"}},
        {"past the end and of the wrong type",
         [](PreferencesStore& p) {
             p.setInt(QStringLiteral("scratch_pad_hotkey_preset"), 7);
             p.setString(QStringLiteral("create_task_hotkey_preset"), QStringLiteral("1"));
         },
         {"Ctrl", "Shift", "Space"},
         {"Ctrl", "Shift", "A"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new container for each case keeps one case's stored presets from reaching the next.
        test::ShellContainer s;
        // The store is filled before the sections are built, as the returned list already holds
        // the finished key names.
        c.store(*s.store);
        const QList<ShortcutSection> sections = keyboardShortcutSections(s.store.get());
        const QString anywhere = QStringLiteral("Anywhere (system-wide)");
        const ShortcutEntry* scratchPad = findShortcut(sections, anywhere, QStringLiteral("Open Scratch Pad"));
        const ShortcutEntry* createTask = findShortcut(sections, anywhere, QStringLiteral("Create Task"));
        ASSERT_TRUE(scratchPad && createTask);
        EXPECT_EQ(scratchPad->keys, c.scratchPad);
        EXPECT_EQ(createTask->keys, c.createTask);
    }
}

TEST(KeyboardShortcutsCard, OnALowWindowTheSectionsScrollUnderAFixedHeader) {
    test::ShellContainer s;
    QWidget window;
    // The dialog function below receives only the window, so the container has to be attached to
    // it beforehand.
    setProviderScope(&window, *s.container);
    AppTheme::forBrightness(Brightness::light).applyTo(&window);
    window.resize(900, 420);
    window.show();
    QApplication::processEvents();
    // The guarded pointer turns null if closing deletes the overlay, which lets the last check
    // accept either a closed or a deleted one.
    QPointer<Overlay> overlay = showKeyboardShortcutsDialog(&window);
    ASSERT_TRUE(overlay && overlay->isOpen());
    QApplication::processEvents();
    auto* dialog = qobject_cast<KeyboardShortcutsDialog*>(overlay->content());
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->width(), KeyboardShortcutsDialog::maxWidth);
    // The window is 420 high, so the dialog may take at most 372 pixels.
    EXPECT_LE(dialog->height(), 420 - 48) << "the dialog keeps within the window";

    QScrollBar* bar = dialog->scrollArea()->verticalScrollBar();
    // With a maximum of 0 nothing would scroll, and the header check that follows would prove
    // nothing.
    ASSERT_GT(bar->maximum(), 0) << "the sections do not fit and scroll";
    // Copied before scrolling, to compare with the position at the far end of the range.
    const QRect header = dialog->header()->geometry();
    bar->setValue(bar->maximum());
    QApplication::processEvents();
    EXPECT_EQ(dialog->header()->geometry(), header) << "the header stays in place";
    EXPECT_TRUE(dialog->header()->isVisible());

    // Its close button closes it.
    auto* close = dialog->findChild<QWidget*>(QStringLiteral("keyboardShortcutsClose"));
    ASSERT_TRUE(close);
    EXPECT_EQ(close->toolTip(), QStringLiteral("Close"));
    QTest::mouseClick(close, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(overlay && overlay->isOpen());
}

TEST(KeyboardShortcutsCard, ShrinksToItsContentOnATallWindow) {
    KeyboardShortcutsDialog dialog(keyboardShortcutSections(nullptr), {});
    // The dialog is never shown here; its size hint alone gives the width and the upper limit on
    // height.
    const QSize hint = dialog.sizeHint();
    EXPECT_EQ(hint.width(), KeyboardShortcutsDialog::maxWidth);
    EXPECT_LE(hint.height(), KeyboardShortcutsDialog::maxHeight);
}

} // namespace
} // namespace korvella
