#include "core/platform/secure_store.h"

#include "core/async/wait_list.h"

#include <qt6keychain/keychain.h>

namespace korvella {

namespace {

[[noreturn]] void failWith(const QKeychain::Job& job, const char* operation) {
    // The error text names the operation and the keyring's reason, never the stored value.
    throw SecureStoreError(std::string("secure store ") + operation + " failed: " + job.errorString().toStdString(),
                           job.error() == QKeychain::NoBackendAvailable);
}

class KeychainSecureStore final : public SecureStore {
public:
    explicit KeychainSecureStore(QString service)
        : m_service(std::move(service)) {}

    QCoro::Task<std::optional<QString>> read(QString key) override {
        auto job = std::make_unique<QKeychain::ReadPasswordJob>(m_service);
        prepare(*job, key);
        co_await run(*job);
        if (job->error() == QKeychain::EntryNotFound) {
            co_return std::nullopt;
        }
        if (job->error() != QKeychain::NoError) {
            failWith(*job, "read");
        }
        co_return job->textData();
    }

    QCoro::Task<> write(QString key, QString value) override {
        auto job = std::make_unique<QKeychain::WritePasswordJob>(m_service);
        prepare(*job, key);
        job->setTextData(value);
        co_await run(*job);
        if (job->error() != QKeychain::NoError) {
            failWith(*job, "write");
        }
    }

    QCoro::Task<> remove(QString key) override {
        auto job = std::make_unique<QKeychain::DeletePasswordJob>(m_service);
        prepare(*job, key);
        co_await run(*job);
        if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound) {
            failWith(*job, "delete");
        }
    }

private:
    static void prepare(QKeychain::Job& job, const QString& key) {
        job.setAutoDelete(false);
        job.setInsecureFallback(false); // never a clear-text file
        job.setKey(key);
    }

    // Resumes through the event loop, so a job that finishes inside start() is still seen.
    static QCoro::Task<> run(QKeychain::Job& job) {
        WaitList finished;
        QObject::connect(
            &job, &QKeychain::Job::finished, &job, [&finished] { finished.open(); },
            Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
        job.start();
        co_await finished.wait();
    }

    QString m_service;
};

} // namespace

std::unique_ptr<SecureStore> createKeychainSecureStore(const QString& service) {
    return std::make_unique<KeychainSecureStore>(service);
}

} // namespace korvella
