#pragma once

#include "core/state/subscription.h"
#include "features/projects/board_layout.h"
#include "features/projects/board_state.h"
#include "features/projects/project_body_view.h"
#include "features/projects/section_providers.h"
#include "shared/components/drag/drag_controller.h"
#include "shared/components/drag/drop_target.h"
#include "shared/components/find/find_matches.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <optional>

class QLineEdit;
class QScrollArea;
class QTimer;

namespace korvella {

class AnimationController;
class BoardAddSectionRow;
class BoardAddTaskRow;
class BoardColumnHeader;
class BoardColumnModel;
class PageDots;
class ProjectBoardView;
class ProviderContainer;
class RouteNavigator;
class VirtualListView;

// One column of the board: a section's (collapsible to a 44 px strip, renamed in place, dragged by its header,
// deleted after a question) or the one of tasks without section. It takes dropped tasks (into its section, or at
// a slot between its cards while the list is in manual order) and, for a section, dropped section headers (the
// dragged section goes before this one).
class BoardColumn : public QWidget, public DropTarget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kCollapseDuration{200};
    static constexpr std::chrono::milliseconds kHeaderLongPress{150};

    BoardColumn(ProviderContainer& container, ProjectBoardView* board, QString projectId, QWidget* parent = nullptr);
    ~BoardColumn() override;

    void setData(const BoardColumnData& data, bool manualOrder);
    const BoardColumnData& data() const { return m_data; }
    QString key() const { return m_data.key(); }
    bool collapsed() const { return m_data.collapsed(); }
    // The width it takes now: the full width, the strip's, or between them while the change animates.
    double shownWidth(double fullWidth) const;

    // While a task is dragged anywhere: empty columns offer "Drop here", manual lists their slots.
    void setTaskDragActive(bool active);
    void setFindMarks(const FindMarks& marks);
    // Scrolls the column's list to the task; false when it does not show it.
    bool revealTask(const QString& id);

    // Rename in place.
    void startRename();
    void cancelRename();
    void commitRename();
    bool renaming() const { return m_renaming; }
    // The menu's choices ("rename", "collapse", "delete"); "delete" asks first.
    void choose(const QString& value);
    void openMenu();
    void toggleCollapsed();
    // The header's long press; also for tests.
    void startHeaderDrag(QPoint globalPos);

    // Drops, as the drag controller delivers them; public for the slots and tests.
    void dropOnSlot(int slot, const Task& dragged);
    void setHoveredSlot(std::optional<int> slot);
    std::optional<int> hoveredSlot() const { return m_hoveredSlot; }
    bool dropHover() const { return m_dropHover; }
    bool headerDragged() const { return m_headerSession != nullptr; }
    bool slotsShown() const;
    bool manualOrder() const { return m_manualOrder; }

    BoardColumnHeader* header() const { return m_header; }
    QWidget* headerWidget() const;
    VirtualListView* list() const { return m_list; }
    BoardAddTaskRow* addTaskRow() const { return m_addTask; }
    QLineEdit* nameField() const;
    // The accessible text of an expanded column: "<name> column, <n> tasks".
    QString columnLabel() const;
    // The card under the pointer while the header is dragged.
    QPixmap headerDragCard() const;
    ProviderContainer& container() const { return m_container; }
    const FindMarks& findMarks() const { return m_marks; }
    ProjectBoardView* board() const { return m_board; }

    bool acceptsDrag(const DragPayload& payload) const override;
    void dragEntered(const DragPayload& payload) override;
    void dragLeft() override;
    void dropped(const DragPayload& payload, QPoint localPos) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    friend class BoardColumnHeader;
    void place();
    void applyExpanded();
    void setDropHover(bool hover);
    std::optional<Task> resolvedTask(const Task& dragged) const;
    void dropOnColumn(const Task& task);

    ProviderContainer& m_container;
    QPointer<ProjectBoardView> m_board;
    QString m_projectId;
    BoardColumnData m_data;
    bool m_hasData = false;
    bool m_manualOrder = false;
    bool m_taskDragActive = false;
    bool m_dropHover = false;
    bool m_renaming = false;
    std::optional<int> m_hoveredSlot;
    FindMarks m_marks;

    BoardColumnHeader* m_header;
    VirtualListView* m_list;
    BoardColumnModel* m_model;
    QWidget* m_empty;
    BoardAddTaskRow* m_addTask = nullptr;
    AnimationController* m_collapse;
    AnimationController* m_highlight;
    QPointer<DragSession> m_headerSession;
};

// The project's board: its columns side by side in a horizontal scroll with fading edges, the add-section column
// last; a task dragged near the left or right edge scrolls the row (16 ms ticks reading the drag's pointer).
class ProjectBoardView : public ProjectBodyView {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kAutoScrollInterval{16};

    ProjectBoardView(ProviderContainer& container, QString projectId, QString screenKey, QWidget* parent = nullptr);
    ~ProjectBoardView() override;

    FindItems findItems(const QString& query) const override;
    void setFindMarks(const FindMarks& marks) override;
    void revealItem(const QString& id) override;

    // Where a card's open goes while the detail panel is not docked.
    void setNavigator(RouteNavigator* navigator) { m_navigator = navigator; }
    RouteNavigator* navigator() const { return m_navigator; }

    const QString& projectId() const { return m_projectId; }
    const ProjectBoardState& state() const { return m_state; }
    QList<BoardColumn*> columns() const { return m_columns; }
    BoardColumn* column(const QString& key) const;
    QWidget* addSectionColumn() const { return m_addColumn; }
    BoardAddSectionRow* addSectionRow() const { return m_addSection; }
    QScrollArea* scrollArea() const { return m_scroll; }
    PageDots* pageDots() const { return m_dots; }
    double columnWidth() const { return m_columnWidth; }
    board::ScrollEdges scrollEdges() const { return m_edges; }
    bool autoScrolling() const;
    // One auto-scroll step (the timer's tick); public for tests and benchmarks.
    void autoScrollTick();
    // The columns' row placed again (a column changed width).
    void layoutColumns();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply(const ProjectBoardState& state);
    void onDrag(const BoardDragState& drag);
    void updateEdges();
    void updateDots();

    ProviderContainer& m_container;
    QString m_projectId;
    QString m_screenKey;
    RouteNavigator* m_navigator = nullptr;
    ProjectBoardState m_state;
    FindMarks m_marks;
    QScrollArea* m_scroll;
    QWidget* m_row;
    QWidget* m_addColumn;
    BoardAddSectionRow* m_addSection;
    QWidget* m_fadeLeft;
    QWidget* m_fadeRight;
    PageDots* m_dots = nullptr;
    int m_dotsCount = -1;
    double m_dotsPage = -1;
    QList<BoardColumn*> m_columns;
    double m_columnWidth = 240;
    bool m_compact = false;
    board::ScrollEdges m_edges;
    QTimer* m_autoScroll;
    double m_scrollRemainder = 0;
    bool m_taskDragged = false;

    Subscription m_drag;
    Subscription m_watch; // last: ends before the children go
};

} // namespace korvella
