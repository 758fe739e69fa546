/*
 * Checks that a declarative tree of columns and rows turns into real Qt box layouts once it is
 * attached to a host widget. The tests read back the layout's items, margins and spacing, then
 * show the host so that the layout runs and the final geometry can be compared.
 */
#include "shared/components/layout/layout_builder.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

using namespace korvella::layout;

namespace {

TEST(LayoutBuilder, ColumnWithNestedRowPlacesWidgetsInOrder) {
    QWidget host;
    auto* title = new QLabel("Title");
    auto* edit = new QLabel("edit");
    auto* button = new QPushButton("Go");
    // The widgets are created without a parent; attaching makes the host their parent, so it also
    // deletes them. Margins takes the horizontal value first, then the vertical one.
    Column{Margins{16, 8}, Spacing{6}, title, Row{Item(edit).stretch(1), Space{4}, button}}.attachTo(&host);
    host.resize(300, 100);
    host.show();

    auto* col = qobject_cast<QBoxLayout*>(host.layout());
    ASSERT_NE(col, nullptr);
    EXPECT_EQ(col->direction(), QBoxLayout::TopToBottom);
    EXPECT_EQ(col->contentsMargins(), QMargins(16, 8, 16, 8));
    EXPECT_EQ(col->spacing(), 6);
    ASSERT_EQ(col->count(), 2);
    EXPECT_EQ(col->itemAt(0)->widget(), title);

    auto* row = qobject_cast<QBoxLayout*>(col->itemAt(1)->layout());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->direction(), QBoxLayout::LeftToRight);
    EXPECT_EQ(row->stretch(0), 1);
    EXPECT_EQ(row->itemAt(1)->spacerItem()->sizeHint().width(), 4);
    EXPECT_EQ(edit->parentWidget(), &host);
    // The stretched label takes the free width; the button keeps its own.
    EXPECT_EQ(button->geometry().right(), 300 - 16 - 1);
    // The gap is just the 4 pixel Space, so the nested row must not inherit the column's spacing
    // of 6.
    EXPECT_EQ(edit->geometry().right() + 1 + 4, button->geometry().left());
}

TEST(LayoutBuilder, DefaultsAreTightAndStretchPushesToTheEnd) {
    QWidget host;
    auto* a = new QLabel("a");
    Row{Stretch{}, a}.attachTo(&host);
    host.resize(200, 40);
    host.show();
    auto* row = qobject_cast<QBoxLayout*>(host.layout());
    EXPECT_EQ(row->contentsMargins(), QMargins());
    EXPECT_EQ(row->spacing(), 0);
    EXPECT_EQ(a->geometry().right(), 199);
}

TEST(LayoutBuilder, AlignmentIsKeptPerItemAndNullWidgetsAreSkipped) {
    QWidget host;
    auto* a = new QLabel("a");
    QWidget* absent = nullptr;
    Column{Item(a).align(Qt::AlignRight), absent}.attachTo(&host);
    auto* col = host.layout();
    // The null pointer adds no item, not even an empty one, so optional widgets can be passed
    // straight in.
    ASSERT_EQ(col->count(), 1);
    EXPECT_EQ(col->itemAt(0)->alignment(), Qt::AlignRight);
}

} // namespace
