/*
 * Starts a server process, learns its address from its standard output and talks to it over plain
 * blocking sockets. start() must succeed before the other calls are of use, because it sets the
 * base URL that request() connects to. Account creation, fault injection, events and reset are all
 * built on request() and judge success by the HTTP status. stop() ends the process and also runs
 * from the destructor and after a failed start.
 */
#include "support/korvella_server_fixture.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTcpSocket>

#include <nlohmann/json.hpp>

#include <atomic>

namespace korvella::testing {
namespace {
// Applies twice in start(), first to launching the process and then to waiting for its address, so
// a start may take about 20 seconds before it fails.
constexpr int kStartTimeoutMs = 10000;
} // namespace

// A given path wins over the environment variable. If both are empty, start() reports it.
KorvellaServerFixture::KorvellaServerFixture(QString binary)
    : m_binary(std::move(binary)) {
    if (m_binary.isEmpty())
        m_binary = qEnvironmentVariable("KORVELLA_SERVER_BIN");
}

KorvellaServerFixture::~KorvellaServerFixture() {
    stop();
}

bool KorvellaServerFixture::start(const QStringList& extraArgs) {
    if (m_binary.isEmpty()) {
        m_error = QStringLiteral("no server binary (set KORVELLA_SERVER_BIN)");
        return false;
    }
    if (!m_dataDir.isValid()) {
        m_error = QStringLiteral("cannot create a temporary data folder");
        return false;
    }
    m_process = std::make_unique<QProcess>();
    m_process->setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    // Server log lines show up in the test output, which helps when a test fails.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Port 0 asks the system for a free port, so fixtures can run side by side; the real port is
    // read from the server's output below.
    QStringList args = {QStringLiteral("--data"),      m_dataDir.path() + QStringLiteral("/server"),
                        QStringLiteral("--host"),      QStringLiteral("127.0.0.1"),
                        QStringLiteral("--port"),      QStringLiteral("0"),
                        QStringLiteral("--test-hooks")};
    if (m_accessLog.isEmpty()) {
        args << QStringLiteral("--quiet");
    } else {
        // Replaces the forwarding set above, so that standard error can go to the file. Standard
        // output stays readable in both modes, which the address search needs.
        m_process->setProcessChannelMode(QProcess::SeparateChannels);
        m_process->setStandardErrorFile(m_accessLog);
    }
    args << QStringLiteral("--exit-with-parent"); // a crashed test leaves no server behind
    args += extraArgs;
    m_process->start(m_binary, args);
    if (!m_process->waitForStarted(kStartTimeoutMs)) {
        m_error = QStringLiteral("cannot start ") + m_binary + QStringLiteral(": ") + m_process->errorString();
        return false;
    }
    // The anchor refers to all output gathered so far, so the address has to open the server's
    // standard output.
    static const QRegularExpression listening(QStringLiteral("^listening on (http://\\S+)"));
    QElapsedTimer timer;
    timer.start();
    QByteArray output;
    while (timer.elapsed() < kStartTimeoutMs) {
        // Lines already buffered are taken first, since waiting would only react to new data. The
        // short wait lets the loop check the deadline and the process state regularly.
        if (m_process->canReadLine() || m_process->waitForReadyRead(100)) {
            output += m_process->readLine();
            const auto match = listening.match(QString::fromUtf8(output).trimmed());
            if (match.hasMatch()) {
                m_baseUrl = QUrl(match.captured(1));
                static const QRegularExpression packages(QStringLiteral("packages on (https://[^\\s)]+)"));
                if (const auto tls = packages.match(QString::fromUtf8(output)); tls.hasMatch())
                    m_packagesUrl = QUrl(tls.captured(1));
                return true;
            }
        }
        // A server that has exited can't report an address any more, so the full timeout isn't
        // spent on it.
        if (m_process->state() == QProcess::NotRunning)
            break;
    }
    m_error = QStringLiteral("the server did not report its address; it said: ") + QString::fromUtf8(output);
    stop();
    return false;
}

// May be called repeatedly: without a process it returns at once. The polite request gets 5
// seconds and the kill another 2, so a stubborn server can block the caller for about 7.
void KorvellaServerFixture::stop() {
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(5000)) {
            m_process->kill();
            m_process->waitForFinished(2000);
        }
    }
    m_process.reset();
}

bool KorvellaServerFixture::isRunning() const {
    return m_process && m_process->state() == QProcess::Running;
}

// Opens a new connection for each call and reads until the server closes it or the timeout passes.
// The status is set last, so an answer that can't be read leaves it at -1.
KorvellaServerFixture::Reply KorvellaServerFixture::request(const QByteArray& method, const QString& path,
                                                            const QByteArray& body, const QString& token,
                                                            const QList<QPair<QByteArray, QByteArray>>& headers) {
    Reply reply;
    QTcpSocket socket;
    socket.connectToHost(m_baseUrl.host(), static_cast<quint16>(m_baseUrl.port()));
    if (!socket.waitForConnected(m_requestTimeoutMs))
        return reply;
    QByteArray head = method + ' ' + path.toUtf8() + " HTTP/1.1\r\nHost: " + m_baseUrl.authority().toUtf8() +
                      "\r\nConnection: close\r\nContent-Type: application/json\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\n";
    if (!token.isEmpty())
        head += "Authorization: Bearer " + token.toUtf8() + "\r\n";
    for (const auto& [name, value] : headers)
        head += name + ": " + value + "\r\n";
    socket.write(head + "\r\n" + body);
    QByteArray raw;
    QElapsedTimer timer;
    timer.start();
    while (socket.state() == QAbstractSocket::ConnectedState && timer.elapsed() < m_requestTimeoutMs) {
        if (socket.waitForReadyRead(100))
            raw += socket.readAll();
    }
    // Bytes that came in together with the close are still buffered once the loop has ended.
    raw += socket.readAll();
    const int split = raw.indexOf("\r\n\r\n");
    if (split < 0)
        return reply;
    // Splitting at the line feed leaves a carriage return on each line, which the trimming below
    // removes. "HTTP/1.1 200 OK" then gives "200" as its second part.
    const QList<QByteArray> lines = raw.left(split).split('\n');
    const QList<QByteArray> status = lines.value(0).trimmed().split(' ');
    if (status.size() < 2)
        return reply;
    // -1 means that no length was announced, and the check for a short body is skipped.
    qsizetype contentLength = -1;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // Only the first colon separates name and value, so a value such as "host:80" stays whole.
        const int colon = lines[i].indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray name = lines[i].left(colon).trimmed();
        const QByteArray value = lines[i].mid(colon + 1).trimmed();
        reply.headers.append({name, value});
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
            contentLength = value.toLongLong();
    }
    reply.body = raw.mid(split + 4);
    // A body shorter than announced is a broken answer, as a client would see it.
    if (contentLength >= 0 && reply.body.size() < contentLength)
        return Reply{};
    reply.status = status[1].toInt();
    return reply;
}

// The reply to the registration isn't looked at; the sign-in decides. If that fails, the account
// comes back with e-mail and password but an empty id and empty tokens, so callers can test for an
// empty accessToken.
KorvellaServerFixture::Account KorvellaServerFixture::registerUser(const QString& email, const QString& password) {
    // Shared by all fixtures in the process, and raised only when no e-mail is given: user1, then
    // user2.
    static std::atomic<int> counter{0};
    Account account;
    account.email = email.isEmpty() ? QStringLiteral("user%1@example.test").arg(++counter) : email;
    account.password = password;
    const nlohmann::json registration = {
        {"email", account.email.toStdString()}, {"password", password.toStdString()}, {"display_name", "Test User"}};
    request("POST", QStringLiteral("/auth/register"), QByteArray::fromStdString(registration.dump()));
    const nlohmann::json credentials = {{"email", account.email.toStdString()}, {"password", password.toStdString()}};
    const Reply login = request("POST", QStringLiteral("/auth/login"), QByteArray::fromStdString(credentials.dump()));
    if (login.status != 200)
        return account;
    // Parsing without exceptions turns malformed text into a value that isn't an object, which the
    // next check catches.
    const auto json = nlohmann::json::parse(login.body.toStdString(), nullptr, false);
    if (!json.is_object())
        return account;
    account.id = QString::fromStdString(json["user"].value("id", ""));
    account.accessToken = QString::fromStdString(json.value("access_token", ""));
    account.refreshToken = QString::fromStdString(json.value("refresh_token", ""));
    if (json.contains("user"))
        account.user = QByteArray::fromStdString(json["user"].dump());
    return account;
}

// Success is 201 here, while pushEvent() and reset() expect 200.
bool KorvellaServerFixture::injectFault(const QByteArray& faultJson) {
    return request("POST", QStringLiteral("/__test/faults"), faultJson).status == 201;
}

bool KorvellaServerFixture::pushEvent(const QString& userId, const QByteArray& eventJson) {
    // Parsed first so that malformed text or a non-object returns false without a request, and so
    // that the event is nested as JSON and not as a quoted string.
    const auto event = nlohmann::json::parse(eventJson.toStdString(), nullptr, false);
    if (!event.is_object())
        return false;
    const nlohmann::json body = {{"user_id", userId.toStdString()}, {"event", event}};
    return request("POST", QStringLiteral("/__test/events"), QByteArray::fromStdString(body.dump())).status == 200;
}

// The e-mail counter of registerUser() runs on, so accounts made after a reset get new addresses.
bool KorvellaServerFixture::reset() {
    return request("POST", QStringLiteral("/__test/reset")).status == 200;
}

} // namespace korvella::testing
