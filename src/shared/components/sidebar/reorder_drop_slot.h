#pragma once

#include <QByteArray>
#include <QString>
#include <QWidget>

#include <functional>

namespace korvella {

class AnimationController;

// The thin drop zone between draggable sidebar items: an insertion line while an item of its kind hovers,
// and a drop reports the item and the slot's position.
class ReorderDropSlot : public QWidget {
    Q_OBJECT
public:
    // mimeType names the kind of item the slot accepts; the item travels as that format's data.
    ReorderDropSlot(QString mimeType, int index, std::function<void(const QByteArray& item, int index)> onAccept,
                    double indent = 0, QWidget* parent = nullptr);

    int index() const { return m_index; }
    void setIndex(int index) { m_index = index; }
    bool hovering() const { return m_hovering; }
    double lineOpacity() const;

    QSize sizeHint() const override { return {0, 8}; }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setHovering(bool hovering);

    QString m_mimeType;
    int m_index;
    std::function<void(const QByteArray&, int)> m_onAccept;
    double m_indent;
    bool m_hovering = false;
    AnimationController* m_fade;
};

} // namespace korvella
