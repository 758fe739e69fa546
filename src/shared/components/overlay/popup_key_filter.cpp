#include "shared/components/overlay/popup_key_filter.h"

#include "shared/components/overlay/overlay.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace korvella {

PopupKeyFilter::PopupKeyFilter(QWidget* window, KeyHandler handler, QObject* parent)
    : QObject(parent)
    , m_window(window ? window->window() : nullptr)
    , m_handler(std::move(handler)) {
    // Key events go to the focused widget, not to the window: only the application sees them first.
    qApp->installEventFilter(this);
}

PopupKeyFilter::~PopupKeyFilter() {
    qApp->removeEventFilter(this);
}

PopupKeyFilter* PopupKeyFilter::attach(Overlay* overlay, KeyHandler handler) {
    if (!overlay || !overlay->isOpen() || !overlay->content())
        return nullptr;
    auto* filter = new PopupKeyFilter(overlay->content()->window(), std::move(handler), overlay);
    connect(overlay, &Overlay::finished, filter, [filter] {
        // Off at once; freed later, as the key that closed the popup may still be inside the filter.
        qApp->removeEventFilter(filter);
        filter->m_handler = nullptr;
        filter->deleteLater();
    });
    return filter;
}

bool PopupKeyFilter::isPopupKey(const QKeyEvent& event) {
    if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    switch (event.key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return true;
    default:
        return false;
    }
}

bool PopupKeyFilter::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if ((type != QEvent::KeyPress && type != QEvent::ShortcutOverride) || !m_window || !m_handler ||
        !watched->isWidgetType() || static_cast<QWidget*>(watched)->window() != m_window)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (!isPopupKey(*key))
        return false;
    if (type == QEvent::ShortcutOverride) {
        // Accepted: no shortcut of the window takes the key, which then comes as a KeyPress.
        key->accept();
        return true;
    }
    // The handler may close the popup, and with it this filter: nothing of it is touched afterwards.
    const KeyHandler handler = m_handler;
    return handler(key);
}

} // namespace korvella
