#pragma once

#include "data/models/task.h"
#include "shared/components/drag/drop_target.h"

#include <QWidget>

#include <chrono>
#include <functional>

namespace korvella {

class AnimationController;

// The thin drop slot between two cards of a project section. Its host keeps which slot is active (set on
// onEnter, cleared on onLeave) and passes it back with setActive; an active slot grows from 4 to 12 px and
// shows a glowing insertion line. Takes any dragged task.
class SectionInsertionSlot : public QWidget, public DropTarget {
    Q_OBJECT
public:
    static constexpr int restHeight = 4;
    static constexpr int activeHeight = 12;
    static constexpr int margin = 1; // free above and below in both states
    static constexpr std::chrono::milliseconds animationDuration{150};

    SectionInsertionSlot(std::function<void()> onEnter, std::function<void()> onLeave,
                         std::function<void(const Task&)> onDrop, QWidget* parent = nullptr);

    bool isActive() const { return m_active; }
    void setActive(bool active);
    // The slot's own height (without the margins) and its line's, as they are drawn now.
    double slotHeight() const;
    double lineHeight() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    bool acceptsDrag(const DragPayload& payload) const override { return payload.as<Task>() != nullptr; }
    void dragEntered(const DragPayload& payload) override;
    void dragLeft() override;
    void dropped(const DragPayload& payload, QPoint localPos) override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void()> m_onEnter;
    std::function<void()> m_onLeave;
    std::function<void(const Task&)> m_onDrop;
    bool m_active = false;
    AnimationController* m_grow;
};

} // namespace korvella
