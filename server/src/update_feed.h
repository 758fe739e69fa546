#pragma once

#include <httplib.h>

#include <atomic>
#include <string>

namespace korvella::server {

struct ServerContext;

// The version answer the update check reads: the --update-feed file as it is now, with "${PACKAGES_URL}" standing
// for the HTTPS listener's address; without a file, the build's own version as both latest and minimum, so a
// check succeeds and reads up to date. Throws HttpError (500) on a file that cannot be read or is no JSON object.
std::string updateFeedAnswer(const ServerContext& context);

// Whether `name` may name a served package: letters, digits, ".", "_" and "-", not only dots.
bool isPackageName(const std::string& name);

// The HTTPS listener's routes: GET /packages/<name> from the packages folder; with the test hooks also
// GET /__test/stalled-package, which sends its headers and a first part and then nothing more until `stopping`.
void registerPackageRoutes(httplib::Server& server, const ServerContext& context, const std::atomic<bool>& stopping);

} // namespace korvella::server
