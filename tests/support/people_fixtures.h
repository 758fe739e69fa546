/*
 * Builds people and organizations in the server's JSON shape, and the two real repositories that
 * work with them. Both repositories share one ApiClient, so a single handler on the fake transport
 * sees the requests of both, and one entity cache kept for the user u1. A test scripts the
 * transport first and then calls a repository.
 */
#pragma once

#include "core/network/api_client.h"
#include "core/storage/entity_cache.h"
#include "data/repositories/organization_repository.h"
#include "data/repositories/person_repository.h"
#include "support/fake_transport.h"
#include "support/task_fixtures.h"

#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace korvella::test {

// An organization as the server sends it.
inline Json organizationJson(const QString& id, const QString& name = QStringLiteral("Org"),
                             std::optional<QString> parentId = std::nullopt) {
    // Members without a value are sent as null instead of being left out, and the version starts
    // at 1.
    Json org = Json::object();
    org["id"] = id.toStdString();
    org["name"] = name.toStdString();
    org["domain"] = nullptr;
    org["logo_url"] = nullptr;
    org["color"] = nullptr;
    org["icon"] = nullptr;
    org["notes"] = nullptr;
    org["parent_organization_id"] = parentId ? Json(parentId->toStdString()) : Json(nullptr);
    org["created_at"] = "2026-01-01T00:00:00.000Z";
    org["updated_at"] = "2026-01-01T00:00:00.000Z";
    org["archived_at"] = nullptr;
    org["version"] = 1;
    return org;
}

// A person as the list sends it, with the organization's name when it has one.
inline Json personJson(const QString& id, const QString& name = QStringLiteral("Person"),
                       std::optional<QString> organizationId = std::nullopt,
                       std::optional<QString> organizationName = std::nullopt) {
    Json person = Json::object();
    person["id"] = id.toStdString();
    person["name"] = name.toStdString();
    person["email"] = nullptr;
    person["phone"] = nullptr;
    person["avatar_url"] = nullptr;
    // Id and name are taken independently: with an id alone the name stays null, as nothing here
    // looks the organization up.
    person["organization_id"] = organizationId ? Json(organizationId->toStdString()) : Json(nullptr);
    person["organization_name"] = organizationName ? Json(organizationName->toStdString()) : Json(nullptr);
    person["role"] = nullptr;
    person["notes"] = nullptr;
    person["created_at"] = "2026-01-01T00:00:00.000Z";
    person["updated_at"] = "2026-01-01T00:00:00.000Z";
    person["archived_at"] = nullptr;
    person["version"] = 1;
    return person;
}

// Both repositories over one scripted transport and an entity cache in a temporary folder.
struct PeopleRepositoryRig {
    explicit PeopleRepositoryRig(ConnectivityStatus status = ConnectivityStatus::online)
        : cache(dir.path() + QStringLiteral("/entity_cache"))
        , connectivity(connectivityIn(status)) {
        // The user is set before the repositories exist, so they start on a cache that already has
        // one.
        cache.setUser(QStringLiteral("u1"));
        client = std::make_shared<ApiClient>(ClientOptions{QStringLiteral("http://127.0.0.1:1")}, transport);
        organizations = std::make_shared<OrganizationRepository>(client, &cache, connectivity);
        people = std::make_shared<PersonRepository>(client, &cache, connectivity);
    }

    // The folder comes first because the cache's path is made from it in the initializer list; it
    // is also destroyed last, after the cache.
    QTemporaryDir dir;
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    // The repositories hold a bare pointer to this cache, so they must not be used once the rig is
    // gone.
    EntityCache cache;
    std::shared_ptr<ConnectivityService> connectivity;
    std::shared_ptr<ApiClient> client;
    std::shared_ptr<OrganizationRepository> organizations;
    std::shared_ptr<PersonRepository> people;
};

} // namespace korvella::test
