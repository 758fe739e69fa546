#include "shared/components/rows/keyboard_row.h"

#include "shared/components/accessibility/focus_ring.h"
#include "shared/components/rows/child_frame.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>

namespace korvella {

namespace {

// Drawn over the row's content, so the ring is never hidden by an opaque child.
class FocusRingLayer : public QWidget {
public:
    explicit FocusRingLayer(KeyboardRow* row)
        : QWidget(row)
        , m_row(row) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!m_row->showFocus())
            return;
        QPainter p(this);
        paintFocusRing(p, rect(), m_row->focusRadius());
    }

private:
    KeyboardRow* m_row;
};

} // namespace

KeyboardRow::KeyboardRow(QWidget* child, Callbacks callbacks, QWidget* parent)
    : QWidget(parent)
    , m_frame(new ChildFrame(child, this))
    , m_callbacks(std::move(callbacks)) {
    m_ring = new FocusRingLayer(this);
    // A focus stop of its own, reached by traversal but never taken by a click.
    setFocusPolicy(Qt::TabFocus);
}

QWidget* KeyboardRow::child() const {
    return m_frame->child();
}

void KeyboardRow::setRowEnabled(bool enabled) {
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    setFocusPolicy(enabled ? Qt::TabFocus : Qt::NoFocus);
    if (!enabled) {
        if (hasFocus())
            clearFocus();
        setShowFocus(false);
    }
}

void KeyboardRow::setFocusRadius(double radius) {
    m_focusRadius = radius;
    m_ring->update();
}

void KeyboardRow::setShowFocus(bool show) {
    if (show == m_showFocus)
        return;
    m_showFocus = show;
    m_ring->update();
}

void KeyboardRow::keyPressEvent(QKeyEvent* event) {
    if (!m_enabled)
        return QWidget::keyPressEvent(event);
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    auto handled = [event](bool yes) {
        event->setAccepted(yes);
        return yes;
    };
    if (mods == Qt::NoModifier) {
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && m_callbacks.onOpen) {
            m_callbacks.onOpen();
            return void(handled(true));
        }
        if (key == Qt::Key_Space) {
            if (m_callbacks.onToggle)
                m_callbacks.onToggle();
            else if (m_callbacks.onOpen)
                m_callbacks.onOpen();
            return void(handled(true));
        }
        if (key == Qt::Key_Delete && m_callbacks.onDelete) {
            m_callbacks.onDelete();
            return void(handled(true));
        }
    }
    const bool menuKey =
        (key == Qt::Key_Menu && mods == Qt::NoModifier) || (key == Qt::Key_F10 && mods == Qt::ShiftModifier);
    if (menuKey && m_callbacks.onContextMenu && !size().isEmpty()) {
        m_callbacks.onContextMenu(mapToGlobal(rect().center()));
        return void(handled(true));
    }
    QWidget::keyPressEvent(event);
}

void KeyboardRow::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    setShowFocus(m_enabled && isKeyboardFocusReason(event->reason()));
}

void KeyboardRow::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    setShowFocus(false);
}

void KeyboardRow::mousePressEvent(QMouseEvent* event) {
    setShowFocus(false); // pointer use hides the keyboard highlight
    QWidget::mousePressEvent(event);
}

void KeyboardRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_frame->setGeometry(rect());
    m_ring->setGeometry(rect());
    m_ring->raise();
}

QSize KeyboardRow::sizeHint() const {
    return m_frame->sizeHint();
}
bool KeyboardRow::hasHeightForWidth() const {
    return m_frame->hasHeightForWidth();
}
int KeyboardRow::heightForWidth(int width) const {
    return m_frame->heightForWidth(width);
}

} // namespace korvella
