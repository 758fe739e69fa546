#pragma once

#include "core/state/subscription.h"

#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace korvella {

class AnimationController;
class AppRouter;
class AssistantEntryButton;
class AssistantPanelDock;
class AssistantPanelSheet;
class CompactFrame;
class DesktopSidebar;
class DetailPanelHost;
class ProviderContainer;
class ScratchPadOverlay;
class WindowTitleBar;

// The wide layout: the sidebar in a box that animates between 260 and 0 (clipping it), a divider while it is
// shown, and the page area with the detail panel host; the expand button sits at (8, 8) while collapsed.
class WideFrame : public QWidget {
    Q_OBJECT
public:
    WideFrame(ProviderContainer& container, AppRouter& router, QWidget* parent = nullptr);
    void setPage(QWidget* page, const QString& location);
    DesktopSidebar* sidebar() const { return m_sidebar; }
    DetailPanelHost* host() const { return m_host; }
    AssistantPanelDock* assistantDock() const { return m_assistant; }
    AssistantEntryButton* assistantEntryButton() const { return m_entry; }
    QWidget* expandButton() const { return m_expand; }
    // The sidebar box's current width (260 shown, 0 collapsed, in between while it moves).
    int sidebarBoxWidth() const;
    double sidebarExtent() const;

signals:
    void sidebarExtentChanged(double extent);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void relayout();
    ProviderContainer& m_container;
    QWidget* m_box;
    DesktopSidebar* m_sidebar;
    DetailPanelHost* m_host;
    AssistantPanelDock* m_assistant;
    AssistantEntryButton* m_entry;
    QWidget* m_expand;
    AnimationController* m_extent;
    bool m_collapsed = false;
    Subscription m_collapsedState;
};

// The frame around every signed-in page: the title bar, then the wide layout from 600 pixels of window
// width or the compact one below; crossing the breakpoint swaps the layout and keeps the page.
class MainFrame : public QWidget {
    Q_OBJECT
public:
    static constexpr int wideFrom = 600;
    MainFrame(ProviderContainer& container, AppRouter& router, QWidget* parent = nullptr);
    void setPage(QWidget* page, const QString& location);
    QWidget* page() const { return m_page; }
    bool isWide() const { return m_wide != nullptr; }
    WideFrame* wideFrame() const { return m_wide; }
    CompactFrame* compactFrame() const { return m_compact; }
    WindowTitleBar* titleBar() const { return m_titleBar; }
    // The assistant as a bottom sheet over the compact layout; null in the wide one.
    AssistantPanelSheet* assistantSheet() const { return m_assistantSheet; }
    // The scratch pad over everything while it is shown; null otherwise.
    ScratchPadOverlay* scratchPadOverlay() const;
    static bool isWideLayout(int windowWidth) { return windowWidth >= wideFrom; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyLayout();
    void showScratchPad(bool shown);
    ProviderContainer& m_container;
    AppRouter& m_router;
    QPointer<QWidget> m_page;
    QString m_location;
    WindowTitleBar* m_titleBar = nullptr;
    WideFrame* m_wide = nullptr;
    CompactFrame* m_compact = nullptr;
    AssistantPanelSheet* m_assistantSheet = nullptr;
    QPointer<ScratchPadOverlay> m_scratchPad;
    Subscription m_scratchPadShown;
};

} // namespace korvella
