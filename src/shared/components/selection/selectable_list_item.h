#pragma once

#include "core/state/subscription.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace korvella {

class ProviderContainer;

// What a selectable row is told: in selection mode a tap toggles the item and a long press does nothing;
// outside it a long press starts selection with this item and the row keeps its own tap (no onTap).
struct SelectableRowState {
    std::function<void()> onTap;
    std::function<void()> onLongPress;
    bool selectionMode = false;
    bool selected = false;
};

// Turns a list row into a selectable one: holds the row, follows the selection of its list key, hands the
// row its SelectableRowState through `apply` on every change, and covers a selected row with the accent at
// 6 % (rounded, radius 8) that lets pointer input through. Rebind a recycled one with setItem.
class SelectableListItem : public QWidget {
    Q_OBJECT
public:
    using Apply = std::function<void(const SelectableRowState&)>;

    SelectableListItem(ProviderContainer& container, QWidget* row, Apply apply, QWidget* parent = nullptr);
    ~SelectableListItem() override;

    void setItem(QString listKey, QString itemId, QString itemKind = QStringLiteral("task"));
    // A fill behind the row (rounded, radius 8), such as the in-screen find's mark; none: nothing.
    void setTint(std::optional<QColor> tint);
    const std::optional<QColor>& tint() const { return m_tint; }

    QWidget* row() const { return m_row; }
    const QString& listKey() const { return m_listKey; }
    const QString& itemId() const { return m_itemId; }
    const SelectableRowState& state() const { return m_state; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyState(bool selecting, bool selected);
    void startSelection();
    void toggle();

    ProviderContainer& m_container;
    QWidget* m_row;
    QWidget* m_cover;
    Apply m_apply;
    QString m_listKey;
    QString m_itemId;
    QString m_itemKind;
    SelectableRowState m_state;
    std::optional<QColor> m_tint;
    bool m_bound = false;
    Subscription m_selecting;
    Subscription m_selected; // last two: end before the view goes
};

} // namespace korvella
