// The scratch-pad window as a second process against the live server: this test is the main process (its window
// host and, where needed, a signed-in session on the same keyring and folder); the secondary window is korvella
// itself, or the helper that runs its start-up and one scripted action. Each case holds the keyring's application
// session, so they run one at a time.
#include "core/json/json_bridge.h"
#include "core/platform/multi_window_host.h"
#include "core/platform/secure_store.h"
#include "core/services/secondary_windows.h"
#include "core/storage/preferences_store.h"
#include "data/session/secure_storage.h"
#include "features/editor/engine/editor_autosaver.h"
#include "features/editor/engine/unified_editor_controller.h"
#include "features/notes/scratch_pad_body.h"
#include "features/notes/scratch_pad_notifier.h"
#include "integration/live_session.h"
#include "shared/components/overlay/choice_dialog.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/scope/provider_scope.h"
#include "support/queue_replay.h"
#include "support/run_sync.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QWidget>

namespace korvella::testing {
namespace {

// Asks whether some process owns the Secret Service name right now. The order of the checks
// matters, since the bus interface is used only once the connection is known to be up and the
// interface pointer is not null.
bool keyringAnswers() {
    const QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() && bus.interface() &&
           bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value();
}

// Runs the event loop (the host serves the windows from it) until `done` holds or `ms` pass.
bool pumpWindowsUntil(const std::function<bool()>& done, int ms = 20000) {
    QElapsedTimer clock;
    clock.start();
    // The condition is tested before the clock, so one that already holds returns true without
    // running the event loop, even with a tiny limit.
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        // Each round runs a short event loop of about 5 ms. Sleeping instead would stall this
        // process's side of the window messages, its timers and the child's output.
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// The two processes meet at three places: the keyring entry, the preferences folder and the
// server. SetUp fills these before a test starts a window, then startHost() picks the program and
// open() launches it. The tests follow the child through the text it prints, which logOf()
// gathers.
class SecondaryWindowProcesses : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip here still runs TearDown, which is why TearDown checks the host, the session and
        // the keyring for null before using them.
        if (!keyringAnswers())
            GTEST_SKIP() << "no Secret Service answers on the session bus (scripts/test provides one)";
        QDir(folder()).removeRecursively(); // a queue or cache another case left
        ASSERT_TRUE(server.start()) << server.errorString().toStdString();
        account = server.registerUser();
        ASSERT_FALSE(account.accessToken.isEmpty());
        // Both processes read the session from the keyring and the server's address from the shared preferences.
        keyring = std::shared_ptr<SecureStore>(createKeychainSecureStore());
        // The session has to be in the keyring before open() is called, because the child signs
        // itself in from there during its start-up.
        runSync(SecureStorage(keyring).saveSession(account.accessToken, account.refreshToken,
                                                   User::fromJsonText(account.user.toStdString())));
        PreferencesStore(folder()).setString(QStringLiteral("server_url"), server.baseUrl().toString());
    }
    // Takes things down from the outside in: windows first, while their server and session still
    // exist, then this process's session, then the keyring entry, and the server last.
    void TearDown() override {
        if (host) {
            runSync(SecondaryWindows::closeAll(host));
            // Gives the windows up to five seconds to go. The result is not checked, so a slow
            // exit does not fail a test whose own checks passed.
            pumpWindowsUntil([this] { return runSync(host->getAll()).isEmpty(); }, 5000);
        }
        if (session)
            session->transport().dropConnections();
        session.reset();
        if (keyring)
            runSync(SecureStorage(keyring).clear());
        server.stop();
    }

    // The default folder, which the child also works out from its own environment. A test can send
    // the child elsewhere by passing a changed environment to startHost().
    static QString folder() { return PreferencesStore::defaultFolder(); }

    // Sets up the host without launching anything; open() starts the process. The channels are
    // kept separate so that the log and the helper's outcome lines can be searched apart from each
    // other.
    void startHost(const QString& program, std::optional<QProcessEnvironment> environment = std::nullopt) {
        host = std::make_shared<ProcessWindowHost>(ProcessWindowHost::Options{
            program, {}, std::move(environment), QProcess::SeparateChannels, std::chrono::seconds(5)});
    }
    // Returns the window's id, which is the key for the process, its log and its output. For the
    // helper program, the payload's "helper" entry names the scripted action and the other entries
    // are its inputs.
    QString open(const Json& payload = Json::object(), bool onTop = false) {
        SecondaryWindowArgs args{QStringLiteral("scratch_pad"), onTop, payload};
        return runSync(SecondaryWindows::open(host, args));
    }
    // The window's output so far (standard error: its log; standard output: the helper's outcomes).
    QString logOf(const QString& id) {
        // Reading empties the process's buffers, so each call appends what is new to the text kept
        // so far. Once the host no longer has the process, the kept text is still returned, which
        // lets failure messages show the log of a window that has ended.
        if (QProcess* process = host->process(id)) {
            logs[id] += QString::fromUtf8(process->readAllStandardError());
            outputs[id] += QString::fromUtf8(process->readAllStandardOutput());
        }
        return logs[id];
    }
    bool waitForLog(const QString& id, const QString& part, int ms = 20000) {
        return pumpWindowsUntil([&] { return logOf(id).contains(part); }, ms);
    }
    bool waitForOutput(const QString& id, const QString& part, int ms = 20000) {
        return pumpWindowsUntil(
            [&] {
                // Called for its side effect: it moves fresh output of both channels into `logs`
                // and `outputs`.
                logOf(id);
                return outputs[id].contains(part);
            },
            ms);
    }
    // Invokes `method` on the window; its error text, or empty when it succeeded.
    QString invokeError(const QString& id, const char* method) {
        // Just the host's own error type becomes text. Another exception, for instance from a wait
        // that ran out, would leave this function and fail the test.
        try {
            runSync(host->invoke(id, QString::fromLatin1(method), Json()), std::chrono::seconds(10));
            return {};
        } catch (const WindowHostError& error) {
            return QString::fromUtf8(error.what());
        }
    }
    // Asks the server directly and not through the session, so the result is what was really
    // stored. A reply that is not a JSON array gives an empty list.
    QStringList tagNames() {
        const auto reply = server.request("GET", QStringLiteral("/tags"), {}, account.accessToken);
        QStringList names;
        const Json body = Json::parse(reply.body.toStdString(), nullptr, false);
        for (const Json& tag : body.is_array() ? body : Json::array())
            names.append(QString::fromStdString(tag.value("name", "")));
        return names;
    }
    // Either sign is enough: the host lists no windows at all, or it no longer has a process for
    // this id.
    bool ended(const QString& id) {
        return pumpWindowsUntil([&] { return runSync(host->getAll()).isEmpty() || !host->process(id); });
    }

    KorvellaServerFixture server{QStringLiteral(KORVELLA_SERVER_BIN)};
    KorvellaServerFixture::Account account;
    std::shared_ptr<SecureStore> keyring;
    std::shared_ptr<ProcessWindowHost> host;
    std::unique_ptr<LiveSession> session;
    QHash<QString, QString> logs;
    QHash<QString, QString> outputs;
};

TEST_F(SecondaryWindowProcesses, TheScratchPadWindowOpensAnswersFocusAndClosesOnTheMainWindowsMessage) {
    startHost(QStringLiteral(KORVELLA_APP_BIN));
    const QString id = open();
    // The log accumulates, so the two waits succeed whichever of the lines is printed first.
    ASSERT_TRUE(waitForLog(id, QStringLiteral("[SEC] first frame id=") + id)) << logOf(id).toStdString();
    ASSERT_TRUE(waitForLog(id, QStringLiteral("[SEC] auth hydrated id=") + id)) << logOf(id).toStdString();
    const QString log = logOf(id);
    EXPECT_TRUE(log.contains(QStringLiteral("[SEC] boot id=%1 kind=scratch_pad").arg(id)));
    EXPECT_TRUE(log.contains(QStringLiteral("[SEC] services initialized id=") + id));
    EXPECT_TRUE(log.contains(QStringLiteral("[SEC] window shown id=") + id));
    EXPECT_TRUE(log.contains(QStringLiteral("[SEC] auth hydrated id=") + id));
    EXPECT_TRUE(
        log.contains(QStringLiteral("[SEC] first frame id=%1 size=560x720 title=Scratch Pad — Korvella").arg(id)))
        << log.toStdString();

    EXPECT_EQ(invokeError(id, "korvella_focus"), QString());
    // An unknown method is answered with an error that names it, and the window must survive it:
    // the close message that follows still succeeds.
    EXPECT_EQ(invokeError(id, "korvella_rename"), QStringLiteral("Not implemented: korvella_rename"));
    EXPECT_EQ(invokeError(id, "korvella_close"), QString());
    QProcess* process = host->process(id);
    ASSERT_TRUE(process);
    QSignalSpy finished(process, &QProcess::finished);
    // The spy's wait() notices a signal that arrives while it waits. The state check covers a
    // process that had already ended before the spy was attached.
    ASSERT_TRUE(finished.wait(10000) || process->state() == QProcess::NotRunning) << logOf(id).toStdString();
    EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process->exitCode(), 0);
    EXPECT_TRUE(pumpWindowsUntil([this] { return runSync(host->getAll()).isEmpty(); }));
}

TEST_F(SecondaryWindowProcesses, AFailingPreferencesStoreStillShowsTheWindow) {
    // The data folder's "Korvella" is a file, so neither the preferences nor the cache can be opened.
    QTemporaryDir broken;
    QFile blocker(broken.filePath(QStringLiteral("Korvella")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Starts from this process's environment, so the child keeps its display and session bus, and
    // changes nothing but the data folder.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), broken.path());
    startHost(QStringLiteral(KORVELLA_APP_BIN), environment);
    const QString id = open();
    ASSERT_TRUE(waitForLog(id, QStringLiteral("[SEC] first frame id=") + id)) << logOf(id).toStdString();
    const QString log = logOf(id);
    EXPECT_TRUE(log.contains(QStringLiteral("[SEC] service init failed (continuing) id=") + id)) << log.toStdString();
    // The success line must be missing, which proves that the start-up really took the failing
    // path before it showed the window.
    EXPECT_FALSE(log.contains(QStringLiteral("[SEC] services initialized")));
    // The window falls back to the same size that the ordinary start reports, as no stored value
    // can be read.
    EXPECT_TRUE(log.contains(QStringLiteral("size=560x720")));
    EXPECT_EQ(invokeError(id, "korvella_close"), QString());
    EXPECT_TRUE(ended(id));
}

TEST_F(SecondaryWindowProcesses, AWriteQueuedOfflineInTheSecondaryWindowIsReplayedOnceByTheMainWindow) {
    session = std::make_unique<LiveSession>(server.baseUrl(), folder(), keyring);
    session->state();
    ASSERT_TRUE(session->run(session->notifier().hydration())->done);
    ASSERT_EQ(session->state().status, AuthStatus::authenticated);
    // The main window queues one of its own while offline.
    session->setOnline(false);
    Json body{{"name", "from main"}};
    // What matters is that the call finishes while offline and leaves one operation in the queue.
    // Its result is not looked at.
    auto own = session->run(session->client()->post(QStringLiteral("/tags"), body));
    ASSERT_TRUE(own->done);
    ASSERT_EQ(session->queue().operations().size(), 1);

    startHost(QStringLiteral(SECONDARY_WINDOW_HELPER_BIN));
    const QString id = open(Json{{"helper", "queue_offline"}, {"name", "from the scratch pad"}});
    // "sent=0" is the helper's own count and shows that its write was queued without a request
    // going out.
    ASSERT_TRUE(waitForOutput(id, QStringLiteral("queued from the scratch pad sent=0")))
        << outputs[id].toStdString() << logOf(id).toStdString();

    // The secondary window never replays; the main window takes up its operation beside its own and sends each once.
    session->setOnline(true);
    // The other process added its operation through the shared folder, so the queue is read again
    // before counting. One operation from here and one from the helper make 2.
    session->queue().reload();
    ASSERT_EQ(session->queue().operations().size(), 2);
    auto replay = session->run(test::replayQueue(*session->client(), session->queue()));
    ASSERT_TRUE(replay->done);
    EXPECT_EQ(replay->get().replayed, 2);
    EXPECT_TRUE(session->queue().operations().isEmpty());
    // Sorted because the order in which the two operations are replayed is not under test.
    QStringList names = tagNames();
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("from main"), QStringLiteral("from the scratch pad")}));
    // Counts what this process sent. Two requests for two tags mean that both operations went out
    // from here, once each.
    EXPECT_EQ(session->transport().countFor(QStringLiteral("POST"), QStringLiteral("/tags")), 2);
    EXPECT_TRUE(logOf(id).contains(QStringLiteral("[SEC] auth hydrated id=") + id));
}

TEST_F(SecondaryWindowProcesses, RefreshesInBothWindowsAtOnceMakeOneRefreshCallAndNoSignOut) {
    session = std::make_unique<LiveSession>(server.baseUrl(), folder(), keyring);
    session->state();
    ASSERT_TRUE(session->run(session->notifier().hydration())->done);
    ASSERT_EQ(session->state().status, AuthStatus::authenticated);
    startHost(QStringLiteral(SECONDARY_WINDOW_HELPER_BIN));
    // The helper signs in, prints "ready" and then waits for a line on its standard input. This
    // lets the test move the server's clock before either side sends its request.
    const QString id = open(Json{{"helper", "refresh_on_go"}});
    ASSERT_TRUE(waitForOutput(id, QStringLiteral("ready"))) << logOf(id).toStdString();

    // The server's clock passes both windows' access token, and the first refresh answer is held, so whichever
    // window renews first is still at it when the other meets its 401. Either may be first.
    const auto moved = server.request("POST", QStringLiteral("/__test/clock"),
                                      QByteArray::fromStdString(Json{{"advance_seconds", 16 * 60}}.dump()));
    ASSERT_EQ(moved.status, 200);
    // With a count of 1 the delay holds back the first renewal alone. A second renewal would be
    // answered at once and would show up in the sum of calls below.
    ASSERT_TRUE(server.injectFault(R"({"path_prefix":"/auth/refresh","action":"delay","delay_ms":3000,"count":1})"));
    // Started but not awaited, so this request is under way when the helper is told to go.
    auto mine = test::start(session->client()->get(QStringLiteral("/users/me")));
    host->process(id)->write("go\n");
    driveLiveUntil([&] { return mine->done; }, session->timers, std::chrono::seconds(20));
    ASSERT_TRUE(mine->done);
    // The 200 is the final answer, after the renewal and the repeated request. The 401 in between
    // stays hidden from the caller.
    EXPECT_EQ(mine->get().statusCode, 200);
    ASSERT_TRUE(waitForOutput(id, QStringLiteral("users_me "))) << logOf(id).toStdString();

    // Captures the status, which may be negative, then the helper's number of renewal calls and
    // whether it is still signed in. If this process did the renewing, the line reads "users_me
    // 200 refresh_calls=0 signed_in=1".
    static const QRegularExpression outcome(QStringLiteral("users_me (-?\\d+) refresh_calls=(\\d+) signed_in=(\\d)"));
    const QRegularExpressionMatch theirs = outcome.match(outputs[id]);
    ASSERT_TRUE(theirs.hasMatch()) << outputs[id].toStdString();
    EXPECT_EQ(theirs.captured(1), QStringLiteral("200")) << logOf(id).toStdString();
    EXPECT_EQ(theirs.captured(3), QStringLiteral("1")) << "no sign-out in the scratch-pad window";
    const int ourCalls = session->transport().countFor(QStringLiteral("POST"), QStringLiteral("/auth/refresh"));
    // The sum is 1 + 0 or 0 + 1, depending on which window came first. A sum of 2 would mean that
    // each window renewed on its own instead of taking the other's tokens.
    EXPECT_EQ(ourCalls + theirs.captured(2).toInt(), 1) << "one renewal in all; the other window takes its pair\n"
                                                        << logOf(id).toStdString();
    EXPECT_EQ(session->state().status, AuthStatus::authenticated);
    // The session the server keeps is still alive for both.
    const auto me = server.request("GET", QStringLiteral("/users/me"), {}, session->state().accessToken.value_or(""));
    EXPECT_EQ(me.status, 200);
}

// The main window's scratch pad: the panel in a window of this process, over the signed-in session.
struct MainScratchPad {
    // The provider scope is set on the window before the body is created inside it. The body has
    // the window as its Qt parent and is deleted with it, unless a test deletes it earlier.
    explicit MainScratchPad(ProviderContainer& container) {
        window = std::make_unique<QWidget>();
        window->resize(800, 600);
        setProviderScope(window.get(), container);
        ScratchPadBodyHost host;
        // The panel's own close request does nothing here; a test closes the panel by destroying
        // this object.
        host.close = [] {};
        body = new ScratchPadBody(container, std::move(host), window.get());
        body->resize(window->size());
        window->show();
    }
    QString text() const { return body->controller() ? body->controller()->toPlainText() : QString(); }
    // Appends to the end of the last block as one typing edit, the way a key press would reach the
    // editor. After "Groceries" the insertion offset is 9, and in a block without text it is 0.
    // The controller must exist, so tests wait for editorReady() first.
    void type(const QString& text) {
        EditorState& state = body->controller()->editorState();
        const int last = int(state.document().blocks().size()) - 1;
        const BlockNode& block = state.document().blocks().back();
        Transaction typing;
        typing.insertText({last}, block.hasText() ? block.delta->length() : 0, text);
        typing.kind = EditKind::Typing;
        state.apply(typing);
    }
    void focusWindow() {
        // Delivered straight to the widget, so the test does not depend on a window manager really
        // giving it the focus.
        QEvent activate(QEvent::WindowActivate);
        QCoreApplication::sendEvent(window.get(), &activate);
    }
    // Gives null when no overlay is open or when the top one shows something other than a choice,
    // which makes it fit for polling.
    ChoiceDialog* question() {
        Overlay* top = OverlayHost::of(window.get())->topOverlay();
        return top ? qobject_cast<ChoiceDialog*>(top->content()) : nullptr;
    }
    std::unique_ptr<QWidget> window;
    ScratchPadBody* body = nullptr;
};

TEST_F(SecondaryWindowProcesses, TextTypedInThePopOutWindowReachesTheMainOverlayOnFocus) {
    session = std::make_unique<LiveSession>(server.baseUrl(), folder(), keyring);
    session->state();
    ASSERT_TRUE(session->run(session->notifier().hydration())->done);
    ASSERT_EQ(session->state().status, AuthStatus::authenticated);
    MainScratchPad main(session->container());
    // The pad must be loaded and empty before the helper types. Otherwise the text seen later
    // could come from this first load and not from the focus.
    ASSERT_TRUE(pumpWindowsUntil([&] { return main.body->editorReady(); })) << "the main window's pad opens";
    EXPECT_EQ(main.text(), QString());

    startHost(QStringLiteral(SECONDARY_WINDOW_HELPER_BIN));
    const QString id = open(Json{{"helper", "scratch_type"}, {"text", "from the pop-out window"}});
    ASSERT_TRUE(waitForOutput(id, QStringLiteral("typed "))) << outputs[id].toStdString() << logOf(id).toStdString();
    ASSERT_TRUE(outputs[id].contains(QStringLiteral("typed saved"))) << outputs[id].toStdString();

    // Nothing waits to be saved here: the focus shows the other window's text.
    main.focusWindow();
    EXPECT_TRUE(pumpWindowsUntil([&] { return main.text() == QStringLiteral("from the pop-out window"); }))
        << main.text().toStdString();
    // Deletes the panel while its window and the session's container are still there. Qt takes a
    // deleted child off its parent's list, so the window does not delete it a second time.
    delete main.body;
}

TEST_F(SecondaryWindowProcesses, ThePanelOpenedAgainShowsAndKeepsWhatThePopOutWindowTyped) {
    session = std::make_unique<LiveSession>(server.baseUrl(), folder(), keyring);
    session->state();
    ASSERT_TRUE(session->run(session->notifier().hydration())->done);
    auto first = std::make_unique<MainScratchPad>(session->container());
    ASSERT_TRUE(pumpWindowsUntil([&] { return first->body->editorReady(); }));
    first->type(QStringLiteral("Groceries"));
    // Waits for three things: the pad holds no unsaved change, no save is scheduled and none is
    // running. The helper then starts from a note that already contains "Groceries", and closing
    // the panel has nothing left to write.
    ASSERT_TRUE(pumpWindowsUntil([&] {
        const auto& pad = session->container().read(scratchPadProvider.notifier());
        return !pad.isDirty() && !first->body->autosaverHandle()->isPending() &&
               !first->body->autosaverHandle()->isRunning();
    }));
    // The panel closes (the pop-out button's way) and the pop-out window types below it.
    first.reset();

    startHost(QStringLiteral(SECONDARY_WINDOW_HELPER_BIN));
    const QString id = open(Json{{"helper", "scratch_type"}, {"text", "soap"}});
    ASSERT_TRUE(waitForOutput(id, QStringLiteral("typed saved")))
        << outputs[id].toStdString() << logOf(id).toStdString();

    // Opened again over the note this process still holds.
    MainScratchPad again(session->container());
    ASSERT_TRUE(pumpWindowsUntil([&] { return again.text().contains(QStringLiteral("soap")); }))
        << again.text().toStdString();
    // Past the save delay: nothing here sent the old text back.
    pumpWindowsUntil([] { return false; }, int(ScratchPadBody::debounce.count()) + 1000);
    const auto reply = server.request("GET", QStringLiteral("/notes/scratch-pad"), {}, account.accessToken);
    ASSERT_EQ(reply.status, 200);
    const Json pad = Json::parse(reply.body.toStdString());
    // Both words must be on the server. A missing "soap" would mean that the reopened panel had
    // written its old text over the other window's.
    EXPECT_NE(pad.value("content", "").find("Groceries"), std::string::npos) << pad.dump();
    EXPECT_NE(pad.value("content", "").find("soap"), std::string::npos) << pad.dump();
    EXPECT_FALSE(session->container().read(scratchPadProvider.notifier()).conflict());
    delete again.body;
}

TEST_F(SecondaryWindowProcesses, TypingInBothWindowsAsksInTheWindowThatSavesSecond) {
    session = std::make_unique<LiveSession>(server.baseUrl(), folder(), keyring);
    session->state();
    ASSERT_TRUE(session->run(session->notifier().hydration())->done);
    // The order is what creates the conflict: this panel loads first, the helper saves second, and
    // the typing here starts from the text as it was before that save.
    MainScratchPad main(session->container());
    ASSERT_TRUE(pumpWindowsUntil([&] { return main.body->editorReady(); }));

    startHost(QStringLiteral(SECONDARY_WINDOW_HELPER_BIN));
    const QString id = open(Json{{"helper", "scratch_type"}, {"text", "theirs"}});
    ASSERT_TRUE(waitForOutput(id, QStringLiteral("typed saved")))
        << outputs[id].toStdString() << logOf(id).toStdString();

    // Typed here over the text loaded before the other window saved: the save meets that window's text.
    main.type(QStringLiteral("mine"));
    ASSERT_TRUE(pumpWindowsUntil([&] { return main.question() != nullptr; })) << "the conflict is asked";
    EXPECT_TRUE(main.question()->text().startsWith(QStringLiteral("The scratch pad changed in another window.")));
    // The argument names one of the dialog's choices. It is not the typed text, which happens to
    // read the same.
    main.question()->choose(QStringLiteral("mine"));
    // Waits until the conflict is gone and nothing is unsaved, so that the request below reads the
    // note after the chosen version has been stored.
    ASSERT_TRUE(pumpWindowsUntil([&] {
        return !session->container().read(scratchPadProvider.notifier()).conflict() &&
               !session->container().read(scratchPadProvider.notifier()).isDirty();
    }));
    const auto reply = server.request("GET", QStringLiteral("/notes/scratch-pad"), {}, account.accessToken);
    ASSERT_EQ(reply.status, 200);
    const Json pad = Json::parse(reply.body.toStdString());
    // The chosen version replaces the other one and is not merged with it, so "mine" is found in
    // the stored document and "theirs" is not.
    EXPECT_NE(pad.value("content_delta", "").find("mine"), std::string::npos) << pad.dump();
    EXPECT_EQ(pad.value("content_delta", "").find("theirs"), std::string::npos) << pad.dump();
    delete main.body;
}

} // namespace
} // namespace korvella::testing
