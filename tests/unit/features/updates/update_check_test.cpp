/*
 * Tests how the update service turns a repository's answer into a status, when a stored check time
 * holds back the next request, and how the rollout cohort is drawn and kept. The fixture builds a
 * new service per call over one store, clock and scripted repository, so what one check leaves for
 * the next sits in the store. The decision is also tested alone, as a function of running version,
 * answer and cohort, and the last test covers reading the answer from JSON.
 */
#include "core/json/json.h"
#include "core/network/api_error.h"
#include "core/storage/preferences_store.h"
#include "core/time/clock.h"
#include "data/repositories/update_repository.h"
#include "features/updates/update_service.h"
#include "support/run_sync.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>
#include <variant>

namespace korvella {
namespace {

constexpr qint64 kDayMs = 86'400'000;
// In microseconds, while the stored check time is in milliseconds: the tests expect kNowUs / 1000,
// which is 1'800'000'000'000.
constexpr std::int64_t kNowUs = 1'800'000'000'000'000;

// The default rollout of 100 admits the cohorts used here, so a test that leaves it out depends on
// the versions alone.
AppVersionInfo versionAnswer(const char* latest, const char* minimum, qint64 rollout = 100) {
    return AppVersionInfo({.latestVersion = QString::fromUtf8(latest),
                           .minSupportedVersion = QString::fromUtf8(minimum),
                           .downloadUrl = QStringLiteral("https://updates.example/korvella.deb"),
                           .sha256 = QStringLiteral("ab"),
                           .rolloutPercentage = rollout});
}

// Answers each request with the next scripted answer (an exception stands for a failed request).
class ScriptedUpdateRepository final : public UpdateRepository {
public:
    ScriptedUpdateRepository()
        : UpdateRepository(nullptr) {}
    std::deque<std::variant<AppVersionInfo, std::exception_ptr>> answers;
    QList<int> cohorts;

    QCoro::Task<AppVersionInfo> getVersionInfo(int cohort, std::shared_ptr<CancelToken>) override {
        // Recorded before the answer is looked at, so a request that fails still counts as made.
        cohorts << cohort;
        if (answers.empty())
            throw std::runtime_error("no answer scripted");
        // A copy, because pop_front() below destroys the element.
        auto next = answers.front();
        // The last answer stays in the queue and serves every later request, so a test that checks
        // several times needs to script just one.
        if (answers.size() > 1)
            answers.pop_front();
        if (auto* failure = std::get_if<std::exception_ptr>(&next))
            std::rethrow_exception(*failure);
        co_return std::get<AppVersionInfo>(next);
    }
};

class UpdateCheck : public ::testing::Test {
protected:
    UpdateService service(const char* running = "1.4.0") {
        UpdateServiceParts parts;
        parts.repository = repository;
        parts.preferences = &store;
        parts.clock = &clock;
        // Reads the member when the service draws, not when it is built, so a test can change the
        // draw under a living service.
        parts.drawCohort = [this] { return drawn; };
        parts.runningVersion = QString::fromUtf8(running);
        return UpdateService(std::move(parts));
    }
    void storeCohort(qint64 cohort) { store.setInt(QString::fromLatin1(UpdateService::cohortKey), cohort); }
    std::optional<qint64> lastCheck() const { return store.getInt(QString::fromLatin1(UpdateService::lastCheckKey)); }

    // Declared before the store, whose initializer needs the path; the folder is therefore also
    // removed after the store is gone.
    QTemporaryDir folder;
    PreferencesStore store{folder.path()};
    ManualClock clock{kNowUs};
    std::shared_ptr<ScriptedUpdateRepository> repository = std::make_shared<ScriptedUpdateRepository>();
    int drawn = 7;
};

struct DecisionCase {
    const char* running;
    const char* latest;
    const char* minimum;
    qint64 rollout;
    int cohort;
    UpdateStatus expected;
};

class UpdateDecision : public ::testing::TestWithParam<DecisionCase> {};

TEST_P(UpdateDecision, FollowsTheVersionsAndTheCohort) {
    const DecisionCase& c = GetParam();
    EXPECT_EQ(
        UpdateService::decide(QString::fromUtf8(c.running), versionAnswer(c.latest, c.minimum, c.rollout), c.cohort),
        c.expected)
        << c.running << " latest " << c.latest << " min " << c.minimum << " rollout " << c.rollout << " cohort "
        << c.cohort;
}

// A rollout of 30 admits cohorts 0 to 29: 29 is offered the update, 30 is not. A running version
// below the minimum is forced whatever the rollout, even 0. On order, 1.4.0-beta.2 ranks below
// 1.4.0, and 1.4.0+12 ranks above it, so the build number counts. Running exactly the minimum is
// still supported, and a running version newer than the latest is up to date.
INSTANTIATE_TEST_SUITE_P(Cases, UpdateDecision,
                         ::testing::Values(DecisionCase{"1.4.0", "1.5.0", "1.0.0", 30, 0, UpdateStatus::optional},
                                           DecisionCase{"1.4.0", "1.5.0", "1.0.0", 30, 29, UpdateStatus::optional},
                                           DecisionCase{"1.4.0", "1.5.0", "1.0.0", 30, 30, UpdateStatus::upToDate},
                                           DecisionCase{"1.4.0", "1.5.0", "1.0.0", 30, 99, UpdateStatus::upToDate},
                                           DecisionCase{"1.4.0", "1.5.0", "1.4.1", 30, 99, UpdateStatus::forced},
                                           DecisionCase{"1.4.0", "1.5.0", "1.4.1", 0, 0, UpdateStatus::forced},
                                           DecisionCase{"1.4.0", "1.5.0", "1.0.0", 0, 0, UpdateStatus::upToDate},
                                           DecisionCase{"1.4.0-beta.2", "1.4.0", "1.0.0", 100, 50,
                                                        UpdateStatus::optional},
                                           DecisionCase{"1.4.0+12", "1.4.0", "1.0.0", 100, 50, UpdateStatus::upToDate},
                                           DecisionCase{"1.4.0", "1.4.0+12", "1.0.0", 100, 50, UpdateStatus::optional},
                                           DecisionCase{"1.4.0", "1.4.0", "1.4.0", 100, 0, UpdateStatus::upToDate},
                                           DecisionCase{"1.5.0", "1.4.0", "1.0.0", 100, 0, UpdateStatus::upToDate}));

// The parameterised cases register under the prefix Cases/, so this plain suite of the same name
// does not use their fixture.
TEST(UpdateDecision, AVersionTextThatDoesNotParseIsRefused) {
    EXPECT_THROW(UpdateService::decide(QStringLiteral("1.4.0"), versionAnswer("v1.5.0", "1.0.0"), 0),
                 std::invalid_argument);
    // The running version is held to the same form as the offered one: two parts are too few.
    EXPECT_THROW(UpdateService::decide(QStringLiteral("1.4"), versionAnswer("1.5.0", "1.0.0"), 0),
                 std::invalid_argument);
}

TEST_F(UpdateCheck, AnOptionalUpdateCarriesItsInformationAndMarksTheCheck) {
    repository->answers.push_back(versionAnswer("1.5.0", "1.0.0"));
    // The temporary service lives until the end of this statement, by which time runSync() has the
    // finished result.
    const UpdateCheckResult result = runSync(service().check());
    EXPECT_EQ(result.status, UpdateStatus::optional);
    ASSERT_TRUE(result.info);
    EXPECT_EQ(result.info->latestVersion(), QStringLiteral("1.5.0"));
    EXPECT_EQ(lastCheck(), kNowUs / 1000);
    // Nothing was stored beforehand, so the check drew 7 itself and sent it with the request.
    EXPECT_EQ(repository->cohorts, QList<int>{7});
}

TEST_F(UpdateCheck, UpToDateCarriesNoInformation) {
    repository->answers.push_back(versionAnswer("1.4.0", "1.0.0"));
    EXPECT_EQ(runSync(service().check()), UpdateCheckResult{});
}

// The hold covers ages from 0 up to, but not including, 86'400'000 ms. A negative age, left by a
// clock that was later set back, must not count as recent, or a time stored a year ahead would
// block checks for that year.
TEST_F(UpdateCheck, TheThrottleHoldsForADayAndAFutureTimeIsStale) {
    repository->answers.push_back(versionAnswer("1.5.0", "1.0.0"));
    struct ThrottleCase {
        const char* name;
        qint64 storedAgoMs;
        bool requests;
    };
    const ThrottleCase cases[] = {{"23 h 59 min ago", kDayMs - 60'000, false},
                                  {"just now", 0, false},
                                  {"24 h ago", kDayMs, true},
                                  {"a year ahead of the clock", -365 * kDayMs, true},
                                  {"a minute ahead of the clock", -60'000, true}};
    for (const ThrottleCase& c : cases) {
        // Set anew for each case, since a check that fetched an answer has just stored the current
        // time.
        store.setInt(QString::fromLatin1(UpdateService::lastCheckKey), kNowUs / 1000 - c.storedAgoMs);
        repository->cohorts.clear();
        const UpdateCheckResult result = runSync(service().check());
        EXPECT_EQ(!repository->cohorts.isEmpty(), c.requests) << c.name;
        // A check that is held back reads as up to date, even though 1.5.0 is waiting in the
        // repository.
        EXPECT_EQ(result.status, c.requests ? UpdateStatus::optional : UpdateStatus::upToDate) << c.name;
    }
}

TEST_F(UpdateCheck, AForcedCheckIgnoresTheThrottle) {
    repository->answers.push_back(versionAnswer("1.5.0", "1.4.1"));
    store.setInt(QString::fromLatin1(UpdateService::lastCheckKey), kNowUs / 1000);
    // Two meanings of forced meet here: the argument skips the throttle, while the status comes
    // from 1.4.0 lying below the minimum 1.4.1.
    EXPECT_EQ(runSync(service().check(true)).status, UpdateStatus::forced);
}

TEST_F(UpdateCheck, FailuresReadAsFailedAndOnlyAFetchedAnswerMarksTheCheck) {
    repository->answers.push_back(std::make_exception_ptr(
        ApiError(QStringLiteral("offline"), std::nullopt, std::nullopt, std::nullopt, false, true)));
    EXPECT_EQ(runSync(service().check()).status, UpdateStatus::failed);
    // With no time stored, the next ordinary check may ask again at once instead of waiting a day.
    EXPECT_FALSE(lastCheck());

    // An answer that arrived but names a version with a leading letter: the fetch counts as a check.
    repository->answers = {versionAnswer("v1.5.0", "1.0.0")};
    EXPECT_EQ(runSync(service().check()).status, UpdateStatus::failed);
    EXPECT_EQ(lastCheck(), kNowUs / 1000);
    repository->cohorts.clear();
    // The unreadable answer is still scripted, but the time stored by the previous check holds
    // this one back before any request.
    EXPECT_EQ(runSync(service().check()).status, UpdateStatus::upToDate);
    EXPECT_TRUE(repository->cohorts.isEmpty());
}

TEST_F(UpdateCheck, TheRunningVersionMustParse) {
    repository->answers.push_back(versionAnswer("1.5.0", "1.0.0"));
    // Four parts do not parse; check() reports that as a status, where decide() throws.
    EXPECT_EQ(runSync(service("1.4.0.1").check()).status, UpdateStatus::failed);
}

TEST_F(UpdateCheck, TheCohortIsDrawnOnceAndAnyValueOutsideItsRangeIsDrawnAgain) {
    struct CohortCase {
        std::optional<qint64> stored;
        int expected;
    };
    // The valid range is 0 to 99, so both ends are kept, while 100, 150 and -1 are replaced by the
    // draw of 7.
    const CohortCase cases[] = {{std::nullopt, 7}, {0, 0}, {99, 99}, {100, 7}, {150, 7}, {-1, 7}};
    for (const CohortCase& c : cases) {
        if (c.stored)
            storeCohort(*c.stored);
        else
            store.remove(QString::fromLatin1(UpdateService::cohortKey));
        UpdateService checker = service();
        EXPECT_EQ(checker.rolloutCohort(), c.expected);
        // The replacement is written back, otherwise the device could change cohort from one check
        // to the next.
        EXPECT_EQ(store.getInt(QString::fromLatin1(UpdateService::cohortKey)), c.expected);
        // A second draw would now show up as 55.
        drawn = 55; // a stored cohort stays
        EXPECT_EQ(checker.rolloutCohort(), c.expected);
        drawn = 7;
    }
}

TEST_F(UpdateCheck, AStoredCohortOfAnotherTypeIsDrawnAgain) {
    // The text would be a valid cohort if it were converted; getting 7 shows that it is not.
    store.setString(QString::fromLatin1(UpdateService::cohortKey), QStringLiteral("12"));
    EXPECT_EQ(service().rolloutCohort(), 7);
}

TEST(UpdateVersionAnswer, ReadsTheWireForm) {
    const AppVersionInfo info = readAppVersionInfo(Json::parse(
        R"({"latest_version":"1.5.0","min_supported_version":"1.0.0","download_url":"https://x/k.deb","rollout_percentage":30.9})"));
    // The fraction is cut off, not rounded: 30.9 gives 30.
    EXPECT_EQ(info.rolloutPercentage(), 30);
    EXPECT_FALSE(info.sha256());
    EXPECT_FALSE(info.notes());
    // An answer without a percentage is offered to everyone.
    EXPECT_EQ(readAppVersionInfo(
                  Json::parse(
                      R"({"latest_version":"1.5.0","min_supported_version":"1.0.0","download_url":"https://x/k.deb"})"))
                  .rolloutPercentage(),
              100);
    // A missing version, a number for a version, text for the percentage and a list at the top
    // level are all refused, with no fallback to a default.
    for (
        const char* broken :
        {R"({"min_supported_version":"1.0.0","download_url":"https://x"})",
         R"({"latest_version":150,"min_supported_version":"1.0.0","download_url":"https://x"})",
         R"({"latest_version":"1.5.0","min_supported_version":"1.0.0","download_url":"https://x","rollout_percentage":"30"})",
         R"([1])"})
        EXPECT_ANY_THROW(readAppVersionInfo(Json::parse(broken))) << broken;
}

} // namespace
} // namespace korvella
