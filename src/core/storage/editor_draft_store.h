#pragma once

#include "core/json/json.h"
#include "core/storage/entity_cache.h"
#include "core/time/clock.h"

#include <QtGlobal>

#include <functional>
#include <optional>

namespace korvella {

// An unsaved editor document as it was about to be saved.
struct EditorDraft {
    QString contentDelta;
    std::optional<QString> title;
    DateTime savedAt;
    // The record version the draft builds on, when the writer knew it.
    std::optional<qint64> version;
};

// Keeps unsaved editor content in the entity cache under the kind "editor_draft".
class EditorDraftStore {
public:
    static constexpr const char* draftKind = "editor_draft";

    // A draft is the only copy of what it holds: it goes to disk as it is saved.
    explicit EditorDraftStore(EntityCache& cache, const Clock& clock = Clock::system())
        : m_cache(cache)
        , m_clock(clock) {
        m_cache.writeChangesAtOnce(QString::fromLatin1(draftKind));
    }

    static QString key(const QString& kind, const QString& id) { return kind + QLatin1Char(':') + id; }

    // `baseVersion` is the record version the content builds on: the version the record was read at, or the one
    // the last successful save returned. While a save of the record is in flight, pass one more than that, since
    // the content already includes what that save sends. A draft without it is judged by its time alone.
    QCoro::Task<> save(QString kind, QString id, QString contentDelta, std::optional<QString> title = std::nullopt,
                       std::optional<qint64> baseVersion = std::nullopt);
    QCoro::Task<> clear(QString kind, QString id);

    // The stored draft, or nothing when there is none or it cannot be read (logged; the value stays stored).
    QCoro::Task<std::optional<EditorDraft>> read(QString kind, QString id);

    // Puts a draft newer than the server copy back into an editor; true when it did. A draft the server copy
    // supersedes is deleted: with versions on both sides, one older than the server's; otherwise one not saved
    // strictly after `serverUpdatedAt`. `shouldRestore` is asked after the read: hosts answer false once their view
    // is gone, uses another controller, or its editor was edited since it opened (a restore must not overwrite what
    // the user typed meanwhile); the draft then stays. `setContent` receives the decoded document object (the
    // controller's setContent, which also clears its undo history, since the old steps no longer apply).
    // Failures are logged and give false.
    QCoro::Task<bool> restoreInto(QString id, QString kind, std::function<bool()> shouldRestore,
                                  DateTime serverUpdatedAt, std::optional<qint64> serverVersion,
                                  std::function<void(const Json&)> setContent,
                                  std::function<void(const QString&)> onTitle = {});

private:
    EntityCache& m_cache;
    const Clock& m_clock;
};

} // namespace korvella
