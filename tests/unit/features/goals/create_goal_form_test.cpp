/*
 * Checks how the goal creation form decides it can be submitted, how it turns into a
 * CreateGoalRequest, and how progress values travel between number and text. The form tests build
 * their input with goalForm, then hand it to canSubmitGoalForm or createGoalRequestOf, which agree
 * that a blank title or an unreadable or non-positive target stops the goal. The current time is
 * passed in as an argument, so expected dates are exact. The last two tests cover the progress
 * field, where zero and negative numbers are valid, unlike in a new goal's target.
 */
#include "core/time/zone_provider.h"
#include "features/goals/create_goal_form.h"
#include "features/goals/goal_progress.h"
#include "features/goals/goal_progress_panel.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

// Fills a form from plain literals so that a table row names only the fields its kind cares about.
// Omitted text becomes an empty string and the deadline stays unset, while description and
// parentGoalId keep the form's own defaults. Text is decoded as Latin-1, so characters outside
// that range can't be passed here.
CreateGoalForm goalForm(const char* title, const char* kind, const char* target = "", const char* unit = "",
                        std::optional<Date> deadline = std::nullopt) {
    CreateGoalForm form;
    form.title = QString::fromLatin1(title);
    form.kind = QString::fromLatin1(kind);
    form.target = QString::fromLatin1(target);
    form.unit = QString::fromLatin1(unit);
    form.deadline = deadline;
    return form;
}

struct CanSubmitCase {
    CreateGoalForm form;
    bool submitting;
    bool expected;
};

TEST(CreateGoalForm, CanSubmitNeedsATitleAndWhatTheKindNeeds) {
    const Date day = Date::fromYmd(2026, 4, 20);
    // Only currency and numeric rows depend on the target: it is trimmed, must parse as a whole
    // and must be above zero, so " 0.01 " passes while "0", "-0" and "12,5" fail. "inf" has to be
    // refused separately, because it would pass a plain greater-than-zero check. A deadline goal
    // needs its date, and a running submission blocks even a complete form.
    const CanSubmitCase cases[] = {
        {goalForm("", "binary"), false, false},
        {goalForm("  \t ", "binary"), false, false},
        {goalForm("Run", "binary"), false, true},
        {goalForm("Run", "binary"), true, false},
        {goalForm("Run", "percentage"), false, true},
        {goalForm("Save", "currency", "1500"), false, true},
        {goalForm("Save", "currency", " 0.01 "), false, true},
        {goalForm("Save", "currency", "0"), false, false},
        {goalForm("Save", "currency", "-5"), false, false},
        {goalForm("Save", "currency", "abc"), false, false},
        {goalForm("Save", "currency", "12,5"), false, false},
        {goalForm("Save", "currency", "inf"), false, false},
        {goalForm("Save", "currency", "nan"), false, false},
        {goalForm("Save", "currency", ""), false, false},
        {goalForm("Read", "numeric", "1e3"), false, true},
        {goalForm("Read", "numeric", "-0"), false, false},
        {goalForm("Ship", "deadline"), false, false},
        {goalForm("Ship", "deadline", "", "", day), false, true},
        {goalForm("   ", "deadline", "", "", day), false, false},
    };
    // The streamed kind, title and target identify the failing row, since all rows share one
    // expectation line.
    for (const auto& c : cases)
        EXPECT_EQ(canSubmitGoalForm(c.form, c.submitting), c.expected)
            << c.form.kind.toStdString() << " '" << c.form.title.toStdString() << "' '" << c.form.target.toStdString()
            << "' submitting " << c.submitting;
}

TEST(CreateGoalForm, TheRequestCarriesWhatTheKindSends) {
    // Must come before the table, whose last row calls DateTime::localMidnight. At five and a half
    // hours ahead of UTC, midnight on 20 April is 18:30 UTC on 19 April, so a mix-up of local and
    // UTC midnight would show.
    ScopedLocalZone zone{QByteArrayLiteral("Asia/Kolkata")};
    const DateTime now = DateTime::utc(2026, 3, 10, 12);
    const Date day = Date::fromYmd(2026, 4, 20);
    // An empty optional here is an expectation too: the request must leave that field unset.
    struct Case {
        CreateGoalForm form;
        std::optional<double> target;
        std::optional<QString> unit;
        std::optional<DateTime> targetDate;
        std::optional<DateTime> startDate;
    };
    // Fields left over from another kind are dropped: the binary row loses its 50 and km, and the
    // deadline row its 10 and USD. A percentage goal gets 100 whatever was typed, here 50. A blank
    // unit becomes no unit, and " EUR " is trimmed. Only the deadline row carries dates, with its
    // start date equal to the given now.
    const Case cases[] = {
        {goalForm("Run", "binary", "50", "km"), std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {goalForm("Fit", "percentage", "50", "%"), 100.0, std::nullopt, std::nullopt, std::nullopt},
        {goalForm("Save", "currency", " 1500 ", ""), 1500.0, std::nullopt, std::nullopt, std::nullopt},
        {goalForm("Save", "currency", "1500", " EUR "), 1500.0, QStringLiteral("EUR"), std::nullopt, std::nullopt},
        {goalForm("Read", "numeric", "12.5", "books"), 12.5, QStringLiteral("books"), std::nullopt, std::nullopt},
        {goalForm("Ship", "deadline", "10", "USD", day), std::nullopt, std::nullopt, DateTime::localMidnight(day), now},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form.kind.toStdString());
        const std::optional<CreateGoalRequest> request = createGoalRequestOf(c.form, now);
        // Stops the test here, because the lines below dereference the optional.
        ASSERT_TRUE(request.has_value());
        // Comparing with the raw title works only because no title in this table has surrounding
        // spaces; trimming is tested separately below.
        EXPECT_EQ(request->title(), c.form.title);
        EXPECT_EQ(request->goalType(), c.form.kind);
        EXPECT_EQ(request->status(), QStringLiteral("active"));
        EXPECT_EQ(request->targetValue(), c.target);
        EXPECT_EQ(request->unit(), c.unit);
        EXPECT_EQ(request->targetDate(), c.targetDate);
        EXPECT_EQ(request->startDate(), c.startDate);
        // No kind sets these, so they are checked outside the table.
        EXPECT_EQ(request->currentValue(), std::nullopt);
        EXPECT_EQ(request->id(), std::nullopt);
        EXPECT_EQ(request->color(), std::nullopt);
        EXPECT_EQ(request->coverImageUrl(), std::nullopt);
    }
}

TEST(CreateGoalForm, TitleAndDescriptionGoTrimmedAndTheParentWithThem) {
    CreateGoalForm form = goalForm("  First 5k  ", "binary");
    form.description = QStringLiteral("  before the marathon \n");
    form.parentGoalId = QStringLiteral("g1");
    const auto request = createGoalRequestOf(form, DateTime::utc(2026, 3, 10));
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->title(), QStringLiteral("First 5k"));
    EXPECT_EQ(request->description(), QStringLiteral("before the marathon"));
    EXPECT_EQ(request->parentGoalId(), QStringLiteral("g1"));

    // A description of nothing but whitespace is left out of the request instead of being sent as
    // an empty string.
    form.description = QStringLiteral(" \n ");
    EXPECT_EQ(createGoalRequestOf(form, DateTime::utc(2026, 3, 10))->description(), std::nullopt);
}

// createGoalRequestOf checks the form itself and returns an empty optional, so it doesn't rely on
// canSubmitGoalForm having been asked first.
TEST(CreateGoalForm, NoRequestWithoutATitleOrAReadableTarget) {
    const DateTime now = DateTime::utc(2026, 3, 10);
    EXPECT_FALSE(createGoalRequestOf(goalForm("  ", "binary"), now));
    EXPECT_FALSE(createGoalRequestOf(goalForm("Save", "currency", "abc"), now));
    EXPECT_FALSE(createGoalRequestOf(goalForm("Read", "numeric", "0"), now));
}

TEST(CreateGoalForm, KindsInTheirOrderWithTheirTexts) {
    QStringList kinds;
    for (const GoalTypeOption& option : goalTypeOptions())
        kinds << option.kind;
    // The comparison covers order as well as content, so adding or moving a kind means changing
    // this list.
    EXPECT_EQ(kinds, (QStringList{"binary", "currency", "numeric", "percentage", "deadline"}));
    // The escape is an en dash, which Latin-1 lacks, hence fromUtf8 here.
    EXPECT_EQ(goalTypeOption(QStringLiteral("percentage")).hint, QString::fromUtf8("Track 0\u2013100%"));
    EXPECT_EQ(goalTypeOption(QStringLiteral("binary")).label, QStringLiteral("Yes / No"));
    // An unknown kind falls back to the binary option, so the lookup still yields an option to
    // show.
    EXPECT_EQ(goalTypeOption(QStringLiteral("habit")).kind, QStringLiteral("binary"));
}

TEST(GoalProgressValues, TheFieldShowsTheShortestTextWithADecimal) {
    // Whole numbers keep one decimal, so 1500 reads "1500.0", and small values are written out in
    // full: 1e-7 becomes "0.0000001", without an exponent. No value gives an empty field.
    const std::pair<std::optional<double>, const char*> cases[] = {
        {1500.0, "1500.0"},
        {12.5, "12.5"},
        {0.0, "0.0"},
        {-3.0, "-3.0"},
        {0.1, "0.1"},
        {1e-7, "0.0000001"},
        {123456789.25, "123456789.25"},
        {std::nullopt, ""},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(progressValueFieldText(value), QString::fromLatin1(text)) << text;
        if (value) {
            // The comparison is exact, not approximate: the text must hold enough digits to give
            // back the same double.
            EXPECT_EQ(readGoalProgressValue(progressValueFieldText(value)), value) << "reads back: " << text;
        }
    }
}

TEST(GoalProgressValues, OnlyANumberIsRead) {
    // The whole trimmed text must be a finite number, so "12abc" is refused instead of being read
    // as 12. Exponents are accepted, and a comma is not taken as a decimal sign.
    const std::pair<const char*, std::optional<double>> cases[] = {
        {" 7.5 ", 7.5},        {"-2", -2.0},          {"1e3", 1000.0},         {"0", 0.0},
        {"abc", std::nullopt}, {"", std::nullopt},    {"12abc", std::nullopt}, {"inf", std::nullopt},
        {"nan", std::nullopt}, {"1,5", std::nullopt},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(readGoalProgressValue(QString::fromLatin1(text)), value) << '"' << text << '"';
}

} // namespace
} // namespace korvella
