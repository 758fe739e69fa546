#pragma once

#include "app/shell/main_frame.h"
#include "app/shell/title_bar.h"

#include <QPointer>
#include <QWidget>

namespace korvella {

class AppRouter;
class MainFrame;
class ProviderContainer;
class WindowTitleBar;

// Shows the router's current location: the sign-in shell (plain title bar and page) or the main shell
// (the main frame around the page); a sliding page slides in and, replaced, slides out over what comes; a plain
// one comes and goes at once.
class RouterView : public QWidget {
    Q_OBJECT
public:
    RouterView(ProviderContainer& container, AppRouter& router, QWidget* parent = nullptr);
    QWidget* page() const { return m_page; }
    MainFrame* mainFrame() const { return m_frame; }
    QString shownLocation() const { return m_shown; }

private:
    void show(const QString& location, bool pushed);
    void clear();
    ProviderContainer& m_container;
    AppRouter& m_router;
    QPointer<QWidget> m_page;
    QPointer<MainFrame> m_frame;
    QPointer<WindowTitleBar> m_titleBar;
    QString m_shown;
    bool m_shownSlides = false;
};

} // namespace korvella
