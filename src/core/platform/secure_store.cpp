#include "core/platform/secure_store.h"

#include "core/async/detached.h"
#include "core/async/wait_list.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QMutex>
#include <QThread>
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

// QtKeychain runs its jobs one at a time through a process-wide queue that lives on the thread of the first job
// ever started, and moves on only when that thread handles the job's end. Every job therefore runs on one
// thread that lives as long as the application: jobs started on a thread that has since stopped (a start-up
// read, say) would otherwise stall every later job, sign-out's removal included.
class KeyringThread final : public QThread {
public:
    KeyringThread() {
        setObjectName(QStringLiteral("Keyring"));
        m_context.moveToThread(this);
        start();
    }
    ~KeyringThread() override {
        quit();
        wait();
    }
    QObject* context() { return &m_context; }

protected:
    void run() override { exec(); }

private:
    QObject m_context;
};

QMutex keyringThreadMutex;
KeyringThread* keyringThreadInstance = nullptr;

void stopKeyringThread() {
    const QMutexLocker lock(&keyringThreadMutex);
    delete keyringThreadInstance;
    keyringThreadInstance = nullptr;
}

// Null once the application has gone.
KeyringThread* keyringThread() {
    const QMutexLocker lock(&keyringThreadMutex);
    if (!keyringThreadInstance && QCoreApplication::instance()) {
        keyringThreadInstance = new KeyringThread();
        qAddPostRoutine(stopKeyringThread);
    }
    return keyringThreadInstance;
}

// One call's outcome, handed back to the caller's thread. `receiver` lives there.
struct KeyringCall {
    enum class Op { read, write, remove };
    Op op = Op::read;
    QString service;
    QString key;
    QString value;
    std::optional<QString> result;
    std::exception_ptr error;
    WaitList done;
    std::shared_ptr<QObject> receiver;
};

QCoro::Task<> performKeyringCall(std::shared_ptr<KeyringCall> call) {
    KeychainSecureStore store(call->service);
    try {
        switch (call->op) {
        case KeyringCall::Op::read:
            call->result = co_await store.read(call->key);
            break;
        case KeyringCall::Op::write:
            co_await store.write(call->key, call->value);
            break;
        case KeyringCall::Op::remove:
            co_await store.remove(call->key);
            break;
        }
    } catch (...) {
        call->error = std::current_exception();
    }
    QObject* receiver = call->receiver.get();
    QMetaObject::invokeMethod(
        receiver, [call] { call->done.open(); }, Qt::QueuedConnection);
}

// The keyring as seen from any thread with an event loop: each call runs on the keyring thread and resumes here.
class ThreadedKeychainSecureStore final : public SecureStore {
public:
    explicit ThreadedKeychainSecureStore(QString service)
        : m_service(std::move(service)) {}

    QCoro::Task<std::optional<QString>> read(QString key) override {
        auto call = makeCall(KeyringCall::Op::read, std::move(key), {});
        co_await run(call);
        co_return call->result;
    }
    QCoro::Task<> write(QString key, QString value) override {
        auto call = makeCall(KeyringCall::Op::write, std::move(key), std::move(value));
        co_await run(call);
    }
    QCoro::Task<> remove(QString key) override {
        auto call = makeCall(KeyringCall::Op::remove, std::move(key), {});
        co_await run(call);
    }

private:
    std::shared_ptr<KeyringCall> makeCall(KeyringCall::Op op, QString key, QString value) const {
        auto call = std::make_shared<KeyringCall>();
        call->op = op;
        call->service = m_service;
        call->key = std::move(key);
        call->value = std::move(value);
        // Dropped on whichever thread lets go last; deleteLater hands the deletion to its own thread.
        call->receiver = std::shared_ptr<QObject>(new QObject(), [](QObject* object) { object->deleteLater(); });
        return call;
    }

    static QCoro::Task<> run(std::shared_ptr<KeyringCall> call) {
        KeyringThread* thread = keyringThread();
        if (!thread)
            throw SecureStoreError("secure store unavailable: the application has ended");
        QMetaObject::invokeMethod(
            thread->context(), [call] { detach(performKeyringCall(call), QStringLiteral("[SecureStore]")); },
            Qt::QueuedConnection);
        co_await call->done.wait();
        if (call->error)
            std::rethrow_exception(call->error);
    }

    QString m_service;
};

} // namespace

std::unique_ptr<SecureStore> createKeychainSecureStore(const QString& service) {
    return std::make_unique<ThreadedKeychainSecureStore>(service);
}

} // namespace korvella
