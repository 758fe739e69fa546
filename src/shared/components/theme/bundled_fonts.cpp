/*
 * Loads the fonts embedded in the resources into Qt's font database and maps the family names used
 * in the code onto them. The three public functions read one shared Registration, so whichever is
 * called first does the loading. QFontDatabase needs a QGuiApplication, so that must exist before
 * the first call.
 */
#include "shared/components/theme/bundled_fonts.h"

#include "core/log/log.h"

#include <QDirIterator>
#include <QFont>
#include <QFontDatabase>
#include <QResource>

namespace korvella {

namespace {

// The bytes of a bundled font: where it lies in the mapped executable when stored uncompressed (nothing is copied),
// else read out of the resource.
QByteArray fontData(const QString& path) {
    const QResource resource(path);
    if (resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression)
        return QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()), qsizetype(resource.size()));
    return resource.uncompressedData();
}

// The outcome of the one load. iconFamily keeps its default name when no icon file loads, while
// iconData stays empty.
struct Registration {
    bool ok = true;
    QString iconFamily = QStringLiteral("Material Icons");
    QByteArray iconData;
};

Registration doRegister() {
    Registration r;
    QString textFamily;
    QDirIterator it(QStringLiteral(":/korvella/fonts"), {QStringLiteral("*.ttf")}, QDir::Files,
                    QDirIterator::Subdirectories);
    int loaded = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        const QByteArray data = fontData(path);
        const int id = QFontDatabase::addApplicationFontFromData(data);
        // One bad file makes the overall result false but does not stop the others from loading.
        if (id < 0) {
            logLine(QStringLiteral("[Fonts] Could not load bundled font ") + path);
            r.ok = false;
            continue;
        }
        ++loaded;
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (families.isEmpty())
            continue;
        // Icon files are told apart by their path; the first family found in the remaining files
        // becomes the text family.
        if (path.contains(QLatin1String("MaterialIcons"))) {
            r.iconFamily = families.first();
            r.iconData = data;
        } else if (textFamily.isEmpty())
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
    // The static runs doRegister once, even with concurrent first calls. A failure is kept as well
    // and not retried.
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

QByteArray iconFontData() {
    return registration().iconData;
}

} // namespace korvella
