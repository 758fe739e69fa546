#pragma once

#include "app/shell/nav_destinations.h"
#include "core/state/subscription.h"
#include "shared/components/drag/drop_target.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class QTimer;

namespace korvella {

class AnimationController;
class ProviderContainer;

// The short label of a destination in the bottom bar ("Next 7", "Orgs", …).
QString bottomBarLabel(NavDestinationId destination);
// The badge text: nothing below 1, "9+" from 10.
QString bottomBarBadgeText(int count);

// One destination of the bottom bar: icon, badge, short label and dot; in edit mode it wobbles, shows a remove
// badge and takes drops of other destinations.
class BottomBarItem : public QWidget, public DropTarget {
    Q_OBJECT
public:
    static constexpr int longPressMs = 500;
    static constexpr int dragPressMs = 120;
    static constexpr int wobbleMs = 220;

    BottomBarItem(ProviderContainer& container, NavDestinationId destination, int index, bool selected, bool editMode,
                  std::function<void(NavDestinationId)> onTap, QWidget* parent = nullptr);

    NavDestinationId destination() const { return m_destination; }
    int index() const { return m_index; }
    bool isHighlighted() const;
    int count() const { return m_count; }
    bool isEditMode() const { return m_editMode; }
    bool isWobbling() const;
    // The rotation in turns while wobbling, (2v - 1) × 0.025.
    double rotationTurns() const;
    QRect removeBadgeRect() const;

    // What a long press does: enter edit mode.
    void longPress();
    // A destination dropped here: inserted before this item when absent from the bar, else moved here.
    void acceptDrop(NavDestinationId dragged);
    bool accepts(NavDestinationId dragged) const { return dragged != m_destination; }
    void setDropHover(bool hover);
    // As a drop target: destinations other than this one.
    bool acceptsDrag(const DragPayload& payload) const override;
    void dragEntered(const DragPayload&) override { setDropHover(true); }
    void dragLeft() override { setDropHover(false); }
    void dropped(const DragPayload& payload, QPoint) override;
    bool isDropHover() const { return m_dropHover; }
    // What a press held in edit mode does: drag this item, its image following the pointer.
    void startDrag(QPoint globalPos);
    bool isDragged() const { return m_dragged; }

    QSize sizeHint() const override { return {64, 56}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    ProviderContainer& m_container;
    NavDestinationId m_destination;
    int m_index;
    bool m_selected;
    bool m_editMode;
    bool m_aiPanelOpen = false;
    int m_count = 0;
    std::function<void(NavDestinationId)> m_onTap;
    QTimer* m_longPress;
    QTimer* m_dragPress;
    QPoint m_pressGlobal;
    bool m_dropHover = false;
    bool m_dragged = false;
    AnimationController* m_wobble = nullptr;
    Subscription m_aiPanel;
    Subscription m_patches;
};

// The compact layout's bar: 56 high on the surface colour with a divider on top, one equal-width item per
// destination, and "Done" at the end while the bar is being rearranged.
class BottomBarRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int barHeight = 56;

    BottomBarRow(ProviderContainer& container, std::function<void(NavDestinationId)> onTap, QWidget* parent = nullptr);
    void setItems(const QList<NavDestinationId>& destinations, std::optional<int> selectedIndex, bool editMode);

    QList<BottomBarItem*> items() const { return m_items; }
    QWidget* doneButton() const { return m_done; }
    std::optional<int> selectedIndex() const { return m_selected; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();
    ProviderContainer& m_container;
    std::function<void(NavDestinationId)> m_onTap;
    QList<NavDestinationId> m_destinations;
    std::optional<int> m_selected;
    bool m_editMode = false;
    bool m_built = false;
    QList<BottomBarItem*> m_items;
    QWidget* m_done = nullptr;
};

} // namespace korvella
