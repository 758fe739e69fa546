// 1,000 GET requests against the stand-in server on loopback, sequentially: through the main client's
// full interceptor chain, through the bare transport, and through a bare QNetworkAccessManager, side by
// side in one run. The per-request overhead of the chain is its time per request minus the bare one's.
#include "core/log/log.h"
#include "core/network/main_client.h"
#include "core/network/network_transport.h"
#include "server_app.h"
#include "support/run_sync.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <filesystem>
#include <thread>

namespace {

constexpr int kRequests = 1000;

struct StandInServer {
    std::string dir;
    std::unique_ptr<korvella::server::ServerApp> app;
    std::thread thread;
    int port = 0;
    QString token;

    StandInServer() {
        char pattern[] = "/tmp/korvella-network-bench-XXXXXX";
        dir = mkdtemp(pattern);
        korvella::server::ServerOptions options;
        options.dataDir = dir;
        options.port = 0;
        options.quiet = true;
        app = std::make_unique<korvella::server::ServerApp>(options);
        port = app->bind();
        thread = std::thread([this] { app->run(); });
        httplib::Client client("127.0.0.1", port);
        const korvella::Json account = {
            {"email", "bench@example.test"}, {"password", "bench pass 1"}, {"display_name", "B"}};
        client.Post("/auth/register", account.dump(), "application/json");
        const auto login = client.Post(
            "/auth/login", korvella::Json{{"email", "bench@example.test"}, {"password", "bench pass 1"}}.dump(),
            "application/json");
        token = QString::fromStdString(korvella::Json::parse(login->body)["access_token"].get<std::string>());
    }
    ~StandInServer() {
        app->stop();
        thread.join();
        app.reset();
        std::filesystem::remove_all(dir);
    }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port); }
};

StandInServer* server = nullptr;

class TokenSession final : public korvella::SessionAccess {
public:
    std::optional<QString> accessToken() const override { return server->token; }
    std::optional<QString> refreshToken() const override { return std::nullopt; }
    QCoro::Task<> updateTokens(QString, QString) override { co_return; }
    void startSignOut() override {}
};

class NoQueue final : public korvella::OfflineWriteQueue {
public:
    QCoro::Task<QString> enqueue(std::optional<korvella::Json>, QString, std::optional<QString>, QString,
                                 QString) override {
        co_return QString();
    }
};

void setPerRequest(benchmark::State& state) {
    state.counters["per_request"] =
        benchmark::Counter(kRequests, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

QCoro::Task<int> getThroughClient(korvella::ApiClient& client) {
    int ok = 0;
    for (int i = 0; i < kRequests; ++i) {
        auto call = client.get(QStringLiteral("/users/me"));
        const korvella::HttpResponse response = co_await call;
        ok += response.statusCode == 200 ? 1 : 0;
    }
    co_return ok;
}

void BM_FullInterceptorChain(benchmark::State& state) {
    korvella::MainClientParts parts;
    parts.baseUrl = server->baseUrl();
    parts.transport = std::make_shared<korvella::NetworkTransport>();
    parts.isOnline = [] { return true; };
    parts.queue = std::make_shared<NoQueue>();
    parts.session = std::make_shared<TokenSession>();
    parts.breadcrumbs = [](const QString&, const QString&, const QString&) {};
    const auto client = korvella::createMainClient(std::move(parts));
    for (auto _ : state) {
        if (korvella::runSync(getThroughClient(*client), std::chrono::minutes(2)) != kRequests)
            state.SkipWithError("a request failed");
    }
    setPerRequest(state);
}

void BM_BareTransport(benchmark::State& state) {
    korvella::ClientOptions options;
    options.baseUrl = server->baseUrl();
    options.headers =
        korvella::HttpHeaders{{QStringLiteral("Authorization"), QStringLiteral("Bearer ") + server->token},
                              {QStringLiteral("Accept"), QStringLiteral("application/json")}};
    korvella::ApiClient client(options, std::make_shared<korvella::NetworkTransport>());
    for (auto _ : state) {
        if (korvella::runSync(getThroughClient(client), std::chrono::minutes(2)) != kRequests)
            state.SkipWithError("a request failed");
    }
    setPerRequest(state);
}

void BM_BareNetworkAccessManager(benchmark::State& state) {
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(server->baseUrl() + QStringLiteral("/users/me")));
    request.setRawHeader("Authorization", ("Bearer " + server->token).toUtf8());
    request.setRawHeader("Accept", "application/json");
    for (auto _ : state) {
        int left = kRequests;
        int ok = 0;
        QEventLoop loop;
        std::function<void()> next = [&] {
            QNetworkReply* reply = manager.get(request);
            QObject::connect(reply, &QNetworkReply::finished, &loop, [&, reply] {
                ok += reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200 ? 1 : 0;
                benchmark::DoNotOptimize(reply->readAll());
                reply->deleteLater();
                if (--left == 0)
                    loop.quit();
                else
                    next();
            });
        };
        next();
        loop.exec();
        if (ok != kRequests)
            state.SkipWithError("a request failed");
    }
    setPerRequest(state);
}

BENCHMARK(BM_BareNetworkAccessManager)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);
BENCHMARK(BM_BareTransport)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);
BENCHMARK(BM_FullInterceptorChain)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    korvella::setConsoleLogging(false);
    StandInServer standIn;
    server = &standIn;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    server = nullptr;
    return 0;
}
