#pragma once

#include "shared/components/animation/curves.h"

#include <QWidget>

#include <chrono>

namespace korvella {

class AnimationController;

// Holds one view and shows it at its natural height while open and at none while closed; the change eases
// the height over the given time, anchored at the top, with the view clipped while it moves. Reduced motion
// switches at once.
class FoldBox : public QWidget {
    Q_OBJECT
public:
    FoldBox(QWidget* content, std::chrono::milliseconds duration, Curve curve, bool open, QWidget* parent = nullptr);

    QWidget* content() const { return m_content; }
    bool isOpen() const { return m_open; }
    void setOpen(bool open, bool animate = true);
    // How far open it is, 0 to 1, after the curve.
    double openFraction() const;
    bool isMoving() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int contentHeight(int width) const;
    void placeContent();
    void heightChanged();

    QWidget* m_content;
    Curve m_curve;
    bool m_open;
    AnimationController* m_progress;
};

} // namespace korvella
