/*
 * Turns link, backlink and suggestion models into the texts, offered actions and lists that the
 * connections views show. The functions are free and keep no state, so they can be called in any
 * order and again after each load. connectionsPanelRows sorts what has loaded into the panel's
 * lists; the others work on a single row or a stack count. Source kinds and relation types are
 * compared as exact strings.
 */
#include "features/connections/connection_rows.h"

#include "features/connections/link_presentation.h"

namespace korvella {

namespace {

bool isFeedbackRelation(const std::optional<QString>& relationType) {
    // An absent relation type fails the first test, so the optional is not dereferenced while
    // empty.
    return relationType &&
           (*relationType == QLatin1String("references") || *relationType == QLatin1String("similar_to"));
}

} // namespace

LinkRowActions linkRowActions(const LinkedEntity& link) {
    LinkRowActions actions;
    actions.remove = link.sourceKind() == QLatin1String("manual");
    actions.feedback = link.sourceKind() == QLatin1String("system") && isFeedbackRelation(link.relationType());
    return actions;
}

bool backlinkOffersFeedback(const Backlink& backlink) {
    return backlink.relationshipState() == QLatin1String("established") &&
           backlink.sourceKind() == QLatin1String("system") && isFeedbackRelation(backlink.relationType());
}

QString recurringSeriesText(qint64 stackCount) {
    if (stackCount < 2)
        return {};
    return QStringLiteral("Recurring series · %1 occurrences").arg(stackCount);
}

QString linkRowSubtitle(const LinkedEntity& link) {
    QString subtitle;
    if (link.sourceKind() == QLatin1String("manual")) {
        subtitle = QStringLiteral("You linked this");
    } else {
        // value_or replaces only an absent explanation: one that is present but empty stays empty.
        subtitle =
            link.explanation().value_or(relationshipPresentationFor(link.linkType(), link.relationType()).description);
        if (link.sourceKind() == QLatin1String("system")) {
            subtitle += link.feedbackVerdict() == QStringLiteral("confirmed")
                            ? QStringLiteral(" · Found by Korvella · confirmed by you")
                            : QStringLiteral(" · Found by Korvella");
        }
    }
    // Added last, so it precedes the manual text too: a manual link with a stack of 3 reads
    // "Recurring series · 3 occurrences · You linked this".
    if (link.stackCount() >= 2)
        subtitle = recurringSeriesText(link.stackCount()) + QStringLiteral(" · ") + subtitle;
    return subtitle;
}

QString backlinkExplanation(const Backlink& backlink) {
    return backlink.explanation().value_or(
        relationshipPresentationFor(backlink.linkType(), backlink.relationType()).description);
}

QString suggestionKindLine(const LinkedEntity& suggestion) {
    QString line = entityKindLabel(suggestion.entityType());
    if (suggestion.stackCount() >= 2)
        line += QStringLiteral(" series · %1").arg(suggestion.stackCount());
    return line;
}

ConnectionsPanelRows connectionsPanelRows(const std::optional<LinksPage>& page,
                                          const std::optional<QList<Backlink>>& backlinks,
                                          const std::optional<QList<LinkedEntity>>& suggestions) {
    ConnectionsPanelRows rows;
    rows.backlinks = backlinks.value_or(QList<Backlink>{});
    rows.suggestions = suggestions.value_or(QList<LinkedEntity>{});
    rows.hasMore = page && page->hasMore();
    QSet<QString> backlinkIds;
    // Until the backlinks load this set is empty, so a link that is also a backlink sits in linked
    // until a call made after they arrive.
    for (const Backlink& backlink : rows.backlinks)
        backlinkIds.insert(backlink.linkId());
    const QList<LinkedEntity> links = page ? page->links() : QList<LinkedEntity>{};
    for (const LinkedEntity& link : links) {
        // Tested first, so a structural link keeps its row even when its id is among the
        // backlinks.
        if (link.sourceKind() == QLatin1String("structural"))
            rows.structural.append(link);
        else if (!backlinkIds.contains(link.id()))
            rows.linked.append(link);
    }
    // A list that has not loaded keeps this false, and so does a page without links that still has
    // more to fetch.
    rows.empty = page && backlinks && suggestions && rows.suggestions.isEmpty() && links.isEmpty() && !rows.hasMore &&
                 backlinkIds.isEmpty();
    return rows;
}

FeedbackTarget feedbackTargetForLink(const LinkedEntity& link, const QString& kind, const QString& id) {
    return FeedbackTarget{link.id(), kind, id, link.entityType(), link.entityId(), link.title()};
}

FeedbackTarget feedbackTargetForBacklink(const Backlink& backlink, const QString& kind, const QString& id) {
    // The backlink's source goes first and the shown item second, the reverse of the order in
    // feedbackTargetForLink.
    return FeedbackTarget{backlink.linkId(), backlink.sourceType(), backlink.sourceId(), kind, id, backlink.title()};
}

} // namespace korvella
