/*
 * Checks the short yes-or-no question shown before signing out when no offline writes are queued.
 * A parameterized fixture opens it through the settings helper over a signed-in container and
 * feeds it one answer per case, then compares the session state, the logout hook's counter and the
 * callback's counter. A separate test builds the dialog directly with its own answer callback, to
 * look at names, focus, button layout and the colour of the confirming label.
 */
#include "data/session/session_providers.h"
#include "features/auth/sign_out_confirm_dialog.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "support/shell_fakes.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

namespace korvella {
namespace {

// Already finished when returned, since QCoro tasks start eagerly, so the logout hook holds
// nothing up.
QCoro::Task<> nothingToClose() {
    co_return;
}

// One way of answering the open question, and whether it counts as yes.
struct AnswerCase {
    const char* name;
    std::function<void(QWidget& window)> answer;
    // Sets the expected session state and whether the hook and the callback run once or not at
    // all.
    bool signsOut;
};

// A failed ASSERT here leaves only this helper; the test itself goes on to its later checks.
// ASSERT also requires the void return type.
void clickChild(QWidget& window, const char* name) {
    auto* button = window.findChild<QWidget*>(QString::fromLatin1(name));
    ASSERT_TRUE(button) << name;
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

// Queues no offline writes, so sign-out leads to the short question and not the one about waiting
// changes.
class SignOutConfirmation : public ::testing::TestWithParam<AnswerCase> {
protected:
    void SetUp() override {
        window.resize(800, 600);
        page = new QWidget(&window);
        page->setGeometry(window.rect());
        window.show();
        QApplication::setActiveWindow(&window);
        // The Escape case sends its key to the focused widget, and there is one only in an active
        // window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    int logouts = 0;
    // The hook captures this fixture to count logouts. Declared before window, the container
    // outlives the widgets that use it.
    test::ShellContainer s{QStringLiteral("u1"),
                           {signOutHooksProvider.overrideWithValue(SignOutHooks{{},
                                                                                [this] {
                                                                                    ++logouts;
                                                                                    return nothingToClose();
                                                                                },
                                                                                {}})}};
    QWidget window;
    QWidget* page = nullptr;
};

TEST_P(SignOutConfirmation, OnlyAnExplicitYesSignsOut) {
    const AnswerCase& c = GetParam();
    int afterwards = 0;
    // The counter is a local taken by reference; it stays alive until every check below is done.
    AccountSettings::confirmLogout(page, *s.container, [&afterwards] { ++afterwards; });
    Overlay* overlay = OverlayHost::of(&window)->topOverlay();
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->kind(), OverlayKind::dialog);
    ASSERT_TRUE(window.findChild<SignOutConfirmDialog*>());
    EXPECT_TRUE(s.container->read(authStateProvider).isSignedIn()) << "asking changes nothing";

    c.answer(window);
    // Lets whatever the answer posted run before the overlay and the session are looked at.
    QCoreApplication::processEvents();
    EXPECT_FALSE(OverlayHost::of(&window)->topOverlay()) << "every answer closes the dialog";
    EXPECT_EQ(s.container->read(authStateProvider).isSignedIn(), !c.signsOut);
    EXPECT_EQ(logouts, c.signsOut ? 1 : 0);
    EXPECT_EQ(afterwards, c.signsOut ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, SignOutConfirmation,
    ::testing::Values(AnswerCase{"Cancel", [](QWidget& w) { clickChild(w, "signOutCancel"); }, false},
                      AnswerCase{"Escape",
                                 [](QWidget&) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); }, false},
                      AnswerCase{"ClickOutside",
                                 [](QWidget& w) {
                                     // A point near the corner, clear of the dialog, so the click
                                     // lands on whatever covers the page there. The position is
                                     // then mapped into that widget's coordinates.
                                     QWidget* barrier = w.childAt(QPoint(20, 20));
                                     ASSERT_TRUE(barrier);
                                     QTest::mouseClick(barrier, Qt::LeftButton, {},
                                                       barrier->mapFrom(&w, QPoint(20, 20)));
                                 },
                                 false},
                      AnswerCase{"SignOut", [](QWidget& w) { clickChild(w, "signOutConfirm"); }, true}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

TEST(SignOutConfirmDialog, AsksWithTheSafeAnswerFocusedAndTheYesInTheWarningRed) {
    QWidget window;
    window.resize(800, 600);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Keeps each answer in order, so a callback that ran twice would fail the final comparison
    // just as a wrong value would.
    std::vector<bool> answers;
    auto* dialog = new SignOutConfirmDialog([&answers](bool yes) { answers.push_back(yes); });
    OverlayHost::of(&window)->showDialog(dialog);
    EXPECT_EQ(dialog->accessibleName(), QStringLiteral("Sign out"));
    EXPECT_EQ(dialog->accessibleDescription(), QStringLiteral("Are you sure you want to sign out?"));
    auto* cancel = dialog->findChild<QWidget*>(QStringLiteral("signOutCancel"));
    auto* confirm = dialog->findChild<QWidget*>(QStringLiteral("signOutConfirm"));
    // Both pointers are dereferenced below, so the test stops here if either lookup failed.
    ASSERT_TRUE(cancel && confirm);
    EXPECT_EQ(cancel->accessibleName(), QStringLiteral("Cancel"));
    EXPECT_EQ(confirm->accessibleName(), QStringLiteral("Sign out"));
    EXPECT_EQ(QApplication::focusWidget(), cancel) << "Enter at once must not sign out";
    // Cancel lies wholly to the left of the confirming button, with no overlap.
    EXPECT_LT(cancel->geometry().right(), confirm->geometry().left());
    EXPECT_TRUE(dialog->rect().contains(confirm->geometry())) << "no button is clipped";

    // The yes is drawn in the warning red; the label's pixels carry it.
    const QImage picture = confirm->grab().toImage();
    // The scan stops at the first match; one pixel close to the colour is enough.
    bool red = false;
    for (int y = 0; y < picture.height() && !red; ++y)
        for (int x = 0; x < picture.width() && !red; ++x) {
            const QColor pixel = picture.pixelColor(x, y);
            // Each channel may differ by 6, so red passes from 170 to 182 around 176. The margin
            // leaves room for slight differences in rendering.
            red = std::abs(pixel.red() - 0xB0) <= 6 && std::abs(pixel.green() - 0x43) <= 6 &&
                  std::abs(pixel.blue() - 0x2A) <= 6;
        }
    EXPECT_TRUE(red);

    // Return on the focused Cancel button must give one answer, and that answer is no.
    QTest::keyClick(cancel, Qt::Key_Return);
    EXPECT_EQ(answers, std::vector<bool>{false});
}

} // namespace
} // namespace korvella
