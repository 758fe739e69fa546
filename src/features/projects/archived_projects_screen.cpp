/*
 * Lists the archived projects, each row with an action that restores it and one that deletes it.
 * Both watches, on the project list and on the archived list, lead to rebuild, which chooses
 * between the error, loading and rows states and keeps the present rows when nothing they show has
 * changed. The actions don't touch the rows themselves: they only run a mutation, and the list
 * follows when a provider changes.
 */
#include "features/projects/archived_projects_screen.h"

#include "core/state/provider_container.h"
#include "features/projects/project_mutations.h"
#include "features/projects/project_providers.h"
#include "shared/components/archive/archived_items_view.h"
#include "shared/utils/color_utils.h"

#include <QPointer>
#include <QVBoxLayout>

namespace korvella {

namespace {

// The row's actions resolve the mutations when pressed, so a row never holds the container across a wait.
QCoro::Task<> restoreArchivedProject(std::shared_ptr<ProjectMutations> mutations, QString projectId) {
    UpdateProjectRequest::Fields fields;
    fields.archived = false;
    const UpdateProjectRequest changes(std::move(fields));
    auto updating = mutations->updateProject(projectId, changes);
    co_await updating;
}

// The pointer is a by-value parameter and so lives in the coroutine frame: the mutations stay
// alive until the await ends, even if the screen is gone by then.
QCoro::Task<> deleteArchivedProject(std::shared_ptr<ProjectMutations> mutations, QString projectId) {
    auto deleting = mutations->deleteProject(projectId);
    co_await deleting;
}

} // namespace

ArchivedProjectsScreen::ArchivedProjectsScreen(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent)
    : QWidget(parent)
    , m_container(container) {
    setObjectName(QStringLiteral("archivedProjectsScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_view = new ArchivedItemsView(QStringLiteral("Archived Projects"), QStringLiteral("No archived projects"),
                                   navigator, this);
    column->addWidget(m_view);
    // The watches test this pointer, which turns null with the screen, so a late callback does
    // nothing.
    QPointer<ArchivedProjectsScreen> self(this);
    m_projectsWatch = m_container.listen(projectsProvider, [self](const auto&) {
        if (self)
            self->rebuild();
    });
    m_archivedWatch = m_container.listen(archivedProjectsProvider, [self](const auto&) {
        if (self)
            self->rebuild();
    });
    rebuild();
}

void ArchivedProjectsScreen::rebuild() {
    const AsyncValue<QList<Project>> projects = m_container.read(projectsProvider);
    // Until the list first loads there is nothing to say about archived projects; a failed first load says so.
    if (!projects.hasValue()) {
        // Forgetting the rows makes the next loaded list build them again. Otherwise an unchanged
        // list would match below and return early, with the error or loading state still showing.
        m_shown.reset();
        if (projects.hasError())
            m_view->showError(projects.error(), [this] { m_container.invalidate(projectsProvider); });
        else
            m_view->showLoading();
        return;
    }
    // Rows are made again only when what they show changed, so a question a row asks is not lost to an
    // unrelated change of the project list.
    const QList<Project> archived = m_container.read(archivedProjectsProvider);
    // One entry per project, in order: id "p1" named "Home" without a colour gives "p1\nHome\n". A
    // changed order counts as a change too.
    QStringList shown;
    for (const Project& project : archived)
        shown << project.id() + QLatin1Char('\n') + project.name() + QLatin1Char('\n') +
                     project.color().value_or(QString());
    // On the first pass m_shown is unset, so even an empty list goes on to setRows.
    if (m_shown && *m_shown == shown)
        return;
    m_shown = shown;
    QList<QWidget*> rows;
    for (const Project& project : archived) {
        ArchivedItemRow::Spec spec;
        spec.markColor = parseRgbHexColor(project.color());
        spec.name = project.name();
        spec.confirmTitle = QStringLiteral("Delete Project?");
        spec.confirmMessage = QStringLiteral("This will permanently delete this project and all its tasks.");
        // Copied for the two actions, which run long after the loop's `project` reference has
        // ended.
        const QString id = project.id();
        std::function<QCoro::Task<>()> restore = [this, id] {
            auto mutations = std::static_pointer_cast<ProjectMutations>(
                m_container.read(projectMutationsProvider.notifier()).shared_from_this());
            return restoreArchivedProject(mutations, id);
        };
        std::function<QCoro::Task<>()> remove = [this, id] {
            auto mutations = std::static_pointer_cast<ProjectMutations>(
                m_container.read(projectMutationsProvider.notifier()).shared_from_this());
            return deleteArchivedProject(mutations, id);
        };
        rows.append(new ArchivedItemRow(spec, std::move(restore), std::move(remove)));
    }
    m_view->setRows(rows);
}

} // namespace korvella
