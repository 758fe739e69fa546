#pragma once

#include <QString>
#include <QWidget>

#include <functional>

namespace korvella {

class IconButton;

// One alias of an item as a stadium chip, at most 200 wide with the label cut by an ellipsis. A derived
// (automatic) alias shows a small mark and a tooltip saying it cannot be removed; a manual one given a remove
// action shows a remove control announced as "Remove <alias>".
class AliasChip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 200;

    AliasChip(QString label, bool automatic, std::function<void()> onRemove = {}, QWidget* parent = nullptr);

    const QString& label() const { return m_label; }
    bool automatic() const { return m_automatic; }
    // The remove control, or none when the chip has no remove action.
    IconButton* removeButton() const { return m_remove; }
    // The label as drawn at the chip's present width ("…" at the end when cut).
    QString shownLabel() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    double leadingRoom() const;
    double trailingRoom() const;
    QRectF labelBox() const;

    QString m_label;
    bool m_automatic;
    std::function<void()> m_onRemove;
    IconButton* m_remove = nullptr;
};

} // namespace korvella
