#pragma once

#include "core/state/provider_container.h"
#include "core/storage/preferences_store.h"
#include "core/time/clock.h"
#include "data/preferences/list_preferences.h"
#include "features/notes/note_mutations.h"
#include "features/notes/note_providers.h"
#include "features/notes/notes_notifier.h"
#include "features/projects/project_providers.h"
#include "shared/utils/quit_saves.h"
#include "support/manual_time.h"
#include "support/manual_timers.h"
#include "support/note_fixtures.h"
#include "support/project_fixtures.h"
#include "support/run_sync.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <memory>

namespace korvella::test {

// A container whose notes come from the real NoteRepository over a NoteServerStandIn holding `notes`, with the
// projects of a fake repository (for the archived ones), a fixed clock, manual timers and a preferences store in
// a temporary folder.
struct NoteStateRig {
    explicit NoteStateRig(QList<Note> notes = {}, QList<Project> projects = {}, std::vector<ProviderOverride> more = {})
        : projectsRepo(std::make_shared<FakeProjectRepository>(std::move(projects)))
        , store(std::make_unique<PreferencesStore>(dir.path()))
        , container(overrides(std::move(more))) {
        // load() asks for the notes only after this, so they may be added once the container
        // exists.
        for (const Note& note : notes)
            server.notes.push_back(note.toJson());
    }

    std::vector<ProviderOverride> overrides(std::vector<ProviderOverride> more) {
        // The container gets bare pointers to the clock, both timers and the store, so those
        // members must be built before it and outlive it.
        std::vector<ProviderOverride> all{
            noteRepositoryProvider.overrideWithValue(repo.repository),
            noteClockProvider.overrideWithValue(&clock),
            noteTimersProvider.overrideWithValue(&timers),
            quitSavesTimersProvider.overrideWithValue(&quitTimers),
            projectRepositoryProvider.overrideWithValue(std::static_pointer_cast<ProjectRepository>(projectsRepo)),
            listPreferencesStoreProvider.overrideWithValue(store.get())};
        for (ProviderOverride& o : more)
            all.push_back(std::move(o));
        return all;
    }

    // Loads the notes and the projects (and keeps them loaded).
    void load() {
        // Listening comes before the waits, and the subscriptions stay in members, so both
        // providers still have a listener after load() returns.
        notesSub = container.listen(notesProvider, [](const auto&) {});
        projectsSub = container.listen(projectsProvider, [](const auto&) {});
        runSync(container.future(projectsProvider));
        runSync(container.future(notesProvider));
        settle();
    }
    void settle() {
        // Handling events can change providers, and flushing them can post new events, so one pass
        // is not enough; five rounds let short chains finish.
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            container.flush();
        }
    }

    QList<Note> shown() { return container.read(notesProvider.notifier()).currentList(); }
    QStringList shownIds() { return noteIdsOf(shown()); }
    std::optional<Note> shownNote(const char* id) {
        return container.read(notesProvider.notifier()).noteById(QString::fromLatin1(id));
    }
    NoteMutations& mutations() { return container.read(noteMutationsProvider.notifier()); }
    NotesNotifier& notes() { return container.read(notesProvider.notifier()); }

    NoteRepositoryRig repo;
    NoteServerStandIn server{repo};
    ManualClock clock{DateTime::utc(2026, 3, 9, 12)};
    ManualTimers timers;
    ManualTimers quitTimers;
    QTemporaryDir dir;
    std::shared_ptr<FakeProjectRepository> projectsRepo;
    std::unique_ptr<PreferencesStore> store;
    // Declared after everything overrides() reads, because members are built in this order; on
    // destruction the subscriptions go first, then the container, then what it points to.
    ProviderContainer container;
    Subscription notesSub;
    Subscription projectsSub;
};

} // namespace korvella::test
