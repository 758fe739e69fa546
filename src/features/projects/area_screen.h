#pragma once

#include "data/models/area.h"
#include "features/tasks/list_screen_frame.h"
#include "shared/components/find/find_matches.h"
#include "shared/components/tabs/content_tab_switch.h"

#include <optional>

class QLabel;

namespace korvella {

class ContentTabBar;
class InScreenFindHost;
class TaskListViewOptions;

// An area project row: its colour dot, name and open count; pressing it opens the project over the area.
class AreaProjectRow : public QWidget {
    Q_OBJECT
public:
    AreaProjectRow(const Project& project, int count, RouteNavigator* navigator, QWidget* parent = nullptr);
    const QString& projectId() const { return m_projectId; }
    QSize sizeHint() const override { return {240, 40}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void open();

    QString m_projectId;
    QString m_name;
    std::optional<QColor> m_color;
    int m_count;
    RouteNavigator* m_navigator;
    bool m_hovered = false;
};

// "/areas/:id": the area's tile and name, the toolbar, the Tasks/Notes tabs and, while open, the find bar over
// one list of its projects and its tasks (the completed ones too when shown). No sections, board or reorder.
// While the areas or the tasks have not loaded it shows the loading page, never "Area not found".
class AreaScreen : public ListScreenFrame {
    Q_OBJECT
public:
    AreaScreen(ProviderContainer& container, RouteNavigator* navigator, QString areaId, QWidget* parent = nullptr);
    ~AreaScreen() override;

    enum class Page { loading, error, notFound, empty, content };
    Page page() const { return m_page; }
    const QString& areaId() const { return m_areaId; }
    InScreenFindHost* find() const { return m_find; }
    ContentTabBar* tabBar() const { return m_tabs; }
    TaskListViewOptions* toolbar() const { return m_toolbar; }
    QLabel* titleLabel() const { return m_title; }
    // The task ids the find walks, in display order (the project rows above them are not counted).
    FindItems collectAreaFindItems(const QString& query) const;

protected:
    void rebuild() override;

private:
    std::optional<AreaWithProjects> area() const;
    void updateHeader(const AreaWithProjects& area, ContentTab tab, qint64 completed, int open, int notes);
    void reveal(const QString& id);

    QString m_areaId;
    RouteNavigator* m_navigator;
    Page m_page = Page::loading;
    QWidget* m_headerWidget = nullptr;
    QWidget* m_tile = nullptr;
    QLabel* m_title = nullptr;
    TaskListViewOptions* m_toolbar = nullptr;
    std::optional<bool> m_toolbarShowsSort;
    ContentTabBar* m_tabs = nullptr;
    InScreenFindHost* m_find = nullptr;
};

} // namespace korvella
