#pragma once

#include "core/state/subscription.h"
#include "data/models/note.h"
#include "features/notes/note_list_item.h"

#include <QPixmap>
#include <QWidget>

#include <chrono>

namespace korvella {

class ProviderContainer;
class RowDragFade;
class RowDragHandle;

// A note row of a list sorted by hand: a drag handle shows over the row's leading edge while the pointer is over
// it and starts a drag of the note at once (the card follows the pointer; `draggedNoteProvider` holds the note
// until the drag ends). While its note is dragged the row stays in place at half opacity. Recycled rows take the
// dragging state from the note's id.
class DraggableNoteRow : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds fadeDuration{150};
    // The card's width: 85 % of the window, at most this.
    static constexpr int maxCardWidth = 500;

    explicit DraggableNoteRow(ProviderContainer& container, QWidget* parent = nullptr);
    ~DraggableNoteRow() override;

    // The row always leaves the handle its room.
    void bind(const Note& note, NoteListItemOptions options = {});
    const Note& note() const;
    NoteListItem* row() const { return m_row; }
    QWidget* handle() const;

    bool isHovered() const { return m_hovered; }
    // Whether this row's note is the one being dragged.
    bool isDragging() const;
    double opacity() const;

    // What a press moved on the handle does; also for tests.
    void startDrag(QPoint globalPos);

    // The card under the pointer while `note` is dragged in a window `windowWidth` wide, and where the pointer
    // holds it (the drag icon's centre).
    struct DragCard {
        QPixmap image;
        QPoint hotSpot;
        int cardWidth = 0;
    };
    static DragCard dragCard(const Note& note, int windowWidth, QWidget* context);

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void setHovered(bool hovered);
    void setDragging(bool dragging, bool animate);
    void placeHandle();

    ProviderContainer& m_container;
    NoteListItem* m_row;
    RowDragHandle* m_handle;
    RowDragFade* m_fade;
    bool m_hovered = false;
    Subscription m_dragged; // last: ends before the children go
};

} // namespace korvella
