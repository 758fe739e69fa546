#pragma once

#include "app/theme_mode.h"

#include <QRectF>
#include <QWidget>

#include <functional>
#include <memory>

namespace korvella {

class AnimationController;

// The theme picker: "System", "Light" and "Dark" side by side on a sunken track; the chosen one sits on a raised
// card. It only shows the preference it is given and reports taps, also on the segment already chosen.
class ThemeSegmentedControl : public QWidget {
    Q_OBJECT
public:
    static constexpr int segmentCount = 3;

    ThemeSegmentedControl(ThemePreference preference, std::function<void(ThemePreference)> onSelect,
                          QWidget* parent = nullptr);
    ~ThemeSegmentedControl() override;

    ThemePreference preference() const { return m_preference; }
    // Moves the raised card to `preference`, over 160 ms unless motion is reduced.
    void setPreference(ThemePreference preference);

    static ThemePreference preferenceAt(int segment);
    static int segmentOf(ThemePreference preference);
    static QString labelOf(ThemePreference preference);
    QRectF segmentRect(int segment) const;
    // A tap on a segment, as the pointer gives it.
    void tapSegment(int segment);
    // Where the raised card stands: a segment index, fractional while it moves.
    double cardPosition() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    int segmentAt(QPointF point) const;

    ThemePreference m_preference;
    std::function<void(ThemePreference)> m_onSelect;
    std::unique_ptr<AnimationController> m_motion;
    double m_from = 0;
    double m_to = 0;
    int m_pressedSegment = -1;
    bool m_keyboardFocus = false;
};

} // namespace korvella
