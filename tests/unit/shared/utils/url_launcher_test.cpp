/*
 * Checks which addresses and downloaded files may be handed to the system to open. The opener is
 * passed in as a callback, so the tests record what would be launched and nothing really starts.
 * The entry points differ in how they report: checkOwnUrl throws, the link launchers return false,
 * and openDownloadedFile returns an outcome but lets the opener's exception through.
 */
#include "shared/utils/url_launcher.h"
#include "support/log_capture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

namespace korvella {
namespace {

struct OwnUrlCase {
    const char* url;
    bool accepted;
};

class OwnUrlCheck : public ::testing::TestWithParam<OwnUrlCase> {};

TEST_P(OwnUrlCheck, TakesOnlyWebPagesAndMailLinks) {
    // Strict parsing keeps QUrl from repairing a malformed address before the check sees it.
    const QUrl url(QString::fromLatin1(GetParam().url), QUrl::StrictMode);
    if (GetParam().accepted)
        EXPECT_NO_THROW(checkOwnUrl(url));
    else
        EXPECT_THROW(checkOwnUrl(url), std::invalid_argument);
}

INSTANTIATE_TEST_SUITE_P(Addresses, OwnUrlCheck,
                         ::testing::Values(OwnUrlCase{"https://korvella.app/privacy.html", true},
                                           OwnUrlCase{"http://localhost:8080/terms.html", true},
                                           OwnUrlCase{"mailto:support@korvella.app", true},
                                           OwnUrlCase{"mailto:", false}, OwnUrlCase{"https:///privacy.html", false},
                                           OwnUrlCase{"file:///etc/passwd", false},
                                           OwnUrlCase{"javascript:alert(1)", false},
                                           OwnUrlCase{"korvella://settings", false}, OwnUrlCase{"/privacy.html", false},
                                           OwnUrlCase{"", false}));

struct LinkTargetCase {
    const char* target;
    bool opened;
};

class LinkTargetLaunch : public ::testing::TestWithParam<LinkTargetCase> {};

// A link from any document: only web pages, mail and telephone links reach the opener; the rest is logged.
TEST_P(LinkTargetLaunch, OpensOnlyWebMailAndTelephoneLinks) {
    QList<QUrl> launched;
    // This opener reports success for whatever it gets, so a false result must come from the
    // launcher's own check.
    const UrlLauncher launcher = [&](const QUrl& url) {
        launched.append(url);
        return true;
    };
    EXPECT_EQ(launchLinkTarget(QString::fromUtf8(GetParam().target), launcher), GetParam().opened);
    EXPECT_EQ(launched.size(), GetParam().opened ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, LinkTargetLaunch,
    ::testing::Values(LinkTargetCase{"https://example.com/a?b=1", true}, LinkTargetCase{" HTTP://example.com ", true},
                      LinkTargetCase{"mailto:ann@example.com", true}, LinkTargetCase{"tel:+44-20-7946-0018", true},
                      LinkTargetCase{"tel:", false}, LinkTargetCase{"tel:call-me", false},
                      LinkTargetCase{"file:///home/ann/run.sh", false}, LinkTargetCase{"/usr/bin/xterm", false},
                      LinkTargetCase{"javascript:alert(1)", false}, LinkTargetCase{"smb://host/share", false},
                      LinkTargetCase{"vscode://open", false}, LinkTargetCase{"https://", false},
                      LinkTargetCase{"not a url", false}, LinkTargetCase{"", false}));

TEST(LinkTargetRefusal, ARefusalAndAFailingOpenerAreLoggedWithoutTheAddress) {
    test::ScopedLogCapture log;
    EXPECT_FALSE(launchLinkTarget(QStringLiteral("file:///secret/path"), [](const QUrl&) { return true; }));
    // Here the scheme is accepted and the opener throws; the launcher turns that into false and
    // logs the exception's text.
    EXPECT_FALSE(launchLinkTarget(QStringLiteral("https://example.com/private"),
                                  [](const QUrl&) -> bool { throw std::runtime_error("no opener"); }));
    const QString lines = log.lines().join(QLatin1Char('\n'));
    EXPECT_TRUE(lines.contains(QStringLiteral("refused scheme \"file\""))) << lines.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("no opener")));
    // Each address holds a marker word, secret or private, so a log line quoting either address
    // would be caught.
    EXPECT_FALSE(lines.contains(QStringLiteral("secret")));
    EXPECT_FALSE(lines.contains(QStringLiteral("private")));
}

struct DownloadedFileCase {
    const char* name;
    QByteArray content;
    bool opens; // false: it could run a program, and nothing is launched
};

// The literal is split because E is a hex digit and would be drawn into the \x7f escape. The 7
// given bytes and 57 zeros make 64.
QByteArray elfHeader() {
    return QByteArray("\x7f"
                      "ELF\x02\x01\x01",
                      7) +
           QByteArray(57, '\0');
}

// The explicit length is needed because the bytes contain zeros, at which a plain C string would
// end. Callers vary just the entry name, so the docx and jar rows begin with identical bytes.
QByteArray zipHeader(const char* firstEntry) {
    return QByteArray("PK\x03\x04\x14\x00\x00\x00\x08\x00", 10) + QByteArray(16, '\0') + QByteArray(firstEntry);
}

// Judged by the downloaded file itself: a program under a harmless name is refused, and so is a script whose
// name says what it is though its text reads as plain text.
TEST(DownloadedFileOpening, NeverLaunchesWhatCouldRunAProgram) {
    // Name and content are varied separately: report.pdf appears once with PDF text and once with
    // a program header, while script.py holds harmless-looking text but is refused. README shows
    // that a missing extension alone is no reason to refuse.
    const DownloadedFileCase cases[] = {
        {"report.pdf", "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n", true},
        {"photo.png", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), true},
        {"notes.txt", "Buy milk\n", true},
        {"figures.csv", "a,b\n1,2\n", true},
        {"letter.docx", zipHeader("[Content_Types].xml"), true},
        {"README", "Plain words without a name to go by.\n", true},
        {"report.pdf", elfHeader(), false},
        {"tool", elfHeader(), false},
        {"notes.txt", "#!/bin/sh\nrm -rf ~\n", false},
        {"run", "#!/usr/bin/env python3\nprint(1)\n", false},
        {"readme.txt", "[Desktop Entry]\nType=Application\nExec=xterm\n", false},
        {"launch.desktop", "[Desktop Entry]\nType=Application\nExec=xterm\n", false},
        {"script.py", "print('hi')\n", false},
        {"tool.pl", "print 1;\n", false},
        {"task.rb", "puts 1\n", false},
        {"install.sh", "echo hi\n", false},
        {"app.js", "console.log(1)\n", false},
        {"setup.exe", QByteArray("MZ\x90\x00\x03\x00\x00\x00", 8) + QByteArray(56, '\0'), false},
        {"plugin.jar", zipHeader("META-INF/MANIFEST.MF"), false},
    };
    QTemporaryDir folder;
    for (const DownloadedFileCase& c : cases) {
        // Each row gets its own folder because names such as report.pdf and notes.txt occur more
        // than once. The index is c's distance from the start of the array, which works because c
        // is a reference into it.
        const QString path = QDir(folder.path()).filePath(QStringLiteral("case-%1").arg(&c - cases));
        ASSERT_TRUE(QDir().mkpath(path));
        const QString file = QDir(path).filePath(QString::fromUtf8(c.name));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(c.content);
        // Closing writes out the buffered bytes, so the check below reads the complete file.
        out.close();
        QList<QUrl> launched;
        const DownloadedFileOpening outcome = openDownloadedFile(file, [&](const QUrl& url) {
            launched.append(url);
            return true;
        });
        EXPECT_EQ(couldRunProgram(file), !c.opens) << c.name << " #" << (&c - cases);
        EXPECT_EQ(outcome, c.opens ? DownloadedFileOpening::opened : DownloadedFileOpening::refusedAsProgram)
            << c.name << " #" << (&c - cases);
        // The opener must receive exactly this file's URL, once, or nothing at all for a refused
        // file.
        EXPECT_EQ(launched, c.opens ? QList<QUrl>{QUrl::fromLocalFile(file)} : QList<QUrl>{}) << c.name;
    }
}

TEST(DownloadedFileOpening, OnlyAnExistingLocalFileReachesTheOpener) {
    QTemporaryDir folder;
    const QString file = QDir(folder.path()).filePath(QStringLiteral("a.txt"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("x");
    out.close();
    EXPECT_TRUE(canOpenLocalFile(QUrl::fromLocalFile(file)));
    // A folder exists and is local, yet it does not count as a file to open.
    EXPECT_FALSE(canOpenLocalFile(QUrl::fromLocalFile(folder.path())));
    EXPECT_FALSE(canOpenLocalFile(QUrl::fromLocalFile(folder.path() + QStringLiteral("/gone.txt"))));
    EXPECT_FALSE(canOpenLocalFile(QUrl(QStringLiteral("https://example.com/a.txt"))));

    int asked = 0;
    const LocalFileOpener refusing = [&](const QUrl&) {
        ++asked;
        return false;
    };
    EXPECT_EQ(openDownloadedFile(folder.path() + QStringLiteral("/gone.txt"), refusing),
              DownloadedFileOpening::notOpened);
    // A missing file and an opener that declines give the same outcome, so the counter tells them
    // apart: here the opener was not reached.
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(openDownloadedFile(file, refusing), DownloadedFileOpening::notOpened) << "the system did not take it";
    EXPECT_EQ(asked, 1);
    // Unlike launchLinkTarget, this call does not swallow the opener's exception, so callers have
    // to handle it.
    EXPECT_THROW(openDownloadedFile(file, [](const QUrl&) -> bool { throw std::runtime_error("no opener"); }),
                 std::runtime_error);
}

// Plain http passes only for this machine's own addresses, written as IPv4, IPv6 or localhost. The
// host is compared whole, so "127.0.0.1.evil.example" does not pass for beginning like a loopback
// address. Mail links, which launchLinkTarget accepts, are refused here.
TEST(SecureWebAddress, OpensOnlyHttpsAndLoopbackHttp) {
    const struct {
        const char* target;
        bool opened;
    } cases[] = {
        {"https://accounts.example.com/o/oauth2/auth?state=x", true},
        {"http://127.0.0.1:8799/calendar/google/consent?state=x", true},
        {"http://localhost:8799/x", true},
        {"http://[::1]:8799/x", true},
        {"http://calendar.example.com/event", false},
        {"http://127.0.0.1.evil.example/x", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"mailto:a@example.com", false},
        {"https://", false},
        {"", false},
    };
    for (const auto& c : cases) {
        QList<QUrl> seen;
        const bool opened = launchSecureWebUrl(QString::fromLatin1(c.target), [&](const QUrl& url) {
            seen << url;
            return true;
        });
        EXPECT_EQ(opened, c.opened) << c.target;
        // Counting the calls as well as checking the result shows that a refused address never got
        // to the opener.
        EXPECT_EQ(seen.size(), c.opened ? 1 : 0) << c.target;
    }
}

} // namespace
} // namespace korvella
