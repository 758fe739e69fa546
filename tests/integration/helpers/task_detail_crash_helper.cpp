// A client process for the crash test of the detail panel's task view. Two modes:
//   task_detail_crash_helper type FOLDER BASE_URL TASK_ID   opens the task in the panel's view and types into its
//                                                          description without pause; prints "draft <n> <text>"
//                                                          once draft write n is on disk, and types on until killed
//   task_detail_crash_helper open FOLDER BASE_URL TASK_ID   opens the task again; prints "restored <text>" (or
//                                                          "nothing restored"), then "saved" once the restored
//                                                          text was saved
// The access token comes from the environment (KORVELLA_HELPER_TOKEN), never the command line.
#include "core/async/detached.h"
#include "core/log/log.h"
#include "core/network/api_client.h"
#include "core/network/network_transport.h"
#include "core/state/provider_container.h"
#include "core/storage/editor_draft_store.h"
#include "core/storage/entity_cache.h"
#include "core/storage/storage_providers.h"
#include "data/repositories/task_repository.h"
#include "data/session/secure_storage.h"
#include "data/session/session_providers.h"
#include "features/editor/engine/document_text.h"
#include "features/task_detail/task_detail_panel_session.h"
#include "features/task_detail/task_detail_view.h"
#include "features/tasks/completed_tasks.h"
#include "features/tasks/task_providers.h"
#include "features/tasks/tasks_notifier.h"
#include "shared/components/detail_panel/detail_panel_state.h"
#include "shared/components/overlay/toast_controller.h"
#include "shared/components/scope/provider_scope.h"
#include "support/fake_secure_store.h"
#include "support/run_sync.h"
#include "support/task_fixtures.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>

using namespace korvella;

namespace {

void say(const QString& line) {
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// The description's plain text in a stored document's JSON text.
QString plainOf(const QString& documentJson) {
    const Json parsed = Json::parse(documentJson.toStdString(), nullptr, false);
    return parsed.is_discarded() ? QString() : documentToPlainText(parsed).trimmed();
}

QCoro::Task<> reportWhenOnDisk(EntityCache* cache, int sequence, QString text) {
    co_await cache->whenWritesSettle();
    say(QStringLiteral("draft %1 ").arg(sequence) + text);
}

bool waitFor(const std::function<bool()>& done, int millis) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done() && elapsed.elapsed() < millis)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    setConsoleLogging(qEnvironmentVariableIsSet("KORVELLA_HELPER_LOG"));
    const QStringList args = app.arguments();
    if (args.size() < 5 || (args[1] != QLatin1String("type") && args[1] != QLatin1String("open"))) {
        std::fputs("usage: task_detail_crash_helper type|open FOLDER BASE_URL TASK_ID\n", stderr);
        return 64;
    }
    const bool typing = args[1] == QLatin1String("type");
    const QString taskId = args[4];
    EntityCache cache(args[2]);
    cache.setUser(QStringLiteral("u1")); // drafts live in the signed-in user's cache

    ClientOptions options{args[3]};
    options.headers.set(QStringLiteral("Authorization"),
                        QStringLiteral("Bearer ") + qEnvironmentVariable("KORVELLA_HELPER_TOKEN"));
    options.headers.set(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    auto client = std::make_shared<ApiClient>(options, std::make_shared<NetworkTransport>());
    auto repository = std::make_shared<TaskRepository>(client, &cache, test::connectivityIn(ConnectivityStatus::online),
                                                       &test::machineZone());
    // A keyring of its own: the shared test keyring may hold another test's session, whose sign-in would move the
    // cache to that user's folder in the middle of the run.
    auto storage = std::make_shared<SecureStorage>(std::make_shared<test::FakeSecureStore>());
    ProviderContainer container({taskRepositoryProvider.overrideWithValue(repository),
                                 entityCacheProvider.overrideWithValue(&cache),
                                 secureStorageServiceProvider.overrideWithValue(storage)});
    try {
        runSync(container.future(tasksProvider), std::chrono::seconds(30));
        runSync(container.future(completedTasksProvider), std::chrono::seconds(30));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "task_detail_crash_helper: %s\n", error.what());
        return 1;
    }

    QWidget window;
    setProviderScope(&window, container);
    window.resize(400, 800);
    DetailPanel::openTask(container, taskId);
    container.flush();
    auto* view = new TaskDetailView(container, taskId, &window);
    view->resize(360, 780);
    window.show();
    if (!waitFor([&] { return view->showsTask() && !view->session().restoring(); }, 30000)) {
        std::fputs("task_detail_crash_helper: the task did not open\n", stderr);
        return 2;
    }
    TaskDetailPanelSession& session = view->session();

    if (typing) {
        session.onDraftWritten = [&cache](int sequence, const QString& content, const QString&) {
            detach(reportWhenOnDisk(&cache, sequence, plainOf(content)), QStringLiteral("[crash helper]"));
        };
        const QString words = QStringLiteral(" the quick brown fox jumps over the lazy dog");
        int next = 0;
        QTimer keys;
        // A key every 20 ms: the debounce never passes, so only the drafts hold the text.
        QObject::connect(&keys, &QTimer::timeout, &window, [&] {
            UnifiedEditorController* editor = session.descriptionEditor();
            if (!editor)
                return;
            const int end = int(editor->blockTexts().value(0).size());
            editor->editorState().apply(Transaction().insertText({0}, end, words.mid(next % int(words.size()), 1)));
            ++next;
            session.descriptionEdited();
        });
        keys.start(20);
        return app.exec(); // ends with the SIGKILL
    }

    const QString restored = container.read(toastProvider) && container.read(toastProvider)->message() ==
                                                                  QStringLiteral("Restored unsaved changes")
                                 ? session.descriptionEditor()->toPlainText().trimmed()
                                 : QString();
    if (restored.isEmpty()) {
        // What the test needs to tell a lost draft from a restore that was not shown.
        const auto toast = container.read(toastProvider);
        QStringList files;
        const QDir userFolder(args[2] + QStringLiteral("/u_u1"));
        for (const QFileInfo& file : userFolder.entryInfoList(QDir::Files))
            files << file.fileName() + QLatin1Char(':') + QString::number(file.size());
        say(QStringLiteral("nothing restored; toast \"") + (toast ? toast->message() : QString()) +
            QStringLiteral("\"; editor \"") +
            (session.descriptionEditor() ? session.descriptionEditor()->toPlainText().trimmed() : QString()) +
            QStringLiteral("\"; files ") + files.join(QLatin1Char(',')));
        return 0;
    }
    say(QStringLiteral("restored ") + restored);
    if (!waitFor([&] { return !session.dirty() && session.lastSavedAt().has_value(); }, 30000)) {
        say(QStringLiteral("not saved"));
        return 3;
    }
    say(QStringLiteral("saved"));
    delete view;
    runSync(cache.whenWritesSettle());
    return 0;
}
