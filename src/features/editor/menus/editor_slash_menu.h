#pragma once

#include "features/editor/engine/editor_mode.h"
#include "features/editor/engine/slash_menu.h"
#include "features/editor/menus/slash_menu_popup.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class QKeyEvent;
class QWidget;

namespace korvella {

class Overlay;

// One editor view's slash menu: "/" at a caret in a text block of a `full` editor opens the block list at the
// caret, the typed text filters it and a pick inserts the block. The menu follows the editor state by itself
// (every applied transaction and selection change); the view hands it the "/" key and, while it is open, every
// key first. The popup is an overlay of the window that never takes the focus; a press anywhere outside it
// closes it and still reaches what lies below.
class EditorSlashMenu : public QObject {
    Q_OBJECT
public:
    struct Options {
        EditorMode mode = EditorMode::full;
        // The selection's rectangles in window coordinates as the view has laid them out; the popup goes at the
        // last one, and the menu closes when there is none.
        std::function<QList<QRect>()> selectionRects;
        // The image item, once the "/" and the query are gone: pick one image file, upload it and insert it.
        // Failures are logged as the menu's; nothing is shown.
        std::function<QCoro::Task<>()> pickAndInsertImage;
    };

    // `state` outlives the menu (the host owns the controller); `view` is the editor view, which places the popup.
    EditorSlashMenu(EditorState& state, QWidget* view, Options options);
    ~EditorSlashMenu() override;

    // The "/" character shortcut: true when it typed the "/" and opened the menu; false leaves the key to
    // ordinary typing (another mode, a code block, a range, a block without text).
    bool handleSlashTyped();
    // Every key event while open (KeyPress or ShortcutOverride; others are not looked at): Up, Down, Enter, Tab
    // and Escape are the menu's, everything else goes on. Returns whether the menu took it.
    bool handleKey(QKeyEvent* event);
    // A tap on a row (the popup calls it).
    void pickAt(int flatIndex);
    void close();

    bool isOpen() const { return m_session.isOpen(); }
    const SlashMenuSession& session() const { return m_session; }
    SlashMenuPopup* popup() const { return m_popup; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void track();
    void afterPick(SlashPickOutcome outcome);
    void scheduleShow();
    void show();
    void refreshPopup();
    void removePopup();

    EditorState& m_state;
    QPointer<QWidget> m_view;
    Options m_options;
    SlashMenuSession m_session;
    QPointer<Overlay> m_overlay;
    QPointer<SlashMenuPopup> m_popup;
    // Where the popup goes; its placement reads it at every relayout.
    std::shared_ptr<QRect> m_anchor = std::make_shared<QRect>();
    bool m_filterInstalled = false;
};

} // namespace korvella
