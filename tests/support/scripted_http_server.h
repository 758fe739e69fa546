/*
 * Gathers incoming bytes in one buffer per socket until a whole request is there, then calls the
 * handler, which answers through the socket, with response() or with bytes of its own. A request
 * may arrive in several pieces, and each piece runs the same check again. Everything happens in Qt
 * signals, so the thread that owns the server must run its event loop for a request to be seen.
 */
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>

namespace korvella::test {

// A loopback HTTP/1.1 server for transport tests: it collects each request
// (head and Content-Length body) and hands it with its socket to a handler that
// writes whatever bytes the test wants, when it wants.
class ScriptedHttpServer final : public QObject {
public:
    struct Request {
        QByteArray head; // request line and headers
        QByteArray body;
        // Gives the first match, ignoring case, with the trailing carriage return trimmed off. A
        // missing header gives an empty array, which onData() turns into a body length of 0.
        QByteArray header(const QByteArray& name) const {
            for (const QByteArray& line : head.split('\n')) {
                const qsizetype colon = line.indexOf(':');
                if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0) {
                    return line.mid(colon + 1).trimmed();
                }
            }
            return {};
        }
    };
    using Handler = std::function<void(const Request&, QTcpSocket*)>;

    explicit ScriptedHttpServer(Handler handler)
        : m_handler(std::move(handler)) {
        // Port 0 lets the system choose a free port, so servers in parallel tests don't collide;
        // baseUrl() reads the chosen one back.
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { onData(socket); });
            }
        });
    }

    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    int requestCount() const { return m_requests; }

    // Content-Length is counted in bytes of `body`. "Connection: close" is only announced: closing
    // the socket is left to the handler.
    static QByteArray response(int status, const QByteArray& body, const QByteArray& contentType = "application/json") {
        return "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: " + contentType +
               "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    }

private:
    void onData(QTcpSocket* socket) {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            return;
        }
        Request request;
        request.head = buffer.left(end);
        const qsizetype length = request.header("Content-Length").toLongLong();
        // The 4 is the blank line that ends the head. With a head of 50 bytes and a Content-Length
        // of 10, the handler waits until 64 bytes are buffered.
        if (buffer.size() < end + 4 + length) {
            return;
        }
        request.body = buffer.mid(end + 4, length);
        // The request holds its own copies by now. Emptying the buffer before the handler runs
        // keeps this request from being read again when more data arrives.
        buffer.clear();
        ++m_requests;
        m_handler(request, socket);
    }

    Handler m_handler;
    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    int m_requests = 0;
};

} // namespace korvella::test
