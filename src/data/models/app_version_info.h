#pragma once

#include "data/models/record.h"

#include <QString>

#include <optional>

namespace korvella {

#define KORVELLA_APP_VERSION_INFO_FIELDS(F)                                                                            \
    F(QString, latestVersion, "latest_version", Required, )                                                            \
    F(QString, minSupportedVersion, "min_supported_version", Required, )                                               \
    F(QString, downloadUrl, "download_url", Required, )                                                                \
    F(std::optional<QString>, sha256, "sha256", Nullable, )                                                            \
    F(std::optional<QString>, notes, "notes", Nullable, )                                                              \
    F(qint64, rolloutPercentage, "rollout_percentage", Defaulted, = 100)

// The server's answer about the current and the oldest supported version; without its digest an update cannot be
// installed. Read it with readAppVersionInfo, which takes a fractional rollout as its whole part.
KORVELLA_RECORD(AppVersionInfo, KORVELLA_APP_VERSION_INFO_FIELDS);

// Reads the version answer strictly; "rollout_percentage" may be any number and is cut to a whole one.
AppVersionInfo readAppVersionInfo(const Json& body);

} // namespace korvella
