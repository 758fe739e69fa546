// After a full sign-in, a token renewal, offline queueing and sign-out, neither the password nor any
// token is found in a file of the data folders, in the log, in Qt's messages or in breadcrumbs.
#include "core/log/log.h"
#include "core/network/token_expiry.h"
#include "integration/live_session.h"
#include "support/log_capture.h"

#include <QDirIterator>
#include <QFile>
#include <QMutex>
#include <QStandardPaths>

namespace korvella::testing {
namespace {

// Filled by recordQtMessage on whichever thread logs, so touch it only while holding
// qtMessagesMutex.
QStringList qtMessages;
QMutex qtMessagesMutex;
QtMessageHandler previousHandler = nullptr;

// Keeps a copy of the message and then passes it on, so the output seen without the recorder is
// still produced.
void recordQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    {
        // The lock ends with this block, before the previous handler runs. QMutex is not
        // recursive, so a message logged from inside that handler would otherwise deadlock here.
        QMutexLocker lock(&qtMessagesMutex);
        qtMessages.append(message);
    }
    if (previousHandler) {
        previousHandler(type, context, message);
    }
}

class SecretsCanary : public LiveServerTest {
protected:
    void SetUp() override {
        // Installed before the server and the session exist, so that messages from their start are
        // recorded too.
        previousHandler = qInstallMessageHandler(recordQtMessage);
        ASSERT_TRUE(server.start()) << server.errorString().toStdString();
        account = server.registerUser({}, password);
        ASSERT_FALSE(account.accessToken.isEmpty());
        session = std::make_unique<LiveSession>(server.baseUrl(), folder.path());
    }
    void TearDown() override {
        // The base class tears down first, while the recorder is still in place; the old handler
        // comes back last.
        LiveServerTest::TearDown();
        qInstallMessageHandler(previousHandler);
    }

    // Adds the current token pair to the secrets. It sees only what the session holds now, so it
    // must run after each step that changes the tokens. Duplicates are skipped, which makes the
    // list's size a count of distinct values.
    void remember() {
        for (const auto& token : {session->state().accessToken, session->state().refreshToken}) {
            if (token && !secrets.contains(*token)) {
                secrets.append(*token);
            }
        }
    }

    const QString password = QStringLiteral("Canary-Passw0rd-7f3a91");
    // Declared after password because members are initialised in declaration order.
    QStringList secrets{password};
};

TEST_F(SecretsCanary, NoSecretIsWrittenToFilesLogsOrBreadcrumbs) {
    BreadcrumbBuffer breadcrumbs(10000);
    test::ScopedLogCapture log;

    ASSERT_TRUE(session->signIn(account.email, password));
    remember();
    const auto client = session->client();

    // A renewal near the expiry, so the renewed pair is a canary too.
    const auto expiry = tokenExpiry(session->state().accessToken.value_or(QString()));
    ASSERT_TRUE(expiry);
    // The expiry is in seconds and the clock takes microseconds: an expiry of 1,000,000 s sets the
    // clock to 999,940 s, or 999,940,000,000 µs.
    session->clock.set(DateTime::fromMicrosecondsSinceEpoch((*expiry - 60) * 1'000'000, true));
    auto me = session->run(client->get(QStringLiteral("/users/me")));
    ASSERT_TRUE(me->done && !me->error);
    remember();
    // Without a renewal the list would stay at three entries: the password, the access token and
    // the refresh token.
    ASSERT_GE(secrets.size(), 4) << "the password, the first pair and at least the rotated refresh token";

    session->setOnline(false);
    auto queued = session->run(client->post(QStringLiteral("/tags"), Json{{"name", "offline"}}));
    ASSERT_TRUE(queued->done);
    ASSERT_EQ(session->queue().operations().size(), 1);
    // Shows that the entry exists now, so that the empty keyring after sign-out proves a removal.
    ASSERT_TRUE(session->secureStore().entries.contains(QStringLiteral("auth_data_v1")));

    session->setOnline(true);
    auto signOut = session->run(session->notifier().logout());
    ASSERT_TRUE(signOut->done);
    EXPECT_TRUE(session->secureStore().entries.isEmpty()) << "the keyring entry goes at sign-out";

    QStringList folders = {folder.path()};
    for (const auto location : {QStandardPaths::GenericDataLocation, QStandardPaths::GenericConfigLocation,
                                QStandardPaths::GenericCacheLocation, QStandardPaths::AppDataLocation}) {
        folders.append(QStandardPaths::writableLocation(location));
    }
    int files = 0;
    for (const QString& root : folders) {
        // Hidden files have to be asked for, since QDir::Files alone leaves them out.
        QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                continue;
            }
            ++files;
            const QByteArray content = file.readAll();
            for (const QString& secret : secrets) {
                EXPECT_FALSE(content.contains(secret.toUtf8())) << path.toStdString() << " holds a secret";
            }
        }
    }
    // With no file read, the loop above would pass without having checked anything.
    EXPECT_GT(files, 0) << "the preferences file at least";
    EXPECT_TRUE(QFile::exists(session->preferences().filePath()));

    QStringList texts = log.lines() + breadcrumbs.lines();
    {
        // Other threads may still be logging, so the list is copied under the lock and searched
        // afterwards.
        QMutexLocker lock(&qtMessagesMutex);
        texts += qtMessages;
    }
    EXPECT_FALSE(texts.isEmpty());
    for (const QString& text : texts) {
        for (const QString& secret : secrets) {
            EXPECT_FALSE(text.contains(secret)) << text.toStdString();
        }
    }
}

} // namespace
} // namespace korvella::testing
