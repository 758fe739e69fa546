/*
 * Exercises a month-grid date picker from its pure layout functions up to the dialog that hosts
 * it. The grid tests call static functions and need no widget. The widget tests share a fixture
 * whose clock stands at 15 January 2026 and whose callback appends to a list, so that a change of
 * the shown month can be told apart from a reported day. The dialog test follows a choice from a
 * click on a cell through the confirm button to the overlay's finished signal, and then checks
 * that cancelling yields no date.
 */
#include "core/time/clock.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/pickers/date_picker_dialog.h"
#include "shared/components/pickers/month_date_picker.h"
#include "shared/components/theme/app_colors.h"
#include "support/qt_printers.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace korvella {
namespace {

using Kind = MonthDatePicker::CellKind;

Date ymd(int y, int m, int d) {
    return Date::fromYmd(y, m, d);
}

// Walks every cell of each grid in order, so a gap, a repeated day or a misplaced neighbour day
// fails, not just wrong corner dates.
TEST(MonthGrid, WeeksStartOnSundayWithNeighbourDaysOnlyAtTheEnds) {
    struct Case {
        const char* what;
        // Not necessarily the first of the month: the January case passes the 20th and expects the
        // same grid as for the 1st.
        Date month;
        int rows;
        Date first;
        Date last;
        int leading;
        int trailing;
    };
    // The row count is the leading cells plus the days, rounded up to whole weeks. August has 6 +
    // 31 = 37, so it takes 42 cells in 6 rows and leaves 5 trailing; January has 4 + 31 = 35,
    // which fills 5 rows exactly and leaves none.
    const Case cases[] = {
        {"February 2026 starts on a Sunday, 28 days", ymd(2026, 2, 1), 4, ymd(2026, 2, 1), ymd(2026, 2, 28), 0, 0},
        {"August 2026 starts on a Saturday", ymd(2026, 8, 1), 6, ymd(2026, 7, 26), ymd(2026, 9, 5), 6, 5},
        {"January 2026 starts on a Thursday", ymd(2026, 1, 20), 5, ymd(2025, 12, 28), ymd(2026, 1, 31), 4, 0},
        {"a leap February", ymd(2024, 2, 1), 5, ymd(2024, 1, 28), ymd(2024, 3, 2), 4, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto weeks = MonthDatePicker::weeksOf(c.month);
        // Stops the test here on a mismatch, because the next lines index the first and last week.
        ASSERT_EQ(weeks.size(), c.rows);
        EXPECT_EQ(weeks.first()[0].date, c.first);
        EXPECT_EQ(weeks.last()[6].date, c.last);
        int leading = 0;
        int trailing = 0;
        Date expected = c.first;
        for (qsizetype row = 0; row < weeks.size(); ++row)
            for (const auto& cell : weeks[row]) {
                EXPECT_EQ(cell.date, expected); // consecutive days
                expected = expected.addDays(1);
                if (cell.kind == Kind::leading) {
                    // Neighbour days may stand only in the outer rows; the totals after the loop
                    // then check how many there were.
                    EXPECT_EQ(row, 0);
                    ++leading;
                }
                if (cell.kind == Kind::trailing) {
                    EXPECT_EQ(row, weeks.size() - 1);
                    ++trailing;
                }
            }
        EXPECT_EQ(leading, c.leading);
        EXPECT_EQ(trailing, c.trailing);
    }
    EXPECT_EQ(MonthDatePicker::monthTitle(ymd(2025, 3, 1)), "Mar 2025");
    EXPECT_EQ(MonthDatePicker::monthTitle(ymd(2025, 12, 31)), "Dec 2025");
}

// The clock and the list are declared before the picker, so they exist when its constructor
// receives them and outlive it on destruction.
class MonthPicker : public ::testing::Test {
protected:
    // Several tests click cells without ever showing the widget, so the cell rectangles they use
    // depend on this size.
    MonthPicker() { picker.resize(280, MonthDatePicker::tallestHeight()); }
    // Works for any day in the shown grid, neighbour days included. A failed ASSERT leaves only
    // this helper, not the calling test, which is why the message names the date.
    void tapDay(Date date) {
        const QRect cell = picker.cellRect(date);
        ASSERT_FALSE(cell.isEmpty()) << date.toString().toStdString();
        QTest::mouseClick(&picker, Qt::LeftButton, {}, cell.center());
    }
    // Looks the button up by its object name, so renaming one in the picker breaks these tests.
    void press(const char* button) {
        auto* w = picker.findChild<QWidget*>(QString::fromLatin1(button));
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    }
    // Whether the day's circle is filled with the accent (a point inside the circle, clear of the number).
    bool filled(Date date) {
        // Compares only red and green, each within 8 levels, which leaves room for small rendering
        // differences. The sample lies 10 pixels left of the cell's centre.
        const QRect cell = picker.cellRect(date);
        const QColor c = picker.grab().toImage().pixelColor(cell.center() + QPoint(-10, 0));
        return std::abs(c.red() - accentColor.red()) < 8 && std::abs(c.green() - accentColor.green()) < 8;
    }

    ManualClock clock{DateTime::local(2026, 1, 15, 12)};
    QList<Date> reported;
    MonthDatePicker picker{std::nullopt, [this](Date d) { reported.append(d); }, clock};
};

TEST_F(MonthPicker, OpensOnTheSelectedMonthOrElseTheCurrentOne) {
    EXPECT_EQ(picker.displayedMonth(), ymd(2026, 1, 1));
    // An empty callback is allowed: this picker reports to nobody.
    MonthDatePicker other(ymd(2027, 5, 9), {}, clock);
    EXPECT_EQ(other.displayedMonth(), ymd(2027, 5, 1));
    other.setSelectedDate(ymd(2026, 1, 2)); // the owner moves the mark, not the month
    EXPECT_EQ(other.displayedMonth(), ymd(2027, 5, 1));
}

TEST_F(MonthPicker, ATapOnANeighbourDayShowsItsMonthAndReportsIt) {
    // The January grid begins on 28 December, so the 29th can be clicked without changing the
    // month first.
    tapDay(ymd(2025, 12, 29));
    EXPECT_EQ(reported, QList<Date>{ymd(2025, 12, 29)});
    EXPECT_EQ(picker.displayedMonth(), ymd(2025, 12, 1));
    tapDay(ymd(2025, 12, 10)); // a day of the shown month leaves the month alone
    EXPECT_EQ(reported.last(), ymd(2025, 12, 10));
    EXPECT_EQ(picker.displayedMonth(), ymd(2025, 12, 1));
    EXPECT_EQ(picker.selectedDate(), std::nullopt); // the owner decides what a tap means
}

// Starts in January 2026: one step back crosses into 2025, two forward reach February, and the
// current-month button returns to the month of the fixture's clock.
TEST_F(MonthPicker, HeaderButtonsStepAcrossYearsAndNeverReport) {
    press("previousMonth");
    EXPECT_EQ(picker.displayedMonth(), ymd(2025, 12, 1));
    press("nextMonth");
    press("nextMonth");
    EXPECT_EQ(picker.displayedMonth(), ymd(2026, 2, 1));
    press("currentMonth");
    EXPECT_EQ(picker.displayedMonth(), ymd(2026, 1, 1));
    press("currentMonth"); // already there: nothing changes
    EXPECT_EQ(picker.displayedMonth(), ymd(2026, 1, 1));
    MonthDatePicker december(ymd(2026, 12, 3), {}, clock);
    december.showNextMonth();
    EXPECT_EQ(december.displayedMonth(), ymd(2027, 1, 1));
    EXPECT_TRUE(reported.isEmpty());
}

TEST_F(MonthPicker, MarksOnlyTheSelectedDayOfTheShownMonth) {
    picker.show();
    picker.setSelectedDate(ymd(2026, 1, 20));
    EXPECT_TRUE(filled(ymd(2026, 1, 20)));
    EXPECT_FALSE(filled(ymd(2026, 1, 21)));
    EXPECT_FALSE(filled(ymd(2026, 1, 15))); // today: a ring, no fill
    // Selecting today must fill it, although today without a selection was not filled just above.
    picker.setSelectedDate(ymd(2026, 1, 15));
    EXPECT_TRUE(filled(ymd(2026, 1, 15)));
    picker.setSelectedDate(ymd(2025, 12, 30)); // shown as a leading cell, which is never marked
    EXPECT_FALSE(filled(ymd(2025, 12, 30)));
}

TEST_F(MonthPicker, BoundsMakeOuterDaysInertAndStopTheMonthButtons) {
    // December ends before the 10th of January, so there is no month to go back to; February stays
    // reachable because its first five days are in range.
    picker.setBounds(ymd(2026, 1, 10), ymd(2026, 2, 5));
    EXPECT_FALSE(picker.canShowPreviousMonth());
    // The cell still has a rectangle, or tapDay would fail; the day is drawn but does not respond.
    tapDay(ymd(2026, 1, 9));
    tapDay(ymd(2025, 12, 31)); // a leading day before the first date
    EXPECT_TRUE(reported.isEmpty());
    EXPECT_EQ(picker.displayedMonth(), ymd(2026, 1, 1));
    // The first date itself is in range, and one day earlier was not.
    tapDay(ymd(2026, 1, 10));
    EXPECT_EQ(reported, QList<Date>{ymd(2026, 1, 10)});
    press("previousMonth");
    EXPECT_EQ(picker.displayedMonth(), ymd(2026, 1, 1));
    press("nextMonth");
    EXPECT_EQ(picker.displayedMonth(), ymd(2026, 2, 1));
    EXPECT_FALSE(picker.canShowNextMonth());
    press("nextMonth");
    EXPECT_EQ(picker.displayedMonth(), ymd(2026, 2, 1));
    // One day past the last date: the count stays at the single report made in January.
    tapDay(ymd(2026, 2, 6));
    EXPECT_EQ(reported.size(), 1);
}

TEST_F(MonthPicker, TheKeyboardWalksTheDaysAcrossMonthsWithinTheBoundsAndReportsOne) {
    picker.setBounds(ymd(2025, 12, 20), ymd(2026, 3, 31));
    picker.setSelectedDate(ymd(2026, 1, 30));
    picker.show();
    // Qt gives keyboard focus only to a widget in the active window, so the window is activated
    // before setFocus().
    QApplication::setActiveWindow(&picker);
    picker.setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(picker.hasFocus());
    EXPECT_EQ(picker.focusedDate(), ymd(2026, 1, 30)); // starts on the selected day
    struct Step {
        Qt::Key key;
        Date focused;
        Date month;
    };
    // The steps build on each other: each starts from the day the one before it left focused, so
    // inserting or reordering rows changes the expected dates of those that follow.
    const Step steps[] = {
        {Qt::Key_Right, ymd(2026, 1, 31), ymd(2026, 1, 1)},
        {Qt::Key_Right, ymd(2026, 2, 1), ymd(2026, 2, 1)},    // into the next month, which shows
        {Qt::Key_PageDown, ymd(2026, 3, 1), ymd(2026, 3, 1)}, // the same day a month on
        {Qt::Key_Down, ymd(2026, 3, 8), ymd(2026, 3, 1)},
        {Qt::Key_PageDown, ymd(2026, 3, 8), ymd(2026, 3, 1)}, // April is past the last date: stays
        {Qt::Key_Up, ymd(2026, 3, 1), ymd(2026, 3, 1)},
        {Qt::Key_Left, ymd(2026, 2, 28), ymd(2026, 2, 1)},
        {Qt::Key_PageUp, ymd(2026, 1, 28), ymd(2026, 1, 1)},
        {Qt::Key_PageUp, ymd(2025, 12, 28), ymd(2025, 12, 1)},
        {Qt::Key_Up, ymd(2025, 12, 21), ymd(2025, 12, 1)},
        {Qt::Key_Up, ymd(2025, 12, 21), ymd(2025, 12, 1)}, // the 14th is before the first date
    };
    for (const Step& s : steps) {
        QTest::keyClick(&picker, s.key);
        EXPECT_EQ(picker.focusedDate(), s.focused) << QTest::toString(s.key);
        EXPECT_EQ(picker.displayedMonth(), s.month);
    }
    EXPECT_TRUE(reported.isEmpty()); // moving reports nothing
    // Return reports the day the walk ended on, not the selected 30 January.
    QTest::keyClick(&picker, Qt::Key_Return);
    EXPECT_EQ(reported, QList<Date>{ymd(2025, 12, 21)});
}

TEST(DatePickerDialogs, OkReportsTheMarkedDayAndCancelNothing) {
    ManualClock clock{DateTime::local(2026, 1, 15, 12)};
    QWidget window;
    window.resize(600, 600);
    window.show();
    const DatePickerRequest request{"Set due date", ymd(2026, 1, 15), ymd(2025, 1, 15), ymd(2031, 1, 14)};

    Overlay* ok = DatePickerDialog::show(&window, request, clock);
    auto* dialog = qobject_cast<DatePickerDialog*>(ok->content());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->picker()->selectedDate(), ymd(2026, 1, 15));
    // The click only moves the mark inside the dialog; the date leaves it when the confirm button
    // is pressed.
    QTest::mouseClick(dialog->picker(), Qt::LeftButton, {}, dialog->picker()->cellRect(ymd(2026, 1, 22)).center());
    std::optional<Date> chosen;
    bool finished = false;
    // Connected before the confirm click, since the signal would otherwise be missed.
    QObject::connect(ok, &Overlay::finished, &window, [&](const QVariant& result, bool dismissed) {
        finished = true;
        chosen = DatePickerDialog::chosenDate(result, dismissed);
    });
    auto* confirm = dialog->findChild<QWidget*>("datePickerConfirm");
    QTest::mouseClick(confirm, Qt::LeftButton, {}, confirm->rect().center());
    EXPECT_TRUE(finished);
    EXPECT_EQ(chosen, ymd(2026, 1, 22));

    Overlay* cancelled = DatePickerDialog::show(&window, request, clock);
    // Only the flag is reset. The chosen date still holds 22 January, so finding it empty
    // afterwards proves that the cancel handler replaced it.
    finished = false;
    QObject::connect(cancelled, &Overlay::finished, &window, [&](const QVariant& result, bool dismissed) {
        finished = true;
        chosen = DatePickerDialog::chosenDate(result, dismissed);
    });
    auto* cancel = cancelled->content()->findChild<QWidget*>("datePickerCancel");
    QTest::mouseClick(cancel, Qt::LeftButton, {}, cancel->rect().center());
    EXPECT_TRUE(finished);
    EXPECT_EQ(chosen, std::nullopt);
    QApplication::processEvents();
}

} // namespace
} // namespace korvella
