#include "shared/components/theme/bundled_fonts.h"

#include "core/log/log.h"

#include <QDirIterator>
#include <QFont>
#include <QFontDatabase>
#include <QResource>

namespace korvella {

namespace {

// A font stored uncompressed is handed over where it lies in the mapped executable, so nothing is copied.
int addFont(const QString& path) {
    const QResource resource(path);
    if (resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression)
        return QFontDatabase::addApplicationFontFromData(
            QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()), qsizetype(resource.size())));
    return QFontDatabase::addApplicationFont(path);
}

struct Registration {
    bool ok = true;
    QString iconFamily = QStringLiteral("Material Icons");
};

Registration doRegister() {
    Registration r;
    QString textFamily;
    QDirIterator it(QStringLiteral(":/korvella/fonts"), {QStringLiteral("*.ttf")}, QDir::Files,
                    QDirIterator::Subdirectories);
    int loaded = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        const int id = addFont(path);
        if (id < 0) {
            logLine(QStringLiteral("[Fonts] Could not load bundled font ") + path);
            r.ok = false;
            continue;
        }
        ++loaded;
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (families.isEmpty())
            continue;
        if (path.contains(QLatin1String("MaterialIcons")))
            r.iconFamily = families.first();
        else if (textFamily.isEmpty())
            textFamily = families.first();
    }
    if (loaded == 0) {
        logLine(QStringLiteral("[Fonts] No bundled fonts found in the resources"));
        r.ok = false;
    }
    // The code names the design's families; these are the bundled stand-ins.
    QFont::insertSubstitution(QStringLiteral("Satoshi"), textFamily.isEmpty() ? QStringLiteral("Manrope") : textFamily);
    QFont::insertSubstitution(QStringLiteral("MaterialIcons"), r.iconFamily);
    return r;
}

const Registration& registration() {
    static const Registration r = doRegister();
    return r;
}

} // namespace

bool registerBundledFonts() {
    return registration().ok;
}

QString iconFontFamily() {
    return registration().iconFamily;
}

} // namespace korvella
