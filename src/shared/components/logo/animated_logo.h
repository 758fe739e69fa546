#pragma once

#include "shared/components/logo/logo_motion.h"
#include "shared/components/painters/logo_eyes_painter.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QSvgRenderer;

namespace korvella {

class AnimationTimer;
class FrameTicker;
class PointerPosition;

// The sign-in screen's 120 × 120 logo: eyes that follow the pointer, random blinks and a squash on tap.
class AnimatedLogo : public QWidget {
    Q_OBJECT
public:
    explicit AnimatedLogo(PointerPosition* pointerPosition, QWidget* parent = nullptr);
    ~AnimatedLogo() override;

    // Another notifier moves the subscription.
    void setPointerPosition(PointerPosition* pointerPosition);
    // Random integers below the bound, for the blink delay; tests give fixed ones.
    void setRandomSource(std::function<int(int bound)> random) { m_random = std::move(random); }

    const LogoMotion& motion() const { return m_motion; }
    bool blinkPending() const;
    QSize sizeHint() const override { return {120, 120}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void onTick(std::int64_t elapsedUs);
    void updateTargets();
    void scheduleBlink();
    void tap();

    LogoMotion m_motion;
    QPointer<PointerPosition> m_pointer;
    QMetaObject::Connection m_pointerConnection;
    FrameTicker* m_ticker;
    AnimationTimer* m_blinkTimer;
    QSvgRenderer* m_picture;
    std::function<int(int)> m_random;
};

} // namespace korvella
