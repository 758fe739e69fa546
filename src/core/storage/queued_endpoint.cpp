#include "core/storage/queued_endpoint.h"

#include <QUrl>

namespace korvella {

bool isServerPath(const QString& endpoint) {
    if (endpoint.size() < 2 || endpoint.front() != QLatin1Char('/') || endpoint.at(1) == QLatin1Char('/')) {
        return endpoint == QLatin1String("/");
    }
    for (const QChar c : endpoint) {
        if (c == QLatin1Char('\\') || c.category() == QChar::Other_Control) {
            return false;
        }
    }
    // Dot segments, also written with percent escapes, which the URL may decode on its way.
    qsizetype end = endpoint.indexOf(QLatin1Char('?'));
    const qsizetype fragment = endpoint.indexOf(QLatin1Char('#'));
    if (end < 0 || (fragment >= 0 && fragment < end)) {
        end = fragment;
    }
    const QString path = QUrl::fromPercentEncoding(endpoint.left(end < 0 ? endpoint.size() : end).toUtf8());
    for (const QStringView segment : QStringView(path).split(QLatin1Char('/'))) {
        if (segment == QLatin1String(".") || segment == QLatin1String("..")) {
            return false;
        }
    }
    return true;
}

} // namespace korvella
