/*
 * Checks that giving a list model new items reaches the new rows through removals, insertions and
 * changes instead of a reset, and that a real view keeps its top row in place while this happens.
 * Short specs such as "#h a b" become rows, and a mirror attached between two setItems() calls
 * replays the signals on the old keys. A signal with a wrong position therefore shows up as a
 * wrong key list, and a wasteful update as a wrong count. The view tests use the same rows at a
 * length of 10,000.
 */
#include "features/tasks/task_list_model.h"
#include "shared/components/list/virtual_list_view.h"
#include "support/task_fixtures.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace korvella {
namespace {

// The key depends on the id alone, so a new title leaves the row the same row with changed
// content. An empty title keeps the one makeTask gives.
TaskListItem row(const QString& id, const QString& title = {}) {
    TaskListItem item;
    item.kind = TaskListRowKind::task;
    item.key = QStringLiteral("task:") + id;
    Task t = test::makeTask(id);
    if (!title.isEmpty())
        t = t.copyWith({.title = title});
    item.task = t;
    return item;
}

TaskListItem header(const QString& key, const QString& title) {
    TaskListItem item;
    item.kind = TaskListRowKind::sectionHeader;
    item.key = key;
    item.title = title;
    return item;
}

// "a b c": task rows; "#x": a header keyed x; "a=T": task a titled T.
QVector<TaskListItem> parse(const QString& spec) {
    QVector<TaskListItem> out;
    // Empty parts are skipped, so an empty spec gives no rows at all.
    for (const QString& word : spec.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // The key keeps its "#" and the title loses it: "#h" has key "#h" and title "h". "b=New"
        // has key "task:b", the same as plain "b", and so reads as an edit of that row.
        if (word.startsWith(QLatin1Char('#')))
            out.append(header(word, word.mid(1)));
        else if (word.contains(QLatin1Char('=')))
            out.append(row(word.section(QLatin1Char('='), 0, 0), word.section(QLatin1Char('='), 1)));
        else
            out.append(row(word));
    }
    return out;
}

QStringList keysOf(const QVector<TaskListItem>& items) {
    QStringList out;
    for (const auto& i : items)
        out << i.key;
    return out;
}

// Replays the model's signals on a copy of the old keys, as a view does, and counts them.
struct Mirror {
    // Copies the current keys, so it has to be made after the first setItems(), or that call's
    // signals would be counted too. The slots hold a pointer to this object, which must stay in
    // place while the model changes.
    explicit Mirror(TaskListModel& model) {
        keys = keysOf(model.items());
        QObject::connect(&model, &VirtualListModel::rowsRemoved, &model, [this](int first, int count) {
            keys.remove(first, count);
            ++removals;
        });
        // The new keys are read from the model during the signal, so the model must already hold
        // the inserted rows at these positions when it emits.
        QObject::connect(&model, &VirtualListModel::rowsInserted, &model, [this, &model](int first, int count) {
            for (int i = 0; i < count; ++i)
                keys.insert(first + i, model.items()[first + i].key);
            ++insertions;
        });
        // Stored flat as first, count; a second signal would add two more numbers and fail the
        // comparison.
        QObject::connect(&model, &VirtualListModel::rowsChanged, &model,
                         [this](int first, int count) { changed << first << count; });
        QObject::connect(&model, &VirtualListModel::modelReset, &model, [this] { ++resets; });
        // A move is counted as a reset because it is not replayed here. The model is expected to
        // express it as one removal and one insertion.
        QObject::connect(&model, &VirtualListModel::rowMoved, &model, [this] { ++resets; });
    }
    QStringList keys;
    int removals = 0;
    int insertions = 0;
    QList<int> changed;
    int resets = 0;
};

// The counts are signals, not rows: three rows inserted side by side count as one insertion.
struct DiffCase {
    const char* name;
    const char* before;
    const char* after;
    int removals;
    int insertions;
    std::vector<int> changed; // first, count of the one rowsChanged signal, or empty
};

class TaskListModelDiff : public ::testing::TestWithParam<DiffCase> {};

TEST_P(TaskListModelDiff, ReachesTheNewRowsWithTheFewestSteps) {
    const DiffCase& c = GetParam();
    TaskListModel model;
    model.setItems(parse(QString::fromLatin1(c.before)));
    // The mirror starts between the two calls, so it sees just the step from before to after.
    Mirror mirror(model);
    const QVector<TaskListItem> after = parse(QString::fromLatin1(c.after));
    model.setItems(after);
    EXPECT_EQ(mirror.keys, keysOf(after)) << c.name;
    EXPECT_EQ(keysOf(model.items()), keysOf(after)) << c.name;
    EXPECT_EQ(mirror.resets, 0) << c.name;
    EXPECT_EQ(mirror.removals, c.removals) << c.name;
    EXPECT_EQ(mirror.insertions, c.insertions) << c.name;
    EXPECT_EQ(std::vector<int>(mirror.changed.begin(), mirror.changed.end()), c.changed) << c.name;
    // Looks up each key afresh, since rows that shifted would be found at their old index if the
    // lookup were not kept up.
    for (const QString& key : keysOf(after))
        EXPECT_EQ(model.items()[model.indexOfKey(key)].key, key) << c.name;
}

// From "a b c d e f" to "a c x e", the rows b, d and f go as three separate runs and x comes as
// one. In "b c d a" moving a alone is the shortest way. Edits are given as first and count, so {3,
// 1} is the fourth row alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, TaskListModelDiff,
    ::testing::Values(DiffCase{"same rows", "#h a b c", "#h a b c", 0, 0, {}},
                      DiffCase{"a completion removes one row", "#h a b c d", "#h a c d", 1, 0, {}},
                      DiffCase{"a new task", "#h a b", "#h a x b", 0, 1, {}},
                      DiffCase{"a moved row goes out and in", "a b c d e", "a c d b e", 1, 1, {}},
                      DiffCase{"the first row moves to the end", "a b c d", "b c d a", 1, 1, {}},
                      DiffCase{"an edited title rebinds only that row", "a b c", "a b=New c", 0, 0, {1, 1}},
                      DiffCase{"three runs removed, one inserted", "a b c d e f", "a c x e", 3, 1, {}},
                      DiffCase{"a group goes", "#o a b #t c", "#t c", 1, 0, {}},
                      DiffCase{"from nothing", "", "#t a b", 0, 1, {}}, DiffCase{"to nothing", "#t a b", "", 1, 0, {}},
                      // The rows around a change stay without being matched by key.
                      DiffCase{"a move between kept rows", "a b c d e f", "a b e c d f", 1, 1, {}},
                      DiffCase{"the last two swap", "a b c d", "a b d c", 1, 1, {}},
                      DiffCase{"rows added at both ends", "b c", "a b c d", 0, 2, {}},
                      DiffCase{"a new first row and an edit in the kept end", "a b c d", "x b c d=New", 1, 1, {3, 1}},
                      DiffCase{"the middle row goes from an odd list", "a b c", "a c", 1, 0, {}}),
    [](const auto& info) {
        // Test names may hold letters, digits and underscores, so "same rows" becomes "same_rows".
        // The cast matters because isalnum is undefined for negative char values.
        std::string n = info.param.name;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return n;
    });

TEST(TaskListModel, AKeyThatChangesKindIsMadeAgain) {
    TaskListModel model;
    model.setItems(parse(QStringLiteral("a b")));
    Mirror mirror(model);
    QVector<TaskListItem> after = parse(QStringLiteral("a b"));
    // Same key, other kind. Delegates are set per kind, so a widget made for a task cannot simply
    // be bound to the text row.
    after[1].kind = TaskListRowKind::text;
    model.setItems(after);
    EXPECT_EQ(mirror.removals, 1);
    EXPECT_EQ(mirror.insertions, 1);
    EXPECT_EQ(model.rowKind(1), int(TaskListRowKind::text));
}

TEST(TaskListModel, ARowThatStopsBeingDraggableIsMadeAgain) {
    TaskListModel model;
    QVector<TaskListItem> before = parse(QStringLiteral("a b"));
    before[0].draggable = before[1].draggable = true;
    model.setItems(before);
    Mirror mirror(model);
    model.setItems(parse(QStringLiteral("a b"))); // selection mode began: no drags
    // Both rows change, but they are neighbours, so one removal and one insertion cover them.
    EXPECT_EQ(mirror.removals, 1);
    EXPECT_EQ(mirror.insertions, 1);
    EXPECT_EQ(model.rowKind(0), int(TaskListRowKind::task));
}

TEST(TaskListModel, PositionsFollowWithoutRebindingEveryRowBelow) {
    TaskListModel model;
    QVector<TaskListItem> before = parse(QStringLiteral("a b c"));
    for (int i = 0; i < before.size(); ++i)
        before[i].position = i;
    model.setItems(before);
    Mirror mirror(model);
    QVector<TaskListItem> after = parse(QStringLiteral("b c"));
    // After "a" goes, b and c drop from positions 1 and 2 to 0 and 1.
    for (int i = 0; i < after.size(); ++i)
        after[i].position = i;
    model.setItems(after);
    // The new positions are stored without a rowsChanged signal, which would otherwise cover every
    // row below each removal.
    EXPECT_TRUE(mirror.changed.isEmpty());
    EXPECT_EQ(model.items()[1].position, 1);
}

// A list of 10,000 rows on a real view: a completion above the viewport or inside it leaves what is on screen
// where it was, and a new sort order keeps the offset.
class TaskListModelOnView : public ::testing::Test {
protected:
    TaskListModelOnView() {
        model.setView(&view);
        model.setDelegate(
            TaskListRowKind::task,
            {.create = [](QWidget* parent) -> QWidget* { return new QLabel(parent); },
             .bind = [](QWidget* w, const TaskListItem& item) { static_cast<QLabel*>(w)->setText(item.task->id()); }});
        // Without smooth scrolling the view is at its target straight after scrollTo(), so the
        // tests can read positions at once.
        view.setSmoothScrolling(false);
        view.resize(400, 600);
        view.setModel(&model);
        model.setItems(rows(0));
        view.show();
    }
    // skip counts from one: rows(10) leaves out task 9, and rows(0) leaves out none because no
    // index equals -1.
    static QVector<TaskListItem> rows(int skip, bool reversed = false) {
        QVector<TaskListItem> out;
        for (int i = 0; i < 10000; ++i)
            if (i != skip - 1)
                out.append(row(QString::number(i)));
        if (reversed)
            std::reverse(out.begin(), out.end());
        for (auto& item : out)
            item.height = 0;
        return out;
    }
    // The first row on screen: its text and its top in the viewport.
    std::pair<QString, int> topRow() const {
        // The visible range may start with rows that lie wholly above the viewport, so the first
        // one whose bottom reaches it is taken.
        for (int r = view.visibleRange().first; r <= view.visibleRange().second; ++r)
            if (view.rowRect(r).bottom() >= 0)
                return {static_cast<QLabel*>(view.widgetForRow(r))->text(), view.rowRect(r).top()};
        return {};
    }

    TaskListModel model;
    VirtualListView view;
};

TEST_F(TaskListModelOnView, ACompletionAboveTheViewportKeepsTheRowsOnScreen) {
    view.scrollTo(48 * 5000);
    const auto before = topRow();
    model.setItems(rows(10)); // task 9 goes
    // Text and pixel position must both match, so the scroll offset has to shrink by the height of
    // the row removed above.
    EXPECT_EQ(topRow(), before);
    EXPECT_EQ(view.model()->rowCount(), 9999);
}

TEST_F(TaskListModelOnView, ACompletionOnScreenMovesOnlyTheRowsBelowIt) {
    view.scrollTo(48 * 5000);
    const auto before = topRow();
    // Two rows before the last visible one: on screen, yet below the top row that must not move.
    const int below = view.visibleRange().second - 2;
    const QString gone = static_cast<QLabel*>(view.widgetForRow(below))->text();
    // The label holds the task's number, and skip counts from one, hence the added one.
    model.setItems(rows(gone.toInt() + 1));
    EXPECT_EQ(topRow(), before);
    EXPECT_EQ(model.indexOfKey(QStringLiteral("task:") + gone), -1);
}

TEST_F(TaskListModelOnView, ANewOrderOfEveryRowKeepsTheTopRowInPlace) {
    view.scrollTo(48 * 300);
    const auto before = topRow();
    // In reverse order task 300 goes from index 300 to 9699, yet the top row must show the same
    // task at the same pixel.
    model.setItems(rows(0, true));
    EXPECT_EQ(topRow(), before);
}

} // namespace
} // namespace korvella
