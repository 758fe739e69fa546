#pragma once

#include "app/shell/sidebar_row_actions.h"
#include "shared/components/search/pressable_control.h"

#include <QPixmap>
#include <QString>

#include <functional>
#include <optional>

namespace korvella {

class ProjectProgressRing;
class RouteNavigator;
class SidebarProjectTrailing;

// What a top-level project's drag carries: only the slots among its area's projects take it.
struct ProjectDragData {
    QString id;
    QString name;
    QString areaId;
    std::optional<QString> color;
};

// What a sub-project's drag carries: only the slots among its parent's sub-projects take it.
struct SubprojectDragData {
    QString id;
    QString name;
    std::optional<QString> color;
    QString parentId;
};

// The row of a project in the sidebar tree: a chevron (top level with sub-projects), the name, and the progress
// ring with the open count, which give way to "Add sub-project" while hovered (top level only). A drag handle
// over its left edge lifts the project. It keeps no state: its item owns expanded and hands the rest in.
class SidebarProjectRow : public PressableControl {
    Q_OBJECT
public:
    static constexpr int kHeight = 30;

    struct State {
        SidebarRowProject project;
        int depth = 1; // 1: a top-level project, 2: a sub-project
        bool selected = false;
        bool expanded = true;
        bool hasChildren = false;
        int openCount = 0;
        qint64 completed = 0;
        qint64 total = 0;
    };
    struct Actions {
        std::function<void()> onToggleExpanded;
        std::function<void(QPoint globalPos)> onContextMenu;
        std::function<void()> onAddSubproject; // none for sub-projects
    };

    SidebarProjectRow(State state, Actions actions, RouteNavigator* navigator, QWidget* parent = nullptr);

    const State& state() const { return m_state; }
    void setSelected(bool selected);
    void setOpenCount(int openCount);
    void setProgress(qint64 completed, qint64 total);

    // The name, then "Selected" when selected, then "<n> tasks" for n ≥ 1, joined by ", ".
    static QString accessibleLabel(const State& state);
    // 12 + 16 × depth.
    int leftInset() const { return 12 + 16 * m_state.depth; }
    bool hovered() const { return m_hovered; }
    bool dragging() const { return m_dragging; }
    QWidget* chevron() const { return m_chevron; }
    QWidget* dragHandle() const { return m_handle; }
    SidebarProjectTrailing* trailing() const { return m_trailing; }
    ProjectProgressRing* ring() const { return m_ring; }

    // Lifts the project at `globalPos` through the window's drag controller (the handle calls it on the first move).
    void startDrag(QPoint globalPos);

    QSize sizeHint() const override { return {240, kHeight}; }
    QSize minimumSizeHint() const override { return {120, kHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void refresh();
    void place();

    State m_state;
    Actions m_actions;
    RouteNavigator* m_navigator;
    bool m_hovered = false;
    bool m_dragging = false;
    QWidget* m_chevron = nullptr;
    QWidget* m_handle;
    ProjectProgressRing* m_ring;
    SidebarProjectTrailing* m_trailing;
};

// The card under the pointer while a sidebar row is dragged: the handle glyph, an area's icon in its colour,
// then the name, 200 wide.
QPixmap sidebarDragChip(QWidget* context, const QString& name, std::optional<char32_t> icon = std::nullopt,
                        QColor iconColor = QColor());

} // namespace korvella
