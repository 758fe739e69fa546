#pragma once
// The notes of the places (a project's and an area's screens, the Inbox) over the notes stand-in server, with
// fixed projects, area tree and tasks, in a shown window on manual frame time.

#include "core/state/provider_container.h"
#include "features/projects/section_providers.h"
#include "features/tags/tag_providers.h"
#include "shared/components/detail_panel/detail_panel_state.h"
#include "shared/components/overlay/toast_controller.h"
#include "shared/components/scope/provider_scope.h"
#include "shared/utils/motion_settings.h"
#include "support/manual_frame_time.h"
#include "support/note_state_rig.h"
#include "support/project_overrides.h"
#include "support/project_state_rig.h"
#include "support/shell_fakes.h"
#include "support/tag_fixtures.h"

#include <QApplication>

#include <memory>

namespace korvella::test {

// A note of a place, changed last `updatedDay` days after 1 March 2026 at noon, with `sortOrder`.
inline Note placeNote(const char* id, const char* title, std::optional<const char*> projectId,
                      std::optional<const char*> areaId, int updatedDay = 0, qint64 sortOrder = 0) {
    Json json = noteJson(QString::fromLatin1(id), QString::fromUtf8(title));
    json["project_id"] = projectId ? Json(*projectId) : Json(nullptr);
    json["area_id"] = areaId ? Json(*areaId) : Json(nullptr);
    json["sort_order"] = sortOrder;
    json["updated_at"] = DateTime::utc(2026, 3, 1 + updatedDay, 12).toIso8601().toStdString();
    return Note::fromJson(json);
}

class NotePlacesTest : public testing::ManualFrameTime {
protected:
    void TearDown() override {
        toasts.close();
        window.reset();
        MotionSettings::instance().setDisableAnimations(false);
        testing::ManualFrameTime::TearDown();
    }

    // Loads `notes` from the stand-in beside fixed projects (flat and as `tree`) and open tasks.
    void start(QList<Note> notes, QList<Project> projects = {}, QList<AreaWithProjects> tree = {},
               QList<Task> tasks = {}, std::vector<ProviderOverride> more = {}) {
        MotionSettings::instance().setDisableAnimations(true);
        more.push_back(areasWithProjectsOverride(std::move(tree)));
        more.push_back(tagRepositoryProvider.overrideWithValue(
            std::static_pointer_cast<TagRepository>(std::make_shared<FakeTagRepository>())));
        more.push_back(sectionRepositoryProvider.overrideWithValue(
            std::static_pointer_cast<SectionRepository>(std::make_shared<FakeSectionRepository>())));
        more.push_back(tasksProvider.overrideWith([tasks] { return std::make_shared<ProjectRigTasks>(tasks); }));
        more.push_back(
            completedTasksProvider.overrideWith([] { return std::make_shared<ProjectRigCompleted>(QList<Task>{}); }));
        rig = std::make_unique<NoteStateRig>(std::move(notes), std::move(projects), std::move(more));
        rig->load();
        tasksSub = container().listen(tasksProvider, [](const auto&) {});
        runSync(container().future(tasksProvider));
        toasts = container().listen(toastProvider, [](const auto&) {});
        window = std::make_unique<QWidget>();
        window->resize(720, 700);
        setProviderScope(window.get(), container());
        settle();
    }
    // Puts `view` into the window, filling it, and shows the window.
    template <class W> W* show(W* view) {
        view->setParent(window.get());
        view->setGeometry(0, 0, window->width(), window->height());
        window->show();
        QApplication::setActiveWindow(window.get());
        view->show();
        settle();
        return view;
    }
    ProviderContainer& container() { return rig->container; }
    void settle() {
        for (int i = 0; i < 6; ++i) {
            QCoreApplication::processEvents();
            rig->container.flush();
        }
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void dock(bool docked) { container().read(detailPanelDockedProvider.notifier()).setState(docked); }
    // The ids of the notes sent in the last reorder, or none without one.
    std::optional<QStringList> lastReorder() {
        for (qsizetype i = rig->server.writes.size() - 1; i >= 0; --i) {
            const HttpRequest& w = rig->server.writes[i];
            if (w.pathPart() != QLatin1String("/notes/reorder"))
                continue;
            QStringList ids;
            for (const Json& id : (*w.data)["note_ids"])
                ids << QString::fromStdString(id.get<std::string>());
            return ids;
        }
        return std::nullopt;
    }
    std::optional<Note> shownNote(const char* id) { return rig->shownNote(id); }

    // Views go first, then the container they read.
    RecordingNavigator navigator;
    std::unique_ptr<NoteStateRig> rig;
    Subscription tasksSub;
    Subscription toasts;
    std::unique_ptr<QWidget> window;
};

} // namespace korvella::test
