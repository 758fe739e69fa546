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
class NoteGroupList;
class TaskListViewOptions;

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
    // The "All Notes" group of the Notes tab.
    NoteGroupList* notesGroup() const { return m_notes; }
    // The ids the find walks, in display order: the tab's notes, or its tasks (the project rows above them are
    // not counted).
    FindItems collectAreaFindItems(const QString& query) const;

protected:
    void rebuild() override;

private:
    std::optional<AreaWithProjects> area() const;
    void updateHeader(const AreaWithProjects& area, ContentTab tab, qint64 completed, int open, int notes);
    void reveal(const QString& id);
    // The bar's actions and "Select all" ids follow the kind of the selection: the notes' or the open tasks'.
    void applySelectionKind();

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
    NoteGroupList* m_notes = nullptr;
    std::optional<bool> m_selectingNotes;
};

} // namespace korvella
