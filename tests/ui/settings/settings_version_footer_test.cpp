/*
 * Checks the settings footer that shows the app version and, on a click, opens the changelog. The
 * footer gets both texts from a SettingsVersionSources pair of functions that return coroutine
 * tasks, so the tests hand it reads that answer, fail or stay pending, then turn the event loop by
 * hand before looking at the result. The last test takes the running sources instead and ties the
 * bundled changelog to the build version.
 */
#include "features/settings/settings_version_footer.h"
#include "shared/components/release_notes/changelog.h"
#include "shared/components/release_notes/release_notes_view.h"
#include "support/log_capture.h"
#include "support/run_sync.h"

#include <QApplication>
#include <QCoroFuture>
#include <QPromise>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <stdexcept>

namespace korvella {
namespace {

// The future is taken by value, so the coroutine frame keeps its own copy while a pending read is
// suspended.
QCoro::Task<QString> footerTextOf(QFuture<QString> future) {
    co_return co_await future;
}

// The co_return after the throw is never reached, but it makes this a coroutine: the exception is
// stored in the task and reaches whoever awaits it. Without it the throw would leave the call
// itself.
QCoro::Task<QString> failedFooterRead(QString what) {
    throw std::runtime_error(what.toStdString());
    co_return QString();
}

// A read that answers `text`, or fails with `error` when it is set.
std::function<QCoro::Task<QString>()> footerRead(QString text, QString error = {}) {
    if (!error.isEmpty())
        return [error] { return failedFooterRead(error); };
    // The promise may die with this call because finish() has already run and the future shares
    // the stored result. An unfinished QPromise would cancel its future when destroyed.
    return [text] {
        QPromise<QString> promise;
        promise.start();
        promise.addResult(text);
        promise.finish();
        return footerTextOf(promise.future());
    };
}

// Work done in one round can post more for the next, so a single round might stop partway through
// a load.
void settleFooter() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// The title and the closing link line must not survive parsing: the cases below expect just the
// section heading and its bullet.
const char* const kFooterChangelog = "# Changelog\n\n## [1.4.2] - 2026-03-01\n- Faster\n\n[1.4.2]: https://x.test/1\n";

TEST(SettingsVersionFooter, ShowsTheVersionAndOffersTheChangelogOnlyWhenItHasAVersionSection) {
    struct Case {
        const char* name;
        SettingsVersionSources sources;
        QString text;
        std::optional<QString> changelog;
        // Null means that no line with the footer's tag may be logged.
        const char* logged;
    };
    const Case cases[] = {
        {"both read",
         {footerRead("1.4.2"), footerRead(kFooterChangelog)},
         "Korvella 1.4.2",
         QStringLiteral("## [1.4.2] - 2026-03-01\n- Faster"),
         nullptr},
        {"no version section",
         {footerRead("1.4.2"), footerRead("# Changelog\nSoon.\n")},
         "Korvella 1.4.2",
         std::nullopt,
         nullptr},
        {"changelog unreadable",
         {footerRead("1.4.2"), footerRead({}, "no asset")},
         "Korvella 1.4.2",
         std::nullopt,
         "[SettingsVersionFooter] Changelog load failed: no asset"},
        {"version unreadable",
         {footerRead({}, "no package"), footerRead(kFooterChangelog)},
         "",
         QStringLiteral("## [1.4.2] - 2026-03-01\n- Faster"),
         "[SettingsVersionFooter] Package info load failed: no package"},
        {"empty version",
         {footerRead(""), footerRead(kFooterChangelog)},
         "",
         QStringLiteral("## [1.4.2] - 2026-03-01\n- Faster"),
         "[SettingsVersionFooter] Package info load failed: "},
    };
    for (const Case& c : cases) {
        test::ScopedLogCapture log;
        SettingsVersionFooter footer(c.sources);
        // Starts at a height above zero, so a height of 0 later on must come from the footer
        // giving up its space.
        footer.resize(300, 40);
        footer.show();
        settleFooter();
        EXPECT_EQ(footer.text(), c.text) << c.name;
        EXPECT_EQ(footer.changelog(), c.changelog) << c.name;
        // Without a version the footer takes no space, changelog or not.
        EXPECT_EQ(footer.height() > 0, !c.text.isEmpty()) << c.name;
        if (c.logged)
            EXPECT_TRUE(log.containsPart(QString::fromUtf8(c.logged))) << c.name;
        else
            EXPECT_FALSE(log.containsPart(QStringLiteral("[SettingsVersionFooter]"))) << c.name;
    }
}

TEST(SettingsVersionFooter, AClickOpensTheChangelogSheetOnlyWhenThereIsOne) {
    for (bool withChangelog : {true, false}) {
        QWidget window;
        window.resize(800, 1000);
        auto* footer = new SettingsVersionFooter(
            SettingsVersionSources{footerRead("1.4.2"), footerRead(withChangelog ? kFooterChangelog : "none")},
            &window);
        window.show();
        settleFooter();
        footer->click();
        settleFooter();
        auto* sheet = window.findChild<WhatsNewSheet*>();
        // The round without a changelog must find no sheet, so the checks on its content run just
        // when there is one.
        ASSERT_EQ(sheet != nullptr, withChangelog);
        if (sheet) {
            EXPECT_EQ(sheet->heading(), QStringLiteral("Changelog"));
            EXPECT_TRUE(sheet->notesView()->document().toPlainText().contains(QStringLiteral("Faster")));
        }
    }
}

TEST(SettingsVersionFooter, LoadsOncePerFooterAndOnlyWhenFirstShown) {
    int reads = 0;
    SettingsVersionSources sources{[&reads] {
                                       ++reads;
                                       return footerTextOf(QtFuture::makeReadyFuture(QStringLiteral("2.0.0")));
                                   },
                                   footerRead("")};
    SettingsVersionFooter footer(sources);
    settleFooter();
    EXPECT_EQ(reads, 0);
    footer.show();
    footer.hide();
    // Shown twice before the events are handled: a load on each show would count 2 reads.
    footer.show();
    settleFooter();
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(footer.text(), QStringLiteral("Korvella 2.0.0"));
}

TEST(SettingsVersionFooter, AFooterGoneBeforeTheReadsAnswerIsLeftAlone) {
    test::ScopedLogCapture log;
    QPromise<QString> version;
    version.start();
    // Shares its state with the promise, so the footer's read stays suspended until finish()
    // below, when the footer is already deleted. A continuation that still used the footer would
    // touch freed memory.
    QFuture<QString> pending = version.future();
    auto footer = std::make_unique<SettingsVersionFooter>(
        SettingsVersionSources{[pending] { return footerTextOf(pending); }, footerRead(kFooterChangelog)});
    footer->show();
    settleFooter();
    footer.reset();
    version.addResult(QStringLiteral("1.0.0"));
    version.finish();
    settleFooter();
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
}

TEST(SettingsVersionFooter, TheRunningSourcesGiveTheBuildVersionAndTheBundledChangelog) {
    const SettingsVersionSources running = SettingsVersionSources::running();
    EXPECT_EQ(runSync(running.version()), QStringLiteral(KORVELLA_VERSION));
    const QString notes = parseChangelog(runSync(running.changelog()));
    // Fails when the first section of the bundled changelog is not the one for the version being
    // built.
    EXPECT_TRUE(notes.startsWith(QStringLiteral("## [") + QStringLiteral(KORVELLA_VERSION))) << notes.toStdString();
    EXPECT_EQ(bundledChangelogText(), runSync(running.changelog())) << "kept after the first read";
}

} // namespace
} // namespace korvella
