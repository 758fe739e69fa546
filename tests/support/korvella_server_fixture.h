#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

namespace korvella::testing {

// Runs korvella-server for one integration test: a free loopback port, a throw-away data folder and the test
// hooks on. Its helpers block (test code only).
class KorvellaServerFixture {
public:
    struct Reply {
        int status = -1; // -1: no answer
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
    };

    struct Account {
        QString id;
        QString email;
        QString password;
        QString accessToken;
        QString refreshToken;
        QByteArray user; // the sign-in answer's "user" object, as JSON text
    };

    // `binary` defaults to the environment variable KORVELLA_SERVER_BIN.
    explicit KorvellaServerFixture(QString binary = {});
    ~KorvellaServerFixture();
    KorvellaServerFixture(const KorvellaServerFixture&) = delete;
    KorvellaServerFixture& operator=(const KorvellaServerFixture&) = delete;

    // Starts the server and waits for its "listening on" line; false with errorString() on failure.
    bool start(const QStringList& extraArgs = {});
    // Before start: the server logs each answer ("GET /path 200") and its log goes to `path` instead of this
    // process's standard error.
    void keepAccessLog(const QString& path) { m_accessLog = path; }
    // SIGTERM, then a kill if it does not drain within a few seconds.
    void stop();
    bool isRunning() const;

    QUrl baseUrl() const { return m_baseUrl; }
    // The HTTPS listener of the update packages, when started with one (--tls-port).
    QUrl packagesUrl() const { return m_packagesUrl; }
    QString dataDir() const { return m_dataDir.path(); }
    QString errorString() const { return m_error; }

    // How long request() waits for an answer (10 s unless set); a seed of a large account takes longer.
    void setRequestTimeout(int ms) { m_requestTimeoutMs = ms; }
    // One blocking HTTP request (Connection: close); `token` becomes a bearer header.
    Reply request(const QByteArray& method, const QString& path, const QByteArray& body = {}, const QString& token = {},
                  const QList<QPair<QByteArray, QByteArray>>& headers = {});

    // Registers and signs in a new account; a fresh e-mail unless one is given.
    Account registerUser(const QString& email = {}, const QString& password = QStringLiteral("Passw0rd-test"));
    // Arms a fault (the JSON object the server's README describes, e.g. {"path_prefix":"/tasks","action":"status",
    // "status":503,"count":2}).
    bool injectFault(const QByteArray& faultJson);
    // Sends one realtime event (a JSON object with "type") to every open stream of the user.
    bool pushEvent(const QString& userId, const QByteArray& eventJson);
    // Forgets every account, record, fault and e-mail.
    bool reset();

private:
    QString m_binary;
    QTemporaryDir m_dataDir;
    std::unique_ptr<QProcess> m_process;
    QUrl m_baseUrl;
    QUrl m_packagesUrl;
    QString m_error;
    QString m_accessLog;
    int m_requestTimeoutMs = 10000;
};

} // namespace korvella::testing
