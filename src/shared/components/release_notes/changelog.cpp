/*
 * Reduces a changelog to the part worth showing and loads the bundled copy from the Qt resources.
 * The two functions are independent: the loader returns the whole file, and a caller passes it to
 * the parser for the shortened form.
 */
#include "shared/components/release_notes/changelog.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <mutex>
#include <stdexcept>

namespace korvella {

QString parseChangelog(const QString& text) {
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    // The digit is required, so a leading "## [Unreleased]" section is passed over and "##
    // [1.4.0]" starts the result.
    static const QRegularExpression versionHeading(QStringLiteral("^## \\[\\d"));
    static const QRegularExpression linkReference(QStringLiteral("^\\[[^\\]]+\\]:\\s+https?://"));
    const QStringList lines = text.split(lineBreak);
    qsizetype first = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (versionHeading.match(lines[i]).hasMatch()) {
            first = i;
            break;
        }
    }
    if (first < 0)
        return {};
    QStringList kept;
    for (qsizetype i = first; i < lines.size(); ++i) {
        if (!linkReference.match(lines[i]).hasMatch())
            kept.push_back(lines[i]);
    }
    return kept.join(QLatin1Char('\n')).trimmed();
}

QString bundledChangelogText() {
    static std::mutex guard;
    // Filled only after the file opens, so a call that throws leaves it empty and the next call
    // tries again.
    static std::optional<QString> kept;
    std::lock_guard lock(guard);
    if (kept)
        return *kept;
    QFile file(QStringLiteral(":/korvella/CHANGELOG.md"));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(("CHANGELOG.md: " + file.errorString()).toStdString());
    kept = QString::fromUtf8(file.readAll());
    return *kept;
}

} // namespace korvella
