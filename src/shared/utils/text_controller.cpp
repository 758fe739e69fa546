#include "shared/utils/text_controller.h"

#include "shared/utils/focus_node.h"

#include <QEvent>

#include <algorithm>

namespace korvella {

TextController::TextController(QString text, QObject* parent)
    : QObject(parent)
    , m_text(std::move(text)) {
    m_selectionStart = m_selectionEnd = int(m_text.size());
}

void TextController::setText(const QString& text) {
    if (text == m_text)
        return;
    m_text = text;
    m_selectionStart = m_selectionEnd = int(m_text.size());
    emit changed();
}

void TextController::setSelection(int start, int end) {
    const int n = int(m_text.size());
    start = std::clamp(start, 0, n);
    end = std::clamp(end, 0, n);
    if (start == m_selectionStart && end == m_selectionEnd)
        return;
    m_selectionStart = start;
    m_selectionEnd = end;
    emit changed();
}

void FocusNode::attach(QWidget* widget) {
    if (widget == m_widget)
        return;
    if (m_widget)
        m_widget->removeEventFilter(this);
    m_widget = widget;
    if (m_widget)
        m_widget->installEventFilter(this);
}

void FocusNode::detach(QWidget* widget) {
    if (widget && widget == m_widget) {
        m_widget->removeEventFilter(this);
        m_widget = nullptr;
    }
}

void FocusNode::requestFocus(Qt::FocusReason reason) {
    if (m_widget)
        m_widget->setFocus(reason);
}

bool FocusNode::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_widget && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        emit focusChanged(event->type() == QEvent::FocusIn);
    return false; // every key and focus event goes on unhandled
}

} // namespace korvella
