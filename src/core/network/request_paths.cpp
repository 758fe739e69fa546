#include "core/network/request_paths.h"

#include <QUrl>

namespace korvella {
namespace requestPaths {

bool isWriteMethod(const QString& method) {
    const QString upper = method.toUpper();
    return upper == QLatin1String("POST") || upper == QLatin1String("PUT") || upper == QLatin1String("DELETE") ||
           upper == QLatin1String("PATCH");
}

QString pathPart(const QString& path) {
    const QUrl url(path, QUrl::StrictMode);
    if (url.isValid()) {
        return url.path();
    }
    const qsizetype q = path.indexOf(QLatin1Char('?'));
    return q < 0 ? path : path.left(q);
}

bool matchesEntry(const QString& part, const QString& entry) {
    if (!entry.contains(QLatin1Char('*')))
        return part == entry ||
               (part.startsWith(entry) && part.size() > entry.size() && part[entry.size()] == QLatin1Char('/'));
    // Segment by segment: "*" takes one segment that is not empty, any other segment must be equal. A "*" inside
    // a segment is only itself.
    const QList<QStringView> want = QStringView(entry).split(QLatin1Char('/'));
    const QList<QStringView> have = QStringView(part).split(QLatin1Char('/'));
    if (have.size() < want.size())
        return false;
    for (qsizetype i = 0; i < want.size(); ++i) {
        if (want[i] == QLatin1String("*") ? have[i].isEmpty() : want[i] != have[i])
            return false;
    }
    return true;
}

bool matchesAny(const QString& path, const QStringList& entries) {
    // Decoding turns an escaped "/" inside an id into a segment break, so the path as written is tried too: an id
    // must not move a path out of a pattern.
    const QString part = pathPart(path);
    const qsizetype q = path.indexOf(QLatin1Char('?'));
    const QString written = q < 0 ? path : path.left(q);
    for (const QString& entry : entries) {
        if (matchesEntry(part, entry) || (written != part && matchesEntry(written, entry))) {
            return true;
        }
    }
    return false;
}

const QStringList& idempotencyExcluded() {
    static const QStringList list = {
        QStringLiteral("/auth/login"),
        QStringLiteral("/auth/register"),
        QStringLiteral("/auth/refresh"),
        QStringLiteral("/auth/logout"),
        QStringLiteral("/auth/forgot-password"),
        QStringLiteral("/health"),
        QStringLiteral("/chat"),
        QStringLiteral("/attachments"),
        QStringLiteral("/users/me/import"),
        QStringLiteral("/graph/clicks/batch"),
    };
    return list;
}

const QStringList& queueExcluded() {
    // A restore replaces what the user sees, so it happens while they watch or not at all.
    static const QStringList list = idempotencyExcluded() + QStringList{QStringLiteral("/graph/relationships"),
                                                                        QStringLiteral("/tasks/*/versions/*/restore"),
                                                                        QStringLiteral("/notes/*/versions/*/restore")};
    return list;
}

QString firstSegment(const QString& path) {
    QString rest = path;
    const qsizetype q = rest.indexOf(QLatin1Char('?'));
    if (q >= 0) {
        rest.truncate(q);
    }
    if (rest.startsWith(QLatin1Char('/'))) {
        rest.remove(0, 1);
    }
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    return slash < 0 ? rest : rest.left(slash);
}

namespace {
bool hasPasswordMember(const Json& value) {
    if (!value.is_object()) {
        return false;
    }
    for (const auto& [key, member] : value.items()) {
        if (QString::fromStdString(key).contains(QLatin1String("password"), Qt::CaseInsensitive)) {
            return true;
        }
    }
    return false;
}
} // namespace

bool carriesCredentials(const HttpRequest& request) {
    return request.data && hasPasswordMember(*request.data);
}

bool isQueueable(const HttpRequest& request) {
    if (!isWriteMethod(request.method) || !request.multipart.isEmpty() || matchesAny(request.path, queueExcluded())) {
        return false;
    }
    // Deleting the account must happen while the user watches, never later from a queue.
    if (request.method.toUpper() == QLatin1String("DELETE") && pathPart(request.path) == QLatin1String("/users/me")) {
        return false;
    }
    // Clearing the Looking Back history replayed later would wipe what the user saw restored after the failure.
    if (request.method.toUpper() == QLatin1String("DELETE") && pathPart(request.path) == QLatin1String("/memories")) {
        return false;
    }
    // Wiping what the assistant knows replayed later would also wipe what it learned since.
    if (request.method.toUpper() == QLatin1String("DELETE") &&
        pathPart(request.path) == QLatin1String("/knowledge/entities/all")) {
        return false;
    }
    // A revocation replayed later could end a session the user has signed in to again since.
    if (request.method.toUpper() == QLatin1String("DELETE") &&
        matchesAny(request.path, {QStringLiteral("/users/me/sessions")})) {
        return false;
    }
    return !carriesCredentials(request);
}

} // namespace requestPaths

QString queuedOperationName(const QString& path, const QString& method) {
    const QString upper = method.toUpper();
    QString prefix;
    if (upper == QLatin1String("POST")) {
        prefix = QStringLiteral("create_");
    } else if (upper == QLatin1String("PUT")) {
        prefix = QStringLiteral("update_");
    } else if (upper == QLatin1String("DELETE")) {
        prefix = QStringLiteral("delete_");
    } else if (upper == QLatin1String("PATCH")) {
        prefix = QStringLiteral("patch_");
    }
    return prefix + requestPaths::firstSegment(path);
}

} // namespace korvella
