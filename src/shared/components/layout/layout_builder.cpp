/*
 * Turns a tree of rows, columns, gaps and settings into nested QBoxLayouts. Each Item keeps its
 * payload in a variant, and fill visits the items in order, calling build again for a nested row
 * or column. Widgets and layouts are held as plain pointers, so they must still exist when build
 * runs.
 */
#include "shared/components/layout/layout_builder.h"

#include <QBoxLayout>
#include <QWidget>

namespace korvella::layout {

// Defined here because BoxSpec is still incomplete where Item is declared. The shared pointer
// breaks that cycle and lets copies of an Item share one nested spec.
struct Item::Nested {
    BoxSpec spec;
};

Item::Item(QWidget* widget)
    : m_value(widget) {}
Item::Item(QLayout* layout)
    : m_value(layout) {}
// Copies only the BoxSpec part of the row, which holds everything: Row adds no fields, and the
// orientation is stored in the spec.
Item::Item(const Row& row)
    : m_value(std::make_shared<const Nested>(Nested{row})) {}
Item::Item(const Column& column)
    : m_value(std::make_shared<const Nested>(Nested{column})) {}
Item::Item(Stretch s)
    : m_value(s) {}
Item::Item(Space s)
    : m_value(s) {}
Item::Item(Spacing s)
    : m_value(s) {}
Item::Item(Margins m)
    : m_value(m) {}

// Works on a copy, so calls can be chained on a temporary. The factor counts for widgets, layouts
// and nested specs; gaps and settings ignore it.
Item Item::stretch(int factor) const {
    Item copy = *this;
    copy.m_stretch = factor;
    return copy;
}

Item Item::align(Qt::Alignment alignment) const {
    Item copy = *this;
    copy.m_alignment = alignment;
    return copy;
}

BoxSpec::BoxSpec(Qt::Orientation orientation, std::initializer_list<Item> items)
    : m_orientation(orientation)
    , m_items(items) {}

QBoxLayout* BoxSpec::build() const {
    auto* box = new QBoxLayout(m_orientation == Qt::Horizontal ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // Zeroed before fill, so that Margins and Spacing items replace these values instead of being
    // overwritten.
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    fill(box);
    return box;
}

void BoxSpec::attachTo(QWidget* widget) const {
    Q_ASSERT(widget && !widget->layout());
    widget->setLayout(build());
}

void BoxSpec::fill(QBoxLayout* box) const {
    for (const Item& item : m_items) {
        std::visit(
            [&](const auto& v) {
                using V = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<V, QWidget*>) {
                    // A null widget is skipped, so an optional part can be passed without a check.
                    if (v)
                        box->addWidget(v, item.m_stretch, item.m_alignment);
                } else if constexpr (std::is_same_v<V, QLayout*>) {
                    if (v) {
                        box->addLayout(v, item.m_stretch);
                        // addLayout takes no alignment, and setAlignment finds a layout only once
                        // it is in the box, so this comes second.
                        if (item.m_alignment)
                            box->setAlignment(v, item.m_alignment);
                    }
                } else if constexpr (std::is_same_v<V, std::shared_ptr<const Item::Nested>>) {
                    QBoxLayout* inner = v->spec.build();
                    box->addLayout(inner, item.m_stretch);
                    if (item.m_alignment)
                        box->setAlignment(inner, item.m_alignment);
                } else if constexpr (std::is_same_v<V, Stretch>) {
                    box->addStretch(v.factor);
                } else if constexpr (std::is_same_v<V, Space>) {
                    box->addSpacing(v.pixels);
                } else if constexpr (std::is_same_v<V, Spacing>) {
                    // Applies to the whole layout wherever it stands in the list; the last Spacing
                    // wins.
                    box->setSpacing(v.pixels);
                } else if constexpr (std::is_same_v<V, Margins>) {
                    box->setContentsMargins(v.value);
                }
            },
            item.m_value);
    }
}

} // namespace korvella::layout
