/*
 * Answers link and alias calls in tests from public fields that the test fills in. A call is first
 * noted in `calls`; a write then waits on `held` if `holdWrites` is set, and only after that goes
 * through endFakeLinkWrite, which either throws or lets it finish. Since the outcome is read after
 * the wait, a test can inspect the state in between and still decide how the write ends. Lists are
 * looked up by a "kind:id" key, so test data has to be stored under that same form.
 */
#pragma once

#include "core/network/api_error.h"
#include "data/repositories/alias_repository.h"
#include "data/repositories/link_repository.h"
#include "support/pending_result.h"

#include <QMap>
#include <QStringList>

#include <memory>
#include <utility>

namespace korvella::test {

// How a scripted write ends.
enum class FakeLinkOutcome { succeed, queued, fail };

// Returns normally for `succeed` and throws otherwise: a queued write has the message
// OFFLINE_QUEUED and is given no status, a refused one has status 500. The writes below call it
// before they build an answer or change a list, so a write that throws leaves the stored lists as
// they were.
inline void endFakeLinkWrite(FakeLinkOutcome outcome) {
    if (outcome == FakeLinkOutcome::queued)
        throw ApiError(QStringLiteral("OFFLINE_QUEUED"));
    if (outcome == FakeLinkOutcome::fail)
        throw ApiError(QStringLiteral("The server refused"), 500);
}

// The linked item's id is derived from the link's own: "l1" gives the entity id "n-l1", so a test
// that mixes up the two ids fails visibly.
inline LinkedEntity linkedEntity(const QString& id, const QString& title = QStringLiteral("Linked"),
                                 const QString& sourceKind = QStringLiteral("manual"),
                                 std::optional<QString> relationType = std::nullopt) {
    LinkedEntity::Fields f;
    f.id = id;
    f.entityType = QStringLiteral("note");
    f.entityId = QStringLiteral("n-") + id;
    f.title = title;
    f.sourceKind = sourceKind;
    f.relationType = std::move(relationType);
    f.relationshipState = QStringLiteral("established");
    return LinkedEntity(std::move(f));
}

// Keeps order and repeats, so comparing the result checks the order of the links too.
inline QStringList linkIds(const QList<LinkedEntity>& links) {
    QStringList ids;
    for (const LinkedEntity& link : links)
        ids << link.id();
    return ids;
}

// Link calls without a server: per-item pages, suggestions and backlinks; every call is noted in `calls`
// ("links task:t1", "create task:t1>note:n1", "delete l1", "feedback l1 rejected"), writes end as `outcome` says
// and wait for `held` while `holdWrites` is set.
class FakeLinkRepository final : public LinkRepository {
public:
    FakeLinkRepository()
        : LinkRepository(nullptr) {}

    QCoro::Task<LinksPage> getEntityLinks(QString kind, QString id, std::shared_ptr<CancelToken>) override {
        calls << QStringLiteral("links ") + kind + QLatin1Char(':') + id;
        // Comes after the note in `calls`, so a failed load is still counted as a call.
        // Suggestions, backlinks and counts don't look at this flag.
        if (failLoads)
            throw ApiError(QStringLiteral("Server error"), 500);
        // An item without an entry in `pages` gets an empty page, not an error, and `hasMore` is
        // false so that no caller asks for a second page.
        LinksPage page({.links = pages.value(kind + QLatin1Char(':') + id), .hasMore = false});
        co_return page;
    }
    QCoro::Task<QList<LinkedEntity>> getSuggestions(QString kind, QString id, std::shared_ptr<CancelToken>) override {
        calls << QStringLiteral("suggestions ") + kind + QLatin1Char(':') + id;
        QList<LinkedEntity> answer = suggestions.value(kind + QLatin1Char(':') + id);
        co_return answer;
    }
    QCoro::Task<QList<Backlink>> getBacklinks(QString kind, QString id, std::shared_ptr<CancelToken>) override {
        calls << QStringLiteral("backlinks ") + kind + QLatin1Char(':') + id;
        co_return QList<Backlink>{};
    }
    QCoro::Task<qint64> getSuggestionsCount(QString kind, QString id, std::shared_ptr<CancelToken>) override {
        calls << QStringLiteral("count ") + kind + QLatin1Char(':') + id;
        // Counted from the list that getSuggestions answers from, so the two agree as long as the
        // test leaves `suggestions` alone in between.
        co_return suggestions.value(kind + QLatin1Char(':') + id).size();
    }
    // Echoes the request back as a link with the fixed id "l-new". `pages` is not touched, so a
    // later getEntityLinks shows the new link only if the test has put it there; deleteLink
    // likewise leaves the pages as they are.
    QCoro::Task<EntityLink> createLink(CreateLinkRequest request, std::shared_ptr<CancelToken>) override {
        calls << QStringLiteral("create ") + request.sourceType() + QLatin1Char(':') + request.sourceId() +
                     QLatin1Char('>') + request.targetType() + QLatin1Char(':') + request.targetId();
        // The flag is read once, on the way in. Clearing it later lets new writes pass but does
        // not release one already waiting here; that takes `held`.
        if (holdWrites)
            co_await held.wait();
        endFakeLinkWrite(outcome);
        EntityLink link({.id = QStringLiteral("l-new"),
                         .sourceType = request.sourceType(),
                         .sourceId = request.sourceId(),
                         .targetType = request.targetType(),
                         .targetId = request.targetId(),
                         .linkType = request.linkType(),
                         .createdAt = DateTime::utc(2026, 5, 1)});
        co_return link;
    }
    QCoro::Task<> deleteLink(QString linkId, std::shared_ptr<CancelToken>) override {
        calls << QStringLiteral("delete ") + linkId;
        if (holdWrites)
            co_await held.wait();
        endFakeLinkWrite(outcome);
    }
    QCoro::Task<RelationshipFeedbackResult> relationshipFeedback(QString linkId, RelationshipVerdict verdict,
                                                                 std::shared_ptr<CancelToken>) override {
        calls << QStringLiteral("feedback ") + linkId + QLatin1Char(' ') + relationshipVerdictName(verdict);
        if (holdWrites)
            co_await held.wait();
        // Scripted feedback outcomes are used up first, then `outcome` applies. With {fail,
        // succeed} the first call throws, the second passes and the third follows `outcome`. The
        // entry is taken after the wait, so held calls draw from the list in the order they
        // resume.
        endFakeLinkWrite(feedbackOutcomes.isEmpty() ? outcome : feedbackOutcomes.takeFirst());
        RelationshipFeedbackResult result(
            {.relationshipState = std::nullopt, .verdict = std::nullopt, .applied = true});
        co_return result;
    }

    QMap<QString, QList<LinkedEntity>> pages;       // "kind:id" → its links
    QMap<QString, QList<LinkedEntity>> suggestions; // "kind:id" → its suggestions
    FakeLinkOutcome outcome = FakeLinkOutcome::succeed;
    QList<FakeLinkOutcome> feedbackOutcomes; // taken one per feedback call before `outcome`
    bool failLoads = false;
    bool holdWrites = false;
    // Shared by create, delete and feedback, so held writes of different kinds wait on the same
    // result.
    PendingResult<void> held;
    QStringList calls;
};

// Aliases without a server: one list per item, changed by the writes that succeed.
class FakeAliasRepository final : public AliasRepository {
public:
    FakeAliasRepository()
        : AliasRepository(nullptr) {}

    QCoro::Task<QList<EntityAlias>> loadEntityAliases(QString kind, QString id, std::shared_ptr<CancelToken>) override {
        calls << QStringLiteral("load ") + kind + QLatin1Char(':') + id;
        if (failLoads)
            throw ApiError(QStringLiteral("Server error"), 500);
        QList<EntityAlias> answer = aliases.value(kind + QLatin1Char(':') + id);
        co_return answer;
    }
    QCoro::Task<EntityAlias> addAlias(QString kind, QString id, QString text, std::shared_ptr<CancelToken>) override {
        calls << QStringLiteral("add ") + kind + QLatin1Char(':') + id + QLatin1Char(' ') + text;
        if (holdWrites)
            co_await held.wait();
        endFakeLinkWrite(outcome);
        // The id follows from the text: adding "Bob" gives "a-Bob", which a test can pass to
        // removeAlias without reading the answer. Adding the same text twice gives two entries
        // with one id.
        EntityAlias alias({.id = QStringLiteral("a-") + text,
                           .entityType = kind,
                           .entityId = id,
                           .alias = text,
                           .source = QStringLiteral("user")});
        // Reached only when the write succeeded; the first alias of an item creates its list.
        aliases[kind + QLatin1Char(':') + id].append(alias);
        co_return alias;
    }
    QCoro::Task<> removeAlias(QString kind, QString id, QString aliasId, std::shared_ptr<CancelToken>) override {
        calls << QStringLiteral("remove ") + kind + QLatin1Char(':') + id + QLatin1Char(' ') + aliasId;
        if (holdWrites)
            co_await held.wait();
        endFakeLinkWrite(outcome);
        // Removes every alias of this item with that id, and an unknown id changes no alias.
        aliases[kind + QLatin1Char(':') + id].removeIf([&](const EntityAlias& a) { return a.id() == aliasId; });
    }

    QMap<QString, QList<EntityAlias>> aliases;
    FakeLinkOutcome outcome = FakeLinkOutcome::succeed;
    bool failLoads = false;
    bool holdWrites = false;
    PendingResult<void> held;
    QStringList calls;
};

// Only builds the value. For loadEntityAliases to return one made with the defaults, put it in
// `aliases` under "person:p1".
inline EntityAlias entityAlias(const QString& id, const QString& text, const QString& source = QStringLiteral("user"),
                               const QString& kind = QStringLiteral("person"),
                               const QString& entityId = QStringLiteral("p1")) {
    return EntityAlias({.id = id, .entityType = kind, .entityId = entityId, .alias = text, .source = source});
}

} // namespace korvella::test
