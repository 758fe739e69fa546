#pragma once

#include "core/state/notifier.h"
#include "core/state/provider.h"
#include "data/models/section.h"
#include "data/models/task.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <variant>

namespace korvella {

// One column of a project's board: a section's, or (no section) the one of tasks without section, with its
// tasks sorted and filtered by the project's list options.
struct BoardColumnData {
    std::optional<Section> section;
    QList<Task> tasks;

    static inline const QString kNoSectionKey = QStringLiteral("board-column-no-section");
    static inline const QString kNoSectionName = QStringLiteral("No Section");

    std::optional<QString> sectionId() const { return section ? std::optional<QString>(section->id()) : std::nullopt; }
    // The section id, or "board-column-no-section".
    QString key() const { return section ? section->id() : kNoSectionKey; }
    QString name() const { return section ? section->name() : kNoSectionName; }
    bool collapsed() const { return section && section->isCollapsed(); }
    friend bool operator==(const BoardColumnData&, const BoardColumnData&) = default;
};

// What a board draws: its columns left to right (the add-section column follows them) and whether drops between
// cards are offered (manual sort, every priority).
struct ProjectBoardState {
    QList<BoardColumnData> columns;
    bool manualOrder = false;
    int sectionCount() const;
    QStringList sectionIds() const;
    // The task ids of the expanded columns in drawn order: what find steps through.
    QList<Task> drawnTasks() const;
    friend bool operator==(const ProjectBoardState&, const ProjectBoardState&) = default;
};

// The pure rule behind the provider: the column without section first when it holds a task or there are no
// sections, else after them.
ProjectBoardState arrangeBoard(const QList<Section>& sections, const QList<QList<Task>>& sectionTasks,
                               const QList<Task>& unsectioned, bool manualOrder);

// projectId → its board.
extern const ProviderFamily<Provider<ProjectBoardState>, QString> projectBoardStateProvider;

// The task moves of a board drop that need more than one write.
class BoardTaskMoves : public Notifier<std::monostate> {
public:
    std::monostate build(Ref&) override { return {}; }

    // A task from another column dropped on slot `slot` of a column: it moves into the section (none: out of any
    // section), then the column's order with it at `slot` (clamped) is saved. The two writes run one after the
    // other; when the reorder fails after the move went through, the move is taken back too, so the task returns
    // to its column and place, and the failure reaches the caller.
    QCoro::Task<> moveTaskToBoardSlot(Task task, std::optional<QString> sectionId, qsizetype slot,
                                      QList<Task> columnTasks);

    // The column's tasks with `placed` at `slot` (clamped), taken out of its old place first.
    static QList<Task> placedAt(QList<Task> columnTasks, const Task& placed, qsizetype slot);

private:
    std::shared_ptr<BoardTaskMoves> keepAlive();
};

extern const NotifierProvider<BoardTaskMoves> boardTaskMovesProvider;

} // namespace korvella
