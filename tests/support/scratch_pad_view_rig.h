// A container for the scratch pad's views: the pad kept by ScratchPadServer, notes created into memory (refused or
// held when the test says), drafts in their own cache, a fixed clock, manual timers, a fake window host and the
// places given by the test. Header-only.
#pragma once

#include "core/platform/fake_multi_window_host.h"
#include "core/services/secondary_windows.h"
#include "core/state/provider_container.h"
#include "core/storage/editor_draft_store.h"
#include "core/storage/entity_cache.h"
#include "core/storage/storage_providers.h"
#include "features/notes/note_mutations.h"
#include "features/notes/notes_notifier.h"
#include "features/notes/scratch_pad_notifier.h"
#include "features/notes/scratch_pad_providers.h"
#include "features/tasks/task_providers.h"
#include "shared/components/scope/provider_scope.h"
#include "shared/components/theme/theme.h"
#include "shared/utils/quit_saves.h"
#include "support/manual_time.h"
#include "support/manual_timers.h"
#include "support/note_server_fakes.h"
#include "support/project_overrides.h"
#include "support/run_sync.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QWidget>

#include <deque>
#include <memory>

namespace korvella::test {

// The scratch pad of ScratchPadServer plus the creation of ordinary notes.
class ScratchPadViewServer final : public NoteRepository {
public:
    // The parameter shadows the member of the same name: the initialiser moves the parameter into
    // the member. The base gets a null pointer, so a test may only use the calls overridden below,
    // which answer from memory.
    explicit ScratchPadViewServer(Note pad)
        : NoteRepository(nullptr)
        , pad(std::move(pad)) {}

    ScratchPadServer pad;
    QList<CreateNoteRequest> creates;
    // Creations refused with a server error, one per call, in order.
    std::deque<bool> createFailures;

    // The list is empty whatever has been created, so a test finds its created notes in `creates`
    // or in the returned note, not in a later read.
    QCoro::Task<CachedListRead<Note>> readAllNotes(std::shared_ptr<CancelToken> = nullptr) override {
        co_return CachedListRead<Note>{{}, true};
    }
    QCoro::Task<Note> getScratchPad(std::shared_ptr<CancelToken> cancel = nullptr) override {
        auto getting = pad.getScratchPad(std::move(cancel));
        Note note = co_await getting;
        co_return note;
    }
    QCoro::Task<Note> updateNote(QString id, UpdateNoteRequest request,
                                 std::shared_ptr<CancelToken> cancel = nullptr) override {
        auto updating = pad.updateNote(std::move(id), std::move(request), std::move(cancel));
        Note note = co_await updating;
        co_return note;
    }
    QCoro::Task<Note> createNote(CreateNoteRequest request, std::shared_ptr<CancelToken> = nullptr,
                                 std::optional<QString> = std::nullopt) override {
        // Recorded before the outcome is decided, so refused creations are in the list too.
        creates.append(request);
        // With {true, false} queued, the first call throws, the second succeeds, and later calls
        // find the queue empty and succeed. The entry is taken off before the throw, so a retry
        // meets the next entry and not the same refusal again.
        const bool fails = !createFailures.empty() && createFailures.front();
        if (!createFailures.empty())
            createFailures.pop_front();
        if (fails)
            throw ApiError(QStringLiteral("Server error"), 500);
        Note::Fields f;
        // Requests without an id all get "created", so a test that makes several notes and tells
        // them apart must send ids.
        f.id = request.id().value_or(QStringLiteral("created"));
        f.title = request.title().value_or(QString());
        f.content = request.content();
        f.contentDelta = request.contentDelta();
        f.areaId = request.areaId();
        f.projectId = request.projectId();
        // The instant at which the rig's clock starts, so a created note has no age until the test
        // moves the clock.
        f.createdAt = DateTime::utc(2026, 3, 9, 12);
        f.updatedAt = DateTime::utc(2026, 3, 9, 12);
        co_return Note(std::move(f));
    }
};

struct ScratchPadViewRig {
    // Builds the container last, from the result of overrides(), which already uses the server,
    // host, clock, timers and draft cache. The initialisers run in declaration order, so those
    // members must stay declared above `container`.
    explicit ScratchPadViewRig(Note pad = noteFixture(QStringLiteral("pad"), QString()),
                               QList<AreaWithProjects> areas = {}, QList<Project> projects = {})
        : server(std::make_shared<ScratchPadViewServer>(std::move(pad)))
        , draftCache(dir.path() + QStringLiteral("/drafts"))
        , container(overrides(std::move(areas), std::move(projects))) {}

    // Runs inside the initialiser of `container`. It also fills `drafts`, which works only because
    // that member is declared earlier and is already constructed; declared later, it would be
    // initialised again after this assignment.
    std::vector<ProviderOverride> overrides(QList<AreaWithProjects> areas, QList<Project> projects) {
        draftCache.setUser(QStringLiteral("u1"));
        // Blocks until the cache is ready; a failure or timeout here throws out of the rig's
        // constructor.
        runSync(draftCache.initialize());
        drafts = std::make_shared<EditorDraftStore>(draftCache, clock);
        // Notes and tasks share one clock, and notes, scratch pad and quit saves share one set of
        // timers, so a test moves time in one place for all of them.
        return {
            noteRepositoryProvider.overrideWithValue(std::static_pointer_cast<NoteRepository>(server)),
            noteClockProvider.overrideWithValue(&clock),
            noteTimersProvider.overrideWithValue(&timers),
            taskClockProvider.overrideWithValue(&clock),
            scratchPadTimersProvider.overrideWithValue(&timers),
            quitSavesTimersProvider.overrideWithValue(&timers),
            editorDraftStoreProvider.overrideWithValue(drafts),
            multiWindowHostProvider.overrideWithValue(std::static_pointer_cast<MultiWindowHost>(host)),
            areasWithProjectsOverride(std::move(areas)),
            projectsOverride(std::move(projects)),
        };
    }

    // A shown window of `size` under this container's scope and the light or dark theme.
    QWidget* makeWindow(QSize size = QSize(1000, 800), bool dark = false) {
        // The rig owns the window. A second call replaces the first one, and the pointer returned
        // earlier is then dangling.
        window = std::make_unique<QWidget>();
        window->resize(size);
        Theme::install(window.get(), dark ? Theme::dark() : Theme::light());
        setProviderScope(window.get(), container);
        return window.get();
    }

    // Runs a fixed number of turns and waits for no condition. Deferred deletions are sent
    // explicitly because processEvents() called outside a running event loop leaves them queued.
    // The flush comes last in a turn, so events it posts are handled in the next one; work chained
    // deeper than eight turns needs a larger count.
    void settle(int turns = 8) {
        for (int i = 0; i < turns; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            container.flush();
        }
    }
    ScratchPadNotifier& notifier() { return container.read(scratchPadProvider.notifier()); }
    bool visible() { return container.read(scratchPadVisibilityProvider); }

    std::shared_ptr<ScratchPadViewServer> server;
    std::shared_ptr<FakeMultiWindowHost> host = std::make_shared<FakeMultiWindowHost>();
    ManualClock clock{DateTime::utc(2026, 3, 9, 12)};
    // The container holds plain pointers to this and to the clock, so both must outlive it.
    ManualTimers timers;
    // Declared before the cache that lives in it, so the folder is removed only after the cache is
    // destroyed.
    QTemporaryDir dir;
    EntityCache draftCache;
    std::shared_ptr<EditorDraftStore> drafts;
    ProviderContainer container;
    // Declared after the container: the views go first.
    std::unique_ptr<QWidget> window;
};

} // namespace korvella::test
