#pragma once

#include "core/state/provider.h"

#include <QString>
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

// Whether a web address handed over from outside (the server's consent address, an event's page) may open in
// the browser: https with a host, or plain http only to a loopback host (a local server).
bool isSecureWebUrl(const QUrl& url);

// Opens `target` through `launcher` when isSecureWebUrl holds; anything else, or a failing launcher, is logged
// (the scheme only) and answers false.
bool launchSecureWebUrl(const QString& target, const UrlLauncher& launcher);

// The platform's opener behind the check above.
bool launchOwnUrl(const QUrl& url);

// This container's launcher; launchOwnUrl unless overridden.
extern const Provider<UrlLauncher> urlLauncherProvider;

// Opens a downloaded file (a "file:" address) in the program the system picks for its type, and answers whether
// the system took it. Kept apart from the link launcher, which never takes local files. Tests replace it to see
// the file.
using LocalFileOpener = std::function<bool(const QUrl& fileUrl)>;

// Whether `fileUrl` names a regular local file that exists: what the opener can be asked to open.
bool canOpenLocalFile(const QUrl& fileUrl);

// Whether opening the file could run a program rather than show it: an executable, a shared library, a script, a
// desktop entry, a Java archive or an installer. Judged by the MIME database on the file itself: by its content,
// and by its name and content together as the system's opener would, so neither a harmless name nor harmless
// bytes let a program through. Never by a type someone else recorded for it.
bool couldRunProgram(const QString& path);

enum class DownloadedFileOpening { opened, notOpened, refusedAsProgram };

// Opens a downloaded file through `opener` unless it could run a program (then nothing is opened); a file the
// opener cannot be asked about (gone, not a regular file) or that the system did not take answers notOpened. A
// failing opener's exception reaches the caller.
DownloadedFileOpening openDownloadedFile(const QString& path, const LocalFileOpener& opener);

// The platform's opener for local files: only what canOpenLocalFile takes reaches it.
bool openLocalFileWithSystem(const QUrl& fileUrl);

// This container's opener of downloaded files; openLocalFileWithSystem unless overridden.
extern const Provider<LocalFileOpener> localFileOpenerProvider;

} // namespace korvella
