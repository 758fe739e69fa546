#pragma once

#include "shared/components/sidebar/sidebar_selection.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class QAbstractScrollArea;
class QKeyEvent;

namespace korvella {

class AnimationController;
class MainFrame;
class ProviderContainer;

// What a chord of the window asks for.
enum class ShortcutIntent { commandPalette, globalSearch, createTask, goToRoute, toggleDarkMode };

// One chord: the key with Control, and again with Meta; Shift only where it says so.
struct GlobalShortcut {
    Qt::Key key;
    bool shift = false;
    ShortcutIntent intent;
    QString route; // goToRoute only
};

// The window's chords in table order.
const QList<GlobalShortcut>& globalShortcutTable();

// Where a page key moves a scroll position: Page Up and Page Down by 0.85 of the viewport, Home and End to the
// ends, always held to [minimum, maximum]; nothing for another key.
std::optional<double> pageKeyScrollTarget(int key, double offset, double viewport, double minimum, double maximum);

// The current context of a new task: what the router's location presets (parseSidebarSelection).
SidebarSelection currentSidebarSelection(ProviderContainer& container);

// The quick add of the tray and the global hotkey: after the current frame, the quick-add modal over `context`'s
// window preset from the current location.
void openQuickAddFromShell(ProviderContainer& container, QWidget* context);

// The keyboard layer around the main frame, in both layouts: the chords of globalShortcutTable (with Control and
// with Meta, repeating while held), and three single keys that act only while no text input has the focus:
// "?" opens the shortcuts card, Q creates a task with the current context, and Page Up, Page Down, Home and End
// scroll the page the user looks at. Single keys reach it only when the focused view did not take them, so a
// field types them and a list moves its row; a field's own edit chords win over the chords here as well.
class GlobalShortcuts : public QObject {
    Q_OBJECT
public:
    // Made once by the frame, which owns it.
    GlobalShortcuts(ProviderContainer& container, MainFrame* frame);

    // Runs a chord's action as its key would.
    void run(const GlobalShortcut& shortcut);
    // The single-key handler for a key-down event that no inner view took; true when it acted.
    bool handleKey(const QKeyEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void bind(const GlobalShortcut& shortcut);
    void createTaskWithContext();
    void toggleDarkMode();
    bool scrollPage(int key);
    QAbstractScrollArea* scrollTarget() const;
    QWidget* focusNode() const;
    void focusFrameIfUnfocused();
    bool focusInOverlay() const;

    ProviderContainer& m_container;
    MainFrame* m_frame;
    QPointer<QWidget> m_window;
    bool m_shown = false;
    AnimationController* m_scroll;
    QPointer<QAbstractScrollArea> m_scrolling;
    double m_scrollFrom = 0;
    double m_scrollTo = 0;
    bool m_scrollToEnd = false;
};

} // namespace korvella
