#pragma once

#include "core/services/desktop_services.h"

#include <QUrl>

#include <memory>

class QSoundEffect;

namespace korvella {

// The app's sound effects through QSoundEffect (WAV only). initialize loads the completion sound once; where it
// cannot play (no sound server, a broken file) playing logs "[AudioService] Audio playback failed: " and the reason.
class SoundEffectAudioService final : public AudioService {
public:
    // The bundled completion sound.
    static QUrl bubbleSource();

    // Loading the sound starts the platform's audio backend, which the first frame does not need.
    enum class Loading { atInitialize, onLoad };

    explicit SoundEffectAudioService(QUrl bubble = bubbleSource(), Loading loading = Loading::atInitialize);
    ~SoundEffectAudioService() override;

    QCoro::Task<> initialize() override;
    void load() override;
    void playBubble() override;

private:
    QUrl m_source;
    Loading m_loading;
    std::unique_ptr<QSoundEffect> m_bubble;
};

} // namespace korvella
