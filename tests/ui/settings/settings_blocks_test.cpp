/*
 * Builds the settings cards and rows directly, without the settings screen, and checks their
 * structure, their geometry and what a click on them does. The geometry and click tests share one
 * path: put the row in a themed window, show it, let processEvents() deliver the resulting resize
 * and layout events, then measure or click. Measuring before that pass would read sizes that the
 * layout has not set yet. The structure tests only walk child widgets and layout items, so they
 * never show a window.
 */
#include "features/scheduling/schedule_controls.h"
#include "features/settings/settings_blocks.h"
#include "shared/components/theme/theme.h"

#include <QApplication>
#include <QComboBox>
#include <QLayout>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace korvella {
namespace {

// The row is created without a parent; the layout of the card it is handed to takes it over, and
// it is deleted with that card.
QWidget* settingsBlockRow(const QString& title) {
    return new SettingsInfoRow(title, QStringLiteral("value"));
}

TEST(SettingsCard, DividersGoBetweenRowsAndABareCardStartsWithItsFirstRow) {
    struct Case {
        const char* name;
        std::optional<QString> title;
        std::optional<QString> description;
        int rows;
        int dividers;
        bool startsWithRow;
    };
    // Dividers number one less than the rows, so one row gives 0 and three rows give 2. A title or
    // a description alone is enough to push the first row off the start of the layout.
    const Case cases[] = {
        {"bare, one row", std::nullopt, std::nullopt, 1, 0, true},
        {"bare, three rows", std::nullopt, std::nullopt, 3, 2, true},
        {"titled", QStringLiteral("Data"), std::nullopt, 2, 1, false},
        {"described", std::nullopt, QStringLiteral("What the assistant may read"), 2, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<QWidget*> rows;
        for (int i = 0; i < c.rows; ++i)
            rows << settingsBlockRow(QStringLiteral("Row %1").arg(i));
        SettingsCard card(c.title, c.description, rows);
        EXPECT_EQ(card.findChildren<SettingsDivider*>().size(), c.dividers);
        EXPECT_EQ(card.layout()->itemAt(0)->widget() == rows.first(), c.startsWithRow);
        // No divider before the first or after the last row.
        QLayout* layout = card.layout();
        // The divider count alone would also fit a card that puts one after the last row and
        // leaves out one in between.
        EXPECT_FALSE(qobject_cast<SettingsDivider*>(layout->itemAt(layout->count() - 1)->widget()));
    }
}

TEST(SettingsControlRow, StacksBelowAWindowWidthOf480) {
    // 479 and 480 sit on either side of the limit, which makes 480 itself the first width that is
    // not stacked.
    for (const auto& [width, stacked] : {std::pair{479, true}, std::pair{480, false}, std::pair{900, false}}) {
        SCOPED_TRACE(width);
        QWidget window;
        Theme::install(&window, Theme::light());
        // The row sits in a column of its own, narrower than the window: its own width does not count, the
        // window's does. The column's layout gives it the height it asks for, whatever fonts are loaded.
        auto* column = new QWidget(&window);
        auto* layout = new QVBoxLayout(column);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* row =
            new SettingsControlRow(QStringLiteral("Time zone"), QStringLiteral("Used for due dates"), new QWidget);
        layout->addWidget(row);
        layout->addStretch(1);
        window.resize(width, 300);
        column->setGeometry(0, 0, 300, 300);
        window.show();
        QApplication::processEvents();
        EXPECT_EQ(row->stacked(), stacked);
        // These are lower limits, not exact heights, because the text height depends on the font.
        EXPECT_GE(row->minimumSizeHint().height(), stacked ? 56 : 48);
        EXPECT_GE(row->height(), row->minimumSizeHint().height()) << "the text and the control both fit";
        // Crosses the limit in both directions: the 479 case grows to 480 and unstacks, while 480
        // and 900 shrink to 479 and stack.
        window.resize(stacked ? 480 : 479, 300);
        QApplication::processEvents();
        EXPECT_EQ(row->stacked(), !stacked) << "it follows the window as it resizes";
    }
}

TEST(SettingsRows, TheLinkRowIsOneTapTargetAndTheSwitchRowOnlyItsSwitch) {
    QWidget window;
    Theme::install(&window, Theme::light());
    int taps = 0;
    std::vector<bool> changes;
    auto* link = new SettingsLinkRow(0xE8B8, QStringLiteral("Customize sidebar"), nullptr, [&taps] { ++taps; });
    auto* toggle = new SettingsSwitchRow(QStringLiteral("Habits"), QStringLiteral("Track daily habits"), false,
                                         [&changes](bool value) { changes.push_back(value); });
    auto* column = new QVBoxLayout(&window);
    column->addWidget(link);
    column->addWidget(toggle);
    window.resize(480, 200);
    window.show();
    QApplication::processEvents();

    // Between the title's text and the chevron: empty space of the row.
    QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(link->width() - 60, link->height() / 2));
    EXPECT_EQ(taps, 1);
    // The middle of the row lies beside the switch, so this click lands on the row itself.
    QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(toggle->width() / 2, toggle->height() / 2));
    EXPECT_TRUE(changes.empty()) << "the row outside its switch is inert";
    QTest::mouseClick(toggle->toggle(), Qt::LeftButton);
    // The switch starts off, so its first click must report true, and exactly once.
    EXPECT_EQ(changes, std::vector<bool>{true});
}

TEST(SettingsRows, ALinkRowWithoutTrailingShowsTheChevronRightAfterTheTitle) {
    QWidget window;
    Theme::install(&window, Theme::light());
    auto* link = new SettingsLinkRow(0xE8B8, QStringLiteral("Export data"), nullptr, [] {});
    auto* column = new QVBoxLayout(&window);
    column->addWidget(link);
    window.resize(480, 100);
    window.show();
    QApplication::processEvents();
    const auto icons = link->findChildren<SettingsIcon*>();
    // With nullptr as the trailing widget the row holds two icons: the leading one and, second in
    // child order, the chevron.
    ASSERT_EQ(icons.size(), 2);
    const auto* title = link->findChild<SettingsText*>();
    ASSERT_TRUE(title);
    const int titleRight = title->mapTo(link, QPoint(title->width(), 0)).x();
    const int chevronLeft = icons[1]->mapTo(link, QPoint(0, 0)).x();
    EXPECT_LE(chevronLeft - titleRight, 12) << "only the row's spacing between them";
    // The gap check alone would also pass if title and chevron huddled together at the left, so
    // the title's right edge must lie past the middle as well.
    EXPECT_GT(titleRight, link->width() / 2) << "the title takes the free width";
}

TEST(SettingsInfoRow, ShowsItsLabelInCapitals) {
    SettingsInfoRow row(QStringLiteral("Email"), QStringLiteral("a@example.com"));
    const auto texts = row.findChildren<SettingsText*>();
    ASSERT_EQ(texts.size(), 2);
    // Only the label is turned into capitals; the value below keeps its spelling.
    EXPECT_EQ(texts[0]->text(), QStringLiteral("EMAIL"));
    EXPECT_EQ(texts[1]->text(), QStringLiteral("a@example.com"));
}

} // namespace
} // namespace korvella

namespace korvella {
namespace {
TEST(SettingsControlRow, StackedInACardTheCardMakesRoomForTextAndControl) {
    QWidget window;
    Theme::install(&window, Theme::light());
    auto* control = new QComboBox;
    control->addItem(QStringLiteral("Europe/Berlin"));
    auto* row = new SettingsControlRow(QStringLiteral("Time zone"), QStringLiteral("Used for due dates"), control);
    auto* column = new QVBoxLayout(&window);
    column->addWidget(new SettingsCard(std::nullopt, std::nullopt, {row}));
    column->addStretch(1);
    // 400 is below the 480 limit, so the row has to stack and needs more height than side by side.
    window.resize(400, 400);
    window.show();
    QApplication::processEvents();
    // The second pass handles events posted during the first, such as layout requests that follow
    // from the row's switch to stacking.
    QApplication::processEvents();
    ASSERT_TRUE(row->stacked());
    const auto texts = row->findChildren<SettingsText*>();
    ASSERT_EQ(texts.size(), 2);
    EXPECT_LE(texts[0]->geometry().bottom(), texts[1]->geometry().top()) << "title above subtitle";
    // Both edges are mapped into the row, since geometry() is relative to the direct parent and
    // the two widgets need not share one.
    EXPECT_LE(texts[1]->mapTo(row, QPoint(0, texts[1]->height())).y(), control->mapTo(row, QPoint(0, 0)).y())
        << "row " << row->height() << " hfw " << row->heightForWidth(row->width()) << " min "
        << row->minimumSizeHint().height();
}
} // namespace
} // namespace korvella
