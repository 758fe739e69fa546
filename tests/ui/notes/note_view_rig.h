#pragma once
// Note views in a shown window over the notes stand-in server, with manual frame time, timers and clock; the area
// tree and the tags are fixed per test.

#include "core/state/provider_container.h"
#include "features/notes/note_row_state.h"
#include "features/tags/entity_tags_cache.h"
#include "features/tags/tag_providers.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/overlay/toast_controller.h"
#include "shared/components/scope/provider_scope.h"
#include "shared/utils/motion_settings.h"
#include "support/manual_frame_time.h"
#include "support/note_state_rig.h"
#include "support/project_overrides.h"
#include "support/shell_fakes.h"
#include "support/tag_fixtures.h"

#include <QApplication>

#include <memory>

namespace korvella::test {

class NoteViewTest : public testing::ManualFrameTime {
protected:
    void SetUp() override { testing::ManualFrameTime::SetUp(); }
    void TearDown() override {
        m_toasts.close();
        MotionSettings::instance().setDisableAnimations(false);
        testing::ManualFrameTime::TearDown();
    }

    // Loads `notes` from the stand-in (unless `load` is false: the views then start the load), with `areas` as
    // the area tree and `tags` as the tag list.
    void start(QList<Note> notes, QList<AreaWithProjects> areas = {}, QList<Tag> tags = {},
               std::vector<ProviderOverride> more = {}, bool load = true) {
        tagRepository = std::make_shared<FakeTagRepository>(std::move(tags));
        more.push_back(areasWithProjectsOverride(std::move(areas)));
        more.push_back(tagRepositoryProvider.overrideWithValue(tagRepository));
        rig = std::make_unique<NoteStateRig>(std::move(notes), QList<Project>{}, std::move(more));
        if (load)
            rig->load();
        window = std::make_unique<QWidget>();
        window->resize(720, 600);
        setProviderScope(window.get(), container());
        window->show();
        QApplication::setActiveWindow(window.get());
        m_toasts = container().listen(toastProvider, [](const auto&) {});
        settle();
    }

    ProviderContainer& container() { return rig->container; }
    void settle() {
        for (int i = 0; i < 6; ++i) {
            QCoreApplication::processEvents();
            rig->container.flush();
        }
    }
    Overlay* topOverlay() { return OverlayHost::of(window.get())->topOverlay(); }
    template <class W> W* topContent() {
        Overlay* top = topOverlay();
        if (!top)
            return nullptr;
        QWidget* content = top->content();
        if (auto* w = qobject_cast<W*>(content))
            return w;
        return content ? content->findChild<W*>() : nullptr;
    }
    std::optional<Toast> toast() { return container().read(toastProvider); }
    QString toastText() {
        const std::optional<Toast> t = toast();
        return t ? t->message() : QString();
    }
    // The tag ids the cache holds for a note.
    void tagNote(const QString& noteId, const QStringList& tagIds) {
        container().read(entityTagsCacheProvider.notifier()).setEntry(QStringLiteral("note:") + noteId, tagIds);
        settle();
    }

    // Views go first, then the container they read.
    RecordingNavigator navigator;
    std::shared_ptr<FakeTagRepository> tagRepository;
    std::unique_ptr<NoteStateRig> rig;
    std::unique_ptr<QWidget> window;

private:
    Subscription m_toasts;
};

} // namespace korvella::test
