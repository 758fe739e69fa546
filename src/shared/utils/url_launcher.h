#pragma once

#include "core/state/provider.h"

#include <QUrl>

#include <functional>

namespace korvella {

// Opens one of the application's own addresses (its web pages, its support mailbox) in the program the system
// picks for it, and answers whether the system took it. May throw; tests replace it to see the address.
using UrlLauncher = std::function<bool(const QUrl& url)>;

// The one scheme allow-list of the launcher: a well-formed http or https address with a host, a "mailto:" link
// with an address or a "tel:" link with a number. Other schemes (file:, javascript:, custom handlers, local
// paths) could start a program or read local files.
bool isLaunchableUrl(const QUrl& url);

// Throws std::invalid_argument naming the scheme unless isLaunchableUrl holds.
void checkOwnUrl(const QUrl& url);

// Opens a link target from a document (whatever document it came from: typed, pasted, synced, converted) through
// `launcher` when the allow-list takes it. A refused or unreadable target, or a launcher that fails, is logged
// (the scheme only, never the address) and answers false.
bool launchLinkTarget(const QString& target, const UrlLauncher& launcher);

// The platform's opener behind the check above.
bool launchOwnUrl(const QUrl& url);

// This container's launcher; launchOwnUrl unless overridden.
extern const Provider<UrlLauncher> urlLauncherProvider;

} // namespace korvella
