// The audio backend as a module of its own: the application loads it after its first frame, so the media
// libraries and the sound server's client are not mapped and bound at every start. It makes one object; the
// application drives it through its properties and slots (volume, source, status, play).
#include <QSoundEffect>

extern "C" Q_DECL_EXPORT QObject* korvellaCreateSoundEffect() {
    return new QSoundEffect();
}
