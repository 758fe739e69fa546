#pragma once

#include "core/state/provider_container.h"
#include "core/state/subscription.h"
#include "shared/components/overlay/toast.h"
#include "shared/components/overlay/toast_view.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace korvella {

class ToastController;

// The toast layer of a window: at most one toast, 16 pixels from the sides, 24 above the bottom, at most 400
// wide; a new toast replaces the current one at once, except that an Undo still counting down is covered only by
// another Undo (its delete waits on that press): any other toast follows once it has left. Takes no space and no
// clicks while empty.
class ToastLayer : public QWidget {
    Q_OBJECT
public:
    explicit ToastLayer(QWidget* window);

    // Shows `content`, replacing any toast on screen without its exit animation; `onDismissed` runs when this
    // toast has finished leaving (never for a replaced one).
    ToastView* show(ToastContent content, std::function<void()> onDismissed = {});
    void clear();
    ToastView* current() const { return m_view; }

    // Shows the toast channel (toastProvider) of `container` from now on: each new toast gets a new view,
    // and a view that has finished leaving clears the channel unless a newer toast replaced it; a newer toast held
    // back behind an Undo comes up then, for its full duration.
    void attach(ProviderContainer& container);
    static ToastContent contentOf(const Toast& toast);

    // While `bar` (a page's bottom action) shows under where a toast would sit, the toast sits above it instead, so it
    // never covers the action for its seconds on screen. Forgotten when the bar goes.
    void keepClearOf(QWidget* bar);

    void relayout();

protected:
    bool event(QEvent* event) override;

private:
    void follow(const std::optional<Toast>& toast);
    void showFromChannel(const Toast& toast);
    // The view on screen is an Undo whose countdown still runs.
    bool undoCounting() const;
    void currentLeft(std::uint64_t id);

    QPointer<ToastView> m_view;
    QList<QPointer<QWidget>> m_clearOf;
    // The window's layer outlives the root view and so its container: the channel is held weakly.
    std::weak_ptr<ToastController> m_controller;
    std::uint64_t m_shownId = 0;
    // The channel's newest toast while an Undo on screen keeps it back.
    std::optional<Toast> m_held;
    Subscription m_channel; // last: ends before the view goes
};

} // namespace korvella
