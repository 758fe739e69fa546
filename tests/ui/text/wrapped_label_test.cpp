#include "features/onboarding/welcome_page.h"
#include "shared/components/text/wrapped_label.h"
#include "shared/components/theme/bundled_fonts.h"
#include "shared/components/theme/text_style.h"
#include "support/shell_fakes.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace korvella {
namespace {

const QString kLongSentence =
    QStringLiteral("Korvella keeps your plans, ideas, commitments, and people together so the "
                   "context is there when you need it.");

// A label in a column of a window `width` wide gets every line its text needs at the width it gets, whether the
// column aligns it or not, and as much width as its maximum allows.
TEST(WrappedLabelLayout, AlignedOrNotTakesTheHeightOfItsWidth) {
    ASSERT_TRUE(registerBundledFonts());
    struct Case {
        int window;
        int maxWidth; // 0: none
        Qt::Alignment alignment;
        int expectedWidth; // the label's width in the column (the window less 2 × 20 margins, bounded)
    };
    const Case cases[] = {
        {1400, 530, Qt::AlignHCenter, 530}, {600, 530, Qt::AlignHCenter, 530}, {400, 530, Qt::AlignHCenter, 360},
        {1400, 0, Qt::Alignment(), 1360},   {300, 0, Qt::Alignment(), 260},    {1400, 530, Qt::Alignment(), 530},
        {300, 530, Qt::AlignLeft, 260},
    };
    for (const Case& c : cases) {
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(20, 20, 20, 20);
        auto* label = new WrappedLabel(kLongSentence);
        label->setFont(TextStyle::make(14, 500).font());
        if (c.maxWidth > 0)
            label->setMaximumWidth(c.maxWidth);
        column->addWidget(label, 0, c.alignment);
        column->addStretch(1);
        window.resize(c.window, 900);
        window.show();
        QApplication::processEvents();
        const std::string at = std::to_string(c.window) + " wide, max " + std::to_string(c.maxWidth);
        EXPECT_EQ(label->width(), c.expectedWidth) << at;
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << at;
        EXPECT_GT(label->heightForWidth(label->width()), label->fontMetrics().lineSpacing()) << "wraps at " << at;
    }
}

TEST(WrappedLabelLayout, AShortTextAsksOnlyForItsOwnWidthAndOneLine) {
    ASSERT_TRUE(registerBundledFonts());
    WrappedLabel label(QStringLiteral("Two words"));
    label.setMaximumWidth(530);
    const int oneLine = label.fontMetrics().height();
    EXPECT_LT(label.sizeHint().width(), 200);
    EXPECT_EQ(label.sizeHint().height(), oneLine);
    EXPECT_EQ(label.heightForWidth(2000), oneLine) << "measured at the maximum width";
}

// The welcome page's two sentences are whole at a narrow and at a wide window.
TEST(WrappedLabelLayout, TheWelcomePageShowsBothSentencesWhole) {
    // Measured in the bundled fonts, as the application measures them.
    ASSERT_TRUE(registerBundledFonts());
    test::ShellContainer s;
    test::RecordingNavigator navigator;
    for (int width : {600, 1400}) {
        WelcomePage page(*s.container, &navigator);
        page.resize(width, 900);
        page.show();
        QApplication::processEvents();
        int checked = 0;
        for (QLabel* label : page.findChildren<QLabel*>()) {
            if (!label->text().startsWith(QLatin1String("Korvella keeps")) &&
                !label->text().startsWith(QLatin1String("Start wherever")))
                continue;
            ++checked;
            EXPECT_GE(label->height(), label->heightForWidth(label->width()))
                << width << " " << label->text().toStdString();
            EXPECT_GE(label->height(), 2 * label->fontMetrics().lineSpacing() - 2) << "two lines at " << width;
        }
        EXPECT_EQ(checked, 2);
    }
}

} // namespace
} // namespace korvella
