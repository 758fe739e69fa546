#pragma once

#include "shared/components/text/wrapped_label.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"

#include <QColor>
#include <QWidget>

#include <functional>

namespace korvella {

// A colour of the panel, read from the palette in force when painting, so it follows the theme.
using ChatColorRole = std::function<QColor(const AppColors&)>;

// A wrapping label of the panel in one text style and a palette colour.
class ChatText : public WrappedLabel {
    Q_OBJECT
public:
    ChatText(const QString& text, TextStyle style, ChatColorRole color, QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;

private:
    void applyColor();
    ChatColorRole m_color;
};

// A row that tracks the pointer and eases a hover value (0..1) over 150 ms; subclasses paint from it.
class ChatHoverTile : public QWidget {
    Q_OBJECT
public:
    explicit ChatHoverTile(std::function<void()> onTap, QWidget* parent = nullptr);
    double hoverValue() const;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    virtual void hoverChanged() {}

private:
    std::function<void()> m_onTap;
    class AnimationController* m_hover;
};

} // namespace korvella
