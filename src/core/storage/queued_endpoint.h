#pragma once

#include <QString>

namespace korvella {

// Whether a queued write's endpoint is a path of the configured server ("/tasks/1?x=2"). The request's address is
// the base URL followed by this text, so anything else (an absolute URL, "//host", no leading "/", a "..", a
// backslash, a control character) could reach another host or leave the API's own paths.
bool isServerPath(const QString& endpoint);

} // namespace korvella
