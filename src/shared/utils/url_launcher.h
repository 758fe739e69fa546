#pragma once

#include "core/state/provider.h"

#include <QUrl>

#include <functional>

namespace korvella {

// Opens one of the application's own addresses (its web pages, its support mailbox) in the program the system
// picks for it, and answers whether the system took it. May throw; tests replace it to see the address.
using UrlLauncher = std::function<bool(const QUrl& url)>;

// Throws std::invalid_argument unless `url` is a well-formed http or https address with a host, or a "mailto:"
// link with an address: other schemes could start a program or read local files.
void checkOwnUrl(const QUrl& url);

// The platform's opener behind the check above.
bool launchOwnUrl(const QUrl& url);

// This container's launcher; launchOwnUrl unless overridden.
extern const Provider<UrlLauncher> urlLauncherProvider;

} // namespace korvella
