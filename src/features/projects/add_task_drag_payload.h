#pragma once

#include <QString>

namespace korvella {

// What the board's "+" handle carries while it is dragged: a new task for this project, placed by the section
// header it is dropped on.
struct AddTaskDragPayload {
    QString projectId;
    friend bool operator==(const AddTaskDragPayload&, const AddTaskDragPayload&) = default;
};

// A section header lifted to be dropped before another header of the same project.
struct SectionDragPayload {
    QString sectionId;
    QString projectId;
};

} // namespace korvella
