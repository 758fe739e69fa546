#pragma once

#include "data/text/mention_markup.h"

#include <QList>
#include <QString>

namespace korvella {

// A stretch of the typed title that recognised words cover; offsets in UTF-16 code units, `end` exclusive.
struct TitleCut {
    int start = 0;
    int end = 0;
};

// The title left once the given stretches are taken out (merged where they touch or overlap), white-space runs
// folded to one space and the ends trimmed; when nothing is left, the trimmed text. The links picked in the typed
// text are moved to where their words land in that title; a link whose words were cut into, or whose words no
// longer read the same, is dropped rather than placed on other words.
struct CleanedTitle {
    QString text;
    QList<MentionToken> links;
};
CleanedTitle cleanTitle(const QString& typed, const QList<TitleCut>& cuts, const QList<MentionToken>& links);

} // namespace korvella
