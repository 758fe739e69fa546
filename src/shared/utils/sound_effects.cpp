#include "shared/utils/sound_effects.h"

#include "core/log/log.h"

#include <QCoreApplication>
#include <QFile>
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

QUrl SoundEffectAudioService::goalSource() {
    return QUrl(QStringLiteral("qrc:/korvella/sounds/goal_complete.wav"));
}

SoundEffectAudioService::SoundEffectAudioService(QUrl bubble, Loading loading)
    : m_source(std::move(bubble))
    , m_goalSource(goalSource())
    , m_loading(loading) {}

SoundEffectAudioService::~SoundEffectAudioService() = default;

QCoro::Task<> SoundEffectAudioService::initialize() {
    if (m_phase == Phase::disposed)
        co_return;
    m_phase = Phase::initialized;
    if (m_loading == Loading::atInitialize && m_enabled)
        load();
    co_return;
}

void SoundEffectAudioService::load() {
    if (m_phase == Phase::disposed || !m_enabled || m_bubble || !m_loadFailure.isEmpty())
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
    m_bubble->setProperty("volume", volume);
    m_bubble->setProperty("source", m_source);
    const QString goalFile = m_goalSource.scheme() == QLatin1String("qrc") ? QLatin1Char(':') + m_goalSource.path()
                                                                           : m_goalSource.toLocalFile();
    if (QFile::exists(goalFile)) {
        m_goal.reset(create());
        m_goal->setProperty("volume", volume);
        m_goal->setProperty("source", m_goalSource);
    }
}

void SoundEffectAudioService::playBubble() {
    play(m_bubble.get(), m_source);
}

void SoundEffectAudioService::playGoalComplete() {
    if (m_phase == Phase::initialized && m_enabled && m_loading == Loading::onLoad)
        load();
    if (m_goal) {
        play(m_goal.get(), m_goalSource);
    } else {
        playBubble();
    }
}

QCoro::Task<> SoundEffectAudioService::dispose() {
    m_phase = Phase::disposed;
    m_bubble.reset();
    m_goal.reset();
    co_return;
}

void SoundEffectAudioService::play(QObject* effect, const QUrl& source) {
    if (m_phase == Phase::disposed || !m_enabled)
        return;
    if (m_phase == Phase::created) {
        logFailure(QStringLiteral("the sound was never loaded"));
        return;
    }
    // Left for later at start-up, the sound loads now if nothing loaded it yet and plays once it is ready.
    if (m_loading == Loading::onLoad) {
        load();
        if (!effect)
            effect = source == m_goalSource ? m_goal.get() : m_bubble.get();
    }
    if (!m_loadFailure.isEmpty()) {
        logFailure(m_loadFailure);
        return;
    }
    if (!effect) {
        logFailure(QStringLiteral("the sound was never loaded"));
        return;
    }
    // The effect's status enum, read by name: this library does not link the media module.
    const QMetaProperty status = effect->metaObject()->property(effect->metaObject()->indexOfProperty("status"));
    if (status.isValid() && status.isEnumType() &&
        status.read(effect).toInt() == status.enumerator().keyToValue("Error")) {
        logFailure(QStringLiteral("could not load ") + source.toString());
        return;
    }
    // While it is still loading, QSoundEffect plays it as soon as it is ready.
    QMetaObject::invokeMethod(effect, "play");
}

} // namespace korvella
