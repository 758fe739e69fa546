#include "shared/utils/sound_effects.h"
#include "support/log_capture.h"
#include "support/run_sync.h"

#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

namespace korvella {
namespace {

const QString kFailure = QStringLiteral("[AudioService] Audio playback failed: ");

// Playing is never an error the caller sees: a sound that cannot play is logged and skipped.
TEST(SoundEffects, ASoundThatCannotPlayIsLoggedNotThrown) {
    test::ScopedLogCapture log;
    SoundEffectAudioService neverLoaded;
    neverLoaded.playBubble();
    EXPECT_TRUE(log.containsPart(kFailure + QStringLiteral("the sound was never loaded")));

    log.clear();
    SoundEffectAudioService missing(QUrl::fromLocalFile(QStringLiteral("/nonexistent/bubble.wav")));
    runSync(missing.initialize());
    // Loading runs on its own; once it has given up, playing says why.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            missing.playBubble();
            return log.containsPart(kFailure);
        },
        3000));
    EXPECT_TRUE(log.containsPart(QStringLiteral("/nonexistent/bubble.wav")));
}

TEST(SoundEffects, TheBundledSoundLoads) {
    test::ScopedLogCapture log;
    SoundEffectAudioService audio;
    runSync(audio.initialize());
    QTest::qWait(300);
    audio.playBubble();
    // Neither the module beside the executable nor the sound failed to load.
    EXPECT_FALSE(log.containsPart(kFailure));
}

TEST(SoundEffects, TheBundledSoundIsAWaveFile) {
    QFile file(QStringLiteral(":/korvella/sounds/bubble_button.wav"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray head = file.read(12);
    EXPECT_EQ(head.left(4), QByteArray("RIFF"));
    EXPECT_EQ(head.mid(8, 4), QByteArray("WAVE"));
}

} // namespace
} // namespace korvella

namespace korvella {
namespace {

// Start-up leaves the audio backend for after the first frame: initialize() then loads nothing, and a sound played
// before load() loads it on the spot instead of being lost.
TEST(SoundEffects, LoadingOnRequestWaitsForLoadOrTheFirstSound) {
    for (const bool loadFirst : {true, false}) {
        test::ScopedLogCapture log;
        SoundEffectAudioService audio(SoundEffectAudioService::bubbleSource(),
                                      SoundEffectAudioService::Loading::onLoad);
        runSync(audio.initialize());
        if (loadFirst)
            audio.load();
        audio.playBubble();
        QTest::qWait(300);
        audio.playBubble();
        EXPECT_FALSE(log.containsPart(kFailure)) << (loadFirst ? "loaded first" : "played first");
    }
}

} // namespace
} // namespace korvella

namespace korvella {
namespace {

// The completion-sound switch and the quit: off makes no player at all, and after dispose nothing plays or logs.
TEST(SoundEffects, OffAndDisposedPlayNothing) {
    test::ScopedLogCapture log;
    SoundEffectAudioService off;
    off.setEnabled(false);
    runSync(off.initialize());
    off.playBubble();
    off.playGoalComplete();
    EXPECT_FALSE(off.hasPlayer());

    SoundEffectAudioService disposed;
    runSync(disposed.initialize());
    EXPECT_TRUE(disposed.hasPlayer());
    runSync(disposed.dispose());
    EXPECT_FALSE(disposed.hasPlayer());
    disposed.playBubble();
    disposed.playGoalComplete();
    runSync(disposed.initialize());
    EXPECT_FALSE(disposed.hasPlayer());
    EXPECT_FALSE(log.containsPart(kFailure));
}

TEST(SoundEffects, TheGoalSoundIsBundledAsAWaveFile) {
    QFile file(QStringLiteral(":/korvella/sounds/goal_complete.wav"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray head = file.read(12);
    EXPECT_EQ(head.left(4), QByteArray("RIFF"));
    EXPECT_EQ(head.mid(8, 4), QByteArray("WAVE"));
}

} // namespace
} // namespace korvella
