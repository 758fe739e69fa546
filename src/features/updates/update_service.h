#pragma once

#include "core/async/cancel_token.h"
#include "data/models/app_version_info.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace korvella {

class Clock;
class PreferencesStore;
class UpdateRepository;

// What a check found. `failed` is a check that could not tell (no answer, an unreadable one, a version text that
// does not parse): callers that act on it treat it as up to date, but a check the user asked for can say so.
enum class UpdateStatus { upToDate, optional, forced, failed };
QString toString(UpdateStatus status);

// The status and, for an optional or forced update, the server's version information.
struct UpdateCheckResult {
    UpdateStatus status = UpdateStatus::upToDate;
    std::optional<AppVersionInfo> info;
    friend bool operator==(const UpdateCheckResult&, const UpdateCheckResult&) = default;
};

// What the check needs from outside: the server, the local preferences, the time, the cohort's random draw
// (uniform over 0 to 99) and the running version's text.
struct UpdateServiceParts {
    std::shared_ptr<UpdateRepository> repository;
    PreferencesStore* preferences = nullptr;
    const Clock* clock = nullptr;
    std::function<int()> drawCohort;
    QString runningVersion;
};

// Decides whether the running version is up to date, may update or must update; at most one request a day
// unless forced. Never fails: every failure is logged and reads as `failed`.
class UpdateService {
public:
    static constexpr const char* lastCheckKey = "last_update_check_ms";
    static constexpr const char* cohortKey = "update_rollout_cohort";
    static constexpr qint64 throttleMilliseconds = 86'400'000;

    explicit UpdateService(UpdateServiceParts parts);

    QCoro::Task<UpdateCheckResult> check(bool force = false, std::shared_ptr<CancelToken> cancel = nullptr);
    // Whether the last successful fetch lies less than 24 hours back; a stored time ahead of the clock is stale.
    bool checkedRecently() const;
    // The installation's cohort, drawn and stored on first use; throws when a new one cannot be stored.
    int rolloutCohort();
    void markChecked();

    // The status for `info` as seen by `running` in `cohort`; throws std::invalid_argument naming a version text
    // that does not parse.
    static UpdateStatus decide(const QString& running, const AppVersionInfo& info, int cohort);

private:
    UpdateServiceParts m_parts;
};

} // namespace korvella
