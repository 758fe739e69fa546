#pragma once

#include "core/state/subscription.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class QVBoxLayout;

namespace korvella {

class AddTaskButton;
class AnimationController;
class BottomBarRow;
class CompactDrawer;
class CompactFrame;
class ProviderContainer;
class RouteNavigator;

// The process-wide handle of the compact layout's page, through which any view opens its drawer.
class CompactFrameKey {
public:
    CompactFrame* frame() const { return m_frame; }
    // Opens the drawer of the compact frame on screen; false (and nothing happens) when none is shown.
    bool openDrawer() const;

private:
    friend class CompactFrame;
    QPointer<CompactFrame> m_frame;
};

inline CompactFrameKey compactFrameKey;

// The compact layout: the page above the bottom bar of the chosen destinations, and the slide-in drawer.
class CompactFrame : public QWidget {
    Q_OBJECT
public:
    static constexpr int drawerSlideMs = 250;
    static constexpr int drawerMaxWidth = 304;

    // `navigator` tells the floating Add task button where the window is.
    explicit CompactFrame(ProviderContainer& container, RouteNavigator* navigator = nullptr, QWidget* parent = nullptr);
    ~CompactFrame() override;
    void setPage(QWidget* page, const QString& location);

    void openDrawer();
    void closeDrawer();
    bool isDrawerOpen() const { return m_drawerOpen; }
    // The drawer, made when first wanted.
    CompactDrawer* drawer();
    BottomBarRow* bottomBar() const { return m_bar; }
    QWidget* page() const { return m_page; }
    AddTaskButton* addTaskButton() const { return m_addTask; }

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();
    void refreshBar();
    ProviderContainer& m_container;
    QPointer<QWidget> m_page;
    QString m_location;
    BottomBarRow* m_bar;
    QWidget* m_scrim = nullptr;
    CompactDrawer* m_drawer = nullptr;
    AddTaskButton* m_addTask;
    AnimationController* m_slide;
    bool m_drawerOpen = false;
    QPointer<QWidget> m_focusBeforeDrawer;
    Subscription m_config;
    Subscription m_editMode;
};

} // namespace korvella
