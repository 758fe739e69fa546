/*
 * Checks how release notes written in Markdown are measured, styled and shown in a sheet. The view
 * reports a height for a width: the height of its text up to a given maximum, beyond which it
 * scrolls. The tests compare that figure with the laid-out widget, then read character formats
 * from the view's document. The last test covers the choice of heading and opens a sheet over a
 * window. Bundled fonts have to be registered before anything is measured.
 */
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/release_notes/release_notes_view.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/bundled_fonts.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace korvella {
namespace {

// Has a heading, a list, bold text and a link in its last paragraph, so one string serves the
// height tests and the style test.
const QString kShortNotes = QStringLiteral("## 1.4.2\n\n- Faster start\n- **Fixed** the tray icon\n\nSee the "
                                           "[changelog](https://example.com/changes).");

// The first fragment of the document whose text is `text`.
QTextCharFormat releaseNotesFormatOf(const QTextDocument& document, const QString& text) {
    // A fragment is a run of text with one format, so the wanted text must be the whole run:
    // "Fixed" matches because the bold ends there, while part of a run would not.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().text() == text)
                return it.fragment().charFormat();
        }
    }
    // Records a failure but returns an empty format, so the caller goes on and its own checks fail
    // as well.
    ADD_FAILURE() << "no fragment " << text.toStdString();
    return {};
}

class ReleaseNotes : public ::testing::Test {
protected:
    // An ASSERT that fails in SetUp keeps the test body from running, so no height is measured
    // with a substitute font.
    void SetUp() override { ASSERT_TRUE(registerBundledFonts()); }
};

TEST_F(ReleaseNotes, ShortNotesAreExactlyAsTallAsTheirTextAndDoNotScroll) {
    ReleaseNotesView view(kShortNotes, 320);
    view.resize(400, view.heightForWidth(400));
    view.show();
    QApplication::processEvents();
    EXPECT_EQ(view.height(), view.contentHeightFor(400));
    // Below the maximum of 320, so the height comes from the text and not from the cap.
    EXPECT_LT(view.height(), 320);
    EXPECT_EQ(view.scrollArea()->verticalScrollBar()->maximum(), 0);
}

TEST_F(ReleaseNotes, LongNotesStopAtTheMaximumAndScroll) {
    QString notes;
    for (int i = 0; i < 40; ++i)
        notes += QStringLiteral("- Change number %1 with a few words\n").arg(i);
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* view = new ReleaseNotesView(notes, 280);
    column->addWidget(view);
    // The stretch takes up the spare height of the 600 pixel window, so the layout has no reason
    // to pull the view beyond the height it asks for.
    column->addStretch(1);
    // Forty lines need more than 280, so the answer is the cap, and it is available before the
    // window is shown.
    EXPECT_EQ(view->heightForWidth(400), 280);
    window.resize(420, 600);
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(view->height(), 280);
    EXPECT_GT(view->scrollArea()->verticalScrollBar()->maximum(), 0);
    EXPECT_TRUE(view->scrollArea()->verticalScrollBar()->isVisible()) << "the thumb shows";
}

TEST_F(ReleaseNotes, BlankLinesAroundTheNotesAddNoSpace) {
    // The cap of 1000 is well above the text's height; with a low one both views would return the
    // cap and the comparison would prove nothing.
    ReleaseNotesView plain(kShortNotes, 1000);
    ReleaseNotesView padded(QStringLiteral("\n\n  \n") + kShortNotes + QStringLiteral("\n\n\n"), 1000);
    EXPECT_EQ(padded.heightForWidth(400), plain.heightForWidth(400));
}

TEST_F(ReleaseNotes, TheReadingStyleAndAnInertLink) {
    QWidget window;
    auto* view = new ReleaseNotesView(kShortNotes, 320, &window);
    window.resize(420, 300);
    view->resize(400, 280);
    window.show();
    QApplication::processEvents();
    const QTextDocument& document = view->document();
    const QTextCharFormat link = releaseNotesFormatOf(document, QStringLiteral("changelog"));
    EXPECT_EQ(link.foreground().color(), accentColor);
    EXPECT_TRUE(link.fontUnderline());
    // Font sizes are given in pixels at 96 to the inch and stored in points at 72, so 13.5 becomes
    // 10.125 and the heading's 14 becomes 10.5. The multiplication comes first, which keeps the
    // division in floating point.
    EXPECT_DOUBLE_EQ(link.fontPointSize(), 13.5 * 72 / 96);
    const QTextCharFormat strong = releaseNotesFormatOf(document, QStringLiteral("Fixed"));
    EXPECT_EQ(strong.fontWeight(), QFont::Bold);
    EXPECT_EQ(strong.foreground().color(), AppColors::of(view).textPrimary);
    const QTextCharFormat heading = releaseNotesFormatOf(document, QStringLiteral("1.4.2"));
    EXPECT_DOUBLE_EQ(heading.fontPointSize(), 14.0 * 72 / 96);
    EXPECT_EQ(heading.fontWeight(), QFont::Bold);
    EXPECT_DOUBLE_EQ(heading.fontLetterSpacing(), -0.1);
    const QTextCharFormat body = releaseNotesFormatOf(document, QStringLiteral("Faster start"));
    EXPECT_EQ(body.foreground().color(), AppColors::of(view).textSecondary);

    // A click on the link changes nothing: the text takes no input at all.
    QWidget* body_ = view->findChild<QWidget*>(QStringLiteral("releaseNotesBody"));
    ASSERT_TRUE(body_);
    EXPECT_EQ(body_->focusPolicy(), Qt::NoFocus);
    // The link is in the last paragraph, so the click lands near the bottom edge. Afterwards the
    // body must not hold the focus.
    QTest::mouseClick(body_, Qt::LeftButton, {}, QPoint(60, body_->height() - 8));
    EXPECT_NE(QApplication::focusWidget(), body_);
}

TEST_F(ReleaseNotes, TheSheetHeadingPrefersTheTitleThenTheVersion) {
    // The title wins even when a version is present, and with neither the heading stays general.
    const struct {
        std::optional<QString> version, title;
        const char* heading;
    } cases[] = {
        {QStringLiteral("1.4.2"), QStringLiteral("Changelog"), "Changelog"},
        {QStringLiteral("1.4.2"), std::nullopt, "What's new in 1.4.2"},
        {std::nullopt, std::nullopt, "What's new"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WhatsNewSheet::headingFor(c.version, c.title), QString::fromUtf8(c.heading));

    QWidget window;
    window.resize(800, 1000);
    window.show();
    // The version is the last argument here, whereas headingFor takes it first.
    Overlay* sheet = showWhatsNewSheet(&window, kShortNotes, std::nullopt, QStringLiteral("2.0.0"));
    ASSERT_TRUE(sheet);
    QApplication::processEvents();
    auto* content = sheet->content()->findChild<WhatsNewSheet*>();
    ASSERT_TRUE(content);
    EXPECT_EQ(content->heading(), QStringLiteral("What's new in 2.0.0"));
    EXPECT_EQ(content->notesView()->maxHeight(), 550);
    bool closed = false;
    QObject::connect(sheet, &Overlay::finished, &window, [&] { closed = true; });
    sheet->dismiss();
    // No events are processed after dismiss(), so the finished signal has to be emitted within the
    // call.
    EXPECT_TRUE(closed);
}

} // namespace
} // namespace korvella
