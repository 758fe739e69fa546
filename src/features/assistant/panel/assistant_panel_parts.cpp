/*
 * Supplies the text label and the tappable row used to build the panel's views. The label writes
 * its role's colour into its own palette and does so again on events that may have changed it. The
 * row turns pointer enter and leave into an eased value, gives subclasses hoverChanged() to react
 * in, and runs one callback for both mouse and keyboard.
 */
#include "features/assistant/panel/assistant_panel_parts.h"

#include "shared/components/animation/animation_controller.h"
#include "shared/components/theme/theme.h"
#include "shared/utils/motion_settings.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace korvella {

ChatText::ChatText(const QString& text, TextStyle style, ChatColorRole color, QWidget* parent)
    : WrappedLabel(text, parent)
    , m_color(std::move(color)) {
    setFont(style.font());
    setTextFormat(Qt::PlainText);
    applyColor();
}

bool ChatText::event(QEvent* event) {
    // A palette change too: the window's styler gives every label the theme's text colour when a tree it is in is
    // styled again, which would take a fixed colour (the error banner's dark text on its pale strip) away.
    if (event->type() == ThemeChangeEvent::type() || event->type() == QEvent::Show ||
        event->type() == QEvent::ParentChange || event->type() == QEvent::PaletteChange)
        applyColor();
    return WrappedLabel::event(event);
}

void ChatText::applyColor() {
    const QColor color = m_color ? m_color(AppColors::of(this)) : AppColors::of(this).textPrimary;
    QPalette p = palette();
    // Ends the recursion: setPalette() sends a PaletteChange, event() calls back here, and the
    // second pass finds the colour in place and returns.
    if (p.color(QPalette::WindowText) == color)
        return;
    p.setColor(QPalette::WindowText, color);
    setPalette(p);
}

ChatHoverTile::ChatHoverTile(std::function<void()> onTap, QWidget* parent)
    : QWidget(parent)
    , m_onTap(std::move(onTap))
    , m_hover(new AnimationController(this, std::chrono::milliseconds(150))) {
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    connect(m_hover, &AnimationController::valueChanged, this, [this] {
        // Runs before update(), so a subclass has adjusted its state by the time the row repaints.
        hoverChanged();
        update();
    });
}

double ChatHoverTile::hoverValue() const {
    return m_hover->value();
}

void ChatHoverTile::enterEvent(QEnterEvent*) {
    if (reduceMotionOf(this))
        m_hover->setValue(1);
    else
        m_hover->forward();
}

void ChatHoverTile::leaveEvent(QEvent*) {
    if (reduceMotionOf(this))
        m_hover->setValue(0);
    else
        m_hover->reverse();
}

// A tap counts on release and only inside the row, so dragging off before letting go cancels it.
void ChatHoverTile::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
}

void ChatHoverTile::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) && m_onTap) {
        m_onTap();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace korvella
