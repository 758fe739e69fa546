#include "shared/components/overlay/toast_layer.h"

#include <QEvent>

#include <algorithm>

namespace korvella {

ToastLayer::ToastLayer(QWidget* window) : QWidget(window) {
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    hide();
}

ToastView* ToastLayer::show(ToastContent content, std::function<void()> onDismissed) {
    // Deleting the old view cancels its timer and animations, so it can never clear its successor.
    delete m_view;
    m_view = new ToastView(std::move(content), std::move(onDismissed), this);
    m_view->show();
    QWidget::show();
    raise();
    relayout();
    return m_view;
}

void ToastLayer::clear() {
    delete m_view;
    hide();
}

void ToastLayer::relayout() {
    QWidget* window = parentWidget();
    if (!window)
        return;
    if (!m_view) {
        setGeometry(0, window->height(), 0, 0);
        return;
    }
    const int w = std::min(400, window->width() - 32);
    const int h = m_view->heightForWidth(w) + 8; // room for the shadow below the card
    setGeometry((window->width() - w) / 2, window->height() - 24 - h + 8, w, h);
    m_view->setGeometry(rect());
}

bool ToastLayer::event(QEvent* event) {
    if (event->type() == QEvent::ChildRemoved && !m_view)
        hide();
    return QWidget::event(event);
}

} // namespace korvella
