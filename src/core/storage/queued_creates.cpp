#include "core/storage/queued_creates.h"

namespace korvella {

std::optional<QString> queuedCreateId(const QueuedOperation& operation, const QString& collectionPath) {
    if (operation.method.compare(QLatin1String("POST"), Qt::CaseInsensitive) != 0 || !operation.data ||
        !operation.data->is_object())
        return std::nullopt;
    QStringView path(operation.endpoint);
    if (const qsizetype query = path.indexOf(QLatin1Char('?')); query >= 0)
        path = path.left(query);
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    if (path != collectionPath)
        return std::nullopt;
    const auto id = operation.data->find("id");
    if (id == operation.data->end() || !id->is_string())
        return std::nullopt;
    const QString text = QString::fromStdString(id->get<std::string>());
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

QSet<QString> queuedCreateIds(const QList<QueuedOperation>& operations, const QString& collectionPath) {
    QSet<QString> ids;
    for (const QueuedOperation& operation : operations)
        if (auto id = queuedCreateId(operation, collectionPath))
            ids.insert(*id);
    return ids;
}

} // namespace korvella
