#include "shared/utils/text_input_focus.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVariant>

namespace korvella {

void markAsTextInput(QWidget* widget, bool on) {
    if (widget)
        widget->setProperty(textInputProperty, on);
}

bool isTextInput(const QWidget* widget) {
    if (!widget)
        return false;
    if (widget->property(textInputProperty).toBool())
        return true;
    // Read-only fields type nothing, so the single keys stay theirs.
    if (const auto* line = qobject_cast<const QLineEdit*>(widget))
        return !line->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget))
        return !plain->isReadOnly();
    if (const auto* rich = qobject_cast<const QTextEdit*>(widget))
        return !rich->isReadOnly();
    return false;
}

bool isTextInputFocused(const QWidget* ownNode) {
    const QWidget* focused = QApplication::focusWidget();
    if (!focused || focused == ownNode)
        return false;
    for (const QWidget* w = focused; w; w = w->parentWidget()) {
        if (isTextInput(w))
            return true;
    }
    return false;
}

} // namespace korvella
