#pragma once

#include "core/state/future_provider.h"
#include "core/state/notifier.h"
#include "core/state/provider.h"
#include "data/models/section.h"
#include "data/models/task.h"
#include "shared/utils/queued_create_lists.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace korvella {

// One project's sections, in the order last set: the server's after a load, local edits after the writes.
// Every local edit starts from the current list (empty while nothing is loaded) and sets the state to data.
class ProjectSectionsNotifier : public AsyncNotifier<QList<Section>> {
public:
    explicit ProjectSectionsNotifier(QString projectId)
        : m_projectId(std::move(projectId)) {}
    QCoro::Task<QList<Section>> build(Ref& ref) override;

    void appendLocal(const Section& section);
    void removeLocal(const QString& sectionId);
    void replaceLocal(const Section& section);
    // The sections named in `sectionIds`, in that order and numbered 0, 1000, 2000, … by position (a position
    // whose id names no section still counts); sections not named stay, after them, numbered on.
    void reorderLocal(const QStringList& sectionIds);

    QList<Section> currentList() const;
    const QString& projectId() const { return m_projectId; }

    // The pure form of reorderLocal.
    static QList<Section> reordered(const QList<Section>& sections, const QStringList& sectionIds);

private:
    // The read with the sections whose create still waits in the offline queue.
    QList<Section> withQueuedSections(ProviderContainer& container, QList<Section> read);

    QString m_projectId;
    QueuedCreateWatch m_queuedCreates;
};

// projectId → its sections; "sections" in the change feed invalidates every member.
extern const ProviderFamily<AsyncNotifierProvider<ProjectSectionsNotifier>, QString> projectSectionsProvider;

// The project's sections by sort order (equal ones keep their list order); empty while nothing is loaded.
// Archived sections are listed like the others.
extern const ProviderFamily<Provider<QList<Section>>, QString> sortedProjectSectionsProvider;

// The name of the group of a project's tasks without a section when the user gave it none.
inline const QString kDefaultUnsectionedLabel = QStringLiteral("Other");

// project id → the label of its unsectioned group, kept in the local preferences only
// ("unsectioned_label_<projectId>"). The build gives an empty map and loads the stored labels after it; a
// label set before that load finishes is kept over the stored one.
class UnsectionedLabelNotifier : public Notifier<QMap<QString, QString>> {
public:
    QMap<QString, QString> build(Ref& ref) override;
    // The project's label, "Other" when it has none.
    QString labelFor(const QString& projectId) const;
    void setLabel(const QString& projectId, const QString& label);

private:
    void load();
    QSet<QString> m_setHere; // projects whose label changed since the build
};

extern const NotifierProvider<UnsectionedLabelNotifier> unsectionedLabelProvider;

// project id → whether its unsectioned group is collapsed ("unsectioned_collapsed_<projectId>", local only);
// loaded like the labels.
class UnsectionedCollapsedNotifier : public Notifier<QMap<QString, bool>> {
public:
    QMap<QString, bool> build(Ref& ref) override;
    bool isCollapsed(const QString& projectId) const { return state().value(projectId, false); }
    void toggle(const QString& projectId);

private:
    void load();
    QSet<QString> m_setHere;
};

extern const NotifierProvider<UnsectionedCollapsedNotifier> unsectionedCollapsedProvider;

// The task order of a project's list view: each expanded section's tasks, then the unsectioned ones (when the
// project has no sections or that group is expanded), each sorted and filtered by the list key
// "project_<id>", then the completed ones when that key shows them.
extern const ProviderFamily<Provider<QList<Task>>, QString> projectListOrderedTasksProvider;
// The board's order: the unsectioned tasks first (collapsed or not), then each expanded section's; no completed.
extern const ProviderFamily<Provider<QList<Task>>, QString> projectBoardOrderedTasksProvider;

// The task being dragged on a board and the section it left (none: the unsectioned group); both empty while
// nothing is dragged.
struct BoardDragState {
    std::optional<Task> task;
    std::optional<QString> sourceSectionId;
    friend bool operator==(const BoardDragState&, const BoardDragState&) = default;
};

extern const StateProvider<BoardDragState> boardDragProvider;

} // namespace korvella
