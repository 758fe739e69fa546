#pragma once

#include "core/services/desktop_services.h"

#include <QPointer>
#include <QUrl>

#include <memory>

class QObject;

namespace korvella {

// The app's sound effects through QSoundEffect (WAV only), made by the module "korvella_sound" beside the executable
// (or in the build's bin/ folder), so the media libraries load only with the sound. initialize (or load) loads the
// sounds once, at volume 0.3; where they cannot play (no module, no sound server, a broken file) playing logs
// "[AudioService] Audio playback failed: " and the reason.
class SoundEffectAudioService final : public AudioService {
public:
    // The bundled completion sound, and the goal sound played in the goal celebration.
    static QUrl bubbleSource();
    static QUrl goalSource();
    static constexpr double volume = 0.3;

    // Loading the sound starts the platform's audio backend, which the first frame does not need.
    enum class Loading { atInitialize, onLoad };

    explicit SoundEffectAudioService(QUrl bubble = bubbleSource(), Loading loading = Loading::atInitialize);
    ~SoundEffectAudioService() override;

    QCoro::Task<> initialize() override;
    void load() override;
    void playBubble() override;
    // The goal sound, or the bubble when there is none.
    void playGoalComplete() override;
    // Off: nothing plays and no player is made.
    void setEnabled(bool enabled) override { m_enabled = enabled; }
    bool enabled() const { return m_enabled; }
    // Drops the players; nothing plays afterwards.
    QCoro::Task<> dispose() override;
    bool hasPlayer() const { return m_bubble != nullptr; }

private:
    void play(QObject* effect, const QUrl& source);

    enum class Phase { created, initialized, disposed };

    QUrl m_source;
    QUrl m_goalSource;
    Loading m_loading;
    Phase m_phase = Phase::created;
    bool m_enabled = true;
    std::unique_ptr<QObject> m_bubble; // a QSoundEffect
    std::unique_ptr<QObject> m_goal;   // a QSoundEffect; none without a bundled goal sound
    QString m_loadFailure;
};

} // namespace korvella
