#pragma once

#include "shared/components/animation/frame_ticker.h"
#include "shared/components/list/row_height_index.h"
#include "shared/components/list/virtual_list_model.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QPointer>
#include <QVector>

#include <map>

namespace korvella {

// A long list in which only the visible rows exist as widgets: rows are recycled as they scroll out, may have
// variable heights (given or measured), scroll smoothly under the wheel, follow the keyboard (up, down, page up,
// page down, home, end) and can be reordered by dragging.
class VirtualListView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit VirtualListView(QWidget* parent = nullptr);
    ~VirtualListView() override;

    void setModel(VirtualListModel* model);
    VirtualListModel* model() const { return m_model; }

    int currentRow() const { return m_current; }
    void setCurrentRow(int row);

    double scrollOffset() const { return m_offset; }
    void scrollTo(double offset);
    // Scrolls the least distance that shows all of `row`.
    void ensureVisible(int row);
    long long contentHeight() const { return m_heights.total(); }

    // The widget showing `row`, or nullptr when the row is not on screen.
    QWidget* widgetForRow(int row) const;
    int rowOfWidget(const QWidget* widget) const;
    // Where the keyboard goes in a row: the row when Tab stops on it, else the KeyboardRow inside it (a row
    // wrapped for swiping or dragging); nothing for a row the keyboard passes by.
    static QWidget* rowFocusStop(QWidget* row);
    // Row widgets in existence: shown plus kept for reuse.
    int rowWidgetCount() const;
    QPair<int, int> visibleRange() const { return {m_first, m_last}; }
    QRect rowRect(int row) const; // in viewport coordinates

    // A shown row whose height changed on its own (an opening drop zone) is measured again; only that row moves
    // the rows below it. `widget` is the row or any widget inside it; nothing happens outside a list.
    static void rowSizeChanged(QWidget* widget);
    // The wrappers between `widget` and the row that holds it forget the sizes they measured, so the next
    // measure of the row sees `widget` as it is now (a row bound to another item). Nothing outside a list.
    static void dropWrapperSizes(QWidget* widget);
    void remeasureRow(QWidget* rowWidget);

    // Wheel scrolling eases to its target over a few frames (off when reduced motion is asked for).
    void setSmoothScrolling(bool on) { m_smooth = on; }
    // Drag reorder: starts a drag of `row` (a row's drag handle calls this on press; pressing on a row that lets the
    // press through starts one after a short move).
    void beginDrag(int row);
    bool isDragging() const { return m_dragRow >= 0; }
    // The insertion index the dragged row would take (0 … rowCount), -1 while not dragging.
    int dropIndex() const { return m_dropIndex; }

    // Rows kept beyond each edge of the viewport, so short scrolls show ready rows.
    static constexpr int overscanPixels = 120;

signals:
    void currentRowChanged(int row);
    void rowActivated(int row);
    void dragStarted(int row);
    void dropIndexChanged(int index);
    void dragFinished(int from, int to);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Slot {
        QWidget* widget = nullptr;
        int kind = 0;
    };
    void reset();
    void relayout();
    void relayoutForModel();
    void syncScrollBar();
    double maxOffset() const;
    void setOffset(double offset, bool fromScrollBar = false);
    int measure(QWidget* widget, int row, int width) const;
    Slot takeWidget(int kind);
    void recycle(int row);
    // Binds a widget to `row`, measures it and adds it to the shown rows (placed by relayout).
    void showRow(int row, int width);
    void releaseAll();
    void moveCurrent(int row, bool fromKeyboard);
    int pageStep() const;
    void onInserted(int first, int count);
    void onRemoved(int first, int count);
    // Moves the shown rows at `from` and after by `by` indexes, keeping their widgets.
    void shiftVisible(int from, int by);
    void onChanged(int first, int count);
    void onMoved(int from, int to);
    void updateDrop(QPoint viewportPos);
    void finishDrag(bool drop);
    void onTick(FrameTicker::Micros elapsed);

    QPointer<VirtualListModel> m_model;
    RowHeightIndex m_heights;
    std::map<int, Slot> m_visible;        // row -> widget, ordered
    QHash<int, QVector<QWidget*>> m_pool; // kind -> hidden widgets
    double m_offset = 0;
    long long m_lastBase = -1; // the whole-pixel offset the row widgets were last placed at
    int m_first = -1;
    int m_last = -1;
    int m_current = -1;
    bool m_inLayout = false;
    bool m_syncingBar = false;

    bool m_smooth = true;
    double m_scrollFrom = 0;
    double m_scrollTarget = 0;
    FrameTicker::Micros m_scrollStart{0};
    FrameTicker m_ticker;

    int m_pressRow = -1;
    QPoint m_pressPos;
    int m_dragRow = -1;
    int m_dropIndex = -1;
    QWidget* m_dropLine = nullptr;
};

} // namespace korvella
