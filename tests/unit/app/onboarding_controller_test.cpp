/*
 * Tests how the onboarding answer is put together from a per-user flag in the local store and the
 * sidebar_config entry held by a fake user repository. The cases prepare store and repository on a
 * ShellContainer, then wait for the controller's future and compare completion and user id
 * together. Work that goes on after the answer shows only once the event loop has run, so the
 * cases that look at it call settle() first.
 */
#include "data/preferences/synced_preference.h"
#include "features/onboarding/onboarding_controller.h"
#include "support/log_capture.h"
#include "support/run_sync.h"
#include "support/shell_fakes.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace korvella {
namespace {

OnboardingState decide(test::ShellContainer& s) {
    return runSync(s.container->future(onboardingControllerProvider));
}

// Pumps events for 20 ms of real time, because decide() waits for the answer only and gives no
// handle on work still running behind it.
void settle() {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 20)
        QCoreApplication::processEvents();
}

TEST(OnboardingController, AServerCompletionWritesTheMirror) {
    test::ShellContainer s;
    s.repository->stored = Json{{"sidebar_config", {{"onboarding_completed", true}}}};
    EXPECT_EQ(decide(s), (OnboardingState{true, QStringLiteral("u1")}));
    EXPECT_EQ(s.repository->gets, 1);
    EXPECT_EQ(s.store->getBool(QStringLiteral("onboarding_completed_u1")), true);
}

TEST(OnboardingController, TheMirrorAnswersAtOnceAndRepairsTheServerCopy) {
    test::ShellContainer s;
    s.store->setBool(QStringLiteral("onboarding_completed_u1"), true);
    test::ScopedLogCapture log;
    EXPECT_EQ(decide(s), (OnboardingState{true, QStringLiteral("u1")}));
    EXPECT_TRUE(log.contains(QStringLiteral("OnboardingController: resolved from local mirror")));
    // The repairing write is not part of the future that decide() waits for, so the put is counted
    // only after the loop has run.
    settle();
    ASSERT_EQ(s.repository->puts.size(), 1u);
    EXPECT_EQ(s.repository->puts[0], (Json{{"sidebar_config", {{"onboarding_completed", true}}}}));
}

TEST(OnboardingController, ItsServerCheckSharesTheStartsReadOfThePreferences) {
    test::ShellContainer s;
    s.store->setBool(QStringLiteral("onboarding_completed_u1"), true);
    s.repository->stored = Json{{"sidebar_config", {{"onboarding_completed", true}}}};
    decide(s);
    settle();
    // A synced preference loading next takes the same answer.
    auto loading = s.container->read(sharedPreferenceFetchProvider)
                       ->fetch(PreferenceEndpoint::preferenceMap, SharedPreferenceFetch::nextAsker());
    runSync(std::move(loading));
    // One get covers both the controller's check and the fetch above; a count of 2 would mean they
    // no longer share the read.
    EXPECT_EQ(s.repository->gets, 1);
    // The server already agrees with the mirror, so there is nothing to repair.
    EXPECT_TRUE(s.repository->puts.empty());
}

TEST(OnboardingController, AnUnreachableServerSkipsTheWelcomePage) {
    test::ShellContainer s;
    s.repository->getFails = true;
    test::ScopedLogCapture log;
    // With no mirror and a failed read the answer is completed, so an offline user is not sent to
    // onboarding.
    EXPECT_EQ(decide(s), (OnboardingState{true, QStringLiteral("u1")}));
    EXPECT_TRUE(log.containsPart(QStringLiteral("OnboardingController: load failed: ")));
}

TEST(OnboardingController, EachUserHasTheirOwnMirrorAndCompletionStaysOffline) {
    test::ShellContainer s(QStringLiteral("u2"));
    // This flag belongs to u1 while u2 is signed in; a key without the user id would turn the
    // expected false into true.
    s.store->setBool(QStringLiteral("onboarding_completed_u1"), true);
    s.repository->stored = Json{{"sidebar_config", Json::object()}};
    EXPECT_EQ(decide(s), (OnboardingState{false, QStringLiteral("u2")}));
    // The put fails on purpose: state and mirror must still say completed afterwards, with the
    // failure only logged.
    s.repository->putOutcomes = {test::FakeUserRepository::Outcome::fail};
    test::ScopedLogCapture log;
    runSync(s.container->read(onboardingControllerProvider.notifier()).complete());
    EXPECT_EQ(s.container->read(onboardingControllerProvider).valuePtr()->completed, true);
    EXPECT_EQ(s.store->getBool(QStringLiteral("onboarding_completed_u2")), true);
    EXPECT_TRUE(log.containsPart(QStringLiteral("OnboardingController: server sync failed: ")));
}

TEST(OnboardingController, SignedOutGivesNotCompletedWithoutAUser) {
    test::ShellContainer s{QString()};
    EXPECT_EQ(decide(s), (OnboardingState{false, QString()}));
    EXPECT_EQ(s.repository->gets, 0);
}

} // namespace
} // namespace korvella
