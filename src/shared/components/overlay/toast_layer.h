#pragma once

#include "shared/components/overlay/toast_view.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace korvella {

// The toast layer of a window: at most one toast, 16 pixels from the sides, 24 above the bottom, at most 400
// wide; a new toast replaces the current one at once. Takes no space and no clicks while empty.
class ToastLayer : public QWidget {
    Q_OBJECT
public:
    explicit ToastLayer(QWidget* window);

    // Shows `content`, replacing any toast on screen without its exit animation; `onDismissed` runs when this
    // toast has finished leaving (never for a replaced one).
    ToastView* show(ToastContent content, std::function<void()> onDismissed = {});
    void clear();
    ToastView* current() const { return m_view; }

    void relayout();

protected:
    bool event(QEvent* event) override;

private:
    QPointer<ToastView> m_view;
};

} // namespace korvella
