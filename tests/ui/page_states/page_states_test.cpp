/*
 * Tests the widgets that fill a page while its content is missing, failed or loading. The error
 * cases come from a table: each row turns one stored exception into a view, then compares the
 * glyph and the retry button with the row's expectations. The empty-state tests share a fixture
 * with a hand-driven frame clock, so they step the entrance with advance instead of waiting for
 * real time. That fixture also has to put back a process-wide motion setting. The loading and
 * divider tests read what the constructors set up and never show the widgets.
 */
#include "core/network/api_error.h"
#include "shared/components/page_states/empty_state.h"
#include "shared/components/page_states/error_state_view.h"
#include "shared/components/page_states/hairline_divider.h"
#include "shared/components/page_states/loading_placeholder.h"
#include "shared/components/page_states/loading_spinner.h"
#include "shared/utils/motion_settings.h"
#include "support/manual_frame_time.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

namespace korvella {
namespace {

// The view takes a stored exception, so the error is wrapped without being thrown. A status alone
// gives an HTTP failure; no status with network set to true gives a connection failure.
std::exception_ptr apiError(std::optional<int> status, bool network = false) {
    return std::make_exception_ptr(
        ApiError(QStringLiteral("Something failed"), status, std::nullopt, std::nullopt, false, network));
}

// Looks the button up by object name, so renaming it in the view makes this return null.
QWidget* retryOf(const QWidget& view) {
    return view.findChild<QWidget*>(QStringLiteral("retry"));
}

struct ErrorCase {
    const char* name;
    std::exception_ptr error;
    bool compact;
    bool withRetry;
    char32_t glyph;
    // Separate from withRetry because the error has a say too: the 401, 404 and 409 rows pass a
    // callback and still expect no button.
    bool buttonShown;
};

class ErrorStates : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ErrorStates, PickTheGlyphAndOfferRetryOnlyWhenItCanRun) {
    const ErrorCase& c = GetParam();
    int retries = 0;
    // Stays empty for rows without a retry. An empty function is how the view learns that there is
    // nothing to run.
    std::function<void()> onRetry;
    if (c.withRetry)
        onRetry = [&] { ++retries; };
    ErrorStateView view(c.error, onRetry, c.compact);
    view.resize(400, 300);
    // isVisible is false for a child of an unshown window, so without show the rows that expect a
    // button would fail.
    view.show();
    EXPECT_EQ(view.glyph(), c.glyph);
    // The button must exist even in rows that hide it. The assertion also stops the test before a
    // null pointer is used below.
    ASSERT_NE(retryOf(view), nullptr);
    EXPECT_EQ(retryOf(view)->isVisible(), c.buttonShown);
    if (c.buttonShown) {
        QTest::mouseClick(retryOf(view), Qt::LeftButton);
        EXPECT_EQ(retries, 1);
    }
}

// The first and last rows carry the same network error, but the full view expects 0xE6EB and the
// compact one 0xE238, so the compact form does not use the error's own glyph.
INSTANTIATE_TEST_SUITE_P(
    Failures, ErrorStates,
    ::testing::Values(ErrorCase{"network", apiError(std::nullopt, true), false, true, 0xE6EB, true},
                      ErrorCase{"auth", apiError(401), false, true, 0xE3B1, false},
                      ErrorCase{"notFoundHasNoButton", apiError(404), false, true, 0xE568, false},
                      ErrorCase{"server", apiError(503), false, true, 0xE173, true},
                      ErrorCase{"conflictUsesDefaultGlyph", apiError(409), false, true, 0xE238, false},
                      ErrorCase{"rateLimitedUsesDefaultGlyph", apiError(429), false, true, 0xE238, true},
                      // A "Try again" that could do nothing is not shown.
                      ErrorCase{"fullWithoutAction", apiError(503), false, false, 0xE173, false},
                      ErrorCase{"compactWithoutAction", apiError(std::nullopt, true), true, false, 0xE238, false},
                      ErrorCase{"compactRetry", apiError(std::nullopt, true), true, true, 0xE238, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ErrorStateTexts, UnexpectedErrorsShowTheGenericTextAndTryAgain) {
    ErrorStateView view(std::make_exception_ptr(std::runtime_error("unexpected token at 3")), [] {});
    view.resize(400, 300);
    view.show();
    // The exception's own words, "unexpected token at 3", must not reach the user.
    EXPECT_EQ(view.error().message(), QStringLiteral("An unexpected error occurred. Please try again."));
    EXPECT_TRUE(retryOf(view)->isVisible());
    EXPECT_EQ(retryOf(view)->accessibleName(), QStringLiteral("Try again"));
    // Keyboard users reach the button and press it with Space.
    int pressed = 0;
    // Replaces the callback on a live view; the key press must run the new one, not the empty
    // lambda given at construction.
    view.setOnRetry([&] { ++pressed; });
    QTest::keyClick(retryOf(view), Qt::Key_Space);
    EXPECT_EQ(pressed, 1);
    // A failure given as such is shown unchanged.
    view.setError(NotFoundFailure(QStringLiteral("Note not found")));
    EXPECT_EQ(view.error().message(), QStringLiteral("Note not found"));
    EXPECT_FALSE(retryOf(view)->isVisible());
}

class EmptyStates : public testing::ManualFrameTime {
protected:
    // The motion settings are one shared instance, so the flag set by the reduced-motion test
    // would carry over into later tests. Resetting it here also covers a test that stops at a
    // failed assertion.
    void TearDown() override {
        MotionSettings::instance().setDisableAnimations(false);
        ManualFrameTime::TearDown();
    }
};

TEST_F(EmptyStates, LogoAt88WithoutIconGlyphAt64WithOne) {
    EmptyState logo({.title = QStringLiteral("Nothing here")});
    EmptyState glyph({.icon = 0xE876, .title = QStringLiteral("Nothing here")});
    for (EmptyState* view : {&logo, &glyph}) {
        view->resize(500, 500);
        view->show();
    }
    EXPECT_EQ(logo.iconRect().size(), QSizeF(88, 88));
    EXPECT_EQ(glyph.iconRect().size(), QSizeF(64, 64));
}

TEST_F(EmptyStates, ShrinksToFitAShortBoxInsteadOfCutting) {
    auto* action = new QPushButton(QStringLiteral("Add a task"));
    EmptyState view(
        {.title = QStringLiteral("All clear."), .subtitle = QStringLiteral("Add a task or enjoy the moment.")}, action);
    view.resize(400, 100);
    view.show();
    // The entrance is over after 400, as the next test shows, so the geometry below is read at
    // rest.
    advance(400);
    const double s = view.fitScale();
    EXPECT_LT(s, 1.0);
    // The allowance shrinks with the scale: at s = 0.5 the scaled height may reach 100 + 32 = 132.
    EXPECT_LE(view.naturalSize().height() * s, 100.0 + 64 * s);
    EXPECT_GE(view.iconRect().top(), 0.0);
    EXPECT_GE(action->geometry().top(), 0);
    EXPECT_LE(action->geometry().bottom(), 100);

    view.resize(400, 2000);
    EXPECT_EQ(view.fitScale(), 1.0); // never scaled up
}

TEST_F(EmptyStates, EntrancePlaysOnceAndJumpsUnderReducedMotion) {
    EmptyState view({.title = QStringLiteral("A")});
    view.show();
    advance(200);
    EXPECT_GT(view.entranceProgress(), 0.0);
    advance(200);
    EXPECT_EQ(view.entranceProgress(), 1.0);
    // New content on a view that has already entered must not start the entrance again.
    view.setContent({.title = QStringLiteral("B")});
    EXPECT_EQ(view.entranceProgress(), 1.0);

    // Set before the next view is built, because that view must be at its end state straight from
    // the constructor, with no show and no advance.
    MotionSettings::instance().setDisableAnimations(true);
    EmptyState still({.title = QStringLiteral("C")});
    EXPECT_EQ(still.entranceProgress(), 1.0);
}

TEST(LoadingPlaceholders, AnnouncedWithTheTitleOrContent) {
    LoadingPlaceholder untitled;
    EXPECT_EQ(untitled.accessibleName(), QStringLiteral("Loading content"));
    EXPECT_EQ(untitled.titleWidget(), nullptr);

    int built = 0;
    // The builder runs once for each placeholder item. No count is passed, so the five calls
    // checked below come from the default, and they happen during construction.
    LoadingPlaceholder titled(QStringLiteral("Inbox"), [&](int) {
        ++built;
        return new QWidget;
    });
    EXPECT_EQ(titled.accessibleName(), QStringLiteral("Loading Inbox"));
    EXPECT_NE(titled.titleWidget(), nullptr);
    EXPECT_EQ(built, 5);
}

TEST(SmallStates, SpinnerSquareAndHairlineHeight) {
    LoadingSpinner spinner(24, 2.5);
    EXPECT_EQ(spinner.size(), QSize(24, 24));
    HairlineDivider divider(12, 12);
    EXPECT_EQ(divider.sizeHint().height(), 1);
    EXPECT_EQ(divider.maximumHeight(), 1);
}

} // namespace
} // namespace korvella
