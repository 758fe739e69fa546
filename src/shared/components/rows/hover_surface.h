#pragma once

#include <QColor>
#include <QWidget>

#include <chrono>
#include <optional>

namespace korvella {

class AnimationController;

// A rounded box whose fill follows the pointer with a short animation.
class HoverSurface : public QWidget {
    Q_OBJECT
public:
    struct Look {
        QColor color = Qt::transparent;
        std::optional<QColor> hoverColor; // default: surfaceSunken at 40 %
        double borderRadius = 8;
        std::optional<QColor> borderColor;
        double borderWidth = 1;
        std::chrono::milliseconds duration{160};
        // When set (and no hoverColor is), the hover fill is the theme's primary text colour at this opacity.
        std::optional<double> hoverTextOpacity;
    };

    HoverSurface(QWidget* child, Look look, QWidget* parent = nullptr);

    void setHoverEnabled(bool enabled);
    bool hoverEnabled() const { return m_enabled; }
    bool hovered() const { return m_hovered; }
    QColor currentFill() const;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setHovered(bool hovered);

    Look m_look;
    AnimationController* m_fill;
    bool m_enabled = true;
    bool m_hovered = false;
};

} // namespace korvella
