/*
 * Checks that a keyed model swaps a long list for a very different one without disturbing the rows
 * both begin with. The model feeds a real list view, and an event filter on the first row's widget
 * counts how often it is hidden. The list is thinned out and then filled again, and the first
 * widget must be the same object throughout.
 */
#include "shared/components/list/keyed_rows_model.h"
#include "shared/components/list/virtual_list_view.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>

#include <gtest/gtest.h>

namespace korvella {
namespace {

struct KeyedReplaceItem {
    QString key;
    int height = 0;
    int widgetKind() const { return 0; }
    bool persistent() const { return false; }
    bool fills() const { return false; }
    std::optional<int> fixedHeight() const { return 30; }
    QWidget* makeWidget() const { return nullptr; }
    // The key is the whole content here, so a row with an unchanged key counts as unchanged.
    bool sameContent(const KeyedReplaceItem& other) const { return key == other.key; }
};

// Counts the times its widget is hidden.
class KeyedReplaceHides : public QObject {
public:
    int hides = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Hide)
            ++hides;
        // Returning false lets the event go on to the widget, so counting does not alter its
        // behaviour.
        return false;
    }
};

// Gives 201 rows, or 101 when only the odd numbers follow the head row.
QVector<KeyedReplaceItem> keyedReplaceRows(bool everyOther) {
    QVector<KeyedReplaceItem> rows{{QStringLiteral("head:search")}};
    for (int i = 0; i < 200; ++i)
        if (!everyOther || i % 2)
            rows.append({QStringLiteral("r%1").arg(i)});
    return rows;
}

TEST(KeyedRowsReplace, ChangesTooScatteredToFollowKeepTheRowsBothListsBeginWith) {
    KeyedRowsModel<KeyedReplaceItem> model;
    model.setDelegate(
        0, {.create = [](QWidget* parent) -> QWidget* { return new QLabel(parent); },
            .bind = [](QWidget* w, const KeyedReplaceItem& item) { static_cast<QLabel*>(w)->setText(item.key); }});
    VirtualListView view;
    view.resize(300, 600);
    model.setView(&view);
    view.setModel(&model);
    model.setItems(keyedReplaceRows(false));
    view.show();
    QCoreApplication::processEvents();
    QWidget* head = view.widgetForRow(0);
    ASSERT_NE(head, nullptr);
    KeyedReplaceHides hides;
    head->installEventFilter(&hides);

    model.setItems(keyedReplaceRows(true)); // 100 runs of removals: replaced, not diffed
    QCoreApplication::processEvents();
    EXPECT_EQ(view.widgetForRow(0), head) << "the leading row keeps its widget";
    EXPECT_EQ(hides.hides, 0) << "and is never hidden, so a field in it keeps the focus";
    EXPECT_EQ(model.rowCount(), 101);
    EXPECT_EQ(static_cast<QLabel*>(view.widgetForRow(1))->text(), QStringLiteral("r1"));
    // Odd number i lands in row (i + 1) / 2, so r199 is in row 100, the last one. The removed r0
    // must no longer be found.
    EXPECT_EQ(model.indexOfKey(QStringLiteral("r199")), 100);
    EXPECT_EQ(model.indexOfKey(QStringLiteral("r0")), -1);

    model.setItems(keyedReplaceRows(false));
    QCoreApplication::processEvents();
    EXPECT_EQ(view.widgetForRow(0), head);
    EXPECT_EQ(static_cast<QLabel*>(view.widgetForRow(1))->text(), QStringLiteral("r0"));
    EXPECT_EQ(model.rowCount(), 201);
}

} // namespace
} // namespace korvella
