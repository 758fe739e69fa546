// Shell test doubles: a fixed session, a scripted preferences repository and a container that binds them.
// Header-only: it needs the app layer, which only the app, UI and gallery executables link.
#pragma once

#include "app/shell/nav_actions.h"
#include "core/network/api_error.h"
#include "core/state/provider_container.h"
#include "core/storage/preferences_store.h"
#include "data/session/session_providers.h"
#include "features/onboarding/onboarding_controller.h"
#include "features/projects/project_progress.h"
#include "shared/components/sidebar/route_navigator.h"

#include <QTemporaryDir>

#include <deque>
#include <memory>

namespace korvella::test {

// A session fixed at construction: signed in as `userId`, or signed out when it is empty.
class FixedSession final : public AuthStateNotifier {
public:
    explicit FixedSession(QString userId)
        : m_userId(std::move(userId)) {}
    AuthState build(Ref&) override {
        if (m_userId.isEmpty())
            return AuthState::signedOut();
        const Json user{{"id", m_userId.toStdString()},
                        {"email", "a@example.com"},
                        {"display_name", "A"},
                        {"timezone", "UTC"},
                        {"created_at", "2026-01-01T00:00:00Z"},
                        {"updated_at", "2026-01-01T00:00:00Z"}};
        return AuthState::signedIn(User::fromJson(user), QStringLiteral("access"), QStringLiteral("refresh"));
    }

private:
    QString m_userId;
};

// Preferences on the server: answers from a script of outcomes, records every PUT body.
class FakeUserRepository final : public UserRepository {
public:
    FakeUserRepository()
        : UserRepository(nullptr) {}
    // What the next PUT does: answer, fail with a message ("OFFLINE_QUEUED" reads as queued), or wait for release().
    enum class Outcome { ok, fail, queued, hold };
    std::deque<Outcome> putOutcomes;
    std::vector<Json> puts;
    Json stored = Json::object();
    bool getFails = false;
    int gets = 0;
    // The GETs of each endpoint (`gets` counts both).
    int preferenceGets = 0;
    int privacyGets = 0;

    // Answers are copies of `stored`: QCoro 0.8 moves from a co_returned non-const lvalue, which would empty it.
    // While set, each GET waits for releaseGet() and then answers what `stored` holds by then.
    bool holdGets = false;

    QCoro::Task<Json> getPreferences(std::shared_ptr<CancelToken> = nullptr) override {
        ++gets;
        ++preferenceGets;
        if (holdGets) {
            auto gate = std::make_shared<QPromise<void>>();
            gate->start();
            m_heldGets.push_back(gate);
            QFuture<void> released = gate->future();
            co_await released;
        }
        if (getFails)
            throw ApiError(QStringLiteral("No connection"), std::nullopt, std::nullopt, std::nullopt, false, true);
        co_return Json(stored);
    }
    void releaseGet() {
        auto gate = m_heldGets.front();
        m_heldGets.pop_front();
        gate->finish();
    }
    QCoro::Task<Json> updatePreferences(Json members, std::shared_ptr<CancelToken> = nullptr) override {
        puts.push_back(members);
        const Outcome outcome = putOutcomes.empty() ? Outcome::ok : putOutcomes.front();
        if (!putOutcomes.empty())
            putOutcomes.pop_front();
        if (outcome == Outcome::hold) {
            auto gate = std::make_shared<QPromise<void>>();
            gate->start();
            m_held.push_back(gate);
            QFuture<void> released = gate->future();
            co_await released;
            if (m_failHeld)
                throw ApiError(QStringLiteral("Server error"), 500);
            co_return Json(stored);
        }
        if (outcome == Outcome::fail)
            throw ApiError(QStringLiteral("Server error"), 500);
        if (outcome == Outcome::queued)
            throw ApiError(QStringLiteral("OFFLINE_QUEUED"));
        co_return Json(stored);
    }
    // The privacy settings: the same GET failure and PUT outcomes as the preferences, their own stored copy and log.
    Json privacyStored = Json::object();
    std::vector<Json> privacyPuts;
    QCoro::Task<Json> getPrivacySettings(std::shared_ptr<CancelToken> = nullptr) override {
        ++gets;
        ++privacyGets;
        if (getFails)
            throw ApiError(QStringLiteral("No connection"), std::nullopt, std::nullopt, std::nullopt, false, true);
        co_return readPrivacySettings(privacyStored);
    }
    QCoro::Task<Json> updatePrivacySettings(Json members, std::shared_ptr<CancelToken> = nullptr) override {
        privacyPuts.push_back(members);
        const Outcome outcome = putOutcomes.empty() ? Outcome::ok : putOutcomes.front();
        if (!putOutcomes.empty())
            putOutcomes.pop_front();
        if (outcome == Outcome::fail)
            throw ApiError(QStringLiteral("Server error"), 500);
        if (outcome == Outcome::queued)
            throw ApiError(QStringLiteral("OFFLINE_QUEUED"));
        co_return Json(privacyStored);
    }
    // Lets the oldest held PUT finish, failing when `fail`.
    void release(bool fail) {
        m_failHeld = fail;
        auto gate = m_held.front();
        m_held.pop_front();
        gate->finish();
    }

private:
    std::deque<std::shared_ptr<QPromise<void>>> m_held;
    std::deque<std::shared_ptr<QPromise<void>>> m_heldGets;
    bool m_failHeld = false;
};

// A container with a fixed session, the fake preferences repository, a private preferences store and no
// destination or project counts (so no task list loads behind the views), plus any further overrides a test gives; a
// test's override replaces a default one.
struct ShellContainer {
    explicit ShellContainer(QString userId = QStringLiteral("u1"), std::vector<ProviderOverride> extra = {})
        : repository(std::make_shared<FakeUserRepository>())
        , store(std::make_unique<PreferencesStore>(dir.path())) {
        std::vector<ProviderOverride> overrides{
            authStateProvider.overrideWith([userId] { return std::make_shared<FixedSession>(userId); }),
            userRepositoryProvider.overrideWithValue(std::shared_ptr<UserRepository>(repository)),
            appPreferencesProvider.overrideWithValue(store.get()),
            navCountsProvider.overrideWithValue(NavCounts{}),
            projectTaskCountsProvider.overrideWithValue(QHash<QString, int>{}),
        };
        for (auto& o : extra)
            overrides.push_back(std::move(o));
        container = std::make_unique<ProviderContainer>(std::move(overrides));
    }
    QTemporaryDir dir;
    std::shared_ptr<FakeUserRepository> repository;
    std::unique_ptr<PreferencesStore> store;
    std::unique_ptr<ProviderContainer> container;
};

// A navigator that only records where it was sent; pushes and replacements are marked.
struct RecordingNavigator : RouteNavigator {
    QStringList went;
    QString at;
    void go(const QString& location) override { went << location; }
    void push(const QString& location) override { went << QStringLiteral("push ") + location; }
    void replace(const QString& location) override { went << QStringLiteral("replace ") + location; }
    bool canPop() const override { return false; }
    void pop() override {}
    QString location() const override { return at; }
};

} // namespace korvella::test
