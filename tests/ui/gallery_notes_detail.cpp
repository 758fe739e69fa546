// Gallery pages of the note page: a note with a body, today's note, loading, a load error, a note deleted
// elsewhere, the question after another device's change, the menu sheet, and the status of a save that was
// queued offline or failed; wide and compact.
#include "core/storage/editor_draft_store.h"
#include "core/storage/entity_cache.h"
#include "core/storage/storage_providers.h"
#include "features/notes/note_detail_screen.h"
#include "features/notes/note_detail_session.h"
#include "shared/components/scope/provider_scope.h"
#include "support/note_server_fakes.h"
#include "support/note_state_rig.h"
#include "support/run_sync.h"
#include "ui/gallery.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QTemporaryDir>

using namespace korvella;

namespace {

// The notes over the stand-in server, with drafts in a temporary cache, kept for the gallery's run.
struct NoteGalleryRig {
    // The steps depend on each other: the cache gets its user and finishes initialize before the
    // draft store is made over it, and the store has to exist before the rig takes it as an
    // override. runSync is needed because a constructor cannot co_await.
    explicit NoteGalleryRig(QList<Note> notes)
        : draftCache(dir.path() + QStringLiteral("/drafts")) {
        draftCache.setUser(QStringLiteral("u1"));
        runSync(draftCache.initialize());
        drafts = std::make_shared<EditorDraftStore>(draftCache, draftClock);
        rig = std::make_unique<test::NoteStateRig>(
            std::move(notes), QList<Project>{},
            std::vector<ProviderOverride>{editorDraftStoreProvider.overrideWithValue(drafts)});
        rig->load();
    }
    ProviderContainer& container() { return rig->container; }

    // The member order matters. draftCache is built from dir's path, and destruction runs in
    // reverse, so the rig and the cache are gone before QTemporaryDir removes the folder.
    QTemporaryDir dir;
    ManualClock draftClock{DateTime::utc(2026, 3, 9, 12)};
    EntityCache draftCache;
    std::shared_ptr<EditorDraftStore> drafts;
    std::unique_ptr<test::NoteStateRig> rig;
};

// Sets the local zone to UTC before the first rig, so local times do not depend on the machine.
// Rigs stay in a static vector because the screen uses its container after the page function
// returns; unique_ptr keeps each address fixed as more are added.
NoteGalleryRig& noteDetailGalleryRig(QList<Note> notes) {
    static ScopedLocalZone zone(QByteArrayLiteral("UTC"));
    static std::vector<std::unique_ptr<NoteGalleryRig>> kept;
    kept.push_back(std::make_unique<NoteGalleryRig>(std::move(notes)));
    return *kept.back();
}

QString noteDetailGalleryBody(const QStringList& lines) {
    return test::editorDocumentText(lines);
}

Note noteDetailGalleryNote() {
    // The same lines feed content, joined by newlines, and contentDelta, so the plain text and the
    // editor document agree.
    const QStringList lines{QStringLiteral("Book the train first, then the hotels near the old town."),
                            QStringLiteral("Ask Sam which museums open on Mondays."),
                            QStringLiteral("Pack light: two shirts, the grey jacket and the walking shoes.")};
    return test::makeNote(QStringLiteral("n1"), QStringLiteral("Trip to Lisbon"), 3)
        .copyWith({.content = lines.join(QLatin1Char('\n')),
                   .contentDelta = noteDetailGalleryBody(lines),
                   .updatedAt = DateTime::utc(2026, 3, 9, 11, 40)});
}

Note noteDetailGalleryDaily() {
    const QStringList lines{QStringLiteral("Slept well. Ran before breakfast."),
                            QStringLiteral("Call the bank about the card.")};
    return test::makeNote(QStringLiteral("n1"), QString(), 2)
        .copyWith({.content = lines.join(QLatin1Char('\n')),
                   .contentDelta = noteDetailGalleryBody(lines),
                   .isDailyNote = true,
                   .dailyNoteDate = DateTime::utc(2026, 3, 9)});
}

void noteDetailGallerySettle(gallery::Page& page, NoteGalleryRig& rig) {
    // A few turns, so the scrolled content has its height for its width before the picture is taken.
    for (int turn = 0; turn < 6; ++turn) {
        QCoreApplication::processEvents();
        rig.container().flush();
        page.advance(std::chrono::milliseconds(100));
    }
}

// Sets the scope before creating the screen, then settles so that a note the server can deliver
// has time to load. Callers that type or open the menu rely on this and use the returned screen.
NoteDetailScreen* showNoteDetailGalleryScreen(gallery::Page& page, NoteGalleryRig& rig, const QString& id) {
    setProviderScope(page.canvas, rig.container());
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(0, 0, 0, 0);
    auto* screen = new NoteDetailScreen(rig.container(), nullptr, id, std::nullopt, std::nullopt, page.canvas);
    column->addWidget(screen);
    noteDetailGallerySettle(page, rig);
    return screen;
}

void showNoteDetailNote(gallery::Page& page) {
    auto& rig = noteDetailGalleryRig({noteDetailGalleryNote()});
    showNoteDetailGalleryScreen(page, rig, QStringLiteral("n1"));
}

void showNoteDetailDaily(gallery::Page& page) {
    auto& rig = noteDetailGalleryRig({noteDetailGalleryDaily()});
    showNoteDetailGalleryScreen(page, rig, QStringLiteral("n1"));
}

void showNoteDetailLoading(gallery::Page& page) {
    auto& rig = noteDetailGalleryRig({});
    // Must be set before the screen opens. The rig has no notes, so "elsewhere" has to be fetched,
    // and the held answer keeps the page loading.
    rig.rig->server.holdGets = true;
    showNoteDetailGalleryScreen(page, rig, QStringLiteral("elsewhere"));
}

void showNoteDetailLoadError(gallery::Page& page) {
    auto& rig = noteDetailGalleryRig({});
    // Also set before the screen opens; here the fetch of the unknown id fails instead of waiting.
    rig.rig->server.failGets = true;
    showNoteDetailGalleryScreen(page, rig, QStringLiteral("elsewhere"));
}

void showNoteDetailDeleted(gallery::Page& page) {
    auto& rig = noteDetailGalleryRig({});
    // No server flag is set, so the request for "gone" is answered, and the rig holds no such
    // note.
    showNoteDetailGalleryScreen(page, rig, QStringLiteral("gone"));
}

// The order makes the conflict: the screen loads the note, a local edit is typed, the server's
// copy changes, and then the waiting save runs from the older version. If the change elsewhere
// came before loading, the screen would start from the new version.
void showNoteDetailConflict(gallery::Page& page) {
    auto& rig = noteDetailGalleryRig({noteDetailGalleryNote()});
    rig.rig->server.checkVersions = true;
    NoteDetailScreen* screen = showNoteDetailGalleryScreen(page, rig, QStringLiteral("n1"));
    Transaction typing;
    // Inserts at offset 0 of the first block, so the body begins "Mine: Book the train first". The
    // change elsewhere touches the title instead.
    typing.insertText({0}, 0, QStringLiteral("Mine: "));
    screen->session().editor()->editorState().apply(typing);
    rig.rig->server.editElsewhere(QStringLiteral("n1"), Json{{"title", "Trip to Porto"}});
    // The rig's timers are separate from the time that page.advance moves; this step lets the save
    // delayed by typing run.
    rig.rig->timers.advance(std::chrono::milliseconds(1500));
    noteDetailGallerySettle(page, rig);
    page.advance(std::chrono::milliseconds(400));
}

void showNoteDetailMenuPage(gallery::Page& page) {
    auto& rig = noteDetailGalleryRig({noteDetailGalleryNote()});
    NoteDetailScreen* screen = showNoteDetailGalleryScreen(page, rig, QStringLiteral("n1"));
    // Opened after the first settle, so the menu belongs to a loaded note.
    screen->showMenu();
    noteDetailGallerySettle(page, rig);
    page.advance(std::chrono::milliseconds(400));
}

// A typed change whose save went into the offline queue, or failed (the status line's Retry).
void showNoteDetailSaveOutcome(gallery::Page& page, test::NoteWriteOutcome outcome) {
    auto& rig = noteDetailGalleryRig({noteDetailGalleryNote()});
    NoteDetailScreen* screen = showNoteDetailGalleryScreen(page, rig, QStringLiteral("n1"));
    // Set after the note has loaded and before the timers run, so the delayed save is the write
    // that gets this outcome.
    rig.rig->server.outcome = outcome;
    Transaction typing;
    typing.insertText({0}, 0, QStringLiteral("First: "));
    screen->session().editor()->editorState().apply(typing);
    rig.rig->timers.advance(std::chrono::milliseconds(1500));
    noteDetailGallerySettle(page, rig);
    page.advance(std::chrono::milliseconds(400));
}

// The page macro is given a function that takes just the page, so the outcome is fixed in a
// wrapper.
void showNoteDetailSaveQueued(gallery::Page& page) {
    showNoteDetailSaveOutcome(page, test::NoteWriteOutcome::queued);
}

void showNoteDetailSaveFailed(gallery::Page& page) {
    showNoteDetailSaveOutcome(page, test::NoteWriteOutcome::failure);
}

} // namespace

// Wide and compact pages share a function. Each call makes its own rig, so an edit typed on one
// page does not show on another.
KORVELLA_GALLERY_PAGE(notes_detail_note_wide, QSize(1000, 640), showNoteDetailNote);
KORVELLA_GALLERY_PAGE(notes_detail_note_compact, QSize(420, 760), showNoteDetailNote);
KORVELLA_GALLERY_PAGE(notes_detail_daily_wide, QSize(1000, 640), showNoteDetailDaily);
KORVELLA_GALLERY_PAGE(notes_detail_daily_compact, QSize(420, 760), showNoteDetailDaily);
KORVELLA_GALLERY_PAGE(notes_detail_loading, QSize(420, 520), showNoteDetailLoading);
KORVELLA_GALLERY_PAGE(notes_detail_load_error, QSize(420, 520), showNoteDetailLoadError);
KORVELLA_GALLERY_PAGE(notes_detail_deleted, QSize(420, 520), showNoteDetailDeleted);
KORVELLA_GALLERY_PAGE(notes_detail_conflict_wide, QSize(1000, 640), showNoteDetailConflict);
KORVELLA_GALLERY_PAGE(notes_detail_conflict_compact, QSize(420, 760), showNoteDetailConflict);
KORVELLA_GALLERY_PAGE(notes_detail_menu_wide, QSize(1000, 640), showNoteDetailMenuPage);
KORVELLA_GALLERY_PAGE(notes_detail_menu_compact, QSize(420, 760), showNoteDetailMenuPage);
KORVELLA_GALLERY_PAGE(notes_detail_save_queued, QSize(420, 520), showNoteDetailSaveQueued);
KORVELLA_GALLERY_PAGE(notes_detail_save_failed, QSize(420, 520), showNoteDetailSaveFailed);
