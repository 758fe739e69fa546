#pragma once

#include "app/shell/nav_destinations.h"
#include "app/shell/sidebar_row_actions.h"
#include "core/state/subscription.h"
#include "shared/components/search/pressable_control.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QTimer;
class QVBoxLayout;

namespace korvella {

class ProviderContainer;

// One row of the compact drawer: icon, one-line label and count; accent icon and selection background while current.
class DrawerRow : public PressableControl {
    Q_OBJECT
public:
    struct Spec {
        char32_t icon = 0;
        char32_t activeIcon = 0;
        QString label;
        QString route; // empty for rows with their own action
        bool current = false;
        std::optional<int> count;
        bool pinned = false; // in the bottom bar, shown while it is being rearranged
        int indent = 0;
        // While the bar is rearranged: the destination this row can be dragged into it as.
        std::optional<NavDestinationId> draggable;
    };
    static constexpr int dragPressMs = 180;

    // `onDragStart` runs once a drag of the row has begun.
    DrawerRow(Spec spec, std::function<void()> onTap, std::function<void()> onDragStart = {},
              QWidget* parent = nullptr);
    const Spec& spec() const { return m_spec; }
    // What a press held for 180 ms on a draggable row does.
    void startDrag(QPoint globalPos);
    bool isDragged() const { return m_dragged; }
    QSize sizeHint() const override { return {240, 44}; }
    QSize minimumSizeHint() const override { return {80, 44}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Spec m_spec;
    std::function<void()> m_onDragStart;
    QTimer* m_dragPress = nullptr;
    QPoint m_pressGlobal;
    bool m_dragged = false;
};

class ProjectProgressRing;

// A top-level project under its area in the drawer: a 16-unit progress ring as its mark, the name and the open
// count (at least 1). A tap closes the drawer and opens the project; a long press (or a secondary click) opens
// its action sheet.
class DrawerProjectRow : public DrawerRow {
    Q_OBJECT
public:
    static constexpr int longPressMs = 500;

    DrawerProjectRow(Spec spec, SidebarRowProject project, qint64 completed, qint64 total, std::function<void()> onTap,
                     std::function<void()> onShowActions, QWidget* parent = nullptr);
    const SidebarRowProject& project() const { return m_project; }
    ProjectProgressRing* ring() const { return m_ring; }
    void setProgress(qint64 completed, qint64 total);
    void showActions();
    void setOnShowActions(std::function<void()> onShowActions) { m_onShowActions = std::move(onShowActions); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void activateAt(QPoint globalPos) override;

private:
    SidebarRowProject m_project;
    std::function<void()> m_onShowActions;
    ProjectProgressRing* m_ring;
    QTimer* m_longPress;
    bool m_longPressed = false;
};

// The compact layout's navigation drawer: the account header, then every destination, the favorites, the areas
// with their projects, the saved filters, the scratch pad and the settings.
class CompactDrawer : public QWidget {
    Q_OBJECT
public:
    // `close` runs before a row navigates or acts.
    CompactDrawer(ProviderContainer& container, std::function<void()> close, QWidget* parent = nullptr);
    void setLocation(const QString& location);

    // The section titles as shown (upper case), top to bottom.
    QStringList sectionTitles() const;
    QList<DrawerRow*> rows() const;
    DrawerRow* rowLabelled(const QString& label) const;
    QWidget* areasBlock() const { return m_areasBlock; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void scheduleRebuild();
    void rebuild();
    QWidget* buildAreasBlock(QWidget* parent);
    void navigate(const QString& route);

    ProviderContainer& m_container;
    std::function<void()> m_close;
    QString m_location;
    QWidget* m_header;
    QWidget* m_list;
    QVBoxLayout* m_listLayout;
    QWidget* m_body = nullptr;
    QWidget* m_areasBlock = nullptr;
    bool m_rebuildPending = false;
    std::vector<Subscription> m_progress;
    Subscription m_config;
    Subscription m_counts;
    Subscription m_projectCounts;
    Subscription m_favorites;
    Subscription m_areas;
    Subscription m_filters;
    Subscription m_bar;
    Subscription m_editMode;
};

} // namespace korvella
