#pragma once
// The slash menu's model: the block kinds "/" offers, their filtering by the typed query, and the menu's state
// from the typed "/" to the pick. No Gui: the popup and the key routing live with the view (features/editor/menus).

#include "features/editor/engine/editor_mode.h"
#include "features/editor/engine/editor_state.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace korvella {

// What picking an item inserts.
enum class SlashItemKind {
    paragraph,
    heading1,
    heading2,
    heading3,
    bulletedList,
    numberedList,
    todoList,
    quote,
    divider,
    image,
    code,
    callout,
    table,
};

struct SlashItem {
    QString title;
    QString description;
    char32_t icon = 0;
    QStringList keywords;
    SlashItemKind kind = SlashItemKind::paragraph;
    // The icon is flipped in right-to-left text.
    bool mirroredInRightToLeft = false;
};

struct SlashGroup {
    QString title;
    std::vector<SlashItem> items;
};

// The thirteen items in their five groups, in display order.
const std::vector<SlashGroup>& slashMenuCatalogue();

// The query trimmed and lower-cased; empty matches everything, else the title or a keyword (lower-cased) contains
// it. Descriptions are not searched.
bool slashItemMatches(const SlashItem& item, const QString& query);

// A group as drawn: its matching items and the flat index of the first of them.
struct VisibleSlashGroup {
    QString title;
    std::vector<const SlashItem*> items;
    int startIndex = 0;
};
// The groups with matches, group and item order kept.
std::vector<VisibleSlashGroup> visibleSlashGroups(const QString& query);
int slashMatchCount(const QString& query);

// The block an item inserts; none for the image item, whose block comes from the upload.
std::optional<BlockNode> slashItemBlock(SlashItemKind kind);

enum class SlashKey { down, up, enter, tab, escape, other };

// What a pick did: nothing (the block vanished), inserted the block, or removed the "/" and the query and asks
// the host to pick an image (the upload inserts the block later).
enum class SlashPickOutcome { nothing, inserted, pickImage };

struct SlashKeyAnswer {
    bool handled = false;
    SlashPickOutcome picked = SlashPickOutcome::nothing;
};

// One editor's slash menu, from the typed "/" to its close. Offsets are UTF-16, as in the document.
class SlashMenuSession {
public:
    struct State {
        std::optional<BlockPath> anchorPath; // the block holding the "/"
        int anchorOffset = -1;               // where the "/" stands
        QString query;
        int highlighted = 0;
        bool visible = false;
        friend bool operator==(const State&, const State&) = default;
    };

    const State& state() const { return m_state; }
    bool isOpen() const { return m_state.visible; }
    // The matching groups while open, empty when closed.
    std::vector<VisibleSlashGroup> visibleGroups() const;
    int matchCount() const;

    // The "/" character shortcut: only in `full`, at a collapsed caret in a text block that is not code. Types the
    // "/" as a transaction of its own and opens the menu on it; false leaves the key to ordinary typing.
    bool typeSlash(EditorState& state, EditorMode mode);

    // After every applied transaction and selection change: the menu closes once the caret leaves the "/" word
    // (another block, on or before the "/", a range, the "/" gone) or a query that matches nothing ends in a
    // space. Returns whether anything the popup shows changed.
    bool track(const EditorState& state);

    // Up and Down wrap over the matches; Enter or Tab picks the highlighted one (a repeat does nothing; with no
    // matches the menu closes and the key goes on); Escape closes. Other keys go on.
    SlashKeyAnswer handleKey(EditorState& state, SlashKey key, bool isRepeat = false);

    // Picks the item at a flat index (clamped into the matches): the "/" and the query go and the block comes in
    // their place, one transaction; a block that held only them is replaced by the new one.
    SlashPickOutcome pick(EditorState& state, int flatIndex);

    void close();

private:
    const SlashItem* itemAt(int flatIndex) const;

    State m_state;
};

} // namespace korvella
