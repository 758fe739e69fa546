#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QKeyEvent;
class QWidget;

namespace korvella {

class Overlay;

// Hands the keys of an open popup (a list under a field that keeps the focus: the editor's slash menu, mention
// suggestions) to the popup before the focused widget sees them, while the focus stays where it is. It watches
// the window's key events, KeyPress and ShortcutOverride: a popup key (Up, Down, Enter, Return, Escape, Tab,
// Shift+Tab, without Control, Alt or Meta) also wins over the window's shortcuts. Every other key reaches the
// focused widget as before, so typing goes on into the field.
class PopupKeyFilter final : public QObject {
    Q_OBJECT
public:
    // Answers whether it used the key; a key it leaves goes on to the focused widget.
    using KeyHandler = std::function<bool(QKeyEvent* event)>;

    // Active from now until destroyed; `window` is the top-level widget whose keys it watches.
    PopupKeyFilter(QWidget* window, KeyHandler handler, QObject* parent = nullptr);
    ~PopupKeyFilter() override;

    // One filter for `overlay`'s window that ends when the overlay finishes (closed or dismissed).
    static PopupKeyFilter* attach(Overlay* overlay, KeyHandler handler);

    static bool isPopupKey(const QKeyEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_window;
    KeyHandler m_handler;
};

} // namespace korvella
