#include "shared/components/overlay/toast_layer.h"

#include "core/state/watch.h"
#include "shared/components/overlay/toast_controller.h"

#include <QEvent>

#include <algorithm>

namespace korvella {

ToastLayer::ToastLayer(QWidget* window)
    : QWidget(window) {
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    hide();
}

ToastView* ToastLayer::show(ToastContent content, std::function<void()> onDismissed) {
    m_shownId = 0;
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
    m_shownId = 0;
    m_held.reset();
    hide();
}

void ToastLayer::attach(ProviderContainer& container) {
    m_held.reset();
    m_controller =
        std::static_pointer_cast<ToastController>(container.read(toastProvider.notifier()).shared_from_this());
    m_channel = watch(container, toastProvider, this, [this](const std::optional<Toast>& toast) { follow(toast); });
}

bool ToastLayer::undoCounting() const {
    return m_view && m_shownId != 0 && m_view->content().button == ToastButton::undo && !m_view->isDismissing();
}

void ToastLayer::follow(const std::optional<Toast>& toast) {
    if (!toast) {
        clear();
        return;
    }
    if (m_view && m_shownId == toast->id())
        return;
    // A toast coming up over an Undo still counting down would take that Undo away while its delete waits: only a
    // newer Undo (another delete the user asked for) replaces it; anything else waits until it has left.
    if (undoCounting() && toast->action().kind() != ToastAction::Kind::undo) {
        m_held = *toast;
        return;
    }
    m_held.reset();
    showFromChannel(*toast);
}

void ToastLayer::showFromChannel(const Toast& toast) {
    const std::uint64_t id = toast.id();
    show(contentOf(toast), [this, id] { currentLeft(id); });
    m_shownId = id;
}

void ToastLayer::currentLeft(std::uint64_t id) {
    if (m_held) {
        // Called from the leaving view's own animation: it goes after this turn, and the held toast shows now.
        const Toast next = std::move(*m_held);
        m_held.reset();
        if (m_view) {
            m_view->hide();
            m_view->deleteLater();
            m_view = nullptr;
        }
        showFromChannel(next);
        return;
    }
    if (auto controller = m_controller.lock(); controller && controller->mounted())
        controller->dismissToast(id);
}

ToastContent ToastLayer::contentOf(const Toast& toast) {
    ToastContent content;
    content.message = toast.message();
    switch (toast.tone()) {
    case ToastTone::info:
        content.look = ToastLook::info();
        break;
    case ToastTone::success:
        content.look = ToastLook::success();
        break;
    case ToastTone::warning:
        content.look = ToastLook::warning();
        break;
    case ToastTone::error:
        content.look = ToastLook::error();
        break;
    case ToastTone::destructive:
        content.look = ToastLook::destructive();
        break;
    }
    switch (toast.action().kind()) {
    case ToastAction::Kind::none:
        content.button = ToastButton::none;
        break;
    case ToastAction::Kind::retry:
        content.button = ToastButton::retry;
        break;
    case ToastAction::Kind::undo:
        content.button = ToastButton::undo;
        break;
    case ToastAction::Kind::view:
        content.button = ToastButton::view;
        break;
    }
    content.onAction = toast.action().callback();
    content.duration = toast.duration();
    return content;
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
    const int x = (window->width() - w) / 2;
    int bottom = window->height() - 24;
    m_clearOf.removeIf([](const QPointer<QWidget>& bar) { return bar.isNull(); });
    for (const QPointer<QWidget>& bar : std::as_const(m_clearOf)) {
        if (bar->window() != window || !bar->isVisible())
            continue;
        const QRect place(bar->mapTo(window, QPoint(0, 0)), bar->size());
        if (place.intersects(QRect(x, bottom - (h - 8), w, h - 8)))
            bottom = std::min(bottom, place.top() - 8);
    }
    setGeometry(x, bottom - h + 8, w, h);
    m_view->setGeometry(rect());
}

void ToastLayer::keepClearOf(QWidget* bar) {
    if (bar && !m_clearOf.contains(bar))
        m_clearOf.append(bar);
}

bool ToastLayer::event(QEvent* event) {
    if (event->type() == QEvent::ChildRemoved && !m_view)
        hide();
    return QWidget::event(event);
}

} // namespace korvella
