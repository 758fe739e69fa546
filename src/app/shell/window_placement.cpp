#include "app/shell/window_placement.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace korvella {

ScreenLayout ScreenLayout::current() {
    ScreenLayout layout;
    for (const QScreen* screen : QGuiApplication::screens())
        layout.areas.append(screen->availableGeometry());
    if (const QScreen* primary = QGuiApplication::primaryScreen())
        layout.primary = primary->availableGeometry();
    return layout;
}

QRect centredIn(QRect area, QSize size, QSize minimum) {
    const QSize fitted(std::max(minimum.width(), std::min(size.width(), area.width())),
                       std::max(minimum.height(), std::min(size.height(), area.height())));
    QRect out(QPoint(0, 0), fitted);
    out.moveCenter(area.center());
    // A screen smaller than the window keeps its title bar and its left side on the screen.
    out.moveTopLeft(QPoint(std::max(out.left(), area.left()), std::max(out.top(), area.top())));
    return out;
}

QRect placeRestoredWindow(QRect saved, const ScreenLayout& screens, QSize minimum) {
    if (screens.areas.isEmpty() && screens.primary.isEmpty())
        return saved;
    const QRect titleBar(saved.topLeft(), QSize(saved.width(), restoredTitleBarHeight));
    int visible = 0;
    QRect home;
    int homeShare = 0;
    for (const QRect& area : screens.areas) {
        // The whole height of the bar must be on the screen: a bar half above the top cannot be grabbed.
        if (titleBar.top() < area.top() || titleBar.bottom() > area.bottom())
            continue;
        const int share = (titleBar & area).width();
        visible += share;
        if (share > homeShare) {
            homeShare = share;
            home = area;
        }
    }
    const QRect primary = screens.primary.isEmpty() ? screens.areas.first() : screens.primary;
    if (homeShare == 0 || visible < std::min(saved.width(), restoredTitleBarVisibleWidth))
        return centredIn(primary, saved.size(), minimum);
    if (saved.width() <= home.width() && saved.height() <= home.height())
        return saved;
    // Larger than its screen (which may have changed since): fitted to it, so its caption buttons show.
    QRect fitted(saved.topLeft(), QSize(std::max(minimum.width(), std::min(saved.width(), home.width())),
                                        std::max(minimum.height(), std::min(saved.height(), home.height()))));
    fitted.moveLeft(std::clamp(fitted.left(), home.left(), std::max(home.left(), home.right() + 1 - fitted.width())));
    fitted.moveTop(std::clamp(fitted.top(), home.top(), std::max(home.top(), home.bottom() + 1 - fitted.height())));
    return fitted;
}

} // namespace korvella
