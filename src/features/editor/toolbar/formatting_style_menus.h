#pragma once

#include "features/editor/engine/editor_state.h"

#include <QAbstractButton>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <optional>

class QKeyEvent;

namespace korvella {

class Overlay;

// What a style menu shares: the selection saved when it opened and the editor's keep-focus hold, released exactly
// once, by a choice, a cancel or the menu going away.
class FormattingMenuBase : public QWidget {
    Q_OBJECT
public:
    FormattingMenuBase(EditorState& state, QWidget* parent);
    ~FormattingMenuBase() override;

    const std::optional<EditorSelection>& savedSelection() const { return m_saved; }
    // Closes without a choice.
    void cancel();
    // Up, Down (Left, Right in the swatches), Enter and Esc, for the window's key filter while the menu is open.
    bool handleKey(QKeyEvent* event);
    // The overlay that shows the menu, closed after a choice.
    void setOverlay(Overlay* overlay) { m_overlay = overlay; }
    QList<QAbstractButton*> items() const { return m_items; }
    int hotIndex() const { return m_hot; }

protected:
    // Releases the hold and gives the saved selection, once; none after that.
    std::optional<std::optional<EditorSelection>> takeSelection();
    void addItem(QAbstractButton* item);
    void finish();
    void paintEvent(QPaintEvent* event) override;
    virtual qreal cornerRadius() const = 0;

    QPointer<EditorState> m_state;

private:
    void setHot(int index);
    std::optional<EditorSelection> m_saved;
    bool m_open = true;
    QPointer<Overlay> m_overlay;
    QList<QAbstractButton*> m_items;
    int m_hot = -1;
};

// "Normal" and "Heading 1" to "Heading 3"; the start block's level carries the check mark.
class TextStyleMenu : public FormattingMenuBase {
    Q_OBJECT
public:
    explicit TextStyleMenu(EditorState& state, QWidget* parent = nullptr);
    // 0 is "Normal".
    void choose(int level);
    // The item that shows the check mark (0 for "Normal"), none for a heading of another level.
    std::optional<int> checkedLevel() const { return m_checked; }

protected:
    qreal cornerRadius() const override { return 8; }

private:
    std::optional<int> m_checked;
};

enum class ColorMenuKind { text, highlight };

// "Remove color" / "Remove highlight", then twelve swatches.
class ColorMenu : public FormattingMenuBase {
    Q_OBJECT
public:
    ColorMenu(EditorState& state, ColorMenuKind kind, QWidget* parent = nullptr);
    // A swatch's opaque RGB, or none for the remove item.
    void choose(std::optional<std::uint32_t> rgb);
    ColorMenuKind kind() const { return m_kind; }

protected:
    qreal cornerRadius() const override { return 12; }

private:
    ColorMenuKind m_kind;
};

// Opens a menu 40 px below `button`, through the window's overlay host, without taking the focus from the editor.
TextStyleMenu* showTextStyleMenu(QWidget* button, EditorState& state);
ColorMenu* showColorMenu(QWidget* button, EditorState& state, ColorMenuKind kind);

} // namespace korvella
