#pragma once
// The block editor on screen. Design: own block items in a virtualised column. Each top-level block is laid out
// with QTextLayout (one per text node, cells and nested children included) only while it is on or near the screen;
// the others keep an estimated height in a running-sum index, so finding the block at a y or the top of a block is
// O(log n) and a long note opens and scrolls in the time of the visible blocks. Caret, hit-testing, selection,
// input methods, clipboard and accessibility are the view's own, over model positions: the controller's
// EditorState stays the truth, every edit is one of its transactions (keys through EditorCommands), and after a
// transaction only the blocks it touched are laid out again. Text being composed by an input method is drawn in
// its block's layout and never enters the document.
//
// Chosen over a QTextEdit holding a projection of the document (lists as QTextList, tables as QTextTable, embeds as
// object characters) by measurement on a mixed 2,000-block note, offscreen, release build, beside a bare QTextEdit
// with the same text as plain paragraphs (editor_view_benchmark):
//                      open median   keystroke p50/p99   scroll p50/p99   memory above an empty window
//   this view           35.5 ms       0.49 / 1.69 ms      2.75 / 9.3 ms    7.8 MiB
//   QTextEdit projection 125.8 ms     5.20 / 14.2 ms      7.78 / 18.3 ms   8-11 MiB (layout still running)
//   bare QTextEdit       94.2 ms      3.6 / 8.0 ms        4.6 / 11.4 ms    11.3 MiB
// The projection also widens any selection that crosses a table to the whole table and rebuilds the document on a
// structural edit next to one; here paths and per-block widgets stay the view's own.

#include "data/text/mention_markup.h"
#include "features/editor/engine/editor_links.h"
#include "features/editor/engine/editor_mode.h"
#include "features/editor/engine/editor_state.h"
#include "features/editor/view/block_height_index.h"
#include "features/editor/view/editor_block_layout.h"
#include "shared/components/drag/drop_target.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QMargins>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace korvella {

class UnifiedEditorController;
class BlockEditorViewPopups;
class EditorBlockWrapper;
class EditorPasteHandler;
class EditorPictureWidgets;
class EditorImageUploads;
struct EditorClipboard;

// The MIME type a copied fragment travels under as block JSON, so a paste in the app keeps its formatting.
inline constexpr const char* editorBlocksMimeType = "application/x-korvella-blocks";

class BlockEditorView : public QAbstractScrollArea, public DropTarget {
    Q_OBJECT

public:
    explicit BlockEditorView(UnifiedEditorController& controller, QWidget* parent = nullptr);
    ~BlockEditorView() override;

    EditorState& editorState();
    void setPlaceholder(const QString& text);
    // Whether the placeholder is drawn now (one empty paragraph).
    bool isPlaceholderShown();

    // Where the caret is drawn, in viewport coordinates; empty without a caret.
    QRect caretRect() const;
    const std::optional<EditorPreedit>& preedit() const { return m_preedit; }
    // What the painter shows as selected: each text node's [from, to) in model offsets, in document order.
    struct SelectedRange {
        BlockPath path;
        int from = 0;
        int to = 0;
        friend bool operator==(const SelectedRange&, const SelectedRange&) = default;
    };
    std::vector<SelectedRange> paintedSelection() const;
    // The model position under a viewport point (the nearest text), none over nothing.
    std::optional<TextPosition> positionAt(QPoint viewportPoint);
    // Scrolls so the caret is in view.
    void ensureCaretVisible();
    // Scrolls without animation so the top-level block `index` is at the top (as far as the content allows).
    void scrollToBlock(int index);
    // The text of the block holding the caret (for accessibility and input methods).
    QString focusedBlockText() const;
    // The record pictures are uploaded for (dropped, pasted or picked ones); none uploads them without one.
    void setUploadTarget(std::optional<QString> entityId, std::optional<QString> entityType);
    // The slash item "Image": pick a picture file, upload it and insert it where the caret is.
    void pickAndInsertImage();
    // Dropped files: the pictures among them (by extension) are uploaded and inserted one after another.
    void dropFiles(const QStringList& files);
    EditorPictureWidgets* pictureWidgets() const { return m_pictures; }
    // A callout's icon in viewport coordinates (a click there opens its picker); empty when `path` holds none.
    QRect calloutIconRect(const BlockPath& path);
    // The caret's block's top-level index laid out so far (tests and benchmarks).
    bool isBlockLaidOut(int index) const;

    void copy();
    void cut();
    void paste();

    // Read-only: no typing, pasting, cutting, undo or drops; the caret still moves, text is still selected and
    // copied, and links and chips still take taps.
    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return m_readOnly; }

    // Inner padding of the content; without one, 24 beside the blocks, 16 above and 48 below.
    void setContentPadding(QMargins padding);
    QMargins contentPadding() const { return m_margins; }
    // Views above the first and below the last block, inside the viewport, scrolling with the blocks and as wide
    // as they are. The view owns them; a replaced one is deleted.
    void setHeader(QWidget* header);
    void setFooter(QWidget* footer);
    QWidget* header() const { return m_header; }
    QWidget* footer() const { return m_footer; }
    // Where the first block starts and how much follows the last one, in content coordinates: the padding and
    // the header's or the footer's height.
    int contentTop() const;
    int contentBottom() const;
    // The whole content's height; the blocks starting above `limit` are laid out first, the others estimated.
    int contentHeight(int limit = 1 << 30);
    // The first and the last top-level block with a part inside the viewport; -1 without blocks.
    int firstVisibleBlockIndex();
    int lastVisibleBlockIndex();
    int topLevelBlockCount() const { return static_cast<int>(m_items.size()); }
    // The body text (size, letter spacing, line height); `setEditorMode` sets the mode's own.
    void setBodyText(EditorBodyText bodyText);
    const EditorPaintStyle& paintStyle() const { return m_style; }
    // Off: the viewport leaves its background to the widgets behind it (a host's focus box).
    void setPaintsBackground(bool paints);

    // The host's switches. `full` has the slash menu; `compact` none; `minimal` no character shortcuts at all. Each
    // mode has its body text (`editorBodyTextFor`).
    void setEditorMode(EditorMode mode);
    EditorMode editorMode() const;
    // The "@" suggestions (their search comes from the container of the view's scope).
    void setMentionsEnabled(bool enabled);
    // Given: mention chips are tappable and a tap calls it.
    void setMentionTapHandler(std::function<void(const MentionToken&)> handler);
    // After a mention was picked or deleted as one piece: the controller's mention list.
    void setOnMentionsChanged(std::function<void(const QList<MentionToken>&)> handler);
    // The opener of link targets that passed the check (by default the container's `urlLauncherProvider`).
    void setLinkLauncher(LinkLauncher launcher);
    // The slash menu's image item: pick a file, upload it and insert it (by default `pickAndInsertImage`).
    void setImagePicker(std::function<QCoro::Task<>()> pickAndInsert);
    BlockEditorViewPopups& popups() { return *m_popups; }

    // The selection's rectangles in window coordinates, in document order: the caret's for a caret, one a line
    // of selected text otherwise. The popups are placed at the last one.
    QList<QRect> selectionRects();
    // The character under a viewport point (its offset, not the caret boundary nearest to it); none beside the text.
    std::optional<TextPosition> characterAt(QPoint viewportPoint);

    // Drag handles in a gutter left of the blocks, and blocks taking dropped blocks (the full mode's wrapper).
    void setBlockHandles(bool on);
    EditorBlockWrapper* blockWrapper() const { return m_blockWrapper.get(); }
    // A block's place on screen, in viewport coordinates: its own content with its nested children, and its first
    // line (where its handle sits, in the gutter left of `rect`).
    struct BlockArea {
        BlockPath path;
        QRectF rect;
        QRectF firstLine;
    };
    // The innermost block (not a table cell) under a viewport point, its gutter included; none over nothing.
    std::optional<BlockArea> blockAreaAt(QPoint viewportPoint);
    std::optional<BlockArea> blockArea(const BlockPath& path);
    static constexpr int blockGutterWidth = 28;

    bool acceptsDrag(const DragPayload& payload) const override;
    void dragEntered(const DragPayload& payload) override;
    void dragMoved(const DragPayload& payload, QPoint localPos) override;
    void dragLeft() override;
    void dropped(const DragPayload& payload, QPoint localPos) override;

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

signals:
    // The content's height changed (an edit, a layout at a new width, padding, header or footer).
    void contentHeightChanged(int height);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct BlockItem {
        std::optional<EditorBlockLayout> layout;
    };

    void rebuildItems();
    void onChanged(const EditorChange& change);
    void onSelectionChanged();
    void relayoutBlock(int index);
    const EditorBlockLayout& ensureLaidOut(int index);
    void layOutVisible();
    void updateScrollRange();
    int contentWidth() const;
    // Where the top-level blocks start: the margin, and the gutter while handles show.
    int contentLeft() const;
    EditorLayoutContext layoutContext(int index) const;
    const EditorTextPiece* pieceFor(const BlockPath& path);
    // The caret in content coordinates.
    QRectF caretContentRect(const TextPosition& position) const;
    bool handleShortcut(QKeyEvent* event);
    bool handleNavigation(QKeyEvent* event);
    void moveCaret(TextPosition head, bool extend);
    std::optional<TextPosition> horizontalStep(const TextPosition& from, bool forward, bool word);
    std::optional<TextPosition> verticalStep(const TextPosition& from, bool down);
    std::optional<TextPosition> lineEdge(const TextPosition& from, bool end);
    int textPathIndex(const BlockPath& path) const;
    TextPosition documentStart() const;
    TextPosition documentEnd() const;
    void restartBlink();
    void updateCaretArea();
    void clearPreedit();
    const EditorDecoration* calloutIconAt(QPoint viewportPoint);
    bool openCalloutPickerAt(QPoint viewportPoint);
    // A to-do's box (with the space around it that takes the tap) under a viewport point.
    const EditorDecoration* checkBoxAt(QPoint viewportPoint);
    // The word (or the run of spaces) holding the character nearest to a viewport point.
    std::optional<EditorSelection> wordAt(QPoint viewportPoint);
    void placePictures();
    void placeHeaderFooter();
    void setEdgeWidget(QPointer<QWidget>& slot, QWidget* widget);
    EditorImageUploads* imageUploads();

    UnifiedEditorController& m_controller;
    EditorState& m_state;
    EditorPaintStyle m_style;
    QString m_placeholder;
    std::vector<BlockItem> m_items;
    BlockHeightIndex m_heights;
    // Every text node's path in document order, for moving the caret across blocks.
    std::vector<BlockPath> m_textPaths;
    std::optional<EditorPreedit> m_preedit;
    int m_layoutWidth = 0;
    // The x the caret keeps over Up and Down.
    std::optional<double> m_goalX;
    bool m_caretShown = true;
    QBasicTimer m_blink;
    std::unique_ptr<EditorClipboard> m_clipboard;
    std::unique_ptr<EditorPasteHandler> m_paste;
    BlockEditorViewPopups* m_popups = nullptr; // a child: ends with the view
    QPoint m_pressPosition;
    // The press was taken by a control (a to-do's box, a callout's icon): no selecting drag, no tap.
    bool m_pressTaken = false;
    // A double-click selected a word: a move within the drag distance keeps it.
    bool m_wordSelected = false;
    std::unique_ptr<EditorBlockWrapper> m_blockWrapper;
    EditorPictureWidgets* m_pictures = nullptr;
    EditorImageUploads* m_uploads = nullptr;
    std::optional<QString> m_uploadEntityId;
    std::optional<QString> m_uploadEntityType;
    QMargins m_margins{24, 16, 24, 48};
    QPointer<QWidget> m_header;
    QPointer<QWidget> m_footer;
    EditorBodyText m_bodyText = editorBodyTextFor(EditorMode::full);
    int m_reportedHeight = -1;
    bool m_readOnly = false;
    bool m_paintsBackground = true;
};

} // namespace korvella
