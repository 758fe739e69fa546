// Uploading a 24 MiB file through the main client (interceptor chain, network transport) and the attachment
// repository to korvella-server in a process of its own: how much the client's resident memory grows while the file
// goes up. The goal is under 4 MiB, as the file part streams from disk. Beside it, the same upload with the file
// read into memory first, which shows what streaming saves.
//
// The peak cannot be read back (VmHWM cannot be reset), so VmRSS is sampled every millisecond while the event loop
// runs the upload; rss_growth_kib is the highest sample less the resident size just before the first upload.
#include "core/log/log.h"
#include "core/network/api_client.h"
#include "core/network/main_client.h"
#include "core/network/network_transport.h"
#include "core/network/offline_write_queue.h"
#include "core/network/session_access.h"
#include "data/repositories/attachment_repository.h"
#include "support/korvella_server_fixture.h"
#include "support/run_sync.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <malloc.h>
#include <memory>

namespace {

using korvella::testing::KorvellaServerFixture;

constexpr qint64 kUploadBytes = 24LL * 1024 * 1024;
constexpr qint64 kGrowthGoalKib = 4 * 1024;

// This process's resident size now, from /proc/self/status; -1 when it cannot be read.
qint64 residentKib() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// The highest resident size seen while it runs, sampled on the event loop every millisecond.
class ResidentSampler {
public:
    ResidentSampler() {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { sample(); });
    }
    void start() {
        sample();
        m_timer.start();
    }
    void stop() {
        m_timer.stop();
        sample();
    }
    qint64 peakKib() const { return m_peak; }

private:
    void sample() { m_peak = std::max(m_peak, residentKib()); }
    QTimer m_timer;
    qint64 m_peak = 0;
};

class BenchSession final : public korvella::SessionAccess {
public:
    explicit BenchSession(QString token)
        : m_token(std::move(token)) {}
    std::optional<QString> accessToken() const override { return m_token; }
    std::optional<QString> refreshToken() const override { return std::nullopt; }
    QCoro::Task<> updateTokens(QString, QString) override { co_return; }
    void startSignOut() override {}

private:
    QString m_token;
};

class BenchNoQueue final : public korvella::OfflineWriteQueue {
public:
    QCoro::Task<QString> enqueue(std::optional<korvella::Json>, QString, std::optional<QString>, QString,
                                 QString) override {
        co_return QString();
    }
};

// The server, a signed-in main client and the files to upload.
struct UploadStand {
    KorvellaServerFixture server{QStringLiteral(KORVELLA_BIN_DIR "/korvella-server")};
    QTemporaryDir files;
    QString bigFile;
    QString smallFile;
    std::shared_ptr<korvella::ApiClient> client;
    std::shared_ptr<korvella::AttachmentRepository> repository;
    QString error;

    UploadStand() {
        if (!server.start()) {
            error = server.errorString();
            return;
        }
        const auto account = server.registerUser();
        if (account.accessToken.isEmpty()) {
            error = QStringLiteral("registering and signing in a user failed");
            return;
        }
        bigFile = writeFile(QStringLiteral("figures.bin"), kUploadBytes);
        smallFile = writeFile(QStringLiteral("note.txt"), 4096);
        korvella::MainClientParts parts;
        parts.baseUrl = server.baseUrl().toString();
        parts.transport = std::make_shared<korvella::NetworkTransport>();
        parts.isOnline = [] { return true; };
        parts.queue = std::make_shared<BenchNoQueue>();
        parts.session = std::make_shared<BenchSession>(account.accessToken);
        parts.breadcrumbs = [](const QString&, const QString&, const QString&) {};
        client = korvella::createMainClient(std::move(parts));
        repository = std::make_shared<korvella::AttachmentRepository>(client);
    }

    QString writeFile(const QString& name, qint64 size) {
        const QString path = files.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return {};
        QByteArray block(64 * 1024, '\0');
        for (qsizetype i = 0; i < block.size(); ++i)
            block[i] = char(i * 131 % 251);
        for (qint64 left = size; left > 0; left -= block.size())
            file.write(block.constData(), std::min<qint64>(left, block.size()));
        return path;
    }
};

UploadStand* stand = nullptr;

QCoro::Task<qint64> uploadStreamed(std::shared_ptr<korvella::AttachmentRepository> repository, QString path) {
    const korvella::Attachment attachment =
        co_await repository->uploadAttachment(std::nullopt, std::nullopt, std::move(path), nullptr);
    co_return attachment.sizeBytes();
}

QCoro::Task<qint64> uploadFromMemory(std::shared_ptr<korvella::ApiClient> client, QString path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        co_return -1;
    korvella::MultipartField field;
    field.name = QStringLiteral("file");
    field.fileName = QStringLiteral("figures.bin");
    field.contentType = QStringLiteral("application/octet-stream");
    field.data = file.readAll();
    korvella::RequestOptions options;
    options.multipart = {field};
    field.data.clear();
    const korvella::HttpResponse response =
        co_await client->post(QStringLiteral("/attachments"), std::nullopt, std::move(options));
    const korvella::Json& body = response.data;
    co_return body.is_object() && body.contains("size_bytes") ? body["size_bytes"].get<qint64>() : -1;
}

void measureUploads(benchmark::State& state, const std::function<QCoro::Task<qint64>(QString)>& upload) {
    if (!stand || !stand->error.isEmpty()) {
        state.SkipWithError(stand ? qPrintable(stand->error) : "no server");
        return;
    }
    // A small upload first, so the connection, the chain and the code they run are in place before the baseline.
    try {
        korvella::runSync(upload(stand->smallFile), std::chrono::seconds(30));
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
        return;
    }
    malloc_trim(0);
    const qint64 before = residentKib();
    ResidentSampler sampler;
    for (auto _ : state) {
        sampler.start();
        qint64 sent = -1;
        try {
            sent = korvella::runSync(upload(stand->bigFile), std::chrono::minutes(2));
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
        }
        sampler.stop();
        if (sent != kUploadBytes) {
            state.SkipWithError("the server stored another size");
            break;
        }
    }
    const qint64 growth = sampler.peakKib() - before;
    state.counters["rss_before_kib"] = double(before);
    state.counters["rss_growth_kib"] = double(growth);
    state.counters["rss_kept_kib"] = double(residentKib() - before);
    state.counters["goal_kib"] = double(kGrowthGoalKib);
    state.counters["within_goal"] = growth < kGrowthGoalKib ? 1 : 0;
}

void BM_UploadStreamedFromDisk(benchmark::State& state) {
    measureUploads(state, [](QString path) { return uploadStreamed(stand->repository, std::move(path)); });
}

void BM_UploadReadIntoMemoryFirst(benchmark::State& state) {
    measureUploads(state, [](QString path) { return uploadFromMemory(stand->client, std::move(path)); });
}

// The streamed case first: a case after the one that reads the file into memory could reuse the memory it freed.
BENCHMARK(BM_UploadStreamedFromDisk)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_UploadReadIntoMemoryFirst)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    korvella::setConsoleLogging(false);
    UploadStand uploads;
    stand = &uploads;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    stand = nullptr;
    return 0;
}
