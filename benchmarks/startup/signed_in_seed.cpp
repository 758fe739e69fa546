/*
 * Puts a client's signed-in state on disk and in the keyring, and provides the main function that
 * the launch benchmarks share. Preferences and cached tasks go under the caller's data folder,
 * while the session goes into the keyring, which outlives a case's folder and is shared between
 * cases. runSignedInBenchmarks first secures a Secret Service, if need be by replacing the
 * process, and only then lets the cases run. Seeding and clearing turn exceptions into returned
 * text, so a case can skip itself with the reason.
 */
#include "signed_in_seed.h"

#include "core/platform/secure_store.h"
#include "core/storage/entity_cache.h"
#include "core/storage/preferences_store.h"
#include "data/session/secure_storage.h"
#include "support/run_sync.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>
#include <QTimeZone>

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <vector>

namespace korvella::bench {

namespace {

using namespace std::chrono_literals;

// Used both as the token's `sub` and as the user's id, so the two agree.
const QString benchUserId = QStringLiteral("benchuser");

// JWT segments use the URL-safe alphabet without `=` padding.
QString base64Url(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// A token the client reads as a JWT that expires in a day.
QString accessToken() {
    const qint64 exp = QDateTime::currentSecsSinceEpoch() + 24 * 3600;
    const QByteArray header = R"({"alg":"HS256","typ":"JWT"})";
    const QByteArray payload = QStringLiteral(R"({"sub":"%1","exp":%2})").arg(benchUserId).arg(exp).toUtf8();
    // The last segment is a constant, not computed from the other two; only `exp` changes between
    // calls.
    return base64Url(header) + QLatin1Char('.') + base64Url(payload) + QStringLiteral(".c2lnbmF0dXJl");
}

SecureStorage keyringStorage() {
    return SecureStorage{std::shared_ptr<SecureStore>(createKeychainSecureStore())};
}

} // namespace

bool secretServiceAnswers() {
    const QDBusConnection bus = QDBusConnection::sessionBus();
    // interface() is checked before use because it can be null without a connection. A failed
    // query yields false, the same as an unregistered service.
    return bus.isConnected() && bus.interface() &&
           bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value();
}

SeededSession offlineSession() {
    // The device's own zone, so start-up has no zone change to send.
    return {accessToken(), QStringLiteral("refresh-token"),
            User::fromJson(Json{{"id", benchUserId.toStdString()},
                                {"email", "bench@example.com"},
                                {"display_name", "Bench"},
                                {"timezone", QTimeZone::systemTimeZoneId().toStdString()},
                                {"created_at", "2026-01-01T00:00:00Z"},
                                {"updated_at", "2026-01-01T00:00:00Z"}})};
}

std::vector<Json> tasksDueToday(int count) {
    // The local date at noon UTC: it stays the same calendar day in zones from UTC-12 to UTC+11,
    // so the tasks count as due today there.
    const std::string today = QDate::currentDate().toString(Qt::ISODate).toStdString() + "T12:00:00Z";
    std::vector<Json> tasks;
    for (int i = 0; i < count; ++i) {
        tasks.push_back(Json{{"id", "t" + std::to_string(i)},
                             {"title", "Task number " + std::to_string(i)},
                             {"due_date", today},
                             {"created_at", "2026-01-01T00:00:00Z"},
                             {"updated_at", "2026-01-01T00:00:00Z"}});
    }
    return tasks;
}

QString seedSignedInClient(const QString& dataHome, int taskCount, const SeededSession& session) {
    try {
        // `dataHome` must equal the XDG_DATA_HOME of the later launch, or korvella will not find
        // these files.
        const QString folder = dataHome + QStringLiteral("/Korvella");
        const QString userId = session.user.id();
        {
            PreferencesStore preferences(folder);
            preferences.setBool(QStringLiteral("onboarding_completed_") + userId, true);
        }
        SecureStorage storage = keyringStorage();
        runSync(storage.saveSession(session.accessToken, session.refreshToken, session.user), 10s);

        EntityCache cache(folder + QStringLiteral("/entity_cache"));
        runSync(cache.initialize());
        // The user is set before the tasks are put, so that they land in this user's cache.
        cache.setUser(userId);
        runSync(cache.putAll(QStringLiteral("task"), tasksDueToday(taskCount)));
        // Waits for the writes, since the next reader is another process that sees only what has
        // reached the files.
        runSync(cache.whenWritesSettle());
        return {};
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
}

// A new temporary data folder does not sign korvella out, because the session lives in the
// keyring.
QString clearSignedInSession() {
    try {
        SecureStorage storage = keyringStorage();
        runSync(storage.clear(), 10s);
        return {};
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
}

// Runs this benchmark again inside a private D-Bus session with a throw-away keyring; returns only when that
// cannot be done.
void rerunInsidePrivateKeyring(int argc, char** argv) {
    // The marker set below is inherited through execv, so the second run stops here instead of
    // starting a third.
    if (qEnvironmentVariableIsSet("KORVELLA_BENCH_PRIVATE_KEYRING"))
        return;
    const QString session = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
    const QString keyring = QStringLiteral(KORVELLA_SOURCE_DIR "/scripts/with-test-keyring");
    if (session.isEmpty() || !QFileInfo(keyring).isExecutable())
        return;
    qputenv("KORVELLA_BENCH_PRIVATE_KEYRING", "1");
    // Builds `dbus-run-session -- with-test-keyring <this program> <its arguments>`. `storage`
    // owns the bytes that `args` points into, so it is filled first and left unchanged until
    // execv.
    std::vector<QByteArray> storage{session.toLocal8Bit(), QByteArrayLiteral("--"), keyring.toLocal8Bit()};
    storage.push_back(QCoreApplication::applicationFilePath().toLocal8Bit());
    for (int i = 1; i < argc; ++i)
        storage.emplace_back(argv[i]);
    std::vector<char*> args;
    for (QByteArray& a : storage)
        args.push_back(a.data());
    // execv finds the end of the arguments by this null pointer.
    args.push_back(nullptr);
    execv(args[0], args.data());
}

void awaitPrivateKeyring() {
    // Inside the private session the keyring daemon may still be registering.
    QElapsedTimer waited;
    waited.start();
    // Without the marker the loop ends at once. On a timeout it returns silently, and the cases
    // check for the service themselves.
    while (qEnvironmentVariableIsSet("KORVELLA_BENCH_PRIVATE_KEYRING") && !secretServiceAnswers() &&
           waited.elapsed() < 5000)
        QThread::msleep(50);
}

int runSignedInBenchmarks(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Comes after the application object, which applicationFilePath needs, and before
    // benchmark::Initialize, which removes the flags it recognizes from argv; the second run must
    // still receive them.
    if (!secretServiceAnswers())
        rerunInsidePrivateKeyring(argc, argv);
    awaitPrivateKeyring();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace korvella::bench
