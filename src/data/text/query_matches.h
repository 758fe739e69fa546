#pragma once

#include "data/text/text_span.h"

#include <QList>
#include <QString>

namespace korvella {

// Every occurrence of query in text whatever the case of either, left to right without overlaps, as offsets
// into text itself (never into a lower-cased copy, whose length can differ). None for an empty query.
QList<TextSpan> queryOccurrences(const QString& text, const QString& query);

} // namespace korvella
