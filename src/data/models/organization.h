#pragma once

#include "core/time/date_time.h"
#include "data/models/record.h"

#include <QString>

#include <optional>

namespace korvella {

// What describes an organization: shared by the organization record and its requests, in this order.
#define KORVELLA_ORGANIZATION_DETAIL_FIELDS(F)                                                                         \
    F(std::optional<QString>, domain, "domain", Nullable, )                                                            \
    F(std::optional<QString>, logoUrl, "logo_url", Nullable, )                                                         \
    F(std::optional<QString>, color, "color", Nullable, )                                                              \
    F(std::optional<QString>, icon, "icon", Nullable, )                                                                \
    F(std::optional<QString>, notes, "notes", Nullable, )

#define KORVELLA_ORGANIZATION_FIELDS(F)                                                                                \
    F(QString, id, "id", Required, )                                                                                   \
    F(QString, name, "name", Required, )                                                                               \
    KORVELLA_ORGANIZATION_DETAIL_FIELDS(F)                                                                             \
    F(std::optional<QString>, parentOrganizationId, "parent_organization_id", Nullable, )                              \
    F(DateTime, createdAt, "created_at", Required, )                                                                   \
    F(DateTime, updatedAt, "updated_at", Required, )                                                                   \
    F(std::optional<DateTime>, archivedAt, "archived_at", Nullable, )                                                  \
    F(qint64, version, "version", Defaulted, = 1)

// An organization of contacts, optionally under a parent organization.
KORVELLA_RECORD(Organization, KORVELLA_ORGANIZATION_FIELDS);

#define KORVELLA_CREATE_ORGANIZATION_REQUEST_FIELDS(F)                                                                 \
    F(std::optional<QString>, id, "id", Nullable, )                                                                    \
    F(QString, name, "name", Required, )                                                                               \
    KORVELLA_ORGANIZATION_DETAIL_FIELDS(F)                                                                             \
    F(std::optional<QString>, parentOrganizationId, "parent_organization_id", Nullable, )

// The body that creates an organization; the create operation fills in the id before sending.
KORVELLA_RECORD(CreateOrganizationRequest, KORVELLA_CREATE_ORGANIZATION_REQUEST_FIELDS);

// logoUrl is set by no caller and always goes out as null; expected_version comes before the parent
// on the wire.
#define KORVELLA_UPDATE_ORGANIZATION_REQUEST_FIELDS(F)                                                                 \
    F(std::optional<QString>, name, "name", Nullable, )                                                                \
    KORVELLA_ORGANIZATION_DETAIL_FIELDS(F)                                                                             \
    F(std::optional<qint64>, expectedVersion, "expected_version", Nullable, )                                          \
    F(std::optional<QString>, parentOrganizationId, "parent_organization_id", Nullable, )                              \
    F(bool, clearParentOrganization, "clear_parent_organization", Defaulted, = false)

// The body that changes an organization; clearParentOrganization takes it out from under its parent.
KORVELLA_RECORD(UpdateOrganizationRequest, KORVELLA_UPDATE_ORGANIZATION_REQUEST_FIELDS);

} // namespace korvella
