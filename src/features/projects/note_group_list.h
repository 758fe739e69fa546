#pragma once

#include "core/state/provider.h"
#include "core/state/subscription.h"
#include "data/models/note.h"
#include "features/notes/note_sort.h"
#include "shared/components/find/find_matches.h"
#include "shared/components/list/list_row_group.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QMargins>
#include <QPointer>
#include <QString>
#include <QVector>

#include <memory>
#include <optional>
#include <vector>

namespace korvella {

class NoteRowEntrances;
class ProviderContainer;
class RouteNavigator;
struct SelectableRowState;

// What one group of note rows shows and where.
struct NoteGroupSpec {
    QString listKey; // the host's selection key ("project_<id>", "area_<id>", "inbox"); names the group's rows
    QString title;   // "Notes", "All Notes"
    // The screen key whose stored note sort orders the rows; its header then offers the sort menu (while there is
    // a note). None: the notes keep the order `notes` gives and nothing can be reordered.
    std::optional<QString> sortKey;
    // Without notes: the header alone, without count or menu; otherwise the group takes no room.
    bool headerWhenEmpty = false;
    // A manual sort puts drop zones between the rows (above the first, and after each while find is not active).
    bool reorderable = false;
    QMargins headerInsets{20, 22, 20, 6};
    // Where a tapped note opens while the detail panel is not docked.
    RouteNavigator* navigator = nullptr;
};

// The notes of a project, an area or the Inbox as rows of the host's list: a header (the title, the count while
// there are notes, and the sort menu of a sorted group), then each note's row inside a SelectableListItem of
// kind "note": outside selection mode a DraggableNoteRow (its note can always be dragged, onto a sidebar row for
// one), while selecting a plain NoteListItem. With a manual sort and no selection, NoteDropZones sit above the
// first row and, while find has no query, after each row; a drop goes through handleNoteDrop. A tap toggles the
// selection while selecting, else opens the note in the docked detail panel or on its page; a long press starts
// the selection with the note. Find marks tint the rows and highlight the query in their titles.
class NoteGroupList final : public ListRowGroup {
    Q_OBJECT
public:
    enum Kind { header = 0, note = 1, draggableNote = 2, zone = 3 };

    // `notes`: the group's notes before sorting.
    NoteGroupList(ProviderContainer& container, Provider<QList<Note>> notes, NoteGroupSpec spec, QWidget* host);
    ~NoteGroupList() override;

    QVector<Row> rows() override;
    QWidget* createRow(int kind, QWidget* parent) override;
    void bindRow(QWidget* widget, const QString& key) override;
    void setFirstPosition(int position) override;
    QString selectionKind() const override;
    QStringList selectionIds() override;
    QList<BulkAction> bulkActions() override;

    const NoteGroupSpec& spec() const { return m_spec; }
    void setNavigator(RouteNavigator* navigator) { m_spec.navigator = navigator; }
    // The notes as the rows show them: the order find steps through and drops count in.
    QList<Note> shownNotes() const;
    // Every shown note and the ones `noteMatchesQuery` finds (none for a blank query), in that order.
    FindItems findItems(const QString& query) const;
    // The marks the rows read; rows already bound take them at once.
    void setFindMarks(const FindMarks& marks);
    const FindMarks& findMarks() const { return m_marks; }
    // Whether the rows last given have drop zones between them.
    bool hasZones() const { return m_zonesShown; }

    // "note:<id>", the key of a note's row.
    static QString rowKey(const QString& noteId);
    // "noteZone:<list key>:" for the zone above the first row, "noteZone:<list key>:<id>" for the one after a note.
    QString zoneKey(const std::optional<QString>& afterNoteId) const;
    // A note dropped on the zone of `key`, at the index that zone stands for now.
    void dropOnZone(const QString& key, const Note& note);

private:
    // What a row shows: its revision moves when this does.
    struct RowContent {
        std::optional<Note> note;
        QString query;
        FindMark mark = FindMark::none;
        int count = 0;
        std::optional<NoteSortOption> menuSort;
        friend bool operator==(const RowContent&, const RowContent&) = default;
    };
    void applyRowState(QWidget* row, const SelectableRowState& state);
    void tap(const QString& noteId);
    quint64 revisionOf(const QString& key, RowContent content);
    void scheduleChanged();

    ProviderContainer& m_container;
    Provider<QList<Note>> m_notes;
    NoteGroupSpec m_spec;
    QPointer<QWidget> m_host;
    int m_firstPosition = 0;
    FindMarks m_marks;
    std::shared_ptr<NoteRowEntrances> m_entrances;
    QList<Note> m_shown;
    QHash<QString, int> m_positions;  // row key → the note's place in m_shown
    QHash<QString, int> m_zoneIndex;  // zone key → the slot it stands for
    QHash<QWidget*, QString> m_bound; // a row inside its wrapper → the key it shows
    QHash<QString, std::pair<RowContent, quint64>> m_revisions;
    quint64 m_nextRevision = 1;
    bool m_zonesShown = false;
    bool m_changePending = false;
    std::vector<Subscription> m_watches; // last: end before the rest goes
};

// The Inbox's Notes group: its notes (no daily note, no scratch pad) in the sort of the key "inbox", zones while
// sorted by hand, nothing while it has no note. Making it refreshes the notes without a loading state.
NoteGroupList* makeInboxNoteGroup(ProviderContainer& container, RouteNavigator* navigator, QWidget* host);

// A note dropped on slot `slot` of a group showing `notes`: the index it moves to by the slot rule, or none when
// nothing happens (a note the group does not show, or the slot just above or below its own row).
std::optional<qsizetype> noteDropTarget(const Note& note, int slot, const QList<Note>& notes);

// The drop itself: noteReorder of the group's notes, when noteDropTarget gives a place.
QCoro::Task<> handleNoteDrop(ProviderContainer& container, Note note, int slot, QList<Note> notes);

} // namespace korvella
