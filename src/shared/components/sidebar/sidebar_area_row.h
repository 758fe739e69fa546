#pragma once

#include "data/models/area.h"
#include "shared/components/search/pressable_control.h"
#include "shared/components/theme/app_colors.h"

#include <QPixmap>
#include <QString>

#include <functional>

class QGraphicsOpacityEffect;

namespace korvella {

// Where the pointer holds a sidebar drag chip, from its left edge: just inside the card, so a row grabbed
// by its handle at the sidebar's left edge keeps its card inside the window.
inline constexpr int kSidebarDragChipHandleX = 6;

class AnimationController;
class RouteNavigator;
class SidebarAddButton;

// What an area's drag carries: the slots between the areas take it to reorder them.
struct AreaDragData {
    QString id;
    QString name;
    friend bool operator==(const AreaDragData&, const AreaDragData&) = default;
};

// The row of one area in the sidebar: icon, name, open count, an "Add project" button and a chevron, with a drag
// handle over its left edge. It keeps no state: hover, drag and expand state belong to the area's item, which
// hears of changes through the actions and hands the new state back with setState.
class SidebarAreaRow : public PressableControl {
    Q_OBJECT
public:
    struct State {
        AreaWithProjects area;
        bool selected = false; // the location is exactly "/areas/<id>"
        bool hovered = false;
        bool dragging = false;
        bool expanded = true;
        int openCount = 0; // open tasks of the area's projects and their sub-projects
    };
    struct Actions {
        std::function<void(bool)> onHoverChanged;
        std::function<void()> onDragStarted;
        std::function<void()> onDragCompleted; // a target took the drop
        std::function<void()> onDragCancelled; // any other end
        std::function<void()> onToggleExpanded;
        std::function<void(QPoint globalPos)> onContextMenu;
        std::function<void()> onAddProject;
        // The picture under the pointer while the area is dragged; the row itself when empty.
        std::function<QPixmap()> dragFeedback;
    };
    // How the row is painted for a state.
    struct Look {
        QColor fill; // invalid: none
        QColor icon;
        int nameWeight = 600;
        friend bool operator==(const Look&, const Look&) = default;
    };

    static constexpr int kHeight = 32;
    // The handle's strip starts this far left of the row's box, so the widget has a gutter of this width.
    static constexpr int kHandleOutset = 9;
    static constexpr int kHandleWidth = 16;

    SidebarAreaRow(State state, Actions actions, RouteNavigator* navigator, QWidget* parent = nullptr);

    void setState(State state);
    const State& state() const { return m_state; }

    // The area name; "Area"; "Selected" when selected; "<n> projects" for n ≥ 1 (also for one), joined by ", ".
    static QString accessibleLabel(const State& state);
    static Look lookFor(const State& state, const AppColors& colors);

    QRectF boxRect() const;
    bool showsCount() const { return m_state.openCount >= 1 && !m_state.hovered; }
    bool showsChevron() const { return !m_state.area.projects().isEmpty(); }
    bool handleTakesPointer() const { return m_state.hovered && !m_state.dragging; }
    double handleOpacity() const;
    double rowOpacity() const;
    QWidget* dragHandle() const { return m_handle; }
    SidebarAddButton* addButton() const { return m_add; }
    QWidget* chevron() const { return m_chevron; }

    // Lifts the area at `globalPos` through the window's drag controller (the handle calls it on the first move).
    void startDrag(QPoint globalPos);

    QSize sizeHint() const override { return {240, kHeight}; }
    QSize minimumSizeHint() const override { return {120, kHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    QRectF pressArea() const override { return boxRect(); }

private:
    void applyState(bool animate);
    void placeChildren();
    QRectF trailingRect() const;

    State m_state;
    Actions m_actions;
    RouteNavigator* m_navigator;
    QWidget* m_handle;
    SidebarAddButton* m_add;
    QWidget* m_chevron;
    AnimationController* m_addFade;
    AnimationController* m_handleFade;
    AnimationController* m_dragFade;
    QGraphicsOpacityEffect* m_opacity;
};

} // namespace korvella
