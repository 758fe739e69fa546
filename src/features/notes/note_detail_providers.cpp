/*
 * Loads one note in full and tidies up after one the server has lost. A load looks first in the
 * note list already in memory and returns at once on a hit; otherwise it asks the repository. A
 * 404 is held back while the cached copies and then the draft are removed, and is rethrown
 * afterwards, so the page that sees it finds the cleanup done. Other errors from the request pass
 * straight through and clear nothing.
 */
#include "features/notes/note_detail_providers.h"

#include "core/async/cancelled_error.h"
#include "core/log/log.h"
#include "core/network/api_error.h"
#include "core/storage/editor_draft_store.h"
#include "core/storage/storage_providers.h"
#include "features/notes/notes_notifier.h"

#include <memory>

namespace korvella {
namespace {

// What the client keeps of a note the server no longer has: its cached copies and its unsaved draft.
QCoro::Task<> forgetGoneNote(std::shared_ptr<NoteRepository> repository, std::shared_ptr<EditorDraftStore> drafts,
                             QString noteId) {
    auto forgetting = repository->forgetCachedNote(noteId);
    co_await forgetting;
    if (!drafts)
        co_return;
    try {
        auto clearing = drafts->clear(QStringLiteral("note"), noteId);
        co_await clearing;
    } catch (const CancelledError&) {
        // Cancellation stops the whole load, while another std::exception is only logged, so that
        // a draft that would not clear does not hide the 404.
        throw;
    } catch (const std::exception& error) {
        logError(QStringLiteral("[noteDetailFullProvider]"), QStringLiteral("Draft clear failed for ") + noteId, error);
    }
}

QCoro::Task<Note> loadNoteDetail(Ref& ref, QString noteId) {
    if (const QList<Note>* listed = ref.read(notesProvider).valuePtr())
        for (const Note& note : *listed)
            if (note.id() == noteId)
                co_return note;
    auto repository = ref.watch(noteRepositoryProvider);
    auto drafts = ref.read(editorDraftStoreProvider);
    auto cancel = ref.cancelToken();
    // C++ forbids co_await inside a catch handler, so the 404 is kept here and the cleanup runs
    // after the try block.
    std::exception_ptr gone;
    try {
        auto getting = repository->getNote(noteId, cancel);
        Note note = co_await getting;
        co_return note;
    } catch (const ApiError& error) {
        if (error.statusCode() != 404)
            throw;
        gone = std::current_exception();
    }
    auto forgetting = forgetGoneNote(repository, drafts, noteId);
    co_await forgetting;
    std::rethrow_exception(gone);
}

} // namespace

bool isNoteGoneError(const std::exception_ptr& failure) {
    // std::rethrow_exception must not be given a null pointer.
    if (!failure)
        return false;
    try {
        std::rethrow_exception(failure);
    } catch (const ApiError& error) {
        return error.statusCode() == 404;
    } catch (...) {
        return false;
    }
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const ProviderFamily<FutureProvider<Note>, QString> noteDetailFullProvider =
    FutureProvider<Note>::family<QString>([](Ref& ref, const QString& noteId) { return loadNoteDetail(ref, noteId); },
                                          {.autoDispose = true});

} // namespace korvella
