#pragma once

#include "shared/components/menus/context_menu.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

namespace korvella {

class Overlay;

// What the note page's "More options" sheet lists. Below 900 wide the app bar has no room for pin, favourite and
// connections, so the sheet carries them; favourite and connections only once their features are there.
struct NoteDetailMenuOptions {
    bool narrow = false;
    bool pinned = false;
    bool favoriteAvailable = false;
    bool graphAvailable = false;
};

// Below this width the note page is narrow.
inline constexpr int noteDetailWideWidth = 900;

// The sheet's entries, each answering its key: "pin", "favorite", "graph", "version_history", "copy",
// "attachments", "move", then after a divider "archive" and "delete" (in the destructive red).
QList<ContextMenuEntry> noteDetailMenuEntries(const NoteDetailMenuOptions& options);

// The "More options" sheet of the note page: a drag handle, then the entries. It only reports the chosen key.
class NoteDetailMenu : public QWidget {
    Q_OBJECT
public:
    NoteDetailMenu(const NoteDetailMenuOptions& options, std::function<void(QString)> onChosen,
                   QWidget* parent = nullptr);
    ContextMenu* menu() const { return m_menu; }
    // Presses the entry of `key` (tests, keyboard).
    void choose(const QString& key) { m_menu->choose(key); }

private:
    ContextMenu* m_menu;
};

// Opens the sheet over `context`'s window; `onChosen` gets the picked key, nothing when it is dismissed, and runs
// only while `context` is still there.
Overlay* showNoteDetailMenu(QWidget* context, const NoteDetailMenuOptions& options,
                            std::function<void(QString)> onChosen);

} // namespace korvella
