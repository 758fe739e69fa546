/*
 * Decides which addresses and downloaded files may reach the system's opener and hands over the
 * ones that pass. Links are judged by scheme in one helper that answers a refusal reason, with an
 * empty reason meaning accepted; the yes/no check, the throwing check and the link launcher share
 * that answer. Web addresses from outside have a narrower rule of their own, and files take a
 * separate path that looks at existence and MIME type. The two providers at the end supply the
 * real openers, which check their argument again before QDesktopServices sees it.
 */
#include "shared/utils/url_launcher.h"

#include "core/log/log.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QMimeType>

#include <stdexcept>

namespace korvella {

namespace {

// Needs at least one ASCII digit and nothing outside digits and the listed punctuation: "+1 (555)
// 010" passes, "+-" has no digit and "12a" stops at the letter. Digits of other scripts are
// refused, though isDigit() alone would take them.
bool isTelephoneNumber(const QString& number) {
    bool digit = false;
    for (const QChar c : number) {
        if (c.isDigit() && c.unicode() < 0x80)
            digit = true;
        else if (!QStringLiteral("+-(). ").contains(c))
            return false;
    }
    return digit;
}

// Types that run something when opened. A type inheriting one of them (a Python or Perl script inherits
// application/x-executable) counts too.
constexpr const char* kProgramMimeTypes[] = {
    "application/x-executable",
    "application/x-pie-executable",
    "application/x-sharedlib",
    "application/x-elf",
    "application/x-shellscript",
    "text/x-script",
    "application/x-desktop",
    "application/x-perl",
    "text/x-python",
    "application/x-ruby",
    "application/x-ms-dos-executable",
    "application/x-msdownload",
    "application/x-msi",
    "application/vnd.microsoft.portable-executable",
    "application/x-java-archive",
    "application/x-java-jnlp-file",
    "application/vnd.appimage",
    "application/vnd.flatpak.ref",
    "application/vnd.flatpak.repo",
};

bool isProgramType(const QMimeType& type) {
    if (!type.isValid())
        return false;
    for (const char* name : kProgramMimeTypes)
        if (type.inherits(QString::fromLatin1(name)))
            return true;
    return false;
}

// Callers take an empty string as permission to open, so a new refusal must return some text. The
// text ends up in logs and exception messages, which is why it holds at most the scheme and never
// the address.
QString launchRefusalReason(const QUrl& url) {
    if (!url.isValid() || url.isRelative())
        return QStringLiteral("not an absolute address");
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return url.host().isEmpty() ? QStringLiteral("an address without a host") : QString();
    if (scheme == QLatin1String("mailto"))
        return url.path().isEmpty() ? QStringLiteral("a mail link without an address") : QString();
    if (scheme == QLatin1String("tel"))
        return isTelephoneNumber(url.path()) ? QString() : QStringLiteral("a telephone link without a number");
    // A scheme has no length limit of its own; 32 characters keep the log line short.
    return QStringLiteral("refused scheme \"%1\"").arg(scheme.left(32));
}

} // namespace

bool isLaunchableUrl(const QUrl& url) {
    return launchRefusalReason(url).isEmpty();
}

void checkOwnUrl(const QUrl& url) {
    const QString reason = launchRefusalReason(url);
    if (!reason.isEmpty())
        throw std::invalid_argument(reason.toStdString());
}

bool launchLinkTarget(const QString& target, const UrlLauncher& launcher) {
    // StrictMode leaves a malformed target invalid instead of repairing it, so it is refused
    // below. Trimming comes first because white space around a pasted link would count as
    // malformed.
    const QUrl url(target.trimmed(), QUrl::StrictMode);
    const QString reason = launchRefusalReason(url);
    if (!reason.isEmpty()) {
        logLine(QStringLiteral("[UrlLauncher] refused a link: ") + reason);
        return false;
    }
    try {
        // An empty launcher falls back to launchOwnUrl. A std::exception from either becomes
        // false; anything else thrown goes on to the caller.
        return launcher ? launcher(url) : launchOwnUrl(url);
    } catch (const std::exception& error) {
        logLine(QStringLiteral("[UrlLauncher] could not open a link: ") + QString::fromUtf8(error.what()));
        return false;
    }
}

bool isSecureWebUrl(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QStringLiteral("https"))
        return true;
    if (scheme != QStringLiteral("http"))
        return false;
    const QString host = url.host().toLower();
    return host == QStringLiteral("localhost") || host == QStringLiteral("127.0.0.1") || host == QStringLiteral("::1");
}

bool launchSecureWebUrl(const QString& target, const UrlLauncher& launcher) {
    const QUrl url(target.trimmed(), QUrl::StrictMode);
    if (!isSecureWebUrl(url)) {
        logLine(QStringLiteral("[UrlLauncher] refused a web address of scheme \"") + url.scheme() +
                QStringLiteral("\""));
        return false;
    }
    try {
        return launcher ? launcher(url) : launchOwnUrl(url);
    } catch (const std::exception& error) {
        logLine(QStringLiteral("[UrlLauncher] could not open a web address: ") + QString::fromUtf8(error.what()));
        return false;
    }
}

// Callers can get this function from the provider without passing launchLinkTarget, so the
// allow-list is applied here too. A refused address throws; false means that the system did not
// take it.
bool launchOwnUrl(const QUrl& url) {
    checkOwnUrl(url);
    return QDesktopServices::openUrl(url);
}

bool canOpenLocalFile(const QUrl& fileUrl) {
    if (!fileUrl.isLocalFile())
        return false;
    // Both calls follow symbolic links: a link to a regular file passes, a broken link or one to a
    // directory does not.
    const QFileInfo info(fileUrl.toLocalFile());
    return info.exists() && info.isFile();
}

bool couldRunProgram(const QString& path) {
    const QMimeDatabase database;
    // The content alone catches a program under a harmless name; name and content together are what the system's
    // opener goes by, which catches a script whose text reads as plain text.
    return isProgramType(database.mimeTypeForFile(path, QMimeDatabase::MatchContent)) ||
           isProgramType(database.mimeTypeForFile(path, QMimeDatabase::MatchDefault));
}

// Existence is tested before type, so a missing file or a directory answers notOpened and not
// refusedAsProgram. Unlike the link launchers, nothing is caught here.
DownloadedFileOpening openDownloadedFile(const QString& path, const LocalFileOpener& opener) {
    const QUrl url = QUrl::fromLocalFile(path);
    if (!canOpenLocalFile(url))
        return DownloadedFileOpening::notOpened;
    if (couldRunProgram(path)) {
        logLine(QStringLiteral("[UrlLauncher] a downloaded file that could run a program was not opened"));
        return DownloadedFileOpening::refusedAsProgram;
    }
    const bool opened = opener ? opener(url) : openLocalFileWithSystem(url);
    return opened ? DownloadedFileOpening::opened : DownloadedFileOpening::notOpened;
}

bool openLocalFileWithSystem(const QUrl& fileUrl) {
    if (!canOpenLocalFile(fileUrl))
        return false;
    return QDesktopServices::openUrl(fileUrl);
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const Provider<UrlLauncher> urlLauncherProvider =
    Provider<UrlLauncher>([](Ref&) { return UrlLauncher(&launchOwnUrl); });

extern const Provider<LocalFileOpener> localFileOpenerProvider =
    Provider<LocalFileOpener>([](Ref&) { return LocalFileOpener(&openLocalFileWithSystem); });

} // namespace korvella
