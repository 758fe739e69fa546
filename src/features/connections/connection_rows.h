#pragma once

#include "data/models/link.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace korvella {

// What a row of the connections views offers besides opening its item. The views call these; they keep no
// rule of their own.
struct LinkRowActions {
    bool remove = false;   // "Remove connection": manual links only
    bool feedback = false; // the feedback menu: system links of relation "references" or "similar_to"
    friend bool operator==(const LinkRowActions&, const LinkRowActions&) = default;
};
LinkRowActions linkRowActions(const LinkedEntity& link);
// Established system backlinks of relation "references" or "similar_to".
bool backlinkOffersFeedback(const Backlink& backlink);

// "Recurring series · <n> occurrences" when the stack count is 2 or more, else empty.
QString recurringSeriesText(qint64 stackCount);
// A link row's subtitle: the explanation or the relation's description; "You linked this" for a manual link;
// " · Found by Korvella" (" · confirmed by you" after a confirmation) appended for a system link; prefixed
// with the series text and " · " for a stack of 2 or more.
QString linkRowSubtitle(const LinkedEntity& link);
// A backlink's explanation, or its relation's description when it has none.
QString backlinkExplanation(const Backlink& backlink);
// A suggestion's kind line: the kind's label, with " series · <n>" for a stack of 2 or more.
QString suggestionKindLine(const LinkedEntity& suggestion);

// The connections panel's lists, from what has loaded (none while a list loads or failed).
struct ConnectionsPanelRows {
    QList<LinkedEntity> linked;     // not structural and not also a backlink, server order
    QList<LinkedEntity> structural; // server order
    QList<LinkedEntity> suggestions;
    QList<Backlink> backlinks;
    bool hasMore = false;
    bool empty = false; // all three loaded, and nothing in any of them
};
ConnectionsPanelRows connectionsPanelRows(const std::optional<LinksPage>& page,
                                          const std::optional<QList<Backlink>>& backlinks,
                                          const std::optional<QList<LinkedEntity>>& suggestions);

// The FeedbackTarget of a link shown on (kind, id), and of a backlink shown there.
FeedbackTarget feedbackTargetForLink(const LinkedEntity& link, const QString& kind, const QString& id);
FeedbackTarget feedbackTargetForBacklink(const Backlink& backlink, const QString& kind, const QString& id);

} // namespace korvella
