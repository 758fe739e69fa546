#pragma once

#include <QObject>

#include <optional>

class QWidget;

namespace korvella {

// What a feature implements to show its rows in a VirtualListView. The view asks for widgets only for the rows it
// shows and re-binds recycled widgets to other rows, so a row widget must show whatever row it is bound to last.
class VirtualListModel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual int rowCount() const = 0;
    // Rows of different kinds (a header and a task row) are recycled separately.
    virtual int rowKind(int row) const {
        Q_UNUSED(row);
        return 0;
    }
    virtual QWidget* createRow(int kind, QWidget* parent) = 0;
    virtual void bindRow(QWidget* widget, int row) = 0;
    // Called when the widget's row becomes or stops being the current row (keyboard navigation).
    virtual void setRowCurrent(QWidget* widget, bool current) {
        Q_UNUSED(widget);
        Q_UNUSED(current);
    }
    // A known height skips measuring; none means measure the bound widget (heightForWidth or sizeHint).
    virtual std::optional<int> rowHeight(int row, int width) const {
        Q_UNUSED(row);
        Q_UNUSED(width);
        return std::nullopt;
    }
    // Used for rows not measured yet.
    virtual int estimatedRowHeight() const { return 48; }

    // Drag reorder: whether `row` may be dragged, and the move itself (`to` is the row's index after the move).
    virtual bool canMoveRow(int row) const {
        Q_UNUSED(row);
        return false;
    }
    virtual void moveRow(int from, int to) {
        Q_UNUSED(from);
        Q_UNUSED(to);
    }

signals:
    void modelReset();
    void rowsInserted(int first, int count);
    void rowsRemoved(int first, int count);
    // The rows' data changed: bound widgets are bound again and measured again.
    void rowsChanged(int first, int count);
    void rowMoved(int from, int to);
};

} // namespace korvella
