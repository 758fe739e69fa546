/*
 * Offers the blocks a typed "/" can insert and carries one menu from that keystroke to the chosen
 * block. A catalogue built once is filtered by the query; the session stores no matches, just the
 * anchor, the query and a flat highlight index, and works the matches out again when asked.
 * typeSlash opens the menu, track must then follow document and selection changes to keep the
 * query in step with the text, and handleKey moves the highlight or hands it to pick.
 */
#include "features/editor/engine/slash_menu.h"

#include "features/editor/engine/editor_commands.h"
#include "features/editor/engine/editor_edits.h"

#include <algorithm>

namespace korvella {

namespace {

SlashItem slashItem(const char* title, const char* description, std::initializer_list<const char*> keywords,
                    char32_t icon, SlashItemKind kind, bool mirrored = false) {
    SlashItem item;
    item.title = QString::fromUtf8(title);
    item.description = QString::fromUtf8(description);
    item.icon = icon;
    for (const char* keyword : keywords)
        item.keywords << QString::fromUtf8(keyword);
    item.kind = kind;
    item.mirroredInRightToLeft = mirrored;
    return item;
}

// The order here is the order on screen and the basis of the flat indices. Keywords are searched
// along with titles, so adding one can change which item Enter picks for a query.
std::vector<SlashGroup> makeSlashCatalogue() {
    using K = SlashItemKind;
    return {
        {QStringLiteral("Text"),
         {
             slashItem("Text", "Plain paragraph text", {"text", "paragraph", "plain"}, 0xF021E, K::paragraph),
             slashItem("Heading 1", "Large section heading", {"heading 1", "h1", "title"}, 0xF023D, K::heading1),
             slashItem("Heading 2", "Medium section heading", {"heading 2", "h2", "subtitle"}, 0xF023D, K::heading2),
             slashItem("Heading 3", "Small section heading", {"heading 3", "h3"}, 0xF023D, K::heading3),
         }},
        {QStringLiteral("Lists"),
         {
             slashItem("Bullet List", "Simple bulleted list", {"bullet", "list", "unordered"}, 0xF792, K::bulletedList,
                       true),
             slashItem("Numbered List", "List with numbering", {"numbered", "list", "ordered"}, 0xF793,
                       K::numberedList),
             slashItem("To-do List", "Checklist with checkboxes", {"todo", "checklist", "task", "checkbox"}, 0xEF46,
                       K::todoList),
         }},
        {QStringLiteral("Insert"),
         {
             slashItem("Quote", "Capture a quote or aside", {"quote", "blockquote"}, 0xF796, K::quote),
             slashItem("Divider", "Horizontal line between sections", {"divider", "separator", "line", "hr"}, 0xF7F8,
                       K::divider),
         }},
        {QStringLiteral("Media"),
         {
             slashItem("Image", "Upload and embed a picture", {"image", "photo", "picture", "upload", "attachment"},
                       0xF120, K::image),
         }},
        {QStringLiteral("Advanced"),
         {
             slashItem("Code Block", "Multi-line code with monospace type",
                       {"code", "codeblock", "snippet", "programming"}, 0xF653, K::code),
             slashItem("Callout", "Highlighted box for tips and notes", {"callout", "info", "warning", "tip", "note"},
                       0xF854, K::callout),
             slashItem("Table", "Simple grid of editable cells", {"table", "grid", "spreadsheet"}, 0xF41D, K::table),
         }},
    };
}

QString slashTypeName(const char* type) {
    return QString::fromLatin1(type);
}

} // namespace

// The function-local static is built on first use and stays unchanged until the program ends.
// VisibleSlashGroup and itemAt hand out pointers into it, so its items must not move or change
// while the program runs.
const std::vector<SlashGroup>& slashMenuCatalogue() {
    static const std::vector<SlashGroup> catalogue = makeSlashCatalogue();
    return catalogue;
}

bool slashItemMatches(const SlashItem& item, const QString& query) {
    // Trimming means a trailing space doesn't stop a match: "heading " still finds the three
    // headings. A query of spaces alone counts as empty and keeps everything.
    const QString needle = query.trimmed().toLower();
    if (needle.isEmpty())
        return true;
    if (item.title.toLower().contains(needle))
        return true;
    return std::any_of(item.keywords.begin(), item.keywords.end(),
                       [&](const QString& keyword) { return keyword.toLower().contains(needle); });
}

std::vector<VisibleSlashGroup> visibleSlashGroups(const QString& query) {
    std::vector<VisibleSlashGroup> out;
    int index = 0;
    for (const SlashGroup& group : slashMenuCatalogue()) {
        VisibleSlashGroup visible;
        visible.title = group.title;
        // The index counts matching items only, and groups without a match are dropped before it
        // moves, so there are no gaps. An empty query gives the starts 0, 4, 7, 9 and 10; "te"
        // matches Text, Quote and Callout, so three groups remain with starts 0, 1 and 2.
        visible.startIndex = index;
        for (const SlashItem& item : group.items) {
            if (slashItemMatches(item, query))
                visible.items.push_back(&item);
        }
        if (visible.items.empty())
            continue;
        index += int(visible.items.size());
        out.push_back(std::move(visible));
    }
    return out;
}

// Uses the same test as visibleSlashGroups, and has to: handleKey and pick take their bounds from
// this count and then look the item up through those groups.
int slashMatchCount(const QString& query) {
    int count = 0;
    for (const SlashGroup& group : slashMenuCatalogue())
        count += int(std::count_if(group.items.begin(), group.items.end(),
                                   [&](const SlashItem& item) { return slashItemMatches(item, query); }));
    return count;
}

std::optional<BlockNode> slashItemBlock(SlashItemKind kind) {
    using K = SlashItemKind;
    switch (kind) {
    case K::paragraph:
        return edits::newTextBlock(slashTypeName(BlockType::paragraph));
    case K::heading1:
        return edits::newTextBlock(slashTypeName(BlockType::heading), 1);
    case K::heading2:
        return edits::newTextBlock(slashTypeName(BlockType::heading), 2);
    case K::heading3:
        return edits::newTextBlock(slashTypeName(BlockType::heading), 3);
    case K::bulletedList:
        return edits::newTextBlock(slashTypeName(BlockType::bulletedList));
    case K::numberedList: {
        BlockNode node = edits::newTextBlock(slashTypeName(BlockType::numberedList));
        node.setAttribute("number", nullptr);
        return node;
    }
    case K::todoList:
        return edits::newTextBlock(slashTypeName(BlockType::todoList));
    case K::quote:
        return edits::newTextBlock(slashTypeName(BlockType::quote));
    case K::divider:
        return BlockNode(slashTypeName(BlockType::divider));
    // The empty result is what makes pick remove the typed text and answer pickImage.
    case K::image:
        return std::nullopt;
    case K::code:
        return edits::newTextBlock(slashTypeName(BlockType::code));
    case K::callout:
        return edits::newTextBlock(slashTypeName(BlockType::callout));
    case K::table:
        return EditorCommands::newTableBlock(2, 2);
    }
    return std::nullopt;
}

std::vector<VisibleSlashGroup> SlashMenuSession::visibleGroups() const {
    if (!m_state.visible)
        return {};
    return visibleSlashGroups(m_state.query);
}

int SlashMenuSession::matchCount() const {
    return m_state.visible ? slashMatchCount(m_state.query) : 0;
}

// Subtracting a group's start turns the flat index into a local one. With an empty query, 8 gives
// 8, 4 and then 1 for the first three groups; 1 fits the two items of Insert, so the answer is
// Divider. An index past the last match gives null.
const SlashItem* SlashMenuSession::itemAt(int flatIndex) const {
    const auto groups = visibleSlashGroups(m_state.query);
    for (const VisibleSlashGroup& group : groups) {
        const int local = flatIndex - group.startIndex;
        if (local >= 0 && local < int(group.items.size()))
            return group.items[std::size_t(local)];
    }
    return nullptr;
}

bool SlashMenuSession::typeSlash(EditorState& state, EditorMode mode) {
    if (mode != EditorMode::full || !state.isEditable())
        return false;
    const auto& selection = state.selection();
    if (!selection || !selection->isCollapsed())
        return false;
    // Copied before the insert: this is where the "/" will stand, whereas the caret moves past it
    // once the text is in.
    const TextPosition caret = selection->head;
    const BlockNode* node = state.document().nodeAt(caret.path);
    if (!node || !node->hasText() || node->type == QLatin1String(BlockType::code))
        return false;
    if (!EditorCommands::insertText(state, QStringLiteral("/")))
        return false;
    m_state = State{};
    m_state.anchorPath = caret.path;
    m_state.anchorOffset = caret.offset;
    m_state.visible = true;
    return true;
}

bool SlashMenuSession::track(const EditorState& state) {
    if (!m_state.visible)
        return false;
    const auto& selection = state.selection();
    if (!selection)
        return false;
    const TextPosition caret = selection->head;
    const BlockNode* node = m_state.anchorPath ? state.document().nodeAt(*m_state.anchorPath) : nullptr;
    const int a = m_state.anchorOffset;
    const int c = caret.offset;
    const QString text = node && node->delta ? node->delta->plainText() : QString();
    // Order matters: the anchor is tested before it is dereferenced and the bounds before
    // text.at(a), so a shortened or vanished block closes the menu instead of causing a read out
    // of range.
    const bool stillOnTheSlash = selection->isCollapsed() && m_state.anchorPath && caret.path == *m_state.anchorPath &&
                                 node && node->hasText() && a < c && c <= text.size() && a < text.size() &&
                                 text.at(a) == QLatin1Char('/');
    if (!stillOnTheSlash) {
        close();
        return true;
    }
    // Takes the text between the slash and the caret, not the rest of the word. In "ab/he" with
    // the slash at 2 and the caret at 5, mid(3, 2) gives "he".
    const QString query = text.mid(a + 1, c - a - 1);
    if (query == m_state.query)
        return false;
    m_state.query = query;
    // A changed query changes the matches, so the old index could name another item or none.
    m_state.highlighted = 0;
    // Both conditions are needed: "xyz" stays open so it can be corrected, "xyz " closes, and
    // "heading " stays open because it still matches.
    if (slashMatchCount(query) == 0 && query.endsWith(QLatin1Char(' ')))
        close();
    return true;
}

SlashKeyAnswer SlashMenuSession::handleKey(EditorState& state, SlashKey key, bool isRepeat) {
    if (!m_state.visible)
        return {};
    const int count = matchCount();
    switch (key) {
    case SlashKey::down:
        if (count > 0)
            m_state.highlighted = (m_state.highlighted + 1) % count;
        return {true};
    case SlashKey::up:
        // Adding count before the modulo keeps the value from going negative: from 0 with three
        // matches, (0 + 3 - 1) % 3 gives 2, the last one. The guard avoids a modulo by zero, here
        // as for Down.
        if (count > 0)
            m_state.highlighted = (m_state.highlighted + count - 1) % count;
        return {true};
    case SlashKey::enter:
    case SlashKey::tab:
        if (isRepeat)
            return {true};
        if (count == 0) {
            close();
            return {false};
        }
        return {true, pick(state, m_state.highlighted)};
    case SlashKey::escape:
        close();
        return {true};
    case SlashKey::other:
        break;
    }
    return {};
}

SlashPickOutcome SlashMenuSession::pick(EditorState& state, int flatIndex) {
    // All of this is read before close(), which wipes the state. The item pointer survives because
    // it points into the static catalogue. A closed menu counts no matches, so item is null and
    // the pick ends below.
    const int count = matchCount();
    const SlashItem* item = count > 0 ? itemAt(std::clamp(flatIndex, 0, count - 1)) : nullptr;
    const std::optional<BlockPath> path = m_state.anchorPath;
    const int a = m_state.anchorOffset;
    const int q = int(m_state.query.size());
    close();
    if (!item || !path || a < 0 || !state.document().nodeAt(*path) || !state.isEditable())
        return SlashPickOutcome::nothing;
    // track leaves the menu open when the selection is gone, so a caret is put back just past the
    // query: with the slash at 2 and a query of two characters, at 5.
    if (!state.selection())
        state.setSelection(EditorSelection::caret(*path, a + q + 1));

    // Edits go to a working copy and reach the document through a single apply, so leaving early
    // below drops them and the typed text stays.
    edits::WorkingCopy working = edits::workingCopyAround(state.document(), EditorSelection::caret(*path, a));
    BlockDocument& after = working.document;
    BlockNode* node = after.nodeAt(*path);
    if (node->delta)
        node->delta->remove(a, a + q + 1);
    const std::optional<BlockNode> block = slashItemBlock(item->kind);
    if (!block) {
        // The image comes later from the upload: only the "/" and the query go now.
        state.apply(
            edits::transactionWithin(state.document(), working, EditKind::Other, EditorSelection::caret(*path, a)));
        return SlashPickOutcome::pickImage;
    }
    const std::optional<BlockPath> caret = EditorCommands::insertBlockAt(after, *path, *block);
    if (!caret)
        return SlashPickOutcome::nothing;
    state.apply(
        edits::transactionWithin(state.document(), working, EditKind::Structure, EditorSelection::caret(*caret, 0)));
    return SlashPickOutcome::inserted;
}

void SlashMenuSession::close() {
    m_state = State{};
}

} // namespace korvella
