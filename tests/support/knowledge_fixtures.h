/*
 * Supplies knowledge entries and patches in two forms, raw JSON for scripted answers and parsed
 * models for direct use, plus a repository over a FakeTransport. The model builders parse the JSON
 * builders' output, so both forms describe the same record and a changed field shows up in both.
 * The rig has no cache or connectivity service, as the repository is built from the client alone.
 */
#pragma once

#include "core/json/json.h"
#include "core/network/api_client.h"
#include "data/models/knowledge.h"
#include "data/repositories/knowledge_repository.h"
#include "support/fake_transport.h"

#include <QString>

#include <memory>

namespace korvella::test {

// A full entry as the server writes it.
inline Json knowledgeEntityJson(const QString& id, const QString& content = QStringLiteral("Likes tea"),
                                const char* category = "preferences") {
    // The three timestamps lie one day apart, from 1 to 3 January, so a test can tell which one a
    // view or parser used.
    return Json{{"id", id.toStdString()},
                {"user_id", "u1"},
                {"category", category},
                {"entity_type", "preference"},
                {"subject", "Drinks"},
                {"content", content.toStdString()},
                {"attributes", Json{{"strength", 2}, {"note", "x"}}},
                {"schema_version", 1},
                {"confidence", 0.8},
                {"mention_count", 3},
                {"is_active", true},
                {"created_at", "2026-01-01T00:00:00.000Z"},
                {"updated_at", "2026-01-02T00:00:00.000Z"},
                {"last_accessed_at", "2026-01-03T00:00:00.000Z"},
                {"is_pinned", false},
                {"pinned_at", nullptr}};
}

// Only the id and the operation vary. entity_id stays null for each operation, so a test of a
// patch that targets an existing entry must set it on the returned JSON.
inline Json knowledgePatchJson(const QString& id, const char* operation = "create") {
    return Json{{"id", id.toStdString()},
                {"user_id", "u1"},
                {"entity_id", nullptr},
                {"operation", operation},
                {"proposed_content", Json{{"category", "work"}, {"content", "Works late"}}},
                {"description", "Learned a habit"},
                {"confidence", 0.7},
                {"status", "pending"},
                {"created_at", "2026-01-01T00:00:00.000Z"},
                {"reviewed_at", nullptr}};
}

// The category can't be chosen here and is "preferences"; for another one, parse the result of
// knowledgeEntityJson.
inline KnowledgeEntity makeKnowledgeEntity(const QString& id, const QString& content = QStringLiteral("Likes tea")) {
    return KnowledgeEntity::fromJson(knowledgeEntityJson(id, content));
}

inline KnowledgePatch makeKnowledgePatch(const QString& id, const char* operation = "create") {
    return KnowledgePatch::fromJson(knowledgePatchJson(id, operation));
}

// The knowledge repository over a scripted transport.
struct KnowledgeRepositoryRig {
    // The transport's default initializer runs before this body, so the client can already share
    // it.
    KnowledgeRepositoryRig() {
        client = std::make_shared<ApiClient>(ClientOptions{QStringLiteral("http://127.0.0.1:1")}, transport);
        repository = std::make_shared<KnowledgeRepository>(client);
    }
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    std::shared_ptr<ApiClient> client;
    std::shared_ptr<KnowledgeRepository> repository;
};

} // namespace korvella::test
