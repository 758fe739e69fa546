#pragma once

#include "features/editor/engine/editor_state.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QScrollArea;

namespace korvella {

// A 32 px button of the formatting toolbar: its glyph in the accent colour on a light accent fill while active.
// It never takes the focus, so the editor keeps its selection and the keys.
class FormattingToolbarButton : public QAbstractButton {
    Q_OBJECT
public:
    FormattingToolbarButton(char32_t glyph, const QString& tooltip, QWidget* parent = nullptr);
    void setActive(bool active);
    bool isActive() const { return m_active; }
    void setMirrored(bool mirrored);
    QSize sizeHint() const override { return {32, 32}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    char32_t m_glyph;
    bool m_active = false;
    bool m_mirrored = false;
};

// The text style button: "H1"-"H3" or "Aa" and the drop-down glyph.
class FormattingTextStyleButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit FormattingTextStyleButton(QWidget* parent = nullptr);
    void setState(const QString& label, bool active);
    bool isActive() const { return m_active; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_active = false;
};

// The floating formatting toolbar over an editor's state: inline styles, block types, link and divider, the two
// colour menus and clear formatting. It follows the selection (and `refresh` after a pending-style change) and
// changes the document only through the formatting commands, one transaction each.
class EditorFormattingToolbar : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        // The link dialog flow (the link menu's); the button does nothing without it.
        std::function<void()> onAddLink;
    };

    // Room around the 44 px panel for its shadow: the view places the widget this much above and left of the
    // panel's place.
    static constexpr int kShadowMargin = 10;

    explicit EditorFormattingToolbar(EditorState& state, Actions actions = {}, QWidget* parent = nullptr);

    void refresh();

    // Buttons by their tooltip ("Bold (Ctrl+B)", "Text style", …), for tests and the view.
    QAbstractButton* button(const QString& tooltip) const;
    FormattingTextStyleButton* textStyleButton() const { return m_textStyle; }
    std::vector<FormattingToolbarButton*> buttons() const { return m_buttons; }

    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct Entry {
        FormattingToolbarButton* button;
        std::function<bool(const EditorState&)> active;
    };
    FormattingToolbarButton* addButton(QWidget* group, char32_t glyph, const QString& tooltip,
                                       std::function<void()> action, std::function<bool(const EditorState&)> active);

    QPointer<EditorState> m_state;
    Actions m_actions;
    QScrollArea* m_scroll;
    QWidget* m_row;
    FormattingTextStyleButton* m_textStyle;
    std::vector<FormattingToolbarButton*> m_buttons;
    std::vector<Entry> m_entries;
};

} // namespace korvella
