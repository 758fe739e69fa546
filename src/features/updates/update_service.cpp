/*
 * Decides whether the running version must, may or need not update, by comparing it with the
 * server's minimum and latest versions. A check first consults the stored time of the last fetch,
 * unless forced, then takes the installation's cohort, asks the repository, records the fetch and
 * compares. The cohort and the last check time live in the preferences, so both are shared between
 * runs of the program. Cancellation passes through to the awaiting caller as an exception, while
 * other standard exceptions end as a logged `failed` result.
 */
#include "features/updates/update_service.h"

#include "core/async/cancelled_error.h"
#include "core/log/log.h"
#include "core/services/semantic_version.h"
#include "core/storage/preferences_store.h"
#include "core/time/clock.h"
#include "data/repositories/update_repository.h"

#include <stdexcept>

namespace korvella {
namespace {

const QString kUpdateServiceTag = QStringLiteral("[UpdateService] ");

// Integer division drops the part below a millisecond; stored times and the throttle both use this
// unit.
qint64 nowMilliseconds(const Clock& clock) {
    return clock.nowMicroseconds() / 1000;
}

// The message quotes at most 64 characters, so an overlong version text cannot flood the log.
SemanticVersion parsedVersion(const QString& text, const char* what) {
    const std::optional<SemanticVersion> version = SemanticVersion::parse(text);
    if (!version)
        throw std::invalid_argument(std::string("the ") + what + " \"" + text.left(64).toStdString() +
                                    "\" is not a semantic version");
    return *version;
}

} // namespace

QString toString(UpdateStatus status) {
    switch (status) {
    case UpdateStatus::upToDate:
        return QStringLiteral("UpdateStatus.upToDate");
    case UpdateStatus::optional:
        return QStringLiteral("UpdateStatus.optional");
    case UpdateStatus::forced:
        return QStringLiteral("UpdateStatus.forced");
    case UpdateStatus::failed:
        return QStringLiteral("UpdateStatus.failed");
    }
    return QStringLiteral("UpdateStatus.upToDate");
}

UpdateService::UpdateService(UpdateServiceParts parts)
    : m_parts(std::move(parts)) {}

UpdateStatus UpdateService::decide(const QString& running, const AppVersionInfo& info, int cohort) {
    const SemanticVersion current = parsedVersion(running, "running version");
    const SemanticVersion minimum = parsedVersion(info.minSupportedVersion(), "minimum supported version");
    const SemanticVersion latest = parsedVersion(info.latestVersion(), "latest version");
    // The minimum is tested first, so a forced update ignores the rollout percentage.
    if (current < minimum)
        return UpdateStatus::forced;
    // With a percentage of 25, cohorts 0 to 24 are offered the update and cohort 25 is not; 0
    // offers it to nobody and 100 to every cohort.
    if (current < latest && cohort < info.rolloutPercentage())
        return UpdateStatus::optional;
    return UpdateStatus::upToDate;
}

QCoro::Task<UpdateCheckResult> UpdateService::check(bool force, std::shared_ptr<CancelToken> cancel) {
    if (!force && checkedRecently())
        co_return UpdateCheckResult{};
    try {
        const int cohort = rolloutCohort();
        auto fetching = m_parts.repository->getVersionInfo(cohort, std::move(cancel));
        const AppVersionInfo info = co_await fetching;
        // Recorded before the versions are parsed, so an answer with an unreadable version text
        // still starts the throttle period.
        markChecked();
        const UpdateStatus status = decide(m_parts.runningVersion, info, cohort);
        if (status == UpdateStatus::upToDate)
            co_return UpdateCheckResult{};
        co_return UpdateCheckResult{status, info};
    } catch (const CancelledError&) {
        // Caught ahead of std::exception so that a cancelled check is neither logged nor reported
        // as `failed`.
        throw;
    } catch (const std::exception& error) {
        logLine(kUpdateServiceTag + QStringLiteral("check failed (non-fatal): ") + errorText(error));
    }
    co_return UpdateCheckResult{UpdateStatus::failed, std::nullopt};
}

bool UpdateService::checkedRecently() const {
    try {
        const std::optional<qint64> last =
            m_parts.preferences ? m_parts.preferences->getInt(QString::fromLatin1(lastCheckKey)) : std::nullopt;
        if (!last)
            return false;
        const qint64 elapsed = nowMilliseconds(*m_parts.clock) - *last;
        // A time ahead of the clock (a clock that once ran fast) says nothing about the last check.
        return elapsed >= 0 && elapsed < throttleMilliseconds;
    } catch (const std::exception& error) {
        logLine(kUpdateServiceTag + QStringLiteral("throttle read failed: ") + errorText(error));
        // An unreadable time counts as no recent check, so the request goes ahead.
        return false;
    }
}

int UpdateService::rolloutCohort() {
    if (!m_parts.preferences)
        throw std::runtime_error("no preferences store to keep the rollout cohort in");
    const std::optional<qint64> stored = m_parts.preferences->getInt(QString::fromLatin1(cohortKey));
    // A stored value outside 0 to 99 is ignored and replaced by a new draw.
    if (stored && *stored >= 0 && *stored <= 99)
        return static_cast<int>(*stored);
    const int drawn = m_parts.drawCohort ? m_parts.drawCohort() : 0;
    if (drawn < 0 || drawn > 99)
        throw std::out_of_range("the drawn rollout cohort is outside 0 to 99");
    // Stored before it is returned: a cohort that cannot be kept could differ at the next check
    // and move the installation in or out of a rollout.
    if (!m_parts.preferences->setInt(QString::fromLatin1(cohortKey), drawn))
        throw std::runtime_error("the rollout cohort could not be stored");
    return drawn;
}

void UpdateService::markChecked() {
    // A failed write is only logged, so the answer already fetched still reaches the caller.
    if (!m_parts.preferences ||
        !m_parts.preferences->setInt(QString::fromLatin1(lastCheckKey), nowMilliseconds(*m_parts.clock)))
        logLine(kUpdateServiceTag + QStringLiteral("mark-checked write failed: the preferences could not be written"));
}

} // namespace korvella
