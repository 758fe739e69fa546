#include "shared/utils/motion_settings.h"

#include <QWidget>

namespace korvella {

MotionSettings& MotionSettings::instance() {
    static MotionSettings* settings = new MotionSettings();
    return *settings;
}

void MotionSettings::setDisableAnimations(bool on) {
    if (on == m_disableAnimations)
        return;
    m_disableAnimations = on;
    emit changed();
}

void MotionSettings::setAccessibleNavigation(bool on) {
    if (on == m_accessibleNavigation)
        return;
    m_accessibleNavigation = on;
    emit changed();
}

bool reduceMotionOf(const QWidget*) {
    const auto& s = MotionSettings::instance();
    return s.disableAnimations() || s.accessibleNavigation();
}

bool animationsDisabledOf(const QWidget*) {
    return MotionSettings::instance().disableAnimations();
}

bool isCompactWidth(double logicalWidth) {
    return logicalWidth < 600.0;
}

bool isCompactWidth(const QWidget* view) {
    if (!view)
        return false;
    return isCompactWidth(double(view->window()->width()));
}

void selectionFeedback() {
    emit MotionSettings::instance().selectionFeedbackRequested();
}

void lightImpactFeedback() {}

} // namespace korvella
