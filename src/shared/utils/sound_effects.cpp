#include "shared/utils/sound_effects.h"

#include "core/log/log.h"

#include <QSoundEffect>

namespace korvella {

namespace {
void logFailure(const QString& reason) {
    logLine(QStringLiteral("[AudioService] Audio playback failed: ") + reason);
}
} // namespace

QUrl SoundEffectAudioService::bubbleSource() {
    return QUrl(QStringLiteral("qrc:/korvella/sounds/bubble_button.wav"));
}

SoundEffectAudioService::SoundEffectAudioService(QUrl bubble, Loading loading)
    : m_source(std::move(bubble))
    , m_loading(loading) {}

SoundEffectAudioService::~SoundEffectAudioService() = default;

QCoro::Task<> SoundEffectAudioService::initialize() {
    if (m_loading == Loading::atInitialize)
        load();
    co_return;
}

void SoundEffectAudioService::load() {
    if (m_bubble)
        return;
    m_bubble = std::make_unique<QSoundEffect>();
    m_bubble->setVolume(0.5);
    m_bubble->setSource(m_source);
}

void SoundEffectAudioService::playBubble() {
    if (!m_bubble) {
        logFailure(QStringLiteral("the sound was never loaded"));
        return;
    }
    if (m_bubble->status() == QSoundEffect::Error) {
        logFailure(QStringLiteral("could not load ") + m_source.toString());
        return;
    }
    // While it is still loading, QSoundEffect plays it as soon as it is ready.
    m_bubble->play();
}

} // namespace korvella
