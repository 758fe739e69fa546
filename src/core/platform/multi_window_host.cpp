/*
 * Lets an application run its windows in separate processes and pass messages among them.
 * ProcessWindowHost, in the main process, listens on a local socket, starts a process for each
 * created window and keeps the table of windows. WindowHostClient, in such a process, forwards its
 * requests there over a JsonLineChannel, so a message between two secondary windows passes through
 * the main process. A window can be reached once its registerHandler call has been served;
 * invocations sent earlier wait for that, within a time limit. makeWindowHost() picks the side
 * from the command line.
 */
#include "core/platform/multi_window_host.h"

#include "core/log/log.h"

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRandomGenerator>

namespace korvella {

namespace {

const QString kHostSource = QStringLiteral("[WindowHost]");

// Throws when the value is missing or not text. In a request handler the channel turns that into
// an error answer; on the client it reaches the caller.
QString textParam(const Json& params, const char* name) {
    const auto it = params.find(name);
    if (it == params.end() || !it->is_string())
        throw WindowHostError(std::string("Malformed call: \"") + name + "\" must be text");
    return QString::fromStdString(it->get<std::string>());
}

Json argumentsParam(const Json& params) {
    const auto it = params.find("arguments");
    // Missing arguments become JSON null, so a message handler is called either way.
    return it == params.end() ? Json() : *it;
}

} // namespace

Json windowDefinitionJson(const WindowDefinition& definition) {
    return Json{{"windowId", definition.windowId.toStdString()},
                {"windowArgument", definition.windowArgument.toStdString()}};
}

// The inverse of windowDefinitionJson(): both fields must be present as text, though they may be
// empty.
WindowDefinition windowDefinitionFromJson(const Json& value) {
    if (!value.is_object())
        throw WindowHostError("a window definition must be an object");
    return WindowDefinition{textParam(value, "windowId"), textParam(value, "windowArgument")};
}

// ---- the main process's host

ProcessWindowHost::ProcessWindowHost(Options options, QObject* parent, TimerFactory* timers)
    : QObject(parent)
    , m_options(std::move(options))
    , m_timers(timers ? *timers : systemTimers()) {}

ProcessWindowHost::~ProcessWindowHost() {
    // Invocations still waiting for a window to register are resumed now rather than when their
    // timers fire.
    for (auto& window : m_windows)
        window.registered->open();
}

QString ProcessWindowHost::serverName() const {
    return m_server ? m_server->serverName() : QString();
}

QProcess* ProcessWindowHost::process(const QString& windowId) const {
    const auto it = m_windows.constFind(windowId);
    // Null for an unknown or ended window, and for the main window, which has no entry in the
    // table.
    return it == m_windows.constEnd() ? nullptr : it->process;
}

bool ProcessWindowHost::ensureListening(QString& error) {
    // Listening starts with the first created window, and later calls reuse the server. m_server
    // is set after a successful listen, so a failed attempt can be repeated.
    if (m_server)
        return true;
    auto* server = new QLocalServer(this);
    // Only this user's processes may join: the windows hold the user's session.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // The random part is padded to 16 hex digits: process 4242 with the value 0x1f gives
    // korvella-windows-4242-000000000000001f.
    const QString name = QStringLiteral("korvella-windows-%1-%2")
                             .arg(QCoreApplication::applicationPid())
                             .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
    if (!server->listen(name)) {
        error = server->errorString();
        delete server;
        return false;
    }
    m_server = server;
    connect(m_server, &QLocalServer::newConnection, this, &ProcessWindowHost::acceptConnections);
    return true;
}

void ProcessWindowHost::acceptConnections() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        auto* channel = new JsonLineChannel(socket, this, &m_timers);
        // Weak pointers, because a call being served can outlast the host or the connection.
        // `from` tells serveCall() which connection a registerHandler call came in on.
        QPointer<ProcessWindowHost> self = this;
        QPointer<JsonLineChannel> from = channel;
        channel->setRequestHandler([self, from](QString call, Json params) {
            return serveCall(self, from, std::move(call), std::move(params));
        });
        // Deleted later because the channel itself emits this signal and is still running its own
        // code. The deletion also clears the weak pointer kept in the window's entry.
        connect(channel, &JsonLineChannel::closed, channel, &QObject::deleteLater);
    }
}

std::optional<WindowDefinition> ProcessWindowHost::windowDefinition() {
    return WindowDefinition{QString::fromLatin1(mainWindowId), QString()};
}

QCoro::Task<QList<WindowDefinition>> ProcessWindowHost::getAll() {
    QList<WindowDefinition> windows;
    // m_order gives the order of creation. The main window is not listed, since entries come from
    // create() alone.
    for (const QString& id : m_order)
        windows.append(WindowDefinition{id, m_windows.value(id).argument});
    co_return windows;
}

QCoro::Task<QString> ProcessWindowHost::create(QString argument) {
    QString error;
    // The server must be listening before the process starts, because its name goes on the child's
    // command line.
    if (!ensureListening(error))
        throw WindowHostError("the window host cannot listen: " + error.toStdString());
    const QString id = QString::number(m_nextWindow++);
    auto* process = new QProcess(this);
    process->setProgram(m_options.program.isEmpty() ? QCoreApplication::applicationFilePath() : m_options.program);
    // The host's flags come before the configured arguments, and makeWindowHost() takes the first
    // match, so a repeated flag among the latter does not override them.
    process->setArguments(QStringList{QString::fromLatin1(WindowHostFlags::host), m_server->serverName(),
                                      QString::fromLatin1(WindowHostFlags::windowId), id} +
                          m_options.arguments);
    if (m_options.environment)
        process->setProcessEnvironment(*m_options.environment);
    process->setProcessChannelMode(m_options.channels);
    Window window;
    window.argument = argument;
    window.process = process;
    // The entry is in place and the signals are connected before start(), so that a failure to
    // start finds a window to end.
    m_windows.insert(id, window);
    m_order.append(id);
    connect(process, &QProcess::finished, this, [this, id] { endWindow(id); });
    connect(process, &QProcess::errorOccurred, this, [this, id, process](QProcess::ProcessError failure) {
        // Other errors are left to finished(), which follows when a process that did start ends. A
        // failed start emits no finished(), so it is handled here.
        if (failure != QProcess::FailedToStart)
            return;
        logLine(kHostSource + QStringLiteral(" window ") + id + QStringLiteral(" failed to start: ") +
                process->errorString());
        endWindow(id);
    });
    process->start();
    // The id is returned without waiting for the process to be up; a failure to start shows up
    // later as windowEnded.
    co_return id;
}

void ProcessWindowHost::endWindow(const QString& windowId) {
    const auto it = m_windows.find(windowId);
    if (it == m_windows.end())
        return;
    // Copied because the erase destroys the entry while its process and wait list are still
    // needed.
    Window window = *it;
    m_windows.erase(it);
    m_order.removeAll(windowId);
    // Deleted later because this runs inside one of the process's own signals.
    window.process->deleteLater();
    // Opened after the erase, so a resumed invocation no longer finds the window and reports that
    // it ended.
    window.registered->open();
    emit windowEnded(windowId);
}

QCoro::Task<Json> ProcessWindowHost::invoke(QString windowId, QString method, Json arguments) {
    // Hands a weak pointer to a static coroutine, so that the invocation can notice after a wait
    // that the host is gone.
    return invokeWindow(QPointer<ProcessWindowHost>(this), std::move(windowId), std::move(method), std::move(arguments),
                        m_options.callTimeout);
}

QCoro::Task<Json> ProcessWindowHost::invokeWindow(QPointer<ProcessWindowHost> self, QString windowId, QString method,
                                                  Json arguments, std::chrono::milliseconds timeout) {
    if (!self)
        throw WindowHostError("the window host is gone");
    if (windowId == QLatin1String(mainWindowId)) {
        if (!self->m_ownHandler)
            throw WindowHostError("the main window has no message handler");
        // A copy, so the callable stays alive while suspended even if registerHandler() replaces
        // m_ownHandler.
        const WindowMessageHandler handler = self->m_ownHandler;
        Json answer = co_await handler(std::move(method), std::move(arguments));
        co_return answer;
    }
    auto it = self->m_windows.constFind(windowId);
    if (it == self->m_windows.constEnd())
        throw WindowHostError("Unknown window " + windowId.toStdString());
    if (!it->handler) {
        // A window still starting registers its handler soon; wait for it, within the bound.
        const std::shared_ptr<WaitList> registered = it->registered;
        // The callback holds the wait list and not the host, so it stays valid if the host goes
        // first. The timer itself ends with this coroutine.
        const auto wake = self->m_timers.createTimer([registered] { registered->wake(); });
        wake->start(timeout);
        co_await registered->wait();
        if (!self)
            throw WindowHostError("the window host is gone");
        // Looked up again because the table may have changed during the wait, which makes the old
        // iterator unusable.
        it = self->m_windows.constFind(windowId);
        if (it == self->m_windows.constEnd())
            throw WindowHostError("window " + windowId.toStdString() + " ended");
        if (!it->handler)
            throw WindowHostError("window " + windowId.toStdString() + " has no message handler");
    }
    QPointer<JsonLineChannel> channel = it->handler;
    if (!channel)
        throw WindowHostError("window " + windowId.toStdString() + " closed its connection");
    Json params = Json::object();
    params["method"] = method.toStdString();
    params["arguments"] = std::move(arguments);
    // The call gets the full time again after the wait for registration: with a timeout of 5000
    // ms, an invocation of a starting window can take about 10 seconds.
    Json answer = co_await channel->call(QStringLiteral("invoke"), std::move(params), timeout);
    co_return answer;
}

QCoro::Task<> ProcessWindowHost::registerHandler(WindowMessageHandler handler) {
    m_ownHandler = std::move(handler);
    co_return;
}

QCoro::Task<Json> ProcessWindowHost::serveCall(QPointer<ProcessWindowHost> self, QPointer<JsonLineChannel> from,
                                               QString call, Json params) {
    // Answers what WindowHostClient sends; call names and parameter keys must match on both sides.
    // What is thrown here goes back as an error answer.
    if (!self)
        throw WindowHostError("the window host is gone");
    if (call == QLatin1String("getWindowDefinition")) {
        const QString id = textParam(params, "windowId");
        if (id == QLatin1String(mainWindowId))
            co_return windowDefinitionJson(*self->windowDefinition());
        const auto it = self->m_windows.constFind(id);
        if (it == self->m_windows.constEnd())
            throw WindowHostError("Unknown window " + id.toStdString());
        co_return windowDefinitionJson(WindowDefinition{id, it->argument});
    }
    if (call == QLatin1String("getAll")) {
        const QList<WindowDefinition> windows = co_await self->getAll();
        Json list = Json::array();
        for (const auto& window : windows)
            list.push_back(windowDefinitionJson(window));
        co_return list;
    }
    if (call == QLatin1String("create")) {
        const QString argument = textParam(params, "argument");
        const QString id = co_await self->create(argument);
        co_return Json{{"windowId", id.toStdString()}};
    }
    if (call == QLatin1String("invoke")) {
        const QString windowId = textParam(params, "windowId");
        const QString method = textParam(params, "method");
        const auto timeout = self->m_options.callTimeout;
        // Takes the same path as an invocation from the main process, so the target may be the
        // main window, another window or the caller itself.
        Json answer = co_await invokeWindow(self, windowId, method, argumentsParam(params), timeout);
        co_return answer;
    }
    if (call == QLatin1String("registerHandler")) {
        const QString id = textParam(params, "windowId");
        const auto it = self->m_windows.find(id);
        if (it == self->m_windows.end())
            throw WindowHostError("Unknown window " + id.toStdString());
        if (!from)
            throw WindowHostError("the window connection closed");
        // Set before the list opens, because the invocations it resumes look for the handler at
        // once.
        it->handler = from;
        it->registered->open();
        co_return Json();
    }
    throw WindowHostError("Unknown call: " + call.toStdString());
}

// ---- a secondary window's side

WindowHostClient::WindowHostClient(QString serverName, QString windowId, QObject* parent)
    : QObject(parent)
    , m_serverName(std::move(serverName))
    , m_windowId(std::move(windowId)) {}

WindowHostClient::~WindowHostClient() = default;

// Returns the open connection or makes a new one. If connecting fails, the channel returned is a
// closed one, and a call on it fails at once with WindowHostError.
JsonLineChannel& WindowHostClient::channel() {
    if (m_channel && m_channel->isOpen())
        return *m_channel;
    // Deleting the old channel fails the calls still pending on it.
    delete m_channel;
    auto* socket = new QLocalSocket();
    socket->connectToServer(m_serverName);
    // A local connection is made at once or not at all; this runs before the event loop, at most once a call.
    socket->waitForConnected(static_cast<int>(connectTimeout.count()));
    m_channel = new JsonLineChannel(socket, this);
    QPointer<WindowHostClient> self = this;
    m_channel->setRequestHandler(
        [self](QString call, Json params) { return serveCall(self, std::move(call), std::move(params)); });
    return *m_channel;
}

std::optional<WindowDefinition> WindowHostClient::windowDefinition() {
    try {
        // Blocks because the event loop is not running yet. A failed connection, an error answer
        // and a malformed definition all end in the log line and an empty result.
        const Json answer = channel().callBlocking(QStringLiteral("getWindowDefinition"),
                                                   Json{{"windowId", m_windowId.toStdString()}}, connectTimeout);
        return windowDefinitionFromJson(answer);
    } catch (const std::exception& error) {
        logLine(kHostSource + QStringLiteral(" no window definition from ") + m_serverName + QStringLiteral(": ") +
                errorText(error));
        return std::nullopt;
    }
}

QCoro::Task<QList<WindowDefinition>> WindowHostClient::getAll() {
    const Json answer = co_await channel().call(QStringLiteral("getAll"), Json(Json::object()));
    // Checked before the loop, because iterating over a JSON value that is not an array would not
    // give a list of windows.
    if (!answer.is_array())
        throw WindowHostError("the window list is not a list");
    QList<WindowDefinition> windows;
    for (const Json& window : answer)
        windows.append(windowDefinitionFromJson(window));
    co_return windows;
}

QCoro::Task<QString> WindowHostClient::create(QString argument) {
    Json params = Json::object();
    params["argument"] = argument.toStdString();
    const Json answer = co_await channel().call(QStringLiteral("create"), std::move(params));
    co_return textParam(answer, "windowId");
}

QCoro::Task<Json> WindowHostClient::invoke(QString windowId, QString method, Json arguments) {
    Json params = Json::object();
    params["windowId"] = windowId.toStdString();
    params["method"] = method.toStdString();
    params["arguments"] = std::move(arguments);
    Json answer = co_await channel().call(QStringLiteral("invoke"), std::move(params));
    co_return answer;
}

QCoro::Task<> WindowHostClient::registerHandler(WindowMessageHandler handler) {
    // Stored before the main process is told, because invocations that waited for this window may
    // arrive as soon as it has registered.
    m_handler = std::move(handler);
    Json params = Json::object();
    params["windowId"] = m_windowId.toStdString();
    co_await channel().call(QStringLiteral("registerHandler"), std::move(params));
}

void WindowHostClient::flush(std::chrono::milliseconds timeout) {
    // Without a connection there is nothing to write, so none is opened for it.
    if (m_channel)
        m_channel->flush(timeout);
}

QCoro::Task<Json> WindowHostClient::serveCall(QPointer<WindowHostClient> self, QString call, Json params) {
    if (!self)
        throw WindowHostError("the window is closing");
    // The main process sends a secondary window nothing but "invoke"; the other calls go the
    // opposite way.
    if (call != QLatin1String("invoke"))
        throw WindowHostError("Unknown call: " + call.toStdString());
    const QString method = textParam(params, "method");
    if (!self->m_handler)
        throw WindowHostError("this window has no message handler");
    // A copy, so that a new registration during the wait does not destroy the callable that is
    // running.
    const WindowMessageHandler handler = self->m_handler;
    Json answer = co_await handler(method, argumentsParam(params));
    co_return answer;
}

// ---- the process's host

std::shared_ptr<MultiWindowHost> makeWindowHost(const QStringList& arguments) {
    const auto valueOf = [&arguments](const char* flag) -> QString {
        // A flag that is absent, or last with no value after it, gives an empty string.
        const qsizetype at = arguments.indexOf(QString::fromLatin1(flag));
        return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1) : QString();
    };
    const QString server = valueOf(WindowHostFlags::host);
    const QString windowId = valueOf(WindowHostFlags::windowId);
    // Both values are needed to act as a secondary window; with one or none the process becomes
    // the main one.
    if (!server.isEmpty() && !windowId.isEmpty())
        return std::make_shared<WindowHostClient>(server, windowId);
    return std::make_shared<ProcessWindowHost>();
}

std::shared_ptr<MultiWindowHost> processWindowHost() {
    // Made at the first call, which needs the QCoreApplication to exist for its arguments. The
    // pointer is never deleted, so this reference keeps the host from being destroyed during
    // static destruction, after the application object may be gone.
    static auto* host = new std::shared_ptr<MultiWindowHost>(makeWindowHost(QCoreApplication::arguments()));
    return *host;
}

} // namespace korvella
