#pragma once

#include "data/models/note.h"
#include "data/models/task.h"
#include "shared/components/drag/drop_target.h"

#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>

namespace korvella {

class AnimationController;

// Wraps a sidebar entry of a project so a dragged task or note can be dropped into that project. Only items of
// another project are taken: over its own project an item is refused and the entry stays unlit. The area form
// (`forArea`) wraps an area's entry: it refuses only items filed directly in that area, without a project. Notes
// are taken only when a note handler is given.
class LocationDropTarget : public QWidget, public DropTarget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds animationDuration{150};

    using TaskDropFn = std::function<void(const Task& task, const QString& projectId)>;
    using NoteDropFn = std::function<void(const Note& note, const QString& projectId)>;

    LocationDropTarget(QWidget* child, QString projectId, TaskDropFn onTaskDropped, NoteDropFn onNoteDropped,
                       QWidget* parent = nullptr);

    // The id handed to the handlers is the area's.
    static LocationDropTarget* forArea(QWidget* child, QString areaId, TaskDropFn onTaskDropped,
                                       NoteDropFn onNoteDropped, QWidget* parent = nullptr);

    QWidget* child() const { return m_child; }
    const QString& projectId() const { return m_projectId; }
    bool isHovering() const { return m_hovering; }
    // 0 … 1: how far the highlight has come in.
    double highlight() const;

    bool acceptsDrag(const DragPayload& payload) const override;
    void dragEntered(const DragPayload& payload) override;
    void dragLeft() override;
    void dropped(const DragPayload& payload, QPoint localPos) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void setHovering(bool hovering);

    QWidget* m_child;
    QString m_projectId; // the area's id in the area form
    bool m_isArea = false;
    TaskDropFn m_onTaskDropped;
    NoteDropFn m_onNoteDropped;
    bool m_hovering = false;
    AnimationController* m_light;
    QWidget* m_box; // drawn over the child, whose own background would hide it
};

} // namespace korvella
