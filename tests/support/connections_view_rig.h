/*
 * Lets a test steer what the connections views load and write without a server. The rig puts the
 * scripted repository into a provider container and binds that container to the window, so views
 * placed in the window reach the script through the providers. A test fills the lists and flags
 * before a read starts, may release a held read later, and calls settle() to let the views catch
 * up. Writes are recorded but leave the lists alone, so a test that expects a changed list after a
 * write must change it itself.
 */
#pragma once

// The connections views over scripted link lists: each of an item's four reads can be held (loading), failed or
// answered, writes are noted and end as told. Shared by the views' tests, their gallery pages and the section's
// benchmark.
#include "core/network/api_error.h"
#include "core/state/provider_container.h"
#include "data/models/link.h"
#include "data/repositories/link_repository.h"
#include "data/session/session_providers.h"
#include "features/connections/link_providers.h"
#include "shared/components/scope/provider_scope.h"
#include "shared/components/theme/theme.h"
#include "support/pending_result.h"
#include "support/shell_fakes.h"

#include <QApplication>
#include <QMap>
#include <QStringList>
#include <QWidget>

#include <memory>

namespace korvella::test {

inline LinkedEntity connectionsLink(const QString& id, const QString& title, const QString& sourceKind,
                                    std::optional<QString> relationType = std::nullopt,
                                    const QString& entityType = QStringLiteral("note"),
                                    std::optional<QString> verdict = std::nullopt, qint64 stackCount = 1,
                                    std::optional<QString> explanation = std::nullopt) {
    LinkedEntity::Fields f;
    f.id = id;
    f.entityType = entityType;
    // The id is prefixed with the type's first letter: a note with id "7" gets "n-7". Types
    // sharing a first letter share the prefix.
    f.entityId = entityType.left(1) + QLatin1Char('-') + id;
    f.title = title;
    f.sourceKind = sourceKind;
    f.relationType = std::move(relationType);
    f.relationshipState = QStringLiteral("established");
    f.feedbackVerdict = std::move(verdict);
    f.stackCount = stackCount;
    f.explanation = std::move(explanation);
    return LinkedEntity(std::move(f));
}

// The relation type defaults to a value, so a backlink without one needs an explicit std::nullopt.
inline Backlink connectionsBacklink(const QString& linkId, const QString& title,
                                    std::optional<QString> relationType = QStringLiteral("mentioned_in"),
                                    const QString& sourceKind = QStringLiteral("system"),
                                    const QString& state = QStringLiteral("established"),
                                    std::optional<QString> snippet = std::nullopt,
                                    std::optional<QString> explanation = std::nullopt, qint64 stackCount = 1) {
    Backlink::Fields f;
    f.linkId = linkId;
    f.sourceType = QStringLiteral("note");
    f.sourceId = QStringLiteral("n-") + linkId;
    // Copies the source id, so it has to come after the line that sets it.
    f.canonicalId = f.sourceId;
    f.stackCount = stackCount;
    f.title = title;
    f.snippet = std::move(snippet);
    f.relationType = std::move(relationType);
    f.sourceKind = sourceKind;
    f.relationshipState = state;
    f.linkCreatedAt = DateTime::utc(2026, 4, 2, 9);
    f.explanation = std::move(explanation);
    return Backlink(std::move(f));
}

// One list read as the script says: answered, held until released, or failed.
struct ScriptedLinkRead {
    bool hold = false;
    // Looked at after the gate opens, so a test can hold a read, set this and release it to go
    // from loading to error.
    bool fail = false;
    int calls = 0;
    PendingResult<void> gate;
    QCoro::Task<> pass() {
        // Counted before waiting or throwing, so held and failed reads are included.
        ++calls;
        if (hold)
            co_await gate.wait();
        if (fail)
            throw ApiError(QStringLiteral("Server error"), 500);
    }
    // Clears `hold` before opening the gate, so a read started by the resumed code passes straight
    // through. Setting `hold` to false by hand does not free a read that is already waiting.
    void release() {
        hold = false;
        gate.resolve();
    }
};

// The link calls of the connections views, for any item: the same lists for every key.
class ScriptedLinkRepository final : public LinkRepository {
public:
    ScriptedLinkRepository()
        : LinkRepository(nullptr) {}

    // The cancel token is ignored, here and in the other calls, so cancelling does not end a held
    // read.
    QCoro::Task<LinksPage> getEntityLinks(QString, QString, std::shared_ptr<CancelToken>) override {
        co_await linksRead.pass();
        // Built after the wait, so the answer has the lists as they stand at release, not at the
        // call.
        LinksPage answer({.links = links, .hasMore = hasMore});
        co_return answer;
    }
    QCoro::Task<QList<LinkedEntity>> getSuggestions(QString, QString, std::shared_ptr<CancelToken>) override {
        co_await suggestionsRead.pass();
        QList<LinkedEntity> answer = suggestions;
        co_return answer;
    }
    QCoro::Task<QList<Backlink>> getBacklinks(QString, QString, std::shared_ptr<CancelToken>) override {
        co_await backlinksRead.pass();
        QList<Backlink> answer = backlinks;
        co_return answer;
    }
    QCoro::Task<qint64> getSuggestionsCount(QString, QString, std::shared_ptr<CancelToken>) override {
        co_await countRead.pass();
        // Set separately from `suggestions`: three suggestions with `count` left at 0 still report
        // 0.
        co_return count;
    }
    QCoro::Task<EntityLink> createLink(CreateLinkRequest request, std::shared_ptr<CancelToken>) override {
        // Noted before the write can throw, so refused and queued writes appear in `calls` too.
        calls << QStringLiteral("create ") + request.targetId();
        endWrite();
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
        endWrite();
        co_return;
    }
    QCoro::Task<RelationshipFeedbackResult> relationshipFeedback(QString linkId, RelationshipVerdict verdict,
                                                                 std::shared_ptr<CancelToken>) override {
        calls << QStringLiteral("feedback ") + linkId + QLatin1Char(' ') + relationshipVerdictName(verdict);
        // The call is already noted here, so a test can see it while it waits. The outcome is read
        // afterwards and may still be chosen during the wait. Opening the gate does not clear
        // `holdFeedback`.
        if (holdFeedback)
            co_await feedbackGate.wait();
        endWrite();
        RelationshipFeedbackResult result(
            {.relationshipState = std::nullopt, .verdict = std::nullopt, .applied = true});
        co_return result;
    }

    QList<LinkedEntity> links;
    bool hasMore = false;
    QList<Backlink> backlinks;
    QList<LinkedEntity> suggestions;
    qint64 count = 0;
    ScriptedLinkRead linksRead;
    ScriptedLinkRead backlinksRead;
    ScriptedLinkRead suggestionsRead;
    ScriptedLinkRead countRead;
    // How writes end: "" succeeds, "queued" waits in the offline queue, anything else is a server refusal.
    QString writeEnd;
    bool holdFeedback = false;
    PendingResult<void> feedbackGate;
    QStringList calls;

private:
    void endWrite() const {
        // The queued case is told by its message and carries no status. Another text becomes the
        // message of a 500, so "Nope" throws ApiError("Nope", 500).
        if (writeEnd == QLatin1String("queued"))
            throw ApiError(QStringLiteral("OFFLINE_QUEUED"));
        if (!writeEnd.isEmpty())
            throw ApiError(writeEnd, 500);
    }
};

// A container over the scripted repository, a recording navigator and a shown, themed window.
struct ConnectionsViewRig {
    // Without a logger, clicks are not recorded.
    explicit ConnectionsViewRig(QSize size = QSize(480, 720), bool dark = false,
                                std::shared_ptr<InteractionLogger> logger = {}) {
        // The repository already exists here, as its member initializer runs before the
        // constructor's body. Tests can go on scripting it, since the container shares the same
        // object.
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            linkRepositoryProvider.overrideWithValue(std::static_pointer_cast<LinkRepository>(repository)),
            interactionsLoggerProvider.overrideWithValue(std::move(logger)),
        });
        window = std::make_unique<QWidget>();
        window->resize(size);
        Theme::install(window.get(), dark ? Theme::dark() : Theme::light());
        setProviderScope(window.get(), *container);
    }
    // The window and the views in it must go while the container they are bound to still exists.
    // The explicit reset keeps that order even if the members are rearranged.
    ~ConnectionsViewRig() { window.reset(); }

    // The constructor leaves the window hidden, so a test can build its views first and show them
    // complete.
    void show() { window->show(); }
    void settle() {
        // Handling events can change providers, and flushing them can post new events, so one pass
        // may not be enough. The fixed number of rounds also means a held read cannot block this.
        for (int i = 0; i < 10; ++i) {
            QApplication::processEvents();
            container->flush();
        }
    }

    std::shared_ptr<ScriptedLinkRepository> repository = std::make_shared<ScriptedLinkRepository>();
    RecordingNavigator navigator;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<QWidget> window;
};

} // namespace korvella::test
