/*
 * Lets assistive technology read and steer UnifiedEditor through Qt's accessible text interface.
 * Once the factory is installed, Qt asks it for an adapter when it meets the editor widget, and
 * the adapter holds no text or caret of its own: each answer is read from the editor at that
 * moment. Text comes from the focused block while offsets come from the selection's head, so the
 * code relies on the head being in the focused block. Writes go back as a new EditorSelection on
 * the editor state.
 */
#include "features/editor/view/unified_editor_accessible.h"

#include "features/editor/view/unified_editor.h"

#include <QAccessibleWidget>

#include <algorithm>

namespace korvella {

namespace {

class UnifiedEditorAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit UnifiedEditorAccessible(UnifiedEditor* editor)
        : QAccessibleWidget(editor, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        // The text interface is a second base class, so the pointer must be cast to it before it
        // becomes a void*; returning plain `this` would hand Qt the wrong address.
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text type) const override {
        if (type == QAccessible::Value)
            return editor()->focusedBlockText();
        // A name set on the widget wins; the fixed one only fills an empty name.
        if (type == QAccessible::Name && editor()->accessibleName().isEmpty())
            return QStringLiteral("Editor");
        return QAccessibleWidget::text(type);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.editable = true;
        s.multiLine = true;
        s.selectableText = true;
        return s;
    }

    // Selection within the focused block; a selection reaching out of it ends at the block's edge.
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
        *startOffset = 0;
        *endOffset = 0;
        const auto& selection = editor()->editorState().selection();
        // There is at most one selection, so another index, no selection or a bare caret leaves
        // both offsets at 0.
        if (selectionIndex != 0 || !selection || selection->isCollapsed())
            return;
        const int length = static_cast<int>(editor()->focusedBlockText().size());
        const TextPosition start = selection->start();
        const TextPosition end = selection->end();
        // The head's block is the frame. With the head at 7 and the other end in an earlier block,
        // the result is 0 to 7.
        const BlockPath& path = selection->head.path;
        *startOffset = start.path == path ? start.offset : 0;
        *endOffset = end.path == path ? end.offset : length;
    }
    int selectionCount() const override {
        const auto& selection = editor()->editorState().selection();
        return selection && !selection->isCollapsed() ? 1 : 0;
    }
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    // Setting the caret where it already is swaps the selection for a collapsed one at the head.
    void removeSelection(int) override { setCursorPosition(cursorPosition()); }
    void setSelection(int, int startOffset, int endOffset) override {
        auto& state = editor()->editorState();
        if (!state.selection())
            return;
        // Copied, not referenced: setSelection below replaces the selection this path belongs to.
        const BlockPath path = state.selection()->head.path;
        const int length = characterCount();
        state.setSelection(
            EditorSelection{{path, std::clamp(startOffset, 0, length)}, {path, std::clamp(endOffset, 0, length)}});
    }
    int cursorPosition() const override {
        const auto& selection = editor()->editorState().selection();
        return selection ? selection->head.offset : 0;
    }
    void setCursorPosition(int position) override {
        auto& state = editor()->editorState();
        if (!state.selection())
            return;
        state.setSelection(
            EditorSelection::caret(state.selection()->head.path, std::clamp(position, 0, characterCount())));
    }
    QString text(int startOffset, int endOffset) const override {
        const QString all = editor()->focusedBlockText();
        const int from = std::clamp(startOffset, 0, static_cast<int>(all.size()));
        // A negative end means the end of the block, and an end before the start gives an empty
        // string: on "hello", (2, -1) gives "llo" and (4, 2) gives "".
        const int to =
            std::clamp(endOffset < 0 ? static_cast<int>(all.size()) : endOffset, from, static_cast<int>(all.size()));
        return all.mid(from, to - from);
    }
    int characterCount() const override { return static_cast<int>(editor()->focusedBlockText().size()); }
    QRect characterRect(int) const override {
        const QRect caret = editor()->caretRect();
        return QRect(editor()->viewport()->mapToGlobal(caret.topLeft()), caret.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        const auto position = editor()->positionAt(editor()->viewport()->mapFromGlobal(point));
        const auto& selection = editor()->editorState().selection();
        // A point over another block has no offset in this one, so it counts as a miss.
        if (!position || !selection || position->path != selection->head.path)
            return -1;
        return position->offset;
    }
    void scrollToSubstring(int, int) override { editor()->ensureCaretVisible(); }
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        *startOffset = offset;
        *endOffset = offset;
        return {};
    }

private:
    UnifiedEditor* editor() const { return static_cast<UnifiedEditor*>(widget()); }
};

QAccessibleInterface* unifiedEditorAccessibleFactory(const QString& className, QObject* object) {
    // The name is checked before the static_cast, which checks nothing itself; nullptr lets Qt go
    // on to other factories.
    if (className == QLatin1String("korvella::UnifiedEditor") && object && object->isWidgetType())
        return new UnifiedEditorAccessible(static_cast<UnifiedEditor*>(object));
    return nullptr;
}

} // namespace

void installUnifiedEditorAccessibility() {
    // A static local is initialised once even when several threads call, so repeated calls add no
    // second factory.
    static const bool installed = [] {
        QAccessible::installFactory(&unifiedEditorAccessibleFactory);
        return true;
    }();
    (void)installed;
}

} // namespace korvella
