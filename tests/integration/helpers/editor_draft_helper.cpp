// A note editor process for the crash test of editor drafts. Two modes:
//   editor_draft_helper edit FOLDER   opens the stored note, types, and saves to a server that never answers;
//                                      prints "draft written" once the draft is on disk, then waits to be killed
//   editor_draft_helper open FOLDER   opens the stored note again and restores the draft; prints "restored " and
//                                      the editor's plain text, or "nothing restored"
#include "core/async/timer.h"
#include "core/async/wait_list.h"
#include "core/log/log.h"
#include "core/storage/editor_draft_store.h"
#include "core/storage/entity_cache.h"
#include "core/time/date_time.h"
#include "features/editor/engine/editor_autosaver.h"
#include "features/editor/engine/unified_editor_controller.h"
#include "support/run_sync.h"

#include <QCoreApplication>

#include <cstdio>

using namespace korvella;

namespace {

// The server's copy of the note: version 3, saved before the edit.
const char* const serverContent =
    R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[{"insert":"Saved text"}]}}]}})";
constexpr qint64 serverVersion = 3;
const QString noteId = QStringLiteral("n1");

void say(const QString& line) {
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// A save to a server that never answers: the process is killed while it waits.
QCoro::Task<> hangingSave(std::shared_ptr<WaitList> never) {
    co_await never->wait();
}

QCoro::Task<> writeDraftAndSay(EditorDraftStore& store, EntityCache& cache, QString content) {
    co_await store.save(QStringLiteral("note"), noteId, std::move(content), std::nullopt, serverVersion + 1);
    co_await cache.whenWritesSettle();
    say(QStringLiteral("draft written"));
}

QCoro::Task<int> edit(EntityCache& cache) {
    co_await cache.initialize();
    EditorDraftStore store(cache);
    auto controller = UnifiedEditorController::fromContent(std::nullopt, QString::fromLatin1(serverContent));
    auto never = std::make_shared<WaitList>();
    EditorAutosaverSettings settings;
    settings.snapshot = [&] { return controller->toJsonString(); };
    settings.save = [never] { return hangingSave(never); };
    settings.isBlank = [&] { return controller->isEmpty(); };
    settings.onStatus = [](EditorSaveStatus) {};
    settings.writeDraft = [&] { return writeDraftAndSay(store, cache, controller->toJsonString()); };
    settings.clearDraft = [&] { return store.clear(QStringLiteral("note"), noteId); };
    auto autosaver = EditorAutosaver::create(std::move(settings), systemTimers());

    controller->editorState().apply(Transaction().insertText({0}, 10, QStringLiteral(" and more")));
    autosaver->markDirty();
    co_await autosaver->flush(); // never returns: the test kills the process
    co_return 0;
}

QCoro::Task<int> open(EntityCache& cache) {
    co_await cache.initialize();
    EditorDraftStore store(cache);
    auto controller = UnifiedEditorController::fromContent(std::nullopt, QString::fromLatin1(serverContent));
    const bool restored = co_await store.restoreInto(
        noteId, QStringLiteral("note"), [] { return true; }, DateTime::utc(2026, 1, 1, 12, 0), serverVersion,
        [&](const Json& object) { controller->setContent(object); });
    say(restored ? QStringLiteral("restored ") + controller->toPlainText() : QStringLiteral("nothing restored"));
    co_return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    setConsoleLogging(false);
    const QStringList args = app.arguments();
    if (args.size() < 3 || (args[1] != QLatin1String("edit") && args[1] != QLatin1String("open"))) {
        std::fputs("usage: editor_draft_helper edit|open FOLDER\n", stderr);
        return 64;
    }
    EntityCache cache(args[2]);
    cache.setUser(QStringLiteral("u1")); // drafts live in the signed-in user's cache
    try {
        if (args[1] == QLatin1String("edit"))
            return runSync(edit(cache), std::chrono::minutes(5));
        return runSync(open(cache), std::chrono::minutes(1));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "editor_draft_helper: %s\n", error.what());
        return 1;
    }
}
