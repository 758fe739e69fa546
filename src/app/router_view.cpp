#include "app/router_view.h"

#include "app/app_router.h"
#include "app/screen_registry.h"
#include "app/shell/main_frame.h"
#include "app/shell/page_transition.h"
#include "app/shell/title_bar.h"
#include "shared/components/theme/theme.h"

#include <QVBoxLayout>

namespace korvella {

RouterView::RouterView(ProviderContainer& container, AppRouter& router, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_router(router) {
    setObjectName(QStringLiteral("routerView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    connect(&router, &AppRouter::locationChanged, this,
            [this](const QString& location, bool pushed) { show(location, pushed); });
    show(router.location(), false);
}

void RouterView::clear() {
    delete m_frame;
    delete m_titleBar;
    if (m_page)
        m_page->deleteLater();
    m_page = nullptr;
}

void RouterView::show(const QString& location, bool pushed) {
    (void)pushed;
    if (location == m_shown && m_page)
        return;
    m_shown = location;
    auto* column = static_cast<QVBoxLayout*>(layout());
    const auto match = routeTable::match(location);
    const bool mainShell = match && match->route->shell == RouteShell::main;
    QWidget* page = match ? m_container.read(screenRegistryProvider)->build(*match, m_container, m_router)
                          : new PageNotFoundView(m_router);
    if (mainShell) {
        if (!m_frame) {
            clear();
            m_frame = new MainFrame(m_container, m_router, this);
            column->addWidget(m_frame);
            // Where the layout will put it (it is the only child): sized now, the frame lays itself out for its
            // real width before the page goes in, and the page is placed once, where it stays.
            if (testAttribute(Qt::WA_Resized))
                m_frame->setGeometry(contentsRect());
        }
        // The leaving sliding page is drawn over the one that comes, sliding down as it fades.
        QPointer<SlideOutShot> leaving;
        if (m_shownSlides && m_page && m_page->parentWidget())
            leaving = slidePageOut(m_page, m_page->parentWidget());
        m_page = page;
        m_frame->setPage(page, location);
        if (leaving)
            leaving->raise();
    } else {
        clear();
        m_titleBar = new WindowTitleBar(false, this);
        column->addWidget(m_titleBar);
        m_page = page;
        page->setParent(this);
        column->addWidget(page, 1);
        page->show();
    }
    // Pages are built before they have a place, so with the built-in light theme.
    Theme::adopt(page, Theme::light());
    m_shownSlides = match && match->route->transition == PageTransition::sliding;
    if (m_shownSlides)
        slidePageIn(page);
}

} // namespace korvella
