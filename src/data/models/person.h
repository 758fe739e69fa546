#pragma once

#include "core/time/date_time.h"
#include "data/models/record.h"

#include <QString>

#include <optional>

namespace korvella {

// How to reach a person and what the user notes about them: shared by the person records and
// their requests, in this order.
#define KORVELLA_PERSON_REACH_FIELDS(F)                                                                                \
    F(std::optional<QString>, email, "email", Nullable, )                                                              \
    F(std::optional<QString>, phone, "phone", Nullable, )                                                              \
    F(std::optional<QString>, avatarUrl, "avatar_url", Nullable, )                                                     \
    F(std::optional<QString>, organizationId, "organization_id", Nullable, )

#define KORVELLA_PERSON_ABOUT_FIELDS(F)                                                                                \
    F(std::optional<QString>, role, "role", Nullable, )                                                                \
    F(std::optional<QString>, notes, "notes", Nullable, )

#define KORVELLA_PERSON_FIELDS(F)                                                                                      \
    F(QString, id, "id", Required, )                                                                                   \
    F(QString, name, "name", Required, )                                                                               \
    KORVELLA_PERSON_REACH_FIELDS(F)                                                                                    \
    KORVELLA_PERSON_ABOUT_FIELDS(F)                                                                                    \
    F(DateTime, createdAt, "created_at", Required, )                                                                   \
    F(DateTime, updatedAt, "updated_at", Required, )                                                                   \
    F(std::optional<DateTime>, archivedAt, "archived_at", Nullable, )                                                  \
    F(qint64, version, "version", Defaulted, = 1)

// A contact, as the server answers its create and update requests.
KORVELLA_RECORD(Person, KORVELLA_PERSON_FIELDS);

#define KORVELLA_PERSON_WITH_ORG_FIELDS(F)                                                                             \
    F(QString, id, "id", Required, )                                                                                   \
    F(QString, name, "name", Required, )                                                                               \
    KORVELLA_PERSON_REACH_FIELDS(F)                                                                                    \
    F(std::optional<QString>, organizationName, "organization_name", Nullable, )                                       \
    KORVELLA_PERSON_ABOUT_FIELDS(F)                                                                                    \
    F(DateTime, createdAt, "created_at", Required, )                                                                   \
    F(DateTime, updatedAt, "updated_at", Required, )                                                                   \
    F(std::optional<DateTime>, archivedAt, "archived_at", Nullable, )                                                  \
    F(qint64, version, "version", Defaulted, = 1)

// A contact together with the name of its organization, as lists and the cache hold people.
KORVELLA_RECORD(PersonWithOrg, KORVELLA_PERSON_WITH_ORG_FIELDS);

#define KORVELLA_CREATE_PERSON_REQUEST_FIELDS(F)                                                                       \
    F(std::optional<QString>, id, "id", Nullable, )                                                                    \
    F(QString, name, "name", Required, )                                                                               \
    KORVELLA_PERSON_REACH_FIELDS(F)                                                                                    \
    KORVELLA_PERSON_ABOUT_FIELDS(F)

// The body that creates a person; the create operation fills in the id before sending.
KORVELLA_RECORD(CreatePersonRequest, KORVELLA_CREATE_PERSON_REQUEST_FIELDS);

// avatarUrl is set by no caller and always goes out as null.
#define KORVELLA_UPDATE_PERSON_REQUEST_FIELDS(F)                                                                       \
    F(std::optional<QString>, name, "name", Nullable, )                                                                \
    KORVELLA_PERSON_REACH_FIELDS(F)                                                                                    \
    KORVELLA_PERSON_ABOUT_FIELDS(F)                                                                                    \
    F(std::optional<qint64>, expectedVersion, "expected_version", Nullable, )

// The body that changes a person; members left null are written as null.
KORVELLA_RECORD(UpdatePersonRequest, KORVELLA_UPDATE_PERSON_REQUEST_FIELDS);

} // namespace korvella
