/*
 * Carries calls and answers between two processes over a local socket, one JSON object per line,
 * with either side free to call the other. An outgoing call goes through send(), which files a
 * Pending under a fresh id; an answer, a time-out or a disconnect takes it out of the map again
 * and opens its wait list, which resumes the caller. Incoming bytes gather in m_buffer, are cut at
 * newlines and sorted by handleLine() into calls for the request handler and answers matched by
 * id. Handlers and resumed callers may destroy the channel, hence the weak pointers checked after
 * running them.
 */
#include "core/platform/json_line_channel.h"

#include "core/json/json_bridge.h"
#include "core/log/log.h"

#include <QElapsedTimer>
#include <QLocalSocket>

namespace korvella {

namespace {

const QString kChannelSource = QStringLiteral("[WindowHost]");

// The id of a message when it is a whole number; a null id otherwise.
Json readableId(const Json& message) {
    if (!message.is_object())
        return nullptr;
    const auto it = message.find("id");
    // A fractional or text id counts as none: {"id": 1.5} yields null, and the error answer then
    // carries a null id.
    if (it == message.end() || !it->is_number_integer())
        return nullptr;
    return *it;
}

} // namespace

JsonLineChannel::JsonLineChannel(QLocalSocket* socket, QObject* parent, TimerFactory* timers)
    : QObject(parent)
    , m_socket(socket)
    , m_timers(timers ? *timers : systemTimers()) {
    m_socket->setParent(this);
    connect(m_socket, &QLocalSocket::readyRead, this, &JsonLineChannel::readAvailable);
    connect(m_socket, &QLocalSocket::disconnected, this, &JsonLineChannel::onDisconnected);
    // Bytes that came in before the connect above may raise no further readyRead. The read is
    // queued rather than made here so that the creator can still set the request handler first.
    if (m_socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &JsonLineChannel::readAvailable, Qt::QueuedConnection);
}

JsonLineChannel::~JsonLineChannel() {
    // Set before the waiters run, so a resumed caller that tries another call fails at once
    // instead of adding to a map about to be destroyed.
    m_closed = true;
    failAll(QStringLiteral("the window connection closed"));
}

bool JsonLineChannel::isOpen() const {
    return !m_closed && m_socket->state() == QLocalSocket::ConnectedState;
}

void JsonLineChannel::flush(std::chrono::milliseconds timeout) {
    if (!isOpen())
        return;
    QElapsedTimer clock;
    clock.start();
    // The waits share one budget: with 500 ms allowed and 200 ms used, the next wait lasts at most
    // 300 ms.
    while (m_socket->bytesToWrite() > 0 && clock.elapsed() < timeout.count()) {
        if (!m_socket->waitForBytesWritten(static_cast<int>(timeout.count() - clock.elapsed())))
            break;
    }
}

std::shared_ptr<JsonLineChannel::Pending> JsonLineChannel::send(const QString& name, const Json& params) {
    auto pending = std::make_shared<Pending>();
    // On a closed channel the entry comes back already failed and open and never enters the map,
    // so call() and callBlocking() skip their waits and throw.
    if (!isOpen()) {
        pending->error = QStringLiteral("the window connection is closed");
        pending->done.open();
        return pending;
    }
    pending->id = m_nextId++;
    m_pending.emplace(pending->id, pending);
    writeLine(Json{
        {"id", pending->id}, {"call", name.toStdString()}, {"params", params.is_object() ? params : Json::object()}});
    return pending;
}

QCoro::Task<Json> JsonLineChannel::call(QString name, Json params, std::chrono::milliseconds timeout) {
    std::shared_ptr<Pending> pending = send(name, params);
    if (!pending->done.isOpen()) {
        // The timer holds the id, not the entry, because the entry owns the timer and the two
        // would keep each other alive. A time-out for an id already settled does nothing.
        const qint64 id = pending->id;
        pending->timer = m_timers.createTimer([this, id] { settle(id, std::nullopt, QStringLiteral("timed out")); });
        pending->timer->start(timeout);
    }
    co_await pending->done.wait();
    // The channel may be gone by now, so nothing but the shared entry is touched from here on.
    if (pending->error)
        throw WindowHostError(pending->error->toStdString());
    co_return pending->result.value_or(Json());
}

Json JsonLineChannel::callBlocking(const QString& name, const Json& params, std::chrono::milliseconds timeout) {
    std::shared_ptr<Pending> pending = send(name, params);
    const qint64 id = pending->id;
    QElapsedTimer clock;
    clock.start();
    // Other lines that arrive meanwhile are handled too, calls included; the loop then waits again
    // with the time that is left.
    while (!pending->done.isOpen()) {
        const qint64 left = timeout.count() - clock.elapsed();
        if (left <= 0 || !m_socket->waitForReadyRead(static_cast<int>(left))) {
            // If the disconnect has already failed this entry, settle() finds nothing and the
            // first error stands.
            settle(id, std::nullopt, isOpen() ? QStringLiteral("timed out") : QStringLiteral("the connection closed"));
            break;
        }
        readAvailable();
    }
    if (pending->error)
        throw WindowHostError(pending->error->toStdString());
    return pending->result.value_or(Json());
}

void JsonLineChannel::writeLine(const Json& message) {
    if (!isOpen())
        return;
    // Without indentation the dump stays on one line, since newlines inside text are escaped.
    // Invalid UTF-8 is replaced, where the default would throw.
    std::string text = message.dump(-1, ' ', false, Json::error_handler_t::replace);
    text.push_back('\n');
    m_socket->write(text.data(), static_cast<qint64>(text.size()));
    m_socket->flush();
}

void JsonLineChannel::answerError(const Json& id, const QString& error) {
    writeLine(Json{{"id", id}, {"error", error.toStdString()}});
}

void JsonLineChannel::readAvailable() {
    QPointer<JsonLineChannel> self = this;
    while (self && m_socket->bytesAvailable() > 0) {
        m_buffer += m_socket->readAll();
        qsizetype start = 0;
        while (self) {
            const qsizetype end = m_buffer.indexOf('\n', start);
            if (end < 0)
                break;
            const QByteArray line = m_buffer.mid(start, end - start);
            start = end + 1;
            if (m_discarding) {
                m_discarding = false; // the rest of the refused line
                continue;
            }
            handleLine(line);
        }
        if (!self)
            return;
        // Drops the lines already handled and keeps the unfinished tail: for "{}\n{" start is 3
        // and "{" stays for the next read.
        m_buffer.remove(0, start);
        if (m_buffer.size() > maxLineBytes) {
            m_buffer.clear();
            // Later chunks of the same long line are dropped silently, so it costs one log line
            // and one error answer.
            if (!m_discarding) {
                logLine(kChannelSource + QStringLiteral(" refused a line longer than %1 bytes").arg(maxLineBytes));
                answerError(nullptr, QStringLiteral("Malformed call: the line is too long"));
            }
            m_discarding = true;
        }
    }
}

void JsonLineChannel::handleLine(const QByteArray& line) {
    if (line.trimmed().isEmpty())
        return;
    Json message;
    try {
        message = readJsonText(std::string_view(line.constData(), static_cast<std::size_t>(line.size())),
                               [](JsonValue root) { return toJson(root); });
    } catch (const std::exception&) {
        answerError(nullptr, QStringLiteral("Malformed call: not JSON"));
        return;
    }
    if (!message.is_object()) {
        answerError(nullptr, QStringLiteral("Malformed call: not a JSON object"));
        return;
    }
    const Json id = readableId(message);
    const auto call = message.find("call");
    if (call == message.end()) {
        if (message.contains("result") || message.contains("error")) {
            handleAnswer(message); // never answered: two peers must not trade error answers forever
            return;
        }
        answerError(id, QStringLiteral("Malformed call: neither a call nor an answer"));
        return;
    }
    // The caller could not match an answer without an id, so such a call is refused before the
    // handler runs.
    if (id.is_null()) {
        answerError(nullptr, QStringLiteral("Malformed call: \"id\" must be a whole number"));
        return;
    }
    if (!call->is_string()) {
        answerError(id, QStringLiteral("Malformed call: \"call\" must be text"));
        return;
    }
    Json params = Json::object();
    if (const auto given = message.find("params"); given != message.end() && !given->is_null()) {
        if (!given->is_object()) {
            answerError(id, QStringLiteral("Malformed call: \"params\" must be an object"));
            return;
        }
        params = *given;
    }
    const QString name = QString::fromStdString(call->get<std::string>());
    if (!m_handler) {
        answerError(id, QStringLiteral("Unknown call: ") + name);
        return;
    }
    serve(QPointer<JsonLineChannel>(this), id, name, std::move(params), m_handler);
}

// Static, with its parameters taken by value: they live in the coroutine frame, so a suspended
// handler outlasts both the channel and a change of m_handler.
QCoro::Task<> JsonLineChannel::serve(QPointer<JsonLineChannel> self, Json id, QString call, Json params,
                                     RequestHandler handler) {
    std::optional<Json> result;
    QString error;
    try {
        result = co_await handler(call, std::move(params));
    } catch (const std::exception& failure) {
        error = errorText(failure);
    } catch (...) {
        error = QStringLiteral("unknown error");
    }
    if (!self)
        co_return;
    // A handler that returns JSON null still sets the result and is answered with "result": null;
    // an unset result means it threw.
    if (result)
        self->writeLine(Json{{"id", id}, {"result", *result}});
    else
        self->answerError(id, error);
}

void JsonLineChannel::handleAnswer(const Json& message) {
    const Json id = readableId(message);
    // An answer that comes after its time-out ends here, because its id has left the map. It is
    // dropped, apart from logging an error text.
    if (id.is_null() || !m_pending.contains(id.get<qint64>())) {
        if (const auto error = message.find("error"); error != message.end() && error->is_string())
            logLine(kChannelSource + QStringLiteral(" the other side refused a line: ") +
                    QString::fromStdString(error->get<std::string>()));
        return;
    }
    if (const auto error = message.find("error"); error != message.end()) {
        settle(id.get<qint64>(), std::nullopt,
               error->is_string() ? QString::fromStdString(error->get<std::string>())
                                  : QStringLiteral("malformed error answer"));
        return;
    }
    // "result" must be present: handleLine() passes on messages with a result or an error, and an
    // error, which wins when both are given, has returned above.
    settle(id.get<qint64>(), message.at("result"), std::nullopt);
}

void JsonLineChannel::settle(qint64 id, std::optional<Json> result, std::optional<QString> error) {
    const auto it = m_pending.find(id);
    if (it == m_pending.end())
        return;
    // This copy keeps the entry alive past the erase. Erasing first makes a second settle of the
    // same id a no-op.
    std::shared_ptr<Pending> pending = it->second;
    m_pending.erase(it);
    pending->result = std::move(result);
    pending->error = std::move(error);
    pending->timer.reset();
    pending->done.open(); // last: the resumed caller may destroy this channel
}

void JsonLineChannel::failAll(const QString& reason) {
    // The map is emptied first so that resumed callers cannot change it under the loops. The
    // entries get their error in a first pass, before any caller resumes.
    auto pending = std::exchange(m_pending, {});
    for (auto& [id, call] : pending) {
        call->timer.reset();
        call->error = reason;
    }
    for (auto& [id, call] : pending)
        call->done.open();
}

void JsonLineChannel::onDisconnected() {
    if (m_closed)
        return;
    m_closed = true;
    QPointer<JsonLineChannel> self = this;
    failAll(QStringLiteral("the window connection closed"));
    if (self)
        emit closed();
}

} // namespace korvella
