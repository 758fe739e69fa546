#pragma once

#include "core/state/subscription.h"
#include "data/models/note.h"
#include "data/models/tag.h"

#include <QColor>
#include <QCoroTask>
#include <QList>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace korvella {

class AnimationController;
class AnimationTimer;
class HighlightedText;
class IconButton;
class KeyboardRow;
class MentionRichText;
class NoteListItemBody;
class NoteRowEntrances;
class PaintedRichText;
class ProviderContainer;
class RouteNavigator;
class SelectionCheckbox;
class SwipeActionRow;
class TagChipList;

// What a note list tells a row besides its note.
struct NoteListItemOptions {
    // Text to highlight in the title; empty while the list is not searching.
    QString searchQuery;
    // Replace the row's own open (the note's page) and its own long press (the sheet).
    std::function<void()> onTap;
    std::function<void()> onLongPress;
    // When the entrance starts; the list works it out from the row's position.
    std::chrono::milliseconds entryDelay{0};
    bool animateEntrance = true;
    // Remembers played entrances across recycled rows; none: the row remembers only its last note.
    std::shared_ptr<NoteRowEntrances> entrances;
    // A 20 px gap at the leading edge for the drag handle of DraggableNoteRow.
    bool reserveHandleSpace = false;
    bool selectionMode = false;
    bool selected = false;
    std::function<void(bool hovered)> onHoverChanged;
    // Where the row's open and its mention chips go.
    RouteNavigator* navigator = nullptr;
};

// "Note: <display title>, Updated <relative day>".
QString noteRowAccessibleLabel(const QString& displayTitle, const QString& updatedDay);

// The entry delay of a row at `position` of a notes list: 50 ms a position, at most 250 ms, so the rows far down a
// long list do not wait seconds to show.
std::chrono::milliseconds noteRowEntryDelay(int position);

// One note in a list: a selection check or the handle's room, the pin marker, the title (query highlighted, or
// with mention chips), the preview, the place and "Updated …", the tags, and "More options" while hovered. It
// opens its note on a tap, its sheet on a long press, pins and archives by swiping 80 px, and takes Enter, Space
// and Delete. Rows are recycled: bind() shows any note.
class NoteListItem : public QWidget {
    Q_OBJECT
public:
    static constexpr double kSwipeDistance = 80;
    static constexpr int kHandleSpace = 20;
    static constexpr std::chrono::milliseconds kEntranceDuration{300};
    static constexpr std::chrono::milliseconds kLongPress{500};

    explicit NoteListItem(ProviderContainer& container, QWidget* parent = nullptr);
    ~NoteListItem() override;

    void bind(const Note& note, NoteListItemOptions options = {});
    const Note& note() const { return m_note; }
    const NoteListItemOptions& options() const { return m_options; }
    bool isBound() const { return m_bound; }

    // A tap: `onTap`, else "/notes/<id>" pushed.
    void open();
    // A long press: `onLongPress`, else the sheet.
    void longPress();
    // The sheet: "Pin to top" or "Unpin", "Move to…", "Tags", "Archive", "Delete".
    void showMenu();
    // Asks "Delete note" first, then takes the note out with "Note deleted" and its Undo.
    void deleteNote();
    // The Inbox, area and project menu at the middle of the row's top edge, then the move.
    void showMoveMenu();
    // Runs a write; a failure shows its error toast while the row is still there.
    void runGuarded(std::function<QCoro::Task<>()> action);

    // What the row shows, for views and tests.
    QString displayTitle() const { return m_displayTitle; }
    // The preview line's text; empty when the row shows none.
    QString previewText() const;
    bool showsPreview() const;
    // The location label (empty for the Inbox, which shows none) and its dot's colour.
    QString locationLabel() const { return m_locationLabel; }
    QColor locationColor() const { return m_locationColor; }
    QString updatedText() const { return m_updatedText; }
    // The meta line as drawn: "<place> · Updated <day>", or "Updated <day>" for the Inbox.
    QString metaText() const;
    QStringList tagChipTexts() const;
    // The title as drawn now: the highlighted one while a query matches it, else the one with mention chips.
    PaintedRichText* titleView() const;
    HighlightedText* highlightTitle() const { return m_highlightTitle; }
    MentionRichText* mentionTitle() const { return m_mentionTitle; }
    MentionRichText* previewView() const { return m_preview; }
    IconButton* moreButton() const { return m_more; }
    SelectionCheckbox* selectionCheckbox() const { return m_selection; }
    SwipeActionRow* swipeRow() const { return m_swipe; }
    KeyboardRow* keyboardRow() const { return m_keys; }
    bool hovered() const { return m_hovered; }
    double entranceProgress() const;
    // The fill behind the row now: 3 % of the text colour while hovered, else none.
    QColor backgroundColor() const;
    // Where the drag handle of DraggableNoteRow goes, in the row's coordinates.
    QRect handleRect() const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class NoteListItemBody;

    void setHovered(bool hovered);
    void applyTexts();
    // The theme's colours the row keeps (the preview's); true when they changed.
    bool applyThemeColors();
    void applyTitle();
    void applyLocation();
    void applySwipe();
    void applyFrame();
    void playEntrance();
    void heightChanged();

    ProviderContainer& m_container;
    Note m_note;
    NoteListItemOptions m_options;
    bool m_bound = false;
    bool m_hovered = false;
    bool m_pressed = false;
    bool m_moved = false;
    bool m_longPressed = false;
    QPoint m_pressPos;
    QString m_lastEntranceId;
    int m_measuredHeight = -1;

    QString m_displayTitle;
    QString m_locationLabel;
    QColor m_locationColor;
    QString m_updatedText;
    QList<Tag> m_tags;

    SwipeActionRow* m_swipe;
    KeyboardRow* m_keys;
    NoteListItemBody* m_body;
    SelectionCheckbox* m_selection;
    MentionRichText* m_mentionTitle;
    HighlightedText* m_highlightTitle = nullptr;
    MentionRichText* m_preview;
    TagChipList* m_tagChips;
    IconButton* m_more;
    AnimationController* m_entrance;
    AnimationTimer* m_entranceDelay;
    QTimer* m_longPressTimer;

    // Re-made when the row shows another note; last, so they end before the children go.
    Subscription m_tagsWatch;
    Subscription m_areasWatch;
    Subscription m_standaloneWatch; // a project outside any area is not in the tree
};

} // namespace korvella
