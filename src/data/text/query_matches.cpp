#include "data/text/query_matches.h"

namespace korvella {

QList<TextSpan> queryOccurrences(const QString& text, const QString& query) {
    QList<TextSpan> spans;
    if (query.isEmpty())
        return spans;
    for (qsizetype at = text.indexOf(query, 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(query, at + query.size(), Qt::CaseInsensitive))
        spans.push_back({int(at), int(at + query.size())});
    return spans;
}

} // namespace korvella
