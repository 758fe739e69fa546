/*
 * Checks a single mention chip and then the chips a rich text creates for its links. The first
 * test builds chips directly from tokens and compares label, colour and resting tint; the second
 * parses links and checks that chip, token and background share one index.
 */
#include "shared/components/text/mention_chip.h"
#include "shared/components/text/mention_rich_text.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/entity_kinds.h"
#include "support/qt_printers.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace korvella {
namespace {

TEST(MentionChip, ShowsTheAtSignBeforeTheLabelInItsKindsColour) {
    const QString broken = QStringLiteral("Ann") + QChar(0xD83D); // half of a pair
    const struct {
        const char* type;
        QString name;
        QString label;
    } cases[] = {
        {"person", QStringLiteral("Ann Lee"), QStringLiteral("@Ann Lee")},
        {"task", QStringLiteral("Ship it"), QStringLiteral("@Ship it")},
        {"tag", QStringLiteral("urgent"), QStringLiteral("@urgent")},
        // A lone half of a pair never reaches the text.
        {"person", broken, QStringLiteral("@Ann") + QChar(0xFFFD)},
    };
    QWidget host;
    for (const auto& c : cases) {
        // The chip lives on the stack inside the loop, so it is destroyed and leaves its parent
        // before host goes; host never deletes it.
        const MentionChip chip(
            MentionToken{.id = QStringLiteral("x1"), .type = QString::fromLatin1(c.type), .name = c.name}, &host);
        EXPECT_EQ(chip.label(), c.label) << c.type;
        EXPECT_EQ(chip.color(), entityKindColor(QString::fromLatin1(c.type))) << c.type;
        EXPECT_EQ(chip.background(), withOpacity(chip.color(), MentionChip::restingTint)) << c.type;
        EXPECT_FALSE(chip.hovered());
    }
}

// The rich text draws one chip a link, in the link's order.
TEST(MentionChip, MentionRichTextDrawsOneChipALink) {
    MentionRichText view(QStringLiteral("Ask [@Ann](person:p1) about [@Ship](task:t1)"), TextStyle::make(14, 400));
    // Stops the test here on a wrong count, since the loop indexes tokens() up to 1.
    ASSERT_EQ(view.tokens().size(), 2);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(view.chip(i));
        EXPECT_EQ(view.chip(i)->token(), view.tokens()[i]);
        EXPECT_EQ(view.chipBackground(i), view.chip(i)->background());
    }
    EXPECT_EQ(view.chip(0)->label(), "@Ann");
    EXPECT_EQ(view.chip(1)->color(), entityKindColor(QStringLiteral("task")));
    // An index one past the last chip gives null, so callers can test the result.
    EXPECT_FALSE(view.chip(2));
}

} // namespace
} // namespace korvella
