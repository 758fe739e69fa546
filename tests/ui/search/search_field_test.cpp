#include "shared/components/search/search_field.h"
#include "shared/utils/focus_node.h"
#include "shared/utils/text_controller.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace korvella {
namespace {

// A window that sees every key its children let pass.
class SearchFieldKeyWitness : public QWidget {
public:
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent* event) override { keys << event->key(); }
};

class SearchFieldTest : public ::testing::Test {
protected:
    SearchField* make(SearchFieldVariant variant, QWidget* trailing = nullptr, FocusNode* node = nullptr) {
        field = new SearchField(
            &controller, node, [this](const QString& t) { changes << t; },
            {QStringLiteral("Search tags…"), variant, nullptr, trailing, false, true}, &window);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(field);
        window.resize(320, 60);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        return field;
    }
    SearchFieldKeyWitness window;
    TextController controller;
    SearchField* field = nullptr;
    QStringList changes;
};

TEST_F(SearchFieldTest, ClearButtonFollowsTheTextAndClearingRefocusesOnce) {
    make(SearchFieldVariant::filled);
    EXPECT_FALSE(field->clearButtonShown());
    QTest::keyClick(field->input(), Qt::Key_A);
    EXPECT_TRUE(field->clearButtonShown());
    EXPECT_EQ(controller.text(), QStringLiteral("a"));
    QTest::keyClick(field->input(), Qt::Key_Backspace);
    EXPECT_FALSE(field->clearButtonShown());

    QTest::keyClicks(field->input(), QStringLiteral("wo"));
    changes.clear();
    field->input()->clearFocus();
    auto* clear = field->findChild<QWidget*>();
    ASSERT_NE(clear, nullptr);
    field->clear();
    EXPECT_EQ(changes, QStringList{QString()});
    EXPECT_TRUE(controller.text().isEmpty());
    EXPECT_FALSE(field->clearButtonShown());
    EXPECT_TRUE(field->input()->hasFocus());
}

TEST_F(SearchFieldTest, FilledHidesTrailingBehindClearInlineShowsBoth) {
    auto* filledTrailing = new QLabel(QStringLiteral("⌘K"));
    make(SearchFieldVariant::filled, filledTrailing);
    EXPECT_TRUE(field->trailingShown());
    controller.setText(QStringLiteral("x"));
    EXPECT_TRUE(field->clearButtonShown());
    EXPECT_FALSE(field->trailingShown());

    TextController other;
    auto* inlineTrailing = new QLabel(QStringLiteral("⌘K"));
    SearchField inlined(&other, nullptr, {},
                        {QString(), SearchFieldVariant::inline_, nullptr, inlineTrailing, false, true});
    inlined.show();
    other.setText(QStringLiteral("y"));
    EXPECT_TRUE(inlined.clearButtonShown());
    EXPECT_TRUE(inlined.trailingShown());
}

TEST_F(SearchFieldTest, ReplacedControllerIsFollowedAndCallerNodesAreNeverDisposed) {
    auto* callerNode = new FocusNode(&window);
    QPointer<FocusNode> guard(callerNode);
    make(SearchFieldVariant::filled, nullptr, callerNode);
    EXPECT_FALSE(field->ownsFocusNode());

    TextController next;
    field->setController(&next);
    controller.setText(QStringLiteral("old"));
    EXPECT_FALSE(field->clearButtonShown());
    next.setText(QStringLiteral("new"));
    EXPECT_TRUE(field->clearButtonShown());
    EXPECT_EQ(field->input()->text(), QStringLiteral("new"));

    field->setFocusNode(nullptr); // falls back to an own node
    EXPECT_TRUE(field->ownsFocusNode());
    QPointer<FocusNode> own(field->focusNode());
    field->setFocusNode(callerNode);
    EXPECT_TRUE(own.isNull());
    delete field;
    EXPECT_FALSE(guard.isNull());
}

TEST_F(SearchFieldTest, EscapeAndOtherKeysGoOnToTheEnclosingViews) {
    make(SearchFieldVariant::inline_);
    field->input()->setFocus();
    QTest::keyClick(field->input(), Qt::Key_Escape);
    EXPECT_TRUE(window.keys.contains(Qt::Key_Escape));
}

} // namespace
} // namespace korvella
