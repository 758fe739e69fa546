#pragma once

#include "shared/utils/list_selection.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

class QWidget;

namespace korvella {

// Rows one feature puts into a virtualised list that another feature owns (the Inbox's notes among its tasks):
// the host appends `rows()` to its own rows in that order, keyed so they diff with the rest, and hands making,
// binding and measuring each of them back to the group, which recycles its widgets within each of its kinds. A
// row's `revision` moves whenever what it shows changes, so a host that diffs by key binds only those again;
// `changed` asks the host to take the rows again. The group lives as long as its host (its QObject parent).
class ListRowGroup : public QObject {
    Q_OBJECT
public:
    // Widget kinds of one group: 0 … kindCount − 1.
    static constexpr int kindCount = 8;

    struct Row {
        QString key; // unique in the host's list
        int kind = 0;
        quint64 revision = 0;
        friend bool operator==(const Row&, const Row&) = default;
    };

    using QObject::QObject;

    // The rows now, top to bottom (none: the group takes no room).
    virtual QVector<Row> rows() = 0;
    virtual QWidget* createRow(int kind, QWidget* parent) = 0;
    // Binds a widget made for the row's kind to the row of `key`, as `rows()` last gave it.
    virtual void bindRow(QWidget* widget, const QString& key) = 0;
    // The position of the group's first row in the host's list (entrance delays count on from there).
    virtual void setFirstPosition(int position) { Q_UNUSED(position); }

    // The group's side of the host's multi-select: a selection of this item kind is the group's, "Select all"
    // takes `selectionIds()` and the bar offers `bulkActions()`. An empty kind: the group's rows select nothing.
    virtual QString selectionKind() const { return {}; }
    virtual QStringList selectionIds() { return {}; }
    virtual QList<BulkAction> bulkActions() { return {}; }

signals:
    void changed();
};

} // namespace korvella
