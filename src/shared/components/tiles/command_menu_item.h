#pragma once

#include <QString>
#include <QWidget>

#include <functional>

namespace korvella {

// One command of the editor's slash menu: its title, a line of description and its glyph.
struct SlashMenuEntry {
    QString title;
    QString description;
    char32_t icon = 0;
};

// One entry of the slash-command menu: glyph, title and description, each on one line cut with an ellipsis.
// Selected (the keyboard's highlight) it takes the soft accent and a heavier title; under the pointer a sunken
// highlight. Selection changes colours and weight only, never the size. A click anywhere calls onTap.
class CommandMenuItem : public QWidget {
    Q_OBJECT
public:
    CommandMenuItem(SlashMenuEntry item, bool selected, std::function<void()> onTap, QWidget* parent = nullptr);

    bool selected() const { return m_selected; }
    void setSelected(bool selected);
    bool hovered() const { return m_hovered; }
    // The title and description as drawn at the current width.
    QString shownTitle() const;
    QString shownDescription() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    double columnWidth() const;

    SlashMenuEntry m_item;
    bool m_selected;
    std::function<void()> m_onTap;
    bool m_hovered = false;
    bool m_pressed = false;
};

} // namespace korvella
