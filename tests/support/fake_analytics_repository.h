#pragma once

#include "core/network/api_error.h"
#include "data/repositories/analytics_repository.h"
#include "data/repositories/gamification_repository.h"
#include "support/analytics_fixtures.h"
#include "support/pending_result.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace korvella::test {

// One request the statistics providers made: "stats range=week", "history days=7", "streaks".
struct AnalyticsCall {
    QString request;
    std::function<void()> answer;                // with the answer the fake was given
    std::function<void(const ApiError&)> refuse; // with an error
    bool settled = false;
};

// The analytics and Orvane server behind the repositories' interfaces. Each request answers at once with the
// fixtures (or `failing`'s error for its name) unless `hold` is set; then it waits in `calls` until the test
// answers or refuses it.
class FakeAnalyticsRepository final : public AnalyticsRepository {
public:
    FakeAnalyticsRepository()
        : AnalyticsRepository(nullptr) {}

    bool hold = false;
    QList<std::shared_ptr<AnalyticsCall>> calls;
    // Request names ("stats", "streaks", …) that fail with this error when they answer.
    QStringList failing;
    ApiError failure = ApiError(QStringLiteral("server error"), 500);
    // The stats' completed count per range, so answers of different ranges differ.
    std::function<qint64(StatsRange)> completedFor = [](StatsRange range) { return static_cast<qint64>(range) + 10; };
    std::optional<Json> yearlyBody = yearlySummaryJson();

    QStringList requests() const {
        QStringList out;
        for (const auto& call : calls)
            out << call->request;
        return out;
    }
    std::shared_ptr<AnalyticsCall> waiting(const QString& request) const {
        for (const auto& call : calls)
            if (call->request == request && !call->settled)
                return call;
        return nullptr;
    }

    QCoro::Task<AnalyticsStats> getStats(StatsRange range, std::shared_ptr<CancelToken>) override {
        return respond(QStringLiteral("stats range=") + statsRangeQueryWord(range),
                       AnalyticsStats::fromJson(analyticsStatsJson(completedFor(range))));
    }
    QCoro::Task<StreaksData> getStreaks(std::shared_ptr<CancelToken>) override {
        return respond(QStringLiteral("streaks"), StreaksData::fromJson(streaksJson()));
    }
    QCoro::Task<TaskHistoryData> getTaskHistory(int days, std::shared_ptr<CancelToken>) override {
        return respond(QStringLiteral("history days=") + QString::number(days),
                       TaskHistoryData::fromJson(taskHistoryJson(days)));
    }
    QCoro::Task<TimePatternsData> getTimePatterns(StatsRange range, std::shared_ptr<CancelToken>) override {
        return respond(QStringLiteral("patterns range=") + statsRangeQueryWord(range),
                       TimePatternsData::fromJson(timePatternsJson()));
    }
    QCoro::Task<ProjectsAnalyticsData> getProjectsAnalytics(StatsRange range, std::shared_ptr<CancelToken>) override {
        return respond(QStringLiteral("projects range=") + statsRangeQueryWord(range),
                       ProjectsAnalyticsData::fromJson(projectsAnalyticsJson()));
    }
    QCoro::Task<AreasAnalyticsData> getAreasAnalytics(StatsRange range, std::shared_ptr<CancelToken>) override {
        return respond(QStringLiteral("areas range=") + statsRangeQueryWord(range),
                       AreasAnalyticsData::fromJson(areasAnalyticsJson()));
    }
    QCoro::Task<std::optional<YearlySummaryData>> getYearlySummary(std::optional<int> year,
                                                                   std::shared_ptr<CancelToken>) override {
        std::optional<YearlySummaryData> summary;
        if (yearlyBody)
            summary = YearlySummaryData::fromJson(*yearlyBody);
        return respond(QStringLiteral("yearly year=") + (year ? QString::number(*year) : QStringLiteral("none")),
                       std::move(summary));
    }

private:
    template <class T> QCoro::Task<T> respond(QString request, T value) {
        auto call = std::make_shared<AnalyticsCall>();
        call->request = request;
        calls.append(call);
        auto pending = std::make_shared<PendingResult<T>>();
        call->answer = [pending, value, call] {
            call->settled = true;
            pending->resolve(value);
        };
        call->refuse = [pending, call](const ApiError& error) {
            call->settled = true;
            pending->fail(error);
        };
        const bool fails = failing.contains(request.section(QLatin1Char(' '), 0, 0));
        if (!hold) {
            if (fails)
                call->refuse(failure);
            else
                call->answer();
        }
        return pending->wait();
    }
};

// The Orvane standing server: counts its requests, answers with the fixture or fails with `failure`.
class FakeGamificationRepository final : public GamificationRepository {
public:
    FakeGamificationRepository()
        : GamificationRepository(nullptr) {}

    int requests = 0;
    qint64 totalXp = 1250;
    std::optional<ApiError> failure;

    QCoro::Task<GamificationProgress> getProgress(std::shared_ptr<CancelToken>) override {
        ++requests;
        auto pending = std::make_shared<PendingResult<GamificationProgress>>();
        if (failure)
            pending->fail(*failure);
        else
            pending->resolve(GamificationProgress::fromJson(gamificationProgressJson(totalXp)));
        return pending->wait();
    }
};

} // namespace korvella::test
