#pragma once

#include "core/services/desktop_services.h"

#include <QPointer>
#include <QUrl>

#include <memory>

class QObject;

namespace korvella {

// The app's sound effects through QSoundEffect (WAV only), made by the module "korvella_sound" beside the executable
// (or in the build's bin/ folder), so the media libraries load only with the sound. initialize (or load) loads the
// completion sound once; where it cannot play (no module, no sound server, a broken file) playing logs
// "[AudioService] Audio playback failed: " and the reason.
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
    std::unique_ptr<QObject> m_bubble; // a QSoundEffect
    QString m_loadFailure;
};

} // namespace korvella
