// A note editor killed with SIGKILL while its save hangs gets the typed text back when the note opens again.
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvella {
namespace {

// Runs the draft helper until it prints `killAt` (then SIGKILL) or to its end; returns the lines it printed.
QStringList runDraftHelper(const QStringList& args, const QString& killAt = {}) {
    QProcess helper;
    helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    helper.start(QStringLiteral(EDITOR_DRAFT_HELPER_BIN), args);
    QStringList lines;
    if (!helper.waitForStarted(10000))
        return lines;
    QElapsedTimer elapsed;
    elapsed.start();
    while (helper.state() != QProcess::NotRunning && elapsed.elapsed() < 60000) {
        while (helper.canReadLine()) {
            const QString line = QString::fromUtf8(helper.readLine()).trimmed();
            lines.append(line);
            if (!killAt.isEmpty() && line == killAt)
                helper.kill(); // no clean-up of any kind
        }
        helper.waitForReadyRead(50);
    }
    for (const QByteArray& rest : helper.readAllStandardOutput().split('\n'))
        if (!rest.trimmed().isEmpty())
            lines.append(QString::fromUtf8(rest).trimmed());
    helper.waitForFinished(10000);
    return lines;
}

TEST(EditorDraftCrash, KilledDuringASaveTheDraftComesBackOnTheNextOpening) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QStringList edit = runDraftHelper({QStringLiteral("edit"), folder.path()}, QStringLiteral("draft written"));
    ASSERT_TRUE(edit.contains(QStringLiteral("draft written"))) << edit.join(QLatin1Char('|')).toStdString();

    const QStringList open = runDraftHelper({QStringLiteral("open"), folder.path()});
    EXPECT_EQ(open, QStringList{QStringLiteral("restored Saved text and more")});
}

} // namespace
} // namespace korvella
