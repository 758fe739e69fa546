/*
 * Runs the knowledge screen on in-memory data, with a repository whose answers, failures and
 * delays the test controls. The test fills the repository, calls start() to build the container
 * and window, then openScreen() to show the view. The screen's calls go through the overridden
 * provider to the fake repository, where step() records, holds or fails them before any data is
 * read or changed. settle() lets the results reach the widgets, after which the test can look at
 * the screen, the recorded calls or the toast.
 */
#pragma once

#include "core/network/api_error.h"
#include "core/state/provider_container.h"
#include "core/storage/preferences_store.h"
#include "core/time/clock.h"
#include "data/preferences/list_preferences.h"
#include "data/session/session_providers.h"
#include "features/knowledge/knowledge_providers.h"
#include "features/knowledge/knowledge_screen.h"
#include "shared/components/overlay/toast_channel.h"
#include "shared/components/overlay/toast_controller.h"
#include "shared/components/scope/provider_scope.h"
#include "shared/utils/motion_settings.h"
#include "support/fake_secure_store.h"
#include "support/knowledge_fixtures.h"
#include "support/pending_result.h"

#include <QCoreApplication>
#include <QHash>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>
#include <optional>

namespace korvella::test {

// Knowledge without a server, for the views: each call is recorded; a call named in `failures` fails with its
// error, and one named in `held` waits until the test resolves it.
class KnowledgeViewRepository final : public KnowledgeRepository {
public:
    // The base class gets no client, since the overrides below answer from the public lists.
    KnowledgeViewRepository()
        : KnowledgeRepository(nullptr) {}

    QCoro::Task<QList<KnowledgeEntity>> getEntities(std::shared_ptr<CancelToken>) override {
        // The list is copied after the wait, so a held call answers with the entries present at
        // its release, not those present when it was made.
        co_await step(QStringLiteral("getEntities"));
        QList<KnowledgeEntity> answer = entities;
        co_return answer;
    }
    QCoro::Task<QList<KnowledgePatch>> getPatches(std::shared_ptr<CancelToken>) override {
        co_await step(QStringLiteral("getPatches"));
        QList<KnowledgePatch> answer = patches;
        co_return answer;
    }
    QCoro::Task<PatchStatsResponse> getPatchStats(std::shared_ptr<CancelToken>) override {
        co_await step(QStringLiteral("getPatchStats"));
        // Counted from the current list, so a reviewed patch lowers the number in the next answer.
        co_return PatchStatsResponse({.pendingCount = patches.size()});
    }
    QCoro::Task<ProfileSummaryResponse> getProfileSummary(std::shared_ptr<CancelToken>) override {
        co_await step(QStringLiteral("getProfileSummary"));
        ProfileSummaryResponse answer = summary;
        co_return answer;
    }
    QCoro::Task<std::optional<KnowledgeEntity>> reviewPatch(QString patchId, ReviewAction action,
                                                            std::shared_ptr<CancelToken>) override {
        // Recorded as "approve" or "reject", not under the method's name; use these words as keys
        // for hold() and `failures`.
        co_await step(action == ReviewAction::approve ? QStringLiteral("approve") : QStringLiteral("reject"));
        // Reached only when the step succeeds, so a failed review leaves the patch in the list.
        patches.removeIf([&](const KnowledgePatch& p) { return p.id() == patchId; });
        std::optional<KnowledgeEntity> answer = reviewAnswer;
        co_return answer;
    }
    QCoro::Task<KnowledgeEntity> pinEntity(QString entityId, std::shared_ptr<CancelToken>) override {
        co_await step(QStringLiteral("pin"));
        co_return pinned(entityId, true);
    }
    QCoro::Task<KnowledgeEntity> unpinEntity(QString entityId, std::shared_ptr<CancelToken>) override {
        co_await step(QStringLiteral("unpin"));
        co_return pinned(entityId, false);
    }
    QCoro::Task<> deleteEntity(QString entityId, std::shared_ptr<CancelToken>) override {
        co_await step(QStringLiteral("delete"));
        // An unknown id removes nothing and the call still succeeds, unlike pin and unpin, which
        // throw for it.
        entities.removeIf([&](const KnowledgeEntity& e) { return e.id() == entityId; });
    }
    QCoro::Task<qint64> clearAll(std::shared_ptr<CancelToken>) override {
        co_await step(QStringLiteral("clearAll"));
        // Taken before the lists are emptied, and it counts entries only: 3 entries and 2 patches
        // give 3.
        const qint64 count = entities.size();
        entities.clear();
        patches.clear();
        summary = ProfileSummaryResponse(ProfileSummaryResponse::Fields{});
        co_return count;
    }

    // Makes the next call of this name wait until `release(name)`.
    void hold(const QString& name) { held.insert(name, std::make_shared<PendingResult<void>>()); }
    // Lets the waiting calls go on; a name that isn't held is ignored. The entry is removed before
    // resolving, so code resumed by it can call the same name again without being held.
    void release(const QString& name) {
        if (auto it = held.find(name); it != held.end()) {
            auto pending = *it;
            held.erase(it);
            pending->resolve();
        }
    }

    QList<KnowledgeEntity> entities;
    QList<KnowledgePatch> patches;
    ProfileSummaryResponse summary = ProfileSummaryResponse({.summary = QStringLiteral("Likes tea.")});
    std::optional<KnowledgeEntity> reviewAnswer;
    QStringList calls;
    // An error stays until the test removes it, so repeated calls of that name keep failing.
    QHash<QString, ApiError> failures;
    QHash<QString, std::shared_ptr<PendingResult<void>>> held;

private:
    // The order is record, wait, fail. A held call therefore already shows in `calls`, and since
    // `failures` is read after the wait, a test can decide on the error while the call is pending.
    QCoro::Task<> step(QString name) {
        calls << name;
        // A name that isn't held gives a null pointer and skips the wait. The copied pointer keeps
        // the pending result alive after release() has erased it from the map.
        if (auto pending = held.value(name)) {
            auto waiting = pending->wait();
            co_await waiting;
        }
        if (const auto it = failures.constFind(name); it != failures.constEnd())
            throw *it;
    }
    // Rebuilds the entry with the new flag and stores it in place, so later getEntities() answers
    // show the change too.
    KnowledgeEntity pinned(const QString& id, bool pin) {
        for (KnowledgeEntity& entity : entities)
            if (entity.id() == id) {
                KnowledgeEntity::Fields fields = entity.fields();
                fields.isPinned = pin;
                entity = KnowledgeEntity(std::move(fields));
                return entity;
            }
        throw ApiError(QStringLiteral("No knowledge entry with this id"), 404);
    }
};

// An entry of a category with its texts, confidence and mentions.
inline KnowledgeEntity knowledgeViewEntry(const QString& id, const char* category, const QString& subject,
                                          const QString& content, double confidence = 0.8, qint64 mentions = 3) {
    // Overwrites fields of the full fixture and parses the result, so entries come from the same
    // parser as server data.
    Json json = knowledgeEntityJson(id, content, category);
    json["subject"] = subject.toStdString();
    json["confidence"] = confidence;
    json["mention_count"] = mentions;
    return KnowledgeEntity::fromJson(json);
}

// The knowledge views over KnowledgeViewRepository, a fixed clock and their own list preferences, in a window
// with the container's scope; animations are off and toasts are kept.
struct KnowledgeViewRig {
    KnowledgeViewRig()
        : repository(std::make_shared<KnowledgeViewRepository>())
        , clock(DateTime::utc(2026, 1, 3)) {
        // This setting is shared by the whole process. The destructor turns animations back on,
        // whatever the state was before the rig.
        MotionSettings::instance().setDisableAnimations(true);
        store = std::make_unique<PreferencesStore>(dir.path());
    }
    ~KnowledgeViewRig() {
        // The widgets go first, while the container they use still exists and animations are still
        // off.
        window.reset();
        MotionSettings::instance().setDisableAnimations(false);
    }
    // Makes the container; call once the repository holds what the test starts from.
    void start(std::optional<QString> storedFilter = std::nullopt) {
        // Written before the container and the screen exist, so the filter is already stored at
        // their first read.
        if (storedFilter)
            store->setString(QString::fromLatin1(ListPreferences::kLocalPrefix) + QStringLiteral("knowledge_category"),
                             *storedFilter);
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            knowledgeRepositoryProvider.overrideWithValue(std::shared_ptr<KnowledgeRepository>(repository)),
            knowledgeClockProvider.overrideWithValue(&clock),
            listPreferencesStoreProvider.overrideWithValue(store.get()),
            secureStorageProvider.overrideWithValue(std::make_shared<FakeSecureStore>()),
        });
        // The listener does nothing; the subscription is held so that toastProvider stays in use
        // while the rig lives and toastText() can read it.
        toastSub = container->listen(toastProvider, [](const auto&) {});
        window = std::make_unique<QWidget>();
        window->resize(720, 900);
        setProviderScope(window.get(), *container);
    }
    // Needs start() first, since both the container and the window are null until then.
    KnowledgeScreen* openScreen() {
        screen = new KnowledgeScreen(*container, nullptr, window.get());
        screen->resize(window->size());
        window->show();
        screen->show();
        settle();
        return screen;
    }
    // Event handling can change providers, and a flush can cause new events, so the two alternate
    // for ten rounds. There is no waiting between rounds: work that depends on a timer may need
    // more than this.
    void settle() {
        for (int i = 0; i < 10; ++i) {
            QCoreApplication::processEvents();
            container->flush();
        }
    }
    std::optional<QString> toastText() {
        const auto& toast = container->read(toastProvider);
        return toast ? std::optional<QString>(toast->message()) : std::nullopt;
    }

    // The clock and the store are handed to the container as plain pointers, so they are declared
    // before it and outlive it.
    QTemporaryDir dir;
    std::shared_ptr<KnowledgeViewRepository> repository;
    ManualClock clock;
    std::unique_ptr<PreferencesStore> store;
    std::unique_ptr<ProviderContainer> container;
    Subscription toastSub;
    std::unique_ptr<QWidget> window;
    KnowledgeScreen* screen = nullptr;
};

} // namespace korvella::test
