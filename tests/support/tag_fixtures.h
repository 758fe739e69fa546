#pragma once

#include "core/network/api_client.h"
#include "core/network/api_error.h"
#include "core/storage/entity_cache.h"
#include "data/models/tag.h"
#include "data/repositories/tag_repository.h"
#include "support/fake_transport.h"
#include "support/pending_result.h"
#include "support/task_fixtures.h"

#include <QHash>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace korvella::test {

inline Json tagJson(const char* id, const char* name, std::optional<const char*> color = std::nullopt) {
    Json tag = Json::object();
    tag["id"] = id;
    tag["name"] = name;
    tag["color"] = color ? Json(*color) : Json(nullptr);
    tag["icon"] = nullptr;
    tag["sort_order"] = 0;
    tag["created_at"] = "2026-01-01T00:00:00.000Z";
    tag["updated_at"] = "2026-01-01T00:00:00.000Z";
    return tag;
}

inline Tag makeTag(const char* id, const char* name, std::optional<const char*> color = std::nullopt) {
    return Tag::fromJson(tagJson(id, name, color));
}

inline QStringList tagNames(const QList<Tag>& tags) {
    QStringList names;
    for (const Tag& tag : tags)
        names << tag.name();
    return names;
}

// A tag repository over a scripted transport and an entity cache in a temporary folder.
struct TagRepositoryRig {
    explicit TagRepositoryRig(ConnectivityStatus status = ConnectivityStatus::online)
        : cache(dir.path() + QStringLiteral("/entity_cache"))
        , connectivity(connectivityIn(status)) {
        cache.setUser(QStringLiteral("u1"));
        client = std::make_shared<ApiClient>(ClientOptions{QStringLiteral("http://127.0.0.1:1")}, transport);
        repository = std::make_shared<TagRepository>(client, &cache, connectivity);
    }

    QTemporaryDir dir;
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    EntityCache cache;
    std::shared_ptr<ConnectivityService> connectivity;
    std::shared_ptr<ApiClient> client;
    std::shared_ptr<TagRepository> repository;
};

// A tag repository without a server: lists `tags`, and answers each create as `createOutcome` says.
class FakeTagRepository final : public TagRepository {
public:
    enum class Outcome { succeed, queued, fail };

    FakeTagRepository(QList<Tag> initial = {})
        : TagRepository(nullptr)
        , tags(std::move(initial)) {}

    QCoro::Task<QList<Tag>> getTags(std::shared_ptr<CancelToken>) override {
        ++loads;
        if (holdLoad)
            co_await held.wait();
        if (failLoad)
            throw ApiError(QStringLiteral("Server error"), 500);
        // A local: QCoro moves from an lvalue handed to co_return, which would empty the member.
        QList<Tag> answer = tags;
        co_return answer;
    }
    QCoro::Task<Tag> createTag(CreateTagRequest request, std::shared_ptr<CancelToken>,
                               std::optional<QString>) override {
        sentCreates.append(request);
        if (holdCreate)
            co_await createHeld.wait();
        switch (createOutcome) {
        case Outcome::queued:
            throw ApiError(QStringLiteral("OFFLINE_QUEUED"));
        case Outcome::fail:
            throw ApiError(QStringLiteral("The server could not save the tag"), 500);
        case Outcome::succeed:
            break;
        }
        Json json = tagJson("", "");
        json["id"] = request.id().value_or(QString()).toStdString();
        json["name"] = request.name().toStdString();
        json["color"] = request.color() ? Json(request.color()->toStdString()) : Json(nullptr);
        Tag created = Tag::fromJson(json);
        tags.append(created);
        co_return created;
    }
    QCoro::Task<> rememberTag(Tag tag) override {
        remembered.append(tag);
        co_return;
    }
    QCoro::Task<QStringList> getTaskTagIds(QString taskId, std::shared_ptr<CancelToken>) override {
        tagIdLoads.append(taskId);
        QStringList answer = taskTags.value(taskId);
        co_return answer;
    }
    QCoro::Task<> setTaskTags(QString taskId, QStringList tagIds, std::shared_ptr<CancelToken>) override {
        failTagSetAsAsked();
        taskTags.insert(taskId, tagIds);
        co_return;
    }
    QCoro::Task<QStringList> getNoteTagIds(QString noteId, std::shared_ptr<CancelToken>) override {
        tagIdLoads.append(QStringLiteral("note:") + noteId);
        QStringList answer = noteTags.value(noteId);
        co_return answer;
    }
    QCoro::Task<> setNoteTags(QString noteId, QStringList tagIds, std::shared_ptr<CancelToken>) override {
        failTagSetAsAsked();
        noteTags.insert(noteId, tagIds);
        co_return;
    }

    QList<Tag> tags;
    bool failLoad = false;
    // Loads wait for `held` while set: a list that is still loading.
    bool holdLoad = false;
    PendingResult<void> held;
    int loads = 0;
    Outcome createOutcome = Outcome::succeed;
    // Creates wait for `createHeld` while set: a create on its way.
    bool holdCreate = false;
    PendingResult<void> createHeld;
    QList<CreateTagRequest> sentCreates;
    QList<Tag> remembered;
    // Each task's tag ids as the server holds them, and the tasks whose ids were loaded, in order.
    QHash<QString, QStringList> taskTags;
    QStringList tagIdLoads;
    // Each note's tag ids, and how a task's or note's tag write ends.
    QHash<QString, QStringList> noteTags;
    Outcome tagSetOutcome = Outcome::succeed;

private:
    void failTagSetAsAsked() const {
        if (tagSetOutcome == Outcome::queued)
            throw ApiError(QStringLiteral("OFFLINE_QUEUED"));
        if (tagSetOutcome == Outcome::fail)
            throw ApiError(QStringLiteral("The server could not save the tags"), 500);
    }
};

} // namespace korvella::test
