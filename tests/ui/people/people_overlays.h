#pragma once

#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"

#include <QWidget>

namespace korvella::test {

// The overlay on top of `window`, and a widget of type W in it (the content itself or inside it).
inline Overlay* peopleTopOverlay(QWidget* window) {
    return OverlayHost::of(window)->topOverlay();
}
template <class W> W* peopleTopContent(QWidget* window) {
    Overlay* top = peopleTopOverlay(window);
    if (!top || !top->isOpen())
        return nullptr;
    QWidget* content = top->content();
    if (auto* w = qobject_cast<W*>(content))
        return w;
    return content ? content->findChild<W*>() : nullptr;
}

} // namespace korvella::test
