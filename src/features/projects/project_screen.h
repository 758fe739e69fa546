#pragma once

#include "core/state/subscription.h"
#include "data/models/project.h"
#include "features/projects/project_body_view.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace korvella {

class AnimationController;
class ContentTabBar;
class InScreenFindHost;
class ProjectNotesView;
class ProviderContainer;
class RouteNavigator;
class SelectionScaffold;
class TaskListViewOptions;

// One of the two buttons of the list/board toggle: its icon, in the primary text colour while selected (the
// toggle draws the selected background).
class ViewModeToggleButton : public QWidget {
    Q_OBJECT
public:
    ViewModeToggleButton(char32_t icon, const QString& label, std::function<void()> onTap, QWidget* parent = nullptr);
    void setSelected(bool selected);
    bool selected() const { return m_selected; }
    QSize sizeHint() const override { return {32, 28}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    char32_t m_icon;
    std::function<void()> m_onTap;
    bool m_selected = false;
};

// "List view" and "Board view" side by side; tapping the other mode sets it on the project. The selected
// button's filled background slides to the other button over kSlideMs when the mode changes (at once under
// reduced motion).
class ProjectViewModeToggle : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSlideMs = 150;

    ProjectViewModeToggle(ProviderContainer& container, QString projectId, QWidget* parent = nullptr);
    void setViewMode(const QString& mode);
    ViewModeToggleButton* listButton() const { return m_list; }
    ViewModeToggleButton* boardButton() const { return m_board; }
    // Where the selected background is: 0 on the list button, 1 on the board button.
    double selectionPosition() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void choose(const QString& mode);

    ProviderContainer& m_container;
    QString m_projectId;
    QString m_mode;
    ViewModeToggleButton* m_list;
    ViewModeToggleButton* m_board;
    AnimationController* m_slide;
};

// "/projects/:id": the project's header, toolbar, Tasks/Notes tabs (list mode), the find bar while open and the
// body its view mode asks for (the sectioned list or the board). While the task list or the project list has
// not loaded it shows the loading page, never "Project not found".
class ProjectScreen : public QWidget {
    Q_OBJECT
public:
    using BodyFactory = std::function<ProjectBodyView*(ProviderContainer& container, const QString& projectId,
                                                       const QString& screenKey, QWidget* parent)>;
    // Where the bodies come from; empty members use createProjectListView and createProjectBoardView.
    struct BodyFactories {
        BodyFactory list;
        BodyFactory board;
    };
    enum class Page { loading, error, notFound, empty, content };

    ProjectScreen(ProviderContainer& container, RouteNavigator* navigator, QString projectId,
                  BodyFactories factories = {}, QWidget* parent = nullptr);
    ~ProjectScreen() override;

    const QString& projectId() const { return m_projectId; }
    const QString& screenKey() const { return m_key; }
    Page page() const { return m_page; }
    // The shown body and its mode ("list" or "board"); nullptr outside the content page.
    ProjectBodyView* body() const { return m_body; }
    const QString& bodyMode() const { return m_bodyMode; }
    InScreenFindHost* find() const { return m_find; }
    ContentTabBar* tabBar() const { return m_tabs; }
    ProjectViewModeToggle* viewModeToggle() const { return m_toggle; }
    // The multi-select frame of the content page (its bar while selecting); nullptr before the content shows.
    SelectionScaffold* scaffold() const { return m_scaffold; }
    TaskListViewOptions* toolbar() const { return m_toolbar; }
    // The Notes tab's list, shown on the Notes tab in list mode.
    QWidget* notesPage() const;
    ProjectNotesView* notesView() const { return m_notes; }
    QLabel* titleLabel() const { return m_title; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void scheduleRebuild();
    void rebuild();
    void setPage(Page page, QWidget* widget);
    void showContent(const Project& project);
    void buildContent();
    void placeBody(const QString& mode);
    FindItems collect(const QString& query) const;
    bool notesShown() const;
    // The bar's actions and "Select all" ids follow the kind of the selection: the notes' or the open tasks'.
    void applySelectionKind();
    template <class P> void rebuildOn(const P& provider);

    ProviderContainer& m_container;
    RouteNavigator* m_navigator;
    QString m_projectId;
    QString m_key;
    BodyFactories m_factories;
    Page m_page = Page::loading;
    bool m_rebuildPending = false;
    QStackedWidget* m_pages;
    QWidget* m_stateView = nullptr; // loading, error, not found or empty
    QString m_emptyFor;             // the name and colour the empty page shows
    // The content page and its parts.
    SelectionScaffold* m_scaffold = nullptr;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_column = nullptr;
    QWidget* m_colorBar = nullptr;
    QLabel* m_title = nullptr;
    ProjectViewModeToggle* m_toggle = nullptr;
    TaskListViewOptions* m_toolbar = nullptr;
    std::optional<bool> m_toolbarShowsSort;
    ContentTabBar* m_tabs = nullptr;
    InScreenFindHost* m_find = nullptr;
    QStackedWidget* m_bodyStack = nullptr;
    QPointer<ProjectBodyView> m_body;
    QString m_bodyMode;
    ProjectNotesView* m_notes = nullptr;
    std::optional<bool> m_selectingNotes;
    std::vector<Subscription> m_watches; // last: end before the children go
};

} // namespace korvella
