#pragma once

#include "shared/components/rows/child_frame.h"

#include <chrono>

namespace korvella {

class AnimationController;
class AnimationTimer;

// Fades a row in while it slides up by a tenth of its height, after an optional delay; once per element.
class FadeSlideIn : public ChildFrame {
    Q_OBJECT
public:
    FadeSlideIn(QWidget* child, std::chrono::milliseconds delay = std::chrono::milliseconds(0),
                QWidget* parent = nullptr);

    double progress() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void apply();

    AnimationController* m_controller;
    AnimationTimer* m_delay;
};

} // namespace korvella
