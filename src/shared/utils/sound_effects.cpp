#include "shared/utils/sound_effects.h"

#include "core/log/log.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QMetaProperty>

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
    if (m_bubble || !m_loadFailure.isEmpty())
        return;
    using Create = QObject* (*)();
    const QString dir = QCoreApplication::applicationDirPath();
    Create create = nullptr;
    QString tried;
    for (const QString& path :
         {dir + QStringLiteral("/korvella_sound"), dir + QStringLiteral("/../bin/korvella_sound")}) {
        QLibrary library(path);
        create = reinterpret_cast<Create>(library.resolve("korvellaCreateSoundEffect"));
        if (create)
            break;
        tried = library.errorString();
    }
    if (!create) {
        m_loadFailure = QStringLiteral("the audio module could not be loaded: ") + tried;
        return;
    }
    m_bubble.reset(create());
    m_bubble->setProperty("volume", 0.5);
    m_bubble->setProperty("source", m_source);
}

void SoundEffectAudioService::playBubble() {
    // Left for later at start-up, the sound loads now if nothing loaded it yet and plays once it is ready.
    if (m_loading == Loading::onLoad)
        load();
    if (!m_loadFailure.isEmpty()) {
        logFailure(m_loadFailure);
        return;
    }
    if (!m_bubble) {
        logFailure(QStringLiteral("the sound was never loaded"));
        return;
    }
    // The effect's status enum, read by name: this library does not link the media module.
    const QMetaProperty status = m_bubble->metaObject()->property(m_bubble->metaObject()->indexOfProperty("status"));
    if (status.isValid() && status.isEnumType() &&
        status.read(m_bubble.get()).toInt() == status.enumerator().keyToValue("Error")) {
        logFailure(QStringLiteral("could not load ") + m_source.toString());
        return;
    }
    // While it is still loading, QSoundEffect plays it as soon as it is ready.
    QMetaObject::invokeMethod(m_bubble.get(), "play");
}

} // namespace korvella
