#pragma once

#include "shared/components/drag/drop_target.h"

#include <QWidget>

#include <functional>

namespace korvella {

class AnimationController;

// The thin drop zone between draggable sidebar items, a target of the window's drag controller: an insertion
// line while an item of its kind hovers, and a drop hands over the payload and the slot's position. Any other
// payload is refused, so the drag looks further out for a target.
class ReorderDropSlot : public QWidget, public DropTarget {
    Q_OBJECT
public:
    using Accepts = std::function<bool(const DragPayload& payload)>;
    using OnDrop = std::function<void(const DragPayload& payload, int index)>;

    ReorderDropSlot(Accepts accepts, OnDrop onDrop, int index, double indent = 0, QWidget* parent = nullptr);

    // A slot for payloads of type T only (and of those only the ones `takes` accepts, when given); `onDrop` gets
    // the dragged value and the slot's index.
    template <class T>
    static ReorderDropSlot* of(int index, std::function<void(const T&, int)> onDrop, double indent = 0,
                               QWidget* parent = nullptr, std::function<bool(const T&)> takes = {}) {
        return new ReorderDropSlot(
            [takes = std::move(takes)](const DragPayload& payload) {
                const T* value = payload.as<T>();
                return value && (!takes || takes(*value));
            },
            [onDrop = std::move(onDrop)](const DragPayload& payload, int at) {
                if (const T* value = payload.as<T>(); value && onDrop)
                    onDrop(*value, at);
            },
            index, indent, parent);
    }

    int index() const { return m_index; }
    void setIndex(int index) { m_index = index; }
    bool hovering() const { return m_hovering; }
    double lineOpacity() const;

    bool acceptsDrag(const DragPayload& payload) const override;
    void dragEntered(const DragPayload& payload) override;
    void dragLeft() override;
    void dropped(const DragPayload& payload, QPoint localPos) override;

    QSize sizeHint() const override { return {0, 8}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void setHovering(bool hovering);

    Accepts m_accepts;
    OnDrop m_onDrop;
    int m_index;
    double m_indent;
    bool m_hovering = false;
    AnimationController* m_fade;
};

} // namespace korvella
