/*
 * Turns a list of notes into keyed, revisioned rows for a host list: a header, the note rows and,
 * under a manual sort, the drop zones around them. Changes in the watched providers are gathered
 * into one changed signal. rows() then takes a snapshot of the sorted notes and refills the
 * position, zone and revision tables, and bindRow and applyRowState look their key up in those
 * tables. Callbacks therefore hold keys or note ids, not indexes, and rows() has to run before a
 * key can be bound. A drop turns its key into a slot and hands the snapshot to handleNoteDrop.
 */
#include "features/projects/note_group_list.h"

#include "core/async/detached.h"
#include "core/state/provider_container.h"
#include "features/notes/draggable_note_row.h"
#include "features/notes/note_bulk_actions.h"
#include "features/notes/note_drop_zone.h"
#include "features/notes/note_list_item.h"
#include "features/notes/note_mutations.h"
#include "features/notes/note_providers.h"
#include "features/notes/note_row_state.h"
#include "features/notes/sort_notes_menu.h"
#include "features/projects/task_group_list.h"
#include "shared/components/detail_panel/detail_panel_state.h"
#include "shared/components/overlay/toast_channel.h"
#include "shared/components/sections/collapsible_section_header.h"
#include "shared/components/selection/selectable_list_item.h"
#include "shared/components/sidebar/route_navigator.h"
#include "shared/utils/list_selection.h"
#include "shared/utils/reorder_slots.h"

#include <QTimer>

namespace korvella {

namespace {

const QString kNoteGroupItemKind = QStringLiteral("note");

// The group's header: the title, the count, and for a sorted group the sort menu (one button, kept across binds).
class NoteGroupHeaderRow final : public CollapsibleSectionHeader {
public:
    NoteGroupHeaderRow(QMargins insets, std::function<void(NoteSortOption)> onChosen, QWidget* parent)
        : CollapsibleSectionHeader(fieldsWith(insets), parent)
        , m_onChosen(std::move(onChosen)) {}

    void show(const QString& title, std::optional<int> count, std::optional<NoteSortOption> menu) {
        Fields f = fields();
        f.title = title;
        f.count = count;
        // Cleared first, so a bind without a sort leaves no menu in the header; the button itself
        // stays in m_menu for a later bind.
        f.trailing = nullptr;
        if (menu && m_onChosen) {
            if (!m_menu)
                m_menu = new SortNotesMenu(*menu, m_onChosen, this);
            m_menu->setCurrent(*menu);
            f.trailing = m_menu;
        }
        setFields(std::move(f));
    }
    SortNotesMenu* menu() const { return m_menu; }

private:
    static Fields fieldsWith(QMargins insets) {
        Fields f;
        f.insets = insets;
        return f;
    }
    std::function<void(NoteSortOption)> m_onChosen;
    SortNotesMenu* m_menu = nullptr;
};

} // namespace

NoteGroupList::NoteGroupList(ProviderContainer& container, Provider<QList<Note>> notes, NoteGroupSpec spec,
                             QWidget* host)
    : ListRowGroup(host)
    , m_container(container)
    , m_notes(std::move(notes))
    , m_spec(std::move(spec))
    , m_host(host)
    , m_entrances(std::make_shared<NoteRowEntrances>()) {
    const auto changedOn = [this](const auto& provider) {
        m_watches.push_back(m_container.listen(provider, [this](const auto&) { scheduleChanged(); }));
    };
    changedOn(m_notes);
    changedOn(isSelectingProvider(m_spec.listKey));
    if (m_spec.sortKey)
        changedOn(noteSortProvider(*m_spec.sortKey));
}

NoteGroupList::~NoteGroupList() {
    m_watches.clear();
}

void NoteGroupList::scheduleChanged() {
    // Several inputs change in one turn (a move changes the notes and their counts): one notice for all of them.
    if (m_changePending)
        return;
    m_changePending = true;
    // With `this` as context object the call is dropped if the group is destroyed before the timer
    // fires.
    QTimer::singleShot(0, this, [this] {
        // Reset before the emit, so a change set off by a receiver of the signal gets a notice of
        // its own.
        m_changePending = false;
        emit changed();
    });
}

QString NoteGroupList::rowKey(const QString& noteId) {
    return QStringLiteral("note:") + noteId;
}

QString NoteGroupList::zoneKey(const std::optional<QString>& afterNoteId) const {
    return QStringLiteral("noteZone:") + m_spec.listKey + QLatin1Char(':') + afterNoteId.value_or(QString());
}

QList<Note> NoteGroupList::shownNotes() const {
    const QList<Note> notes = m_container.read(m_notes);
    if (!m_spec.sortKey)
        return notes;
    return sortNotes(notes, m_container.read(noteSortProvider(*m_spec.sortKey)));
}

FindItems NoteGroupList::findItems(const QString& query) const {
    FindItems items;
    const bool blank = query.trimmed().isEmpty();
    for (const Note& n : shownNotes()) {
        items.itemIds << n.id();
        if (!blank && noteMatchesQuery(n, query))
            items.matchIds << n.id();
    }
    return items;
}

// Gives the row a new number when its content differs from what the key last showed, else the old
// number. Numbers are not reused. For a header and two notes without zones the first rows() gives
// 1, 2 and 3; after an edit of the second note the next call gives 1, 2 and 4.
quint64 NoteGroupList::revisionOf(const QString& key, RowContent content) {
    auto it = m_revisions.find(key);
    if (it != m_revisions.end() && it->first == content)
        return it->second;
    const quint64 revision = m_nextRevision++;
    m_revisions.insert(key, {std::move(content), revision});
    return revision;
}

QVector<ListRowGroup::Row> NoteGroupList::rows() {
    m_shown = shownNotes();
    m_positions.clear();
    m_zoneIndex.clear();
    const bool selecting = m_container.read(isSelectingProvider(m_spec.listKey));
    const std::optional<NoteSortOption> sort =
        m_spec.sortKey ? std::optional(m_container.read(noteSortProvider(*m_spec.sortKey))) : std::nullopt;
    // A query of blanks alone does not count as finding, so the zones between the rows stay.
    const bool findActive = m_marks.active() && !m_marks.query().trimmed().isEmpty();
    // `sort` is empty for a group without a sort key and then never equals manual, so such a group
    // gets no zones even when the spec calls it reorderable.
    const bool topZone = m_spec.reorderable && sort == NoteSortOption::manual && !selecting && !m_shown.isEmpty();
    const bool betweenZones = topZone && !findActive;
    m_zonesShown = betweenZones;

    QVector<Row> out;
    if (m_shown.isEmpty() && !m_spec.headerWhenEmpty) {
        m_revisions.clear();
        return out;
    }
    QHash<QString, std::pair<RowContent, quint64>> kept;
    const auto add = [&](const QString& key, int kind, RowContent content) {
        const quint64 revision = revisionOf(key, std::move(content));
        kept.insert(key, m_revisions.value(key));
        out.append({key, kind, revision});
    };
    const QString headerKey = QStringLiteral("noteHeader:") + m_spec.listKey;
    RowContent head;
    head.count = int(m_shown.size());
    head.menuSort = m_shown.isEmpty() ? std::nullopt : sort;
    add(headerKey, header, head);
    if (topZone) {
        const QString key = zoneKey(std::nullopt);
        m_zoneIndex.insert(key, 0);
        add(key, zone, {});
    }
    out.reserve(out.size() + m_shown.size() * (betweenZones ? 2 : 1));
    for (int i = 0; i < m_shown.size(); ++i) {
        const Note& n = m_shown[i];
        const QString key = rowKey(n.id());
        m_positions.insert(key, i);
        RowContent content;
        content.note = n;
        content.query = m_marks.query();
        content.mark = m_marks.markOf(n.id());
        // Selection mode changes the kind of a note's row but neither its key nor its content, so
        // the revision stays and the kind alone tells the host of the switch.
        add(key, selecting ? note : draggableNote, std::move(content));
        if (betweenZones) {
            const QString after = zoneKey(n.id());
            // Slot i + 1 lies just below row i: with three notes the slots run from 0 to 3, and
            // the zone after the second note is slot 2.
            m_zoneIndex.insert(after, i + 1);
            // A zone's content is empty, so its revision stays put when notes above it come or go,
            // though its slot in m_zoneIndex moves.
            add(after, zone, {});
        }
    }
    // Rows that left forget what they showed.
    m_revisions = std::move(kept);
    return out;
}

QWidget* NoteGroupList::createRow(int kind, QWidget* parent) {
    // The widgets belong to `parent`, so their callbacks check that the group still exists before
    // using it.
    QPointer<NoteGroupList> self(this);
    switch (kind) {
    case header: {
        std::function<void(NoteSortOption)> onChosen;
        if (m_spec.sortKey)
            onChosen = [self, key = *m_spec.sortKey](NoteSortOption option) {
                if (self)
                    setNoteSortOption(self->m_container, key, option);
            };
        return new NoteGroupHeaderRow(m_spec.headerInsets, std::move(onChosen), parent);
    }
    case zone:
        return new NoteDropZone(m_container, 0, {}, parent);
    case note:
    case draggableNote: {
        QWidget* inner = kind == draggableNote ? static_cast<QWidget*>(new DraggableNoteRow(m_container))
                                               : static_cast<QWidget*>(new NoteListItem(m_container));
        return new SelectableListItem(
            m_container, inner,
            [self, inner](const SelectableRowState& state) {
                if (self)
                    self->applyRowState(inner, state);
            },
            parent);
    }
    default:
        return nullptr;
    }
}

void NoteGroupList::bindRow(QWidget* widget, const QString& key) {
    // NoteGroupHeaderRow has no Q_OBJECT macro, so qobject_cast can't pick it out as it does the
    // zones and wrappers below.
    if (auto* head = dynamic_cast<NoteGroupHeaderRow*>(widget)) {
        const std::pair<RowContent, quint64> content = m_revisions.value(key);
        head->show(m_spec.title, content.first.count > 0 ? std::optional(content.first.count) : std::nullopt,
                   content.first.menuSort);
        return;
    }
    if (auto* dropZone = qobject_cast<NoteDropZone*>(widget)) {
        dropZone->setIndex(m_zoneIndex.value(key));
        QPointer<NoteGroupList> self(this);
        // The slot is looked up again at the drop: rows above may have come or gone since this bind.
        dropZone->setOnDrop([self, key](const Note& dropped, int) {
            if (self)
                self->dropOnZone(key, dropped);
        });
        return;
    }
    auto* selectable = qobject_cast<SelectableListItem*>(widget);
    const int position = m_positions.value(key, -1);
    if (!selectable || position < 0)
        return;
    // Must come before setItem: applyRowState, which that call sets off, skips a row without a key
    // here. For a reused row the insert replaces the earlier key.
    m_bound.insert(selectable->row(), key);
    // setItem hands the row its selection state, which binds it through applyRowState.
    selectable->setItem(m_spec.listKey, m_shown[position].id(), kNoteGroupItemKind);
}

// Builds the row's options from the tables as they stand now, so a state that comes in after a new
// rows() still shows the right note. A row without a key, or whose note is gone, is left as it is.
void NoteGroupList::applyRowState(QWidget* row, const SelectableRowState& state) {
    const auto bound = m_bound.constFind(row);
    if (bound == m_bound.constEnd())
        return;
    const int position = m_positions.value(*bound, -1);
    if (position < 0)
        return;
    const Note& shown = m_shown[position];
    QPointer<NoteGroupList> self(this);
    NoteListItemOptions options;
    options.searchQuery = m_marks.query();
    if (state.onTap) {
        options.onTap = state.onTap;
    } else {
        // The id is copied: `shown` refers into m_shown, which the next rows() replaces.
        options.onTap = [self, id = shown.id()] {
            if (self)
                self->tap(id);
        };
    }
    // Outside selection mode a long press starts it with this note; inside it a long press does nothing.
    options.onLongPress = state.onLongPress ? state.onLongPress : [] {};
    // The delay counts on from the group's first position: when that is 5, the third note asks for
    // the delay of position 7.
    options.entryDelay = rowEntranceDelay(m_firstPosition + position);
    options.entrances = m_entrances;
    options.selectionMode = state.selectionMode;
    options.selected = state.selected;
    options.navigator = m_spec.navigator;
    if (auto* draggable = qobject_cast<DraggableNoteRow*>(row))
        draggable->bind(shown, std::move(options));
    else if (auto* plain = qobject_cast<NoteListItem*>(row))
        plain->bind(shown, std::move(options));
    if (auto* selectable = qobject_cast<SelectableListItem*>(row->parentWidget()))
        selectable->setTint(findMarkTint(m_marks.markOf(shown.id())));
}

void NoteGroupList::tap(const QString& noteId) {
    if (isDetailPanelDocked(m_container))
        DetailPanel::openNote(m_container, noteId);
    else if (m_spec.navigator)
        m_spec.navigator->push(QStringLiteral("/notes/") + noteId);
}

void NoteGroupList::setFirstPosition(int position) {
    m_firstPosition = position;
}

void NoteGroupList::setFindMarks(const FindMarks& marks) {
    // Equal marks send no notice, so a receiver of changed may set the same marks again without
    // starting a loop.
    if (marks == m_marks)
        return;
    m_marks = marks;
    // The rows' highlight and tint, and the zones between rows while find has a query, come with the next rows.
    emit changed();
}

QString NoteGroupList::selectionKind() const {
    return kNoteGroupItemKind;
}

QStringList NoteGroupList::selectionIds() {
    // Read fresh rather than from m_shown, so the ids are right before the first rows() and while
    // a notice is pending.
    QStringList ids;
    for (const Note& n : shownNotes())
        ids << n.id();
    return ids;
}

QList<BulkAction> NoteGroupList::bulkActions() {
    return buildNoteBulkActions(m_container, m_host, m_spec.listKey);
}

void NoteGroupList::dropOnZone(const QString& key, const Note& dropped) {
    // A zone that the last rows() no longer gave has no slot, and its drop is ignored.
    const auto it = m_zoneIndex.constFind(key);
    if (it == m_zoneIndex.constEnd())
        return;
    ProviderContainer* container = &m_container;
    const int slot = *it;
    // The slot counts in the list the rows were built from, so the drop gets m_shown and not a
    // fresh read, which may already be in another order.
    const QList<Note> shown = m_shown;
    // Takes the container and copies of the data but not the group, since the reorder may still
    // run after the group is gone.
    std::function<QCoro::Task<>()> drop = [container, dropped, slot, shown] {
        return handleNoteDrop(*container, dropped, slot, shown);
    };
    detach(runWithErrorToast(m_host, std::move(drop)), QStringLiteral("[NoteGroupList]"));
}

NoteGroupList* makeInboxNoteGroup(ProviderContainer& container, RouteNavigator* navigator, QWidget* host) {
    NoteGroupSpec spec;
    spec.listKey = QStringLiteral("inbox");
    spec.title = QStringLiteral("Notes");
    spec.sortKey = inboxNotesSortKey();
    spec.reorderable = true;
    spec.navigator = navigator;
    detach(container.read(notesProvider.notifier()).silentRefresh(), QStringLiteral("[InboxScreen]"));
    return new NoteGroupList(container, inboxNotesProvider, std::move(spec), host);
}

std::optional<qsizetype> noteDropTarget(const Note& note, int slot, const QList<Note>& notes) {
    const auto at = std::find_if(notes.cbegin(), notes.cend(), [&](const Note& n) { return n.id() == note.id(); });
    // A note the group does not show is not taken.
    if (at == notes.cend())
        return std::nullopt;
    // The rule gets the slot, the note's present row and the row count: the third of four notes
    // dropped on slot 0 asks for (0, 2, 4).
    return slotTargetIndex(slot, at - notes.cbegin(), notes.size());
}

QCoro::Task<> handleNoteDrop(ProviderContainer& container, Note note, int slot, QList<Note> notes) {
    const std::optional<qsizetype> target = noteDropTarget(note, slot, notes);
    if (!target)
        co_return;
    // The container is not touched after the wait; the notifier is kept alive by the write itself.
    NoteMutations& mutations = container.read(noteMutationsProvider.notifier());
    // Held in the coroutine's frame until the reorder is done; the reference alone would not keep
    // the notifier alive.
    const auto keep = mutations.shared_from_this();
    auto reorder = noteReorder(mutations, std::move(note), *target, std::move(notes));
    co_await reorder;
}

} // namespace korvella
