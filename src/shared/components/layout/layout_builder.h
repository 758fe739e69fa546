#pragma once

#include <QMargins>
#include <Qt>

#include <initializer_list>
#include <memory>
#include <variant>
#include <vector>

class QBoxLayout;
class QLayout;
class QWidget;

namespace korvella::layout {

// An expanding gap that takes `factor` shares of the free space.
struct Stretch {
    int factor = 1;
};
// A fixed gap of `pixels` along the layout's direction.
struct Space {
    int pixels = 0;
};
// The default gap between neighbouring items (0 unless given).
struct Spacing {
    int pixels = 0;
};
// Content margins of the layout (0 unless given).
struct Margins {
    Margins(int all)
        : value(all, all, all, all) {}
    Margins(int horizontal, int vertical)
        : value(horizontal, vertical, horizontal, vertical) {}
    Margins(int left, int top, int right, int bottom)
        : value(left, top, right, bottom) {}
    QMargins value;
};

class Row;
class Column;

// One entry of a Row or Column: a widget, a layout, a nested Row/Column or a gap/setting, optionally with a
// stretch factor and an alignment (`Item(edit).stretch(1)`, `Item(button).align(Qt::AlignRight)`).
class Item {
public:
    Item(QWidget* widget);
    Item(QLayout* layout);
    Item(const Row& row);
    Item(const Column& column);
    Item(Stretch s);
    Item(Space s);
    Item(Spacing s);
    Item(Margins m);

    Item stretch(int factor) const;
    Item align(Qt::Alignment alignment) const;

private:
    friend class BoxSpec;
    struct Nested;
    using Value = std::variant<QWidget*, QLayout*, std::shared_ptr<const Nested>, Stretch, Space, Spacing, Margins>;
    Value m_value;
    int m_stretch = 0;
    Qt::Alignment m_alignment;
};

// Shared body of Row and Column.
class BoxSpec {
public:
    // A fresh, unparented layout holding the items; widgets are reparented when it is set on a widget.
    QBoxLayout* build() const;
    // Builds the layout and sets it on `widget`, which must not have a layout yet.
    void attachTo(QWidget* widget) const;

protected:
    BoxSpec(Qt::Orientation orientation, std::initializer_list<Item> items);

private:
    friend class Item;
    void fill(QBoxLayout* box) const;
    Qt::Orientation m_orientation;
    std::vector<Item> m_items;
};

// Items left to right: `Row{icon, Item(label).stretch(1), Space{8}, button}`.
class Row : public BoxSpec {
public:
    Row(std::initializer_list<Item> items)
        : BoxSpec(Qt::Horizontal, items) {}
};

// Items top to bottom: `Column{Margins{16}, Spacing{8}, title, Row{edit, button}, Stretch{}}`.
class Column : public BoxSpec {
public:
    Column(std::initializer_list<Item> items)
        : BoxSpec(Qt::Vertical, items) {}
};

} // namespace korvella::layout
