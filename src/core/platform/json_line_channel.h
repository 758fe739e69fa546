#pragma once

#include "core/async/timer.h"
#include "core/async/wait_list.h"
#include "core/json/json.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

class QLocalSocket;

namespace korvella {

// A call between windows that failed: the other side's error answer, a time-out or a closed connection.
class WindowHostError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Calls and answers between two processes as JSON lines over one local socket, in both directions.
// A call is {"id": n, "call": name, "params": {…}}; its answer {"id": n, "result": …} or {"id": n, "error": text}.
// A line that is not such a call gets an error answer (with its id when one can be read) and the channel goes on.
class JsonLineChannel final : public QObject {
    Q_OBJECT
public:
    // Serves one call; what it throws becomes the error answer.
    using RequestHandler = std::function<QCoro::Task<Json>(QString call, Json params)>;

    // A longer line is refused unread, so a peer cannot make this process hold an unbounded buffer.
    static constexpr qsizetype maxLineBytes = 1 << 20;
    static constexpr std::chrono::milliseconds defaultTimeout{5000};

    // Takes ownership of `socket`; `timers` bounds the calls (default: the system's).
    explicit JsonLineChannel(QLocalSocket* socket, QObject* parent = nullptr, TimerFactory* timers = nullptr);
    ~JsonLineChannel() override;

    void setRequestHandler(RequestHandler handler) { m_handler = std::move(handler); }

    // Sends a call and waits for its answer; throws WindowHostError on an error answer, a time-out or a closed
    // connection.
    QCoro::Task<Json> call(QString name, Json params, std::chrono::milliseconds timeout = defaultTimeout);
    // The same without an event loop, for the start of a process before its loop runs: blocks until the answer.
    Json callBlocking(const QString& name, const Json& params, std::chrono::milliseconds timeout);

    bool isOpen() const;
    QLocalSocket* socket() const { return m_socket; }
    // Writes what is still buffered, waiting at most `timeout` (a process about to exit).
    void flush(std::chrono::milliseconds timeout);

signals:
    // The connection ended; pending calls have failed.
    void closed();

private:
    struct Pending {
        qint64 id = 0;
        std::optional<Json> result;
        std::optional<QString> error;
        WaitList done;
        std::unique_ptr<Timer> timer;
    };

    std::shared_ptr<Pending> send(const QString& name, const Json& params);
    void readAvailable();
    void handleLine(const QByteArray& line);
    void handleAnswer(const Json& message);
    void writeLine(const Json& message);
    void answerError(const Json& id, const QString& error);
    void settle(qint64 id, std::optional<Json> result, std::optional<QString> error);
    void failAll(const QString& reason);
    void onDisconnected();
    static QCoro::Task<> serve(QPointer<JsonLineChannel> self, Json id, QString call, Json params,
                               RequestHandler handler);

    QLocalSocket* m_socket;
    TimerFactory& m_timers;
    RequestHandler m_handler;
    QByteArray m_buffer;
    bool m_discarding = false; // inside a line that was too long, up to its end
    bool m_closed = false;
    qint64 m_nextId = 1;
    std::map<qint64, std::shared_ptr<Pending>> m_pending;
};

} // namespace korvella
