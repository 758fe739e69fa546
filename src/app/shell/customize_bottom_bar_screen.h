#pragma once

#include "app/shell/customize_parts.h"
#include "app/shell/nav_destinations.h"
#include "core/state/subscription.h"
#include "shared/components/drag/drop_target.h"

#include <QList>
#include <QPoint>

#include <functional>
#include <optional>

namespace korvella {

class ProviderContainer;
class RouteNavigator;
class ResetToDefaultsButton;

// What a bar slot carries while it is dragged on the customisation page.
struct BottomBarSlotDrag {
    int index = 0;
    NavDestinationId destination = NavDestinationId::today;
};

// One destination in the bar: drag handle, icon tile, label and description, and a remove button.
class BottomBarSlotRow : public QWidget {
    Q_OBJECT
public:
    BottomBarSlotRow(NavDestinationId destination, int index, bool removable, std::function<void()> onRemove,
                     QWidget* parent = nullptr);

    NavDestinationId destination() const { return m_destination; }
    int index() const { return m_index; }
    bool isRemovable() const { return m_removable; }
    QWidget* removeButton() const { return m_remove; }
    QRect handleRect() const;
    // Starts dragging this slot on the window's drag controller; the handle's press calls it.
    void startDrag(QPoint globalPos);
    QSize sizeHint() const override { return {320, 60}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    NavDestinationId m_destination;
    int m_index;
    bool m_removable;
    QWidget* m_remove;
    bool m_dragged = false;
};

// One destination not in the bar; a tap adds it while the bar has room.
class BottomBarItemRow : public PressableControl {
    Q_OBJECT
public:
    BottomBarItemRow(NavDestinationId destination, bool enabled, std::function<void()> onAdd,
                     QWidget* parent = nullptr);
    NavDestinationId destination() const { return m_destination; }
    bool isAddEnabled() const { return m_enabled; }
    void click() { activate(); }
    QSize sizeHint() const override { return {320, 60}; }

protected:
    bool takesPresses() const override { return m_enabled; }
    void paintEvent(QPaintEvent* event) override;

private:
    NavDestinationId m_destination;
    bool m_enabled;
};

// The reorderable list of the bar's slots: a dragged slot drops between rows, reported as the list's index
// before the moved slot is taken out (0 .. count).
class BottomBarSlotList : public QWidget, public DropTarget {
    Q_OBJECT
public:
    BottomBarSlotList(std::function<void(int from, int to)> onReorder, QWidget* parent = nullptr);
    void addSlot(BottomBarSlotRow* row);
    const QList<BottomBarSlotRow*>& slotRows() const { return m_rows; }
    // The insertion index for a point in this list's coordinates.
    int insertionIndexAt(QPoint localPos) const;

    bool acceptsDrag(const DragPayload& payload) const override;
    void dragMoved(const DragPayload& payload, QPoint localPos) override;
    void dragLeft() override;
    void dropped(const DragPayload& payload, QPoint localPos) override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void(int, int)> m_onReorder;
    QList<BottomBarSlotRow*> m_rows;
    std::optional<int> m_insertion;
};

// The page that picks 2 to 5 bottom-bar shortcuts, orders them by dragging and resets them to the defaults.
class CustomizeBottomBarScreen : public CustomizePageFrame {
    Q_OBJECT
public:
    CustomizeBottomBarScreen(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent = nullptr);

    BottomBarSlotList* slotList() const { return m_slots; }
    QList<BottomBarItemRow*> availableRows() const { return m_available; }
    QString counterText() const { return m_counter; }
    ResetToDefaultsButton* resetButton() const { return m_reset; }

private:
    void rebuild(const QList<NavDestinationId>& bar);

    ProviderContainer& m_container;
    Subscription m_watch;
    BottomBarSlotList* m_slots = nullptr;
    QList<BottomBarItemRow*> m_available;
    QString m_counter;
    ResetToDefaultsButton* m_reset = nullptr;
};

} // namespace korvella
