/*
 * Tests the editor for the aliases of person p1 and the chips it shows. A replaced repository
 * answers list loads from a variable, holds them or refuses them, while adds and removals wait
 * until the test resolves or fails them. Each editor test opens the widget in a themed window,
 * submits text or clicks a chip's button, and lets settle carry the effects through providers and
 * events. The recorded calls, the field, the chips and the current toast then show the outcome.
 * The last test builds chips directly.
 */
#include "core/network/api_error.h"
#include "core/state/provider_container.h"
#include "features/connections/alias_chip.h"
#include "features/connections/alias_providers.h"
#include "features/connections/aliases_editor.h"
#include "shared/components/overlay/toast_controller.h"
#include "shared/components/scope/provider_scope.h"
#include "shared/components/search/icon_button.h"
#include "shared/components/theme/theme.h"
#include "support/pending_result.h"
#include "support/qt_printers.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace korvella {
namespace {

// The source decides how a chip behaves: "user" is the person's own alias, "derived" an automatic
// one that cannot be removed.
EntityAlias editorAlias(const char* id, const char* text, const char* source = "user") {
    return EntityAlias({.id = QString::fromLatin1(id),
                        .entityType = QStringLiteral("person"),
                        .entityId = QStringLiteral("p1"),
                        .alias = QString::fromUtf8(text),
                        .source = QString::fromLatin1(source)});
}

// The alias calls of one item: the list answered at once (or held, or refused), the writes held by hand.
class EditorAliasRepository final : public AliasRepository {
public:
    EditorAliasRepository()
        : AliasRepository(nullptr) {}

    // The load is counted before it can fail or wait, so loads tells how often the list was asked
    // for, not how often it arrived. failLoads wins when both flags are set.
    QCoro::Task<QList<EntityAlias>> loadEntityAliases(QString, QString, std::shared_ptr<CancelToken>) override {
        ++loads;
        if (failLoads)
            throw ApiError(QStringLiteral("Server error"), 500);
        if (holdLoads) {
            // No test here answers a held load; it stays open to keep the editor in its loading
            // state.
            auto pending = std::make_shared<test::PendingResult<QList<EntityAlias>>>();
            heldLoads.append(pending);
            co_return co_await pending->wait();
        }
        QList<EntityAlias> copy = listed; // co_return moves from what it names
        co_return copy;
    }
    // Keeps the text exactly as the editor passes it, which lets the tests see whether it was
    // trimmed.
    QCoro::Task<EntityAlias> addAlias(QString, QString, QString text, std::shared_ptr<CancelToken>) override {
        added.append(text);
        auto pending = std::make_shared<test::PendingResult<EntityAlias>>();
        addAnswers.append(pending);
        co_return co_await pending->wait();
    }
    QCoro::Task<> removeAlias(QString, QString, QString aliasId, std::shared_ptr<CancelToken>) override {
        removed.append(aliasId);
        auto pending = std::make_shared<test::PendingResult<void>>();
        removeAnswers.append(pending);
        co_await pending->wait();
    }

    // Read anew at each load, so a test can change it between loads to play a server whose data
    // has changed.
    QList<EntityAlias> listed;
    bool failLoads = false;
    bool holdLoads = false;
    int loads = 0;
    QList<std::shared_ptr<test::PendingResult<QList<EntityAlias>>>> heldLoads;
    QStringList added;
    QList<std::shared_ptr<test::PendingResult<EntityAlias>>> addAnswers;
    QStringList removed;
    QList<std::shared_ptr<test::PendingResult<void>>> removeAnswers;
};

// The editor of person p1 in a shown window.
class AliasesEditorTest : public ::testing::Test {
protected:
    AliasesEditorTest() {
        Theme::install(&window, Theme::light());
        setProviderScope(&window, container);
        window.resize(480, 320);
    }

    // The window is the parent, so the editor dies with it at the latest. Tests may delete it
    // earlier, and the QPointer then turns null.
    AliasesEditor* open() {
        editor = new AliasesEditor(container, {QStringLiteral("person"), QStringLiteral("p1")}, &window);
        editor->setGeometry(0, 0, 480, 320);
        window.show();
        settle();
        return editor;
    }

    // A flush can start work that finishes in the event loop, and its result can make providers
    // change again, so the pair runs three times.
    void settle() {
        for (int turn = 0; turn < 3; ++turn) {
            container.flush();
            QApplication::processEvents();
        }
    }

    // setText replaces what the field held, so text kept from an earlier submit does not mix with
    // the new one.
    void submit(const QString& text) {
        editor->field()->setText(text);
        QTest::keyClick(editor->field(), Qt::Key_Return);
        settle();
    }

    // No toast gives an empty string, so the tests can write "" for no message.
    QString message() {
        const std::optional<Toast> toast = container.read(toastProvider);
        return toast ? toast->message() : QString();
    }

    std::shared_ptr<EditorAliasRepository> repository = std::make_shared<EditorAliasRepository>();
    ProviderContainer container{
        {aliasRepositoryProvider.overrideWithValue(std::static_pointer_cast<AliasRepository>(repository))}};
    QWidget window;
    QPointer<AliasesEditor> editor;
};

TEST_F(AliasesEditorTest, AddTrimsAndRefusesWhatIsListedInAnyCase) {
    struct Case {
        const char* typed;
        const char* sent; // nullptr: nothing is sent
        const char* message;
        const char* fieldAfter;
    };
    // The cases run in order on one editor. A refused duplicate empties the field, while blank
    // input is ignored without a message and stays.
    const Case cases[] = {
        {"  Bobby  ", "Bobby", "", "  Bobby  "}, // the field keeps the text until the answer
        {"    ", nullptr, "", "    "},
        {"robert", nullptr, "\"robert\" is already listed", ""},   // an own alias in other letters
        {" ROBBIE ", nullptr, "\"ROBBIE\" is already listed", ""}, // a derived one, trimmed in the message
    };
    repository->listed = {editorAlias("a1", "Robert"), editorAlias("a2", "Robbie", "derived")};
    open();
    for (const Case& c : cases) {
        repository->added.clear();
        // Takes away the message of the case before, so the one read below belongs to this case.
        container.read(toastProvider.notifier()).dismiss();
        submit(QString::fromUtf8(c.typed));
        if (c.sent)
            EXPECT_EQ(repository->added, QStringList{QString::fromUtf8(c.sent)}) << c.typed;
        else
            EXPECT_TRUE(repository->added.isEmpty()) << c.typed;
        EXPECT_EQ(message(), QString::fromUtf8(c.message)) << c.typed;
        EXPECT_EQ(editor->field()->text(), QString::fromUtf8(c.fieldAfter)) << c.typed;
        // Only the first case sends anything. Its add is answered here, because an open one would
        // block the cases that follow; taking the answer out leaves the list empty for them.
        if (!repository->addAnswers.isEmpty()) {
            repository->addAnswers.takeLast()->resolve(editorAlias("a3", c.sent));
            settle();
        }
    }
}

TEST_F(AliasesEditorTest, WithNoListLoadedTheTextIsSent) {
    for (const bool fails : {false, true}) {
        repository->added.clear();
        repository->failLoads = fails;
        repository->holdLoads = !fails;
        // "bob" would match this alias if the list were there. It never arrives, as the load is
        // held or fails, so the duplicate check has nothing to compare with and the text goes out.
        repository->listed = {editorAlias("a1", "Bob")};
        delete editor;
        open();
        EXPECT_EQ(editor->showsSpinner(), !fails);
        EXPECT_EQ(editor->showsLoadError(), fails);
        submit(QStringLiteral("bob"));
        EXPECT_EQ(repository->added, QStringList{QStringLiteral("bob")}) << (fails ? "failed" : "loading");
        // The add is still unanswered when the editor goes. The QPointer is null afterwards, so
        // the delete at the top of the next pass does nothing.
        delete editor;
        settle();
    }
}

TEST_F(AliasesEditorTest, OneAddAtATimeAndADoneOrQueuedAddClearsTheField) {
    for (const bool queued : {false, true}) {
        repository->added.clear();
        repository->addAnswers.clear();
        delete editor;
        open();
        const int loadsBefore = repository->loads;
        submit(QStringLiteral("Bobby"));
        EXPECT_TRUE(editor->adding());
        EXPECT_FALSE(editor->addButton()->isEnabled());
        // Tries both ways to submit, as the disabled button alone would not stop the Return key.
        QTest::mouseClick(editor->addButton(), Qt::LeftButton);
        QTest::keyClick(editor->field(), Qt::Key_Return);
        settle();
        EXPECT_EQ(repository->added.size(), 1);

        // The queued case arrives as an error but must end like an accepted add: field cleared,
        // button enabled, no message.
        if (queued)
            repository->addAnswers[0]->fail(ApiError(QStringLiteral("OFFLINE_QUEUED")));
        else
            repository->addAnswers[0]->resolve(editorAlias("a9", "Bobby"));
        settle();
        EXPECT_FALSE(editor->adding());
        EXPECT_TRUE(editor->addButton()->isEnabled());
        EXPECT_EQ(editor->field()->text(), QString()) << (queued ? "queued" : "sent");
        EXPECT_EQ(message(), QString()) << "no failure message";
        // The reload is checked only for the accepted add.
        if (!queued) {
            EXPECT_GT(repository->loads, loadsBefore) << "the list reloads after an accepted add";
        }
    }
}

TEST_F(AliasesEditorTest, AFailedAddKeepsTheTextAndSaysSo) {
    open();
    // The leading space shows that the field keeps what was typed, not the trimmed text that was
    // sent.
    submit(QStringLiteral(" Bobby"));
    repository->addAnswers[0]->fail(ApiError(QStringLiteral("Server error"), 500));
    settle();
    EXPECT_EQ(message(), QStringLiteral("Could not add alias"));
    EXPECT_EQ(editor->field()->text(), QStringLiteral(" Bobby"));
    EXPECT_FALSE(editor->adding());
}

TEST_F(AliasesEditorTest, RemovalSendsTheIdReloadsAndReportsAFailure) {
    repository->listed = {editorAlias("a1", "Bob"), editorAlias("a2", "Rob")};
    open();
    ASSERT_EQ(editor->chips().size(), 2);
    const int loadsBefore = repository->loads;
    QTest::mouseClick(editor->chips()[1]->removeButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(repository->removed, QStringList{QStringLiteral("a2")});
    // Changed before the removal is answered, because the reload that follows the answer reads it.
    // With the old list the chip would come back.
    repository->listed = {editorAlias("a1", "Bob")};
    repository->removeAnswers[0]->resolve();
    settle();
    EXPECT_GT(repository->loads, loadsBefore);
    ASSERT_EQ(editor->chips().size(), 1);
    EXPECT_EQ(message(), QString());

    QTest::mouseClick(editor->chips()[0]->removeButton(), Qt::LeftButton);
    settle();
    // Index 1 is the second removal, the one for a1; the first was answered above.
    repository->removeAnswers[1]->fail(ApiError(QStringLiteral("Server error"), 500));
    settle();
    EXPECT_EQ(message(), QStringLiteral("Could not remove alias"));
    EXPECT_EQ(editor->chips().size(), 1) << "the chip stays";
}

TEST_F(AliasesEditorTest, OwnAliasesComeFirstAndDerivedOnesAreLocked) {
    repository->listed = {editorAlias("d1", "Bobby", "derived"), editorAlias("a1", "Rob"),
                          editorAlias("d2", "R.", "derived"), editorAlias("a2", "Robert")};
    open();
    QStringList order;
    for (const AliasChip* chip : editor->chips()) {
        order << chip->label();
        // The remove button and the tooltip exclude each other: an own alias has only the button,
        // an automatic one only the tooltip that explains the lock.
        EXPECT_EQ(chip->removeButton() == nullptr, chip->automatic()) << chip->label().toStdString();
        EXPECT_EQ(chip->toolTip().isEmpty(), !chip->automatic()) << chip->label().toStdString();
    }
    // Each group keeps the order of the loaded list: Rob before Robert, then Bobby before R.
    EXPECT_EQ(order, (QStringList{"Rob", "Robert", "Bobby", "R."}));
}

TEST_F(AliasesEditorTest, AnEmptyListShowsNothing) {
    open();
    EXPECT_TRUE(editor->chips().isEmpty());
    EXPECT_FALSE(editor->showsSpinner());
    EXPECT_FALSE(editor->showsLoadError());
}

TEST(AliasChip, ALongAliasIsCutAndItsRemoveControlIsNamed) {
    QWidget window;
    Theme::install(&window, Theme::light());
    const QString longAlias = QStringLiteral("The very long nickname that nobody could ever fit on one small chip");
    auto* chip = new AliasChip(
        longAlias, false, [] {}, &window);
    // No layout sizes the chip here, so it takes its own hint, which for this text is cut off at
    // kMaxWidth.
    chip->resize(chip->sizeHint());
    EXPECT_EQ(chip->width(), AliasChip::kMaxWidth);
    // U+2026 is the ellipsis, so the label ends in one character and not in three dots.
    EXPECT_TRUE(chip->shownLabel().endsWith(QChar(0x2026)));
    ASSERT_TRUE(chip->removeButton());
    // The name for assistive tools holds the whole alias, although the chip shows only part of it.
    EXPECT_EQ(chip->removeButton()->accessibleName(), QStringLiteral("Remove ") + longAlias);

    // An automatic chip has no remove button, so the empty callback is never called.
    auto* shortChip = new AliasChip(QStringLiteral("Bob"), true, {}, &window);
    shortChip->resize(shortChip->sizeHint());
    EXPECT_LT(shortChip->width(), AliasChip::kMaxWidth);
    EXPECT_EQ(shortChip->shownLabel(), QStringLiteral("Bob"));
    EXPECT_FALSE(shortChip->removeButton());
    EXPECT_EQ(shortChip->toolTip(), QStringLiteral("Added automatically from your notes \u2014 can\u2019t be removed"));
}

} // namespace
} // namespace korvella
