#pragma once

#include "app/shell/nav_destinations.h"
#include "core/state/subscription.h"

#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace korvella {

class AnimationController;
class ProviderContainer;
class RouteNavigator;

// A titled block of the sidebar that unrolls and rolls up (200 ms) on a click of its header; the new
// collapsed flag goes to the sidebar configuration without waiting.
class CollapsibleSidebarSection : public QWidget {
    Q_OBJECT
public:
    CollapsibleSidebarSection(SidebarSection key, QString title, bool startsExpanded, std::function<void(bool collapsed)> onToggle,
                              QWidget* parent = nullptr);
    QVBoxLayout* body() const { return m_bodyLayout; }
    bool expanded() const { return m_expanded; }
    void toggle();
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();
    SidebarSection m_key;
    QWidget* m_header;
    QWidget* m_body;
    QVBoxLayout* m_bodyLayout;
    AnimationController* m_reveal;
    std::function<void(bool)> m_onToggle;
    bool m_expanded;
};

// The navigation column of the wide layout, 260 wide: header, destination rows, the Views and Areas
// sections, and the footer.
class DesktopSidebar : public QWidget {
    Q_OBJECT
public:
    static constexpr int fixedWidth = 260;
    DesktopSidebar(ProviderContainer& container, RouteNavigator* navigator, std::function<void()> onCollapse,
                   QWidget* parent = nullptr);
    void setLocation(const QString& location);
    QString location() const { return m_location; }
    // The labels of the destination rows, top to bottom.
    QStringList rowLabels() const;
    CollapsibleSidebarSection* section(SidebarSection key) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    ProviderContainer& m_container;
    RouteNavigator* m_navigator;
    QString m_location;
    QWidget* m_list;
    QVBoxLayout* m_listLayout;
    std::vector<QWidget*> m_rows;
    CollapsibleSidebarSection* m_views = nullptr;
    CollapsibleSidebarSection* m_areas = nullptr;
    Subscription m_config;
};

} // namespace korvella
