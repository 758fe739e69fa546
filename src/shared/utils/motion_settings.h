#pragma once

#include <QObject>

class QWidget;

namespace korvella {

// The process-wide motion preferences (seeded from the app's preference), read by every animated view.
class MotionSettings : public QObject {
    Q_OBJECT
public:
    static MotionSettings& instance();

    bool disableAnimations() const { return m_disableAnimations; }
    bool accessibleNavigation() const { return m_accessibleNavigation; }
    void setDisableAnimations(bool on);
    void setAccessibleNavigation(bool on);

signals:
    void changed();
    // Each request for the platform's selection click (the desktop plays none; tests count them).
    void selectionFeedbackRequested();

private:
    MotionSettings() = default;
    bool m_disableAnimations = false;
    bool m_accessibleNavigation = false;
};

// True when animations are to be disabled or accessible navigation is on: views jump to their end state.
bool reduceMotionOf(const QWidget* view = nullptr);

// True only when animations are to be disabled.
bool animationsDisabledOf(const QWidget* view = nullptr);

// True when the view's window is narrower than 600 logical pixels.
bool isCompactWidth(const QWidget* view);
bool isCompactWidth(double logicalWidth);

// The platform's selection click; the desktop has none, the call marks where it happens.
void selectionFeedback();

// The platform's light feedback tick (a menu opening, a drag lifting); none on the desktop either.
void lightImpactFeedback();

} // namespace korvella
