#pragma once

#include <QString>
#include <QUrl>

#include <functional>

namespace korvella {

// Whether a link from outside (a calendar event's page, a link in a note) may go to the platform's opener:
// only a well-formed http or https address with a host. Every other scheme (file:, javascript:, custom
// handlers) could start a program or read local files.
bool isOpenableExternalLink(const QUrl& url);

using ExternalLinkOpener = std::function<bool(const QUrl&)>;

// Opens link with the platform's opener when isOpenableExternalLink holds; otherwise logs the refusal (the
// scheme only, never the address) and opens nothing. Returns whether the opener was called and succeeded.
bool openExternalLink(const QString& link, const ExternalLinkOpener& opener = {});

} // namespace korvella
