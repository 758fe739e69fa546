/*
 * Checks the compact project row in three respects: how it reads the project's colour and count,
 * how its arrow fades on hover, and which input opens the project. The look cases read the row's
 * accessors without showing it. The hover test runs on frame time moved by hand, so advance()
 * drives the fade and not the wall clock, and the press test reads the routes that a recording
 * navigator has collected.
 */
#include "shared/components/sidebar/compact_project_row.h"
#include "shared/utils/motion_settings.h"
#include "support/manual_frame_time.h"
#include "support/shell_fakes.h"

#include <QApplication>
#include <QEnterEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace korvella {
namespace {

struct CompactRowCase {
    const char* name;
    std::optional<const char*> color;
    int count;
    std::optional<QColor> dot;
    bool badge;
};

class CompactProjectRowLook : public ::testing::TestWithParam<CompactRowCase> {};

TEST_P(CompactProjectRowLook, ReadsItsColourAndShowsTheBadgeFromOne) {
    const CompactRowCase& c = GetParam();
    // Keeps a missing colour apart from an empty text, which is a case of its own.
    const std::optional<QString> color = c.color ? std::optional<QString>(QString::fromLatin1(*c.color)) : std::nullopt;
    CompactProjectRow row(QStringLiteral("p1"), QStringLiteral("Garden"), color, c.count, nullptr);
    EXPECT_EQ(row.dotColor(), c.dot);
    EXPECT_EQ(row.showsBadge(), c.badge);
}

// A dot needs a readable hex colour: the empty text, the name teal and the five digits of #6B9DA
// all give none. The badge depends on the count alone, so it is off at 0 and on from 1.
INSTANTIATE_TEST_SUITE_P(Rows, CompactProjectRowLook,
                         ::testing::Values(CompactRowCase{"hex", "#6B9DAE", 3, QColor(0x6B, 0x9D, 0xAE), true},
                                           CompactRowCase{"none", std::nullopt, 0, std::nullopt, false},
                                           CompactRowCase{"empty", "", 1, std::nullopt, true},
                                           CompactRowCase{"unreadable", "teal", 0, std::nullopt, false},
                                           CompactRowCase{"short", "#6B9DA", 2, std::nullopt, true}),
                         [](const auto& info) { return std::string(info.param.name); });

class CompactProjectRowHover : public testing::ManualFrameTime {
protected:
    // MotionSettings is one shared instance, so reduced motion must be switched off again or it
    // would carry over into later tests.
    void TearDown() override {
        MotionSettings::instance().setDisableAnimations(false);
        testing::ManualFrameTime::TearDown();
    }
    static void hover(QWidget* w, bool in) {
        if (in) {
            const QPointF at(w->rect().center());
            QEnterEvent enter(at, at, w->mapToGlobal(at));
            QApplication::sendEvent(w, &enter);
        } else {
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(w, &leave);
        }
    }
};

TEST_F(CompactProjectRowHover, TheArrowFadesInOver150MsAndOutAgain) {
    CompactProjectRow row(QStringLiteral("p1"), QStringLiteral("Garden"), std::nullopt, 0, nullptr);
    row.resize(320, 40);
    row.show();
    hover(&row, true);
    EXPECT_TRUE(row.isHovered());
    advance(CompactProjectRow::kHoverFadeMs / 2);
    EXPECT_GT(row.arrowOpacity(), 0.0);
    EXPECT_LT(row.arrowOpacity(), 1.0);
    // Half a fade and a whole one make 1.5 durations, so the opacity must stop at exactly 1.
    advance(CompactProjectRow::kHoverFadeMs);
    EXPECT_EQ(row.arrowOpacity(), 1.0);
    hover(&row, false);
    advance(CompactProjectRow::kHoverFadeMs + 10);
    EXPECT_EQ(row.arrowOpacity(), 0.0);

    MotionSettings::instance().setDisableAnimations(true);
    hover(&row, true);
    EXPECT_EQ(row.arrowOpacity(), 1.0) << "reduced motion shows it at once";
}

TEST(CompactProjectRowPress, PushesTheProjectsPageByPointerAndKeys) {
    test::RecordingNavigator navigator;
    CompactProjectRow row(QStringLiteral("p1"), QStringLiteral("Garden"), std::nullopt, 0, &navigator);
    row.resize(320, 40);
    row.show();
    QTest::mouseClick(&row, Qt::LeftButton, {}, row.rect().center());
    row.setFocus();
    QTest::keyClick(&row, Qt::Key_Return);
    // The right button must add nothing: three inputs, two pushes.
    QTest::mouseClick(&row, Qt::RightButton, {}, row.rect().center());
    EXPECT_EQ(navigator.went, (QStringList{"push /projects/p1", "push /projects/p1"}));
}

} // namespace
} // namespace korvella
