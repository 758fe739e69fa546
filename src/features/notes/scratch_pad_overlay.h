#pragma once

#include <QPointF>
#include <QPointer>
#include <QSize>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

namespace korvella {

class AnimationController;
class ProviderContainer;
class ScratchPadBody;

// The card's size in a window of `window` with an on-screen keyboard `keyboardInset` high: 85 % of the width, at
// most 900, and 85 % of the height above the keyboard, between 200 and 800.
QSize scratchPadCardSize(QSize window, int keyboardInset);
// The card centred in the window.
QPointF scratchPadCentredPosition(QSize window, QSize card);
// With a keyboard up, a card whose top lies below the room above the keyboard moves up into it, never above the
// window's top.
QPointF scratchPadKeyboardLifted(QPointF position, QSize window, int keyboardInset, int cardHeight);
// A drag of the card by `delta`: at least 100 pixels of it stay inside the window across, and its top between the
// window's top and 100 pixels above its bottom.
QPointF scratchPadDraggedPosition(QPointF position, QPointF delta, int cardWidth, QSize window);

// The scratch pad over the whole main window: a 30 % black backdrop (a click on it hides the pad) and the panel as
// a movable card, centred when it first appears. The main frame shows it while scratchPadVisibilityProvider is true
// and removes it when that turns false.
class ScratchPadOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxCardWidth = 900;
    static constexpr int minCardHeight = 200;
    static constexpr int maxCardHeight = 800;
    static constexpr int cardRadius = 14;

    ScratchPadOverlay(ProviderContainer& container, QWidget* parent = nullptr);

    ScratchPadBody* body() const { return m_body; }
    QWidget* card() const { return m_card; }
    QWidget* titleView() const { return m_title; }
    // The card's place and size now (the size may still be easing towards the target).
    QRect cardGeometry() const;
    QSize targetCardSize() const { return m_target; }
    QPointF cardPosition() const { return m_position; }
    // The on-screen keyboard's height; the platform's by default (none on a desktop), tests set one.
    void setKeyboardInset(std::optional<int> inset);

    // As a drag of the title does.
    void dragBy(QPointF delta);
    // As the pop-out button does.
    void popOut();
    // The close action and a click on the backdrop.
    void hideOverlay();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void relayout();
    void placeCard();
    int keyboardInset() const;
    static QCoro::Task<> runPopOut(QPointer<ScratchPadOverlay> self);

    ProviderContainer& m_container;
    QWidget* m_card = nullptr;
    QWidget* m_title = nullptr;
    ScratchPadBody* m_body = nullptr;
    AnimationController* m_resize = nullptr;
    QPointF m_position;
    bool m_positioned = false;
    QSize m_target;
    QSize m_shown;
    QSize m_from;
    std::optional<int> m_keyboardInset;
    bool m_poppingOut = false;
};

} // namespace korvella
