#pragma once

#include <QList>
#include <QWidget>

namespace korvella {

// Places `items` left to right from the top left of `area`, `spacing` apart, and on a further line `runSpacing`
// below where the area's width runs out; an item wider than the area gets the area's width, an item hidden on
// purpose takes no place. Returns the height of the lines (0 without any); with `apply` false it only measures.
// The wrapping widgets of the kit all lay out through it.
int flowWidgets(const QList<QWidget*>& items, const QRect& area, int spacing, int runSpacing, bool apply);

// Children left to right in their preferred sizes, wrapped onto further lines when the width runs out; its
// height follows its width, so a layout gives it every line.
class WrapRow : public QWidget {
    Q_OBJECT
public:
    explicit WrapRow(int spacing = 8, int runSpacing = 4, QWidget* parent = nullptr);

    void add(QWidget* child);
    const QList<QWidget*>& items() const { return m_items; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    int arrange(int width, bool apply) const;

    QList<QWidget*> m_items;
    int m_spacing;
    int m_runSpacing;
};

} // namespace korvella
