#pragma once

#include "shared/components/search/pressable_control.h"

#include <functional>

namespace korvella {

// The filled "Try again" button of the full error state.
class RetryButton : public PressableControl {
    Q_OBJECT
public:
    explicit RetryButton(std::function<void()> onPressed, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace korvella
