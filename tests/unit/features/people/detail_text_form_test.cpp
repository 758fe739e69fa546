/*
 * Checks how a form keeps the user's typed text apart from the saved texts and the version they
 * belong to. A form is filled, perhaps typed in, and then receives a newer copy through offer, a
 * finished save through markSaved or a conflict through rebase. Dirty means that the fields differ
 * from the saved texts, so each of these calls can change it without touching a field.
 */
#include "features/people/detail_text_form.h"

#include <gtest/gtest.h>

#include <ostream>

namespace korvella {
namespace {

// A form of two fields ("Acme", "acme.test") filled at version 3, perhaps edited, then offered a newer copy.
struct FormOfferCase {
    const char* name;
    QStringList typed; // empty: nothing typed
    QStringList offered;
    qint64 offeredVersion;
    bool showsOffered; // the fields show the copy's texts
    qint64 versionAfter;
    bool dirtyAfter;
};

void PrintTo(const FormOfferCase& c, std::ostream* os) {
    *os << c.name;
}

class DetailFormOffers : public ::testing::TestWithParam<FormOfferCase> {};

TEST_P(DetailFormOffers, ANewerCopyNeverReplacesTypedText) {
    const FormOfferCase& c = GetParam();
    DetailTextForm form(2);
    form.fill({QStringLiteral("Acme"), QStringLiteral("acme.test")}, 3);
    for (qsizetype i = 0; i < c.typed.size(); ++i)
        form.setText(i, c.typed[i]);
    EXPECT_EQ(form.offer(c.offered, c.offeredVersion), c.showsOffered);
    // Three outcomes: the copy's texts if it was shown, else the typed texts, else the saved ones
    // when nothing was typed.
    EXPECT_EQ(form.texts(), c.showsOffered ? c.offered : (c.typed.isEmpty() ? form.savedTexts() : c.typed));
    EXPECT_EQ(form.version(), c.versionAfter);
    EXPECT_EQ(form.isDirty(), c.dirtyAfter);
}

const QStringList kFormSaved{QStringLiteral("Acme"), QStringLiteral("acme.test")};
const QStringList kFormTyped{QStringLiteral("Acme Inc"), QStringLiteral("acme.test")};
const QStringList kFormRenamed{QStringLiteral("Acme Corp"), QStringLiteral("acme.test")};

// The version may move under typed text only if the copy holds the saved texts. Offered Acme Corp
// at version 4, a form with Acme Inc typed stays at 3; offered the saved Acme at 4, it moves to 4
// and keeps Acme Inc.
INSTANTIATE_TEST_SUITE_P(
    Copies, DetailFormOffers,
    ::testing::Values(
        FormOfferCase{"CleanTakesARenameAndItsVersion", {}, kFormRenamed, 4, true, 4, false},
        FormOfferCase{"CleanTakesTheVersionOfACopyWithItsTexts", {}, kFormSaved, 4, false, 4, false},
        FormOfferCase{"DirtyKeepsTheTextsAndTheOldVersionOfARename", kFormTyped, kFormRenamed, 4, false, 3, true},
        FormOfferCase{"DirtyTakesTheVersionOfAnotherMembersChange", kFormTyped, kFormSaved, 4, false, 4, true},
        FormOfferCase{"AnOlderCopyIsIgnored", {}, kFormRenamed, 2, false, 3, false},
        FormOfferCase{"TypingTheSavedTextBackIsClean", kFormSaved, kFormSaved, 3, false, 3, false}),
    [](const ::testing::TestParamInfo<FormOfferCase>& info) { return std::string(info.param.name); });

TEST(DetailFormSaves, ASavedTextStaysAsTypedAndItsTrimmedEchoIsNoChange) {
    DetailTextForm form(2);
    form.fill(kFormSaved, 3);
    form.setText(0, QStringLiteral("Acme Inc  "));
    // A snapshot of the texts as sent, since markSaved must take these and not what the fields
    // hold once the answer arrives.
    const QStringList sent = form.texts();
    EXPECT_EQ(DetailTextForm::trimmed(sent), (QStringList{QStringLiteral("Acme Inc"), QStringLiteral("acme.test")}));
    form.markSaved(sent, 4);
    EXPECT_FALSE(form.isDirty());
    EXPECT_EQ(form.version(), 4);
    // The server's answer holds the trimmed name: nothing to show again, the spaces stay in the field.
    EXPECT_FALSE(form.offer({QStringLiteral("Acme Inc"), QStringLiteral("acme.test")}, 4));
    EXPECT_EQ(form.text(0), QStringLiteral("Acme Inc  "));
}

TEST(DetailFormSaves, TypingOnDuringASaveStaysDirty) {
    DetailTextForm form(2);
    form.fill(kFormSaved, 3);
    form.setText(1, QStringLiteral("acme.io"));
    const QStringList sent = form.texts();
    form.setText(1, QStringLiteral("acme.io/x"));
    // The saved text becomes acme.io while the field already holds acme.io/x, so the rest still
    // has to be saved.
    form.markSaved(sent, 4);
    EXPECT_TRUE(form.isDirty());
}

TEST(DetailFormSaves, AConflictBuildsOnTheServersCopyAndKeepsTheTypedTexts) {
    DetailTextForm form(2);
    form.fill(kFormSaved, 3);
    form.setText(0, QStringLiteral("Acme Inc"));
    // Only the saved texts and the version change here. The form is now compared with Acme Corp,
    // so typing exactly that makes it clean.
    form.rebase(kFormRenamed, 5);
    EXPECT_EQ(form.version(), 5);
    EXPECT_EQ(form.text(0), QStringLiteral("Acme Inc"));
    EXPECT_TRUE(form.isDirty());
    form.setText(0, QStringLiteral("Acme Corp"));
    EXPECT_FALSE(form.isDirty()) << "typing the server's text is no change to send";
}

} // namespace
} // namespace korvella
