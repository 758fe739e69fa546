#pragma once

#include "core/async/timer.h"
#include "core/async/wait_list.h"
#include "core/json/json.h"
#include "core/platform/json_line_channel.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QLocalServer;

namespace korvella {

// A window as the multi-window host knows it: its id and the argument it was started with.
struct WindowDefinition {
    QString windowId;
    QString windowArgument;
    friend bool operator==(const WindowDefinition&, const WindowDefinition&) = default;
};

// What a window does with a message another window sends it; what it throws fails back to the sender.
using WindowMessageHandler = std::function<QCoro::Task<Json>(QString method, Json arguments)>;

// Extra windows as further processes of this executable: the main process starts each one with a window id
// and an argument, and the windows exchange messages through it.
class MultiWindowHost {
public:
    // The main window's id; secondary windows count up from 1.
    static constexpr const char* mainWindowId = "0";

    virtual ~MultiWindowHost() = default;

    // The running window's own definition; nothing when the host cannot give one. In a secondary window it asks the
    // main process and blocks for at most a few seconds: it runs before the event loop.
    virtual std::optional<WindowDefinition> windowDefinition() = 0;
    // The open secondary windows.
    virtual QCoro::Task<QList<WindowDefinition>> getAll() = 0;
    // Starts a secondary window with `argument`; its id.
    virtual QCoro::Task<QString> create(QString argument) = 0;
    // Sends `method` to a window and waits for its answer; throws WindowHostError with the window's error.
    virtual QCoro::Task<Json> invoke(QString windowId, QString method, Json arguments) = 0;
    // Makes `handler` answer the messages sent to this window.
    virtual QCoro::Task<> registerHandler(WindowMessageHandler handler) = 0;
};

// The host in the main process: a local server (this user only) that each secondary window joins, and the
// processes it started. It listens from the first window it starts.
class ProcessWindowHost final : public QObject, public MultiWindowHost {
    Q_OBJECT
public:
    struct Options {
        // The program of a secondary window; empty: this executable.
        QString program;
        // Given after the window's own arguments (the start-up benchmark's probe flag).
        QStringList arguments;
        // The windows' environment; none: this process's.
        std::optional<QProcessEnvironment> environment;
        // The windows' output goes to this process's by default; tests and benchmarks read it instead.
        QProcess::ProcessChannelMode channels = QProcess::ForwardedChannels;
        // How long a message waits for its answer, and for a starting window to register its handler.
        std::chrono::milliseconds callTimeout = JsonLineChannel::defaultTimeout;
    };

    explicit ProcessWindowHost(QObject* parent = nullptr)
        : ProcessWindowHost(Options(), parent) {}
    explicit ProcessWindowHost(Options options, QObject* parent = nullptr, TimerFactory* timers = nullptr);
    ~ProcessWindowHost() override;

    std::optional<WindowDefinition> windowDefinition() override;
    QCoro::Task<QList<WindowDefinition>> getAll() override;
    QCoro::Task<QString> create(QString argument) override;
    QCoro::Task<Json> invoke(QString windowId, QString method, Json arguments) override;
    QCoro::Task<> registerHandler(WindowMessageHandler handler) override;

    // The local server's name; empty until the first window starts.
    QString serverName() const;
    // The process of a window while it runs; null otherwise.
    QProcess* process(const QString& windowId) const;

signals:
    // A secondary window's process ended (it closed, crashed or never started).
    void windowEnded(const QString& windowId);

private:
    struct Window {
        QString argument;
        QProcess* process = nullptr;
        QPointer<JsonLineChannel> handler;
        // Woken when the window registers its handler or ends.
        std::shared_ptr<WaitList> registered = std::make_shared<WaitList>();
    };

    bool ensureListening(QString& error);
    void acceptConnections();
    void endWindow(const QString& windowId);
    static QCoro::Task<Json> serveCall(QPointer<ProcessWindowHost> self, QPointer<JsonLineChannel> from, QString call,
                                       Json params);
    static QCoro::Task<Json> invokeWindow(QPointer<ProcessWindowHost> self, QString windowId, QString method,
                                          Json arguments, std::chrono::milliseconds timeout);

    Options m_options;
    TimerFactory& m_timers;
    QLocalServer* m_server = nullptr;
    QHash<QString, Window> m_windows;
    QList<QString> m_order; // windows in the order they were started
    int m_nextWindow = 1;
    WindowMessageHandler m_ownHandler;
};

// The host as a secondary window sees it: one connection to the main process's server, through which it learns its
// own definition, reaches the other windows and receives their messages.
class WindowHostClient final : public QObject, public MultiWindowHost {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds connectTimeout{3000};

    WindowHostClient(QString serverName, QString windowId, QObject* parent = nullptr);
    ~WindowHostClient() override;

    std::optional<WindowDefinition> windowDefinition() override;
    QCoro::Task<QList<WindowDefinition>> getAll() override;
    QCoro::Task<QString> create(QString argument) override;
    QCoro::Task<Json> invoke(QString windowId, QString method, Json arguments) override;
    QCoro::Task<> registerHandler(WindowMessageHandler handler) override;

    // Writes the answers still buffered (before the process exits).
    void flush(std::chrono::milliseconds timeout);

private:
    JsonLineChannel& channel();
    static QCoro::Task<Json> serveCall(QPointer<WindowHostClient> self, QString call, Json params);

    QString m_serverName;
    QString m_windowId;
    JsonLineChannel* m_channel = nullptr;
    WindowMessageHandler m_handler;
};

// The command-line flags a secondary window is started with.
struct WindowHostFlags {
    static constexpr const char* host = "--window-host";
    static constexpr const char* windowId = "--window-id";
};

// The host of this process, made on first use from its command line: a secondary window's client when both flags
// are given, the main process's host otherwise. Never destroyed, so the windows it started outlive a quit.
std::shared_ptr<MultiWindowHost> processWindowHost();
// The same choice for given arguments (tests).
std::shared_ptr<MultiWindowHost> makeWindowHost(const QStringList& arguments);

// The definition and host list as JSON, as the host's calls carry them.
Json windowDefinitionJson(const WindowDefinition& definition);
// Throws WindowHostError when `value` is not a definition.
WindowDefinition windowDefinitionFromJson(const Json& value);

} // namespace korvella
