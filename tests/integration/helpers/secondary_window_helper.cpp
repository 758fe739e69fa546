// A secondary window the integration tests' main process starts through its window host: the product's probe and
// start-up, then one scripted action named by the argument's payload ("helper"), its outcome printed on standard
// output. It stays open until the main window closes it.
//   queue_offline  connectivity reports no connection; POST /tags {"name": payload.name}; prints
//                  "queued <name> sent=<POST /tags sent>" or "not_queued <error>".
//   refresh_on_go  prints "ready"; on the line "go" on standard input, GET /users/me; prints
//                  "users_me <status> refresh_calls=<n> signed_in=<0|1>".
//   scratch_type   once the scratch pad's editor is open, types payload.text at its end and saves at once;
//                  prints "typed saved" or "typed pending" (or "no_editor" when it never opened).
#include "app/secondary_app_root.h"
#include "app/secondary_window_boot.h"
#include "app/shell/main_window.h"
#include "core/async/detached.h"
#include "core/json/json_bridge.h"
#include "core/log/log.h"
#include "core/network/api_error.h"
#include "core/network/network_providers.h"
#include "core/network/network_transport.h"
#include "core/services/service_providers.h"
#include "core/state/provider_container.h"
#include "data/session/session_providers.h"
#include "features/editor/engine/editor_autosaver.h"
#include "features/editor/engine/unified_editor_controller.h"
#include "features/notes/scratch_pad_body.h"
#include "features/notes/scratch_pad_window_view.h"
#include "shared/components/theme/bundled_fonts.h"
#include "support/fake_connectivity_monitor.h"

#include <QApplication>
#include <QCoroSignal>
#include <QNetworkAccessManager>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace korvella {
namespace {

// Starts a secondary window through the product's own boot, with a counting transport put in its
// providers, and reports what one action led to as lines on standard output. main probes the
// process, then starts runHelper detached; the coroutine advances on the event loop that main runs
// afterwards. The boot fills the SecondaryInterface owned by main, and the actions work on the
// container in it. Window, interface and transport are shared by raw pointer or handle, so main
// takes them down in a fixed order once the loop ends.
void say(const QString& line) {
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// The real transport, counting what it sent.
class CountingTransport final : public HttpTransport {
public:
    QCoro::Task<HttpResponse> send(HttpRequest request) override {
        // Noted before the request is moved away on the next step, and before the answer, so a
        // send that fails is counted too.
        sent.append(request.method + QLatin1Char(' ') + request.pathPart());
        auto call = m_inner.send(std::move(request));
        HttpResponse response = co_await call;
        co_return response;
    }
    int count(const QString& line) const { return static_cast<int>(sent.count(line)); }
    QStringList sent;

private:
    // Must stay above m_inner, which is given its address: members are built in this order and
    // destroyed in reverse.
    QNetworkAccessManager m_manager;
    NetworkTransport m_inner{&m_manager};
};

// The pointers are used again after the await, so container and transport have to outlive the
// call; the name is taken by value and lives in the coroutine's frame.
QCoro::Task<> queueOffline(ProviderContainer* container, CountingTransport* transport, QString name) {
    const auto client = container->read(apiClientProvider);
    Json body = Json::object();
    body["name"] = name.toStdString();
    QString outcome;
    try {
        auto post = client->post(QStringLiteral("/tags"), std::move(body));
        co_await post;
        // Reached only when the post returned normally, which means the request was answered
        // instead of queued.
        outcome = QStringLiteral("not_queued sent");
    } catch (const TransportFailure& failure) {
        // As a repository would see it.
        const ApiError error = ApiError::fromTransportFailure(failure);
        outcome = error.isOfflineQueued() ? QStringLiteral("queued ") + name
                                          : QStringLiteral("not_queued ") + errorText(failure);
    }
    // arg() applies to the literal alone, so a "%1" inside the name or the error text stays as it
    // is. For a name "x" that was queued with nothing sent the line reads "queued x sent=0".
    say(outcome + QStringLiteral(" sent=%1").arg(transport->count(QStringLiteral("POST /tags"))));
}

QCoro::Task<> getMe(ProviderContainer* container, CountingTransport* transport) {
    const auto client = container->read(apiClientProvider);
    int status = -1;
    try {
        auto call = client->get(QStringLiteral("/users/me"));
        HttpResponse response = co_await call;
        status = response.statusCode;
    } catch (const TransportFailure& failure) {
        // An HTTP refusal reports its own status, such as 401; a failure that carries no status is
        // printed as -1.
        status = failure.statusCode().value_or(-1);
    }
    // Read after the request has finished, so it shows the sign-in state the request left behind,
    // including the effect of a refresh made on the way.
    const bool signedIn = container->read(authStateProvider).status == AuthStatus::authenticated;
    say(QStringLiteral("users_me %1 refresh_calls=%2 signed_in=%3")
            .arg(status)
            .arg(transport->count(QStringLiteral("POST /auth/refresh")))
            .arg(signedIn ? 1 : 0));
}

// Suspends only this coroutine while the event loop goes on. The timer lives in the coroutine's
// frame and so survives until it fires.
QCoro::Task<> waitTurns(int milliseconds) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(milliseconds);
    co_await qCoro(&timer, &QTimer::timeout);
}

// Polls for the editor, since the page is built some time after the boot returns: 400 rounds of 25
// ms give it about 10 seconds. The QPointer turns null if the window is destroyed during a wait,
// which ends the loop early.
QCoro::Task<> typeInScratchPad(QPointer<MainWindow> window, QString text) {
    ScratchPadBody* body = nullptr;
    for (int i = 0; i < 400 && window; ++i) {
        auto* root = qobject_cast<SecondaryAppRoot*>(window->content());
        // Looked up anew in each round, because the content, the page or the body may not exist
        // yet; a missing link gives null and another wait.
        body = root && root->page() ? root->page()->body() : nullptr;
        if (body && body->editorReady())
            break;
        co_await waitTurns(25);
    }
    // The window is tested first on purpose: if it went during the last wait, body still holds the
    // pointer from before and must not be touched.
    if (!window || !body || !body->editorReady() || !body->controller()) {
        say(QStringLiteral("no_editor"));
        co_return;
    }
    EditorState& state = body->controller()->editorState();
    const int last = int(state.document().blocks().size()) - 1;
    const BlockNode& block = state.document().blocks().back();
    Transaction typing;
    // Appends to the last block: with 3 blocks the path is {2}, and if that block holds 5
    // characters the text goes in at offset 5. A block without text has no delta to measure, so
    // the offset is 0.
    typing.insertText({last}, block.hasText() ? block.delta->length() : 0, text);
    typing.kind = EditKind::Typing;
    state.apply(typing);
    // Holding a share of the saver keeps it alive over the await even if the body is destroyed
    // meanwhile.
    const std::shared_ptr<EditorAutosaver> saver = body->autosaverHandle();
    auto flushing = saver->flush();
    const bool saved = co_await flushing;
    say(saved ? QStringLiteral("typed saved") : QStringLiteral("typed pending"));
}

// Arguments and definition are taken by value because the coroutine outlives the expression that
// starts it. window and out point at locals of main, which stay in place while its event loop
// runs.
QCoro::Task<> runHelper(SecondaryWindowArgs args, WindowDefinition definition, std::shared_ptr<MultiWindowHost> host,
                        MainWindow* window, SecondaryInterface* out, std::shared_ptr<CountingTransport> transport) {
    const QString action = QString::fromStdString(args.payload.value("helper", ""));
    SecondaryBootEnvironment env = SecondaryBootEnvironment::standard(host);
    // The overrides have to be complete before the boot, which takes env by move. The client then
    // sends through the same transport object whose counts are printed.
    env.overrides.push_back(httpTransportProvider.overrideWithValue(std::shared_ptr<HttpTransport>(transport)));
    if (action == QLatin1String("queue_offline")) {
        auto offline = std::make_shared<ConnectivityService>(
            std::make_unique<test::FakeConnectivityMonitor>(QList<ConnectionType>{ConnectionType::none}));
        // The boot initializes the very service the provider hands out, so the start-up and the
        // client see the same "no connection".
        env.initializeConnectivity = [offline] { return offline->initialize(); };
        env.overrides.push_back(connectivityServiceProvider.overrideWithValue(offline));
    }
    co_await bootSecondaryWindow(args, definition, std::move(env), window, *out);
    // A boot that ended without a container leaves nothing for the actions to read from.
    if (!out->container) {
        say(QStringLiteral("no_container"));
        co_return;
    }
    if (action == QLatin1String("queue_offline")) {
        co_await queueOffline(out->container.get(), transport.get(),
                              QString::fromStdString(args.payload.value("name", "")));
    } else if (action == QLatin1String("scratch_type")) {
        co_await typeInScratchPad(QPointer<MainWindow>(window), QString::fromStdString(args.payload.value("text", "")));
    } else if (action == QLatin1String("refresh_on_go")) {
        // Owned by the window, which is also the context of the connection, so no activation
        // arrives after the window is gone.
        auto* input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, window);
        ProviderContainer* container = out->container.get();
        QObject::connect(input, &QSocketNotifier::activated, window, [input, container, transport] {
            char buffer[64];
            // The bytes must be taken out, or the notifier would fire again at once for the same
            // input. Their content is not compared: each successful read starts one request.
            const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
            // 0 is the end of input and a negative value an error; a closed descriptor stays
            // readable, so a notifier left on would fire without end.
            if (got <= 0) {
                input->setEnabled(false);
                return;
            }
            detach(getMe(container, transport.get()), QStringLiteral("[helper]"));
        });
        say(QStringLiteral("ready"));
    }
}

} // namespace
} // namespace korvella

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Korvella"));
    QApplication::setOrganizationName(QStringLiteral("Korvella"));
    korvella::registerBundledFonts();
    const korvella::SecondaryWindowProbe probe = korvella::probeSecondaryWindow();
    // Checked before probe.args and probe.definition are dereferenced below.
    if (!probe.isSecondary()) {
        korvella::say(QStringLiteral("not_secondary"));
        return 2;
    }
    korvella::MainWindow window;
    korvella::SecondaryInterface interface;
    auto transport = std::make_shared<korvella::CountingTransport>();
    korvella::detach(korvella::runHelper(*probe.args, *probe.definition, korvella::processWindowHost(), &window,
                                         &interface, transport),
                     QStringLiteral("[helper]"));
    const int code = QApplication::exec();
    // The content goes first, while the container it was built on still exists.
    window.setContent(nullptr);
    // exec() has returned, so objects waiting in deleteLater() would otherwise outlive the
    // container; this destroys them before the reset.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    interface.container.reset();
    // The cast gives null for another kind of host, and the flush is then skipped. It comes after
    // the teardown so that whatever the teardown sent is covered.
    if (auto* client = dynamic_cast<korvella::WindowHostClient*>(korvella::processWindowHost().get()))
        client->flush(std::chrono::milliseconds(500));
    return code;
}
