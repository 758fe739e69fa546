// Gallery pages of multi-select: a list in selection mode with selected rows and the action bar, the bar with
// nothing selected, the bar while an action runs, and the bulk delete question.
#include "core/state/provider_container.h"
#include "features/tasks/task_bulk_action_items.h"
#include "shared/components/selection/multi_select_action_bar.h"
#include "shared/components/selection/selectable_list_item.h"
#include "shared/components/selection/selection_scaffold.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/list_selection.h"
#include "ui/gallery.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <chrono>
#include <memory>
#include <vector>

using namespace korvella;
using namespace std::chrono_literals;

namespace {

// Seeds a selection in a new container, then builds the widgets that read it, so each page starts
// in the state it is meant to show. The containers stay in a static vector because the widgets
// keep using them after the page function returns. The list key "today" ties the seeded selection,
// the rows and the bar together; a different key in one place would leave that part without the
// selection. The actions never finish, so a pressed bar stays busy while it is shown. The delete
// question stands alone and needs no container.
ProviderContainer& freshProviderContainer() {
    static std::vector<std::unique_ptr<ProviderContainer>> kept;
    kept.push_back(std::make_unique<ProviderContainer>());
    return *kept.back();
}

// Suspends and hands its handle to nobody, so nothing resumes it and whoever awaits the task waits
// for good.
QCoro::Task<> neverEnds() {
    co_await std::suspend_always{};
}

// Every action shares one callback that ignores the chosen ids. The order counts: the busy page
// presses the button named "bulkAction0", which is meant to be the first entry. Only "Delete"
// brings its own colour.
QList<BulkAction> taskActions() {
    const auto none = [](QStringList) { return neverEnds(); };
    return {{0xE159, QStringLiteral("Complete"), std::nullopt, none},
            {0xE2C7, QStringLiteral("Move"), std::nullopt, none},
            {0xE28E, QStringLiteral("Set priority"), std::nullopt, none},
            {0xE23E, QStringLiteral("Set due date"), std::nullopt, none},
            {0xE1BB, QStringLiteral("Delete"), warningRed, none}};
}

// A plain row standing in for a task row.
class SelectableDemoRow : public QWidget {
public:
    explicit SelectableDemoRow(QString title)
        : m_title(std::move(title)) {
        setMinimumHeight(48);
    }
    // Called from the list item's callback when the row state changes; update() queues a repaint,
    // so several calls in a row cost one paint.
    void setSelected(bool on) {
        m_selected = on;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppColors& colors = AppColors::of(this);
        p.setPen(QPen(m_selected ? accentColor : colors.borderStrong, 1.5));
        p.setBrush(m_selected ? accentColor : Qt::transparent);
        // The circle is 18 wide and centred by height: in a row 48 high it spans 16 to 34 across
        // and 15 to 33 down. The text starts at 48, which leaves a gap of 14.
        p.drawEllipse(QRectF(16, height() / 2.0 - 9, 18, 18));
        QFont f(QStringLiteral("Satoshi"));
        f.setPixelSize(14);
        p.setFont(f);
        p.setPen(colors.textPrimary);
        p.drawText(rect().adjusted(48, 0, -16, 0), Qt::AlignVCenter | Qt::AlignLeft, m_title);
    }

private:
    QString m_title;
    bool m_selected = false;
};

QWidget* demoList(ProviderContainer& c, const QStringList& titles) {
    auto* list = new QWidget;
    auto* layout = new QVBoxLayout(list);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(2);
    for (int i = 0; i < titles.size(); ++i) {
        auto* row = new SelectableDemoRow(titles[i]);
        // The callback holds a bare pointer to the row, so the row has to live as long as the item
        // can call it.
        auto* item =
            new SelectableListItem(c, row, [row](const SelectableRowState& s) { row->setSelected(s.selected); });
        // The id comes from the position: the second title, at index 1, becomes "t1". The
        // selection calls and the id list below rely on this.
        item->setItem(QStringLiteral("today"), QStringLiteral("t%1").arg(i));
        layout->addWidget(item);
    }
    layout->addStretch();
    return list;
}

// Gives the canvas its layout. A widget can have only one, so call this once per page.
void fillPage(gallery::Page& page, QWidget* content) {
    auto* layout = new QVBoxLayout(page.canvas);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
}

const QStringList titles = {QStringLiteral("Call the plumber"), QStringLiteral("Draft the quarterly report"),
                            QStringLiteral("Book flights for March"), QStringLiteral("Water the plants")};
// Must hold "t" plus the index for each title, in the same order and number. With a title added
// but no id, "select all" would miss the new row.
const QStringList ids = {QStringLiteral("t0"), QStringLiteral("t1"), QStringLiteral("t2"), QStringLiteral("t3")};

} // namespace

KORVELLA_GALLERY_PAGE(selection_list_in_selection_mode, QSize(560, 320), [](gallery::Page& page) {
    auto& c = freshProviderContainer();
    auto& selections = c.read(listSelectionsProvider.notifier());
    // Starting puts the list in selection mode with "t1"; the toggle then adds "t2", so two of the
    // four rows are selected when the scaffold is built.
    selections.startSelection(QStringLiteral("today"), QStringLiteral("task"), QStringLiteral("t1"));
    selections.toggleSelection(QStringLiteral("today"), QStringLiteral("t2"));
    fillPage(page, new SelectionScaffold(c, QStringLiteral("today"), taskActions(), ids, demoList(c, titles)));
    page.advance(300ms);
});

KORVELLA_GALLERY_PAGE(selection_bar_nothing_selected, QSize(560, 120), [](gallery::Page& page) {
    auto& c = freshProviderContainer();
    auto& selections = c.read(listSelectionsProvider.notifier());
    // Selection mode is entered with an id, so one row is selected first and then cleared. That
    // leaves the mode on with a count of zero.
    selections.startSelection(QStringLiteral("today"), QStringLiteral("task"), QStringLiteral("t1"));
    selections.deselectAll(QStringLiteral("today"));
    fillPage(page, new SelectionScaffold(c, QStringLiteral("today"), taskActions(), ids, new QWidget));
    page.advance(300ms);
});

KORVELLA_GALLERY_PAGE(selection_bar_all_selected_processing, QSize(560, 200), [](gallery::Page& page) {
    auto& c = freshProviderContainer();
    auto& selections = c.read(listSelectionsProvider.notifier());
    selections.startSelection(QStringLiteral("today"), QStringLiteral("task"), QStringLiteral("t0"));
    selections.selectAll(QStringLiteral("today"), ids);
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 16, 0, 16);
    layout->setSpacing(24);
    // Two bars share one selection of all four ids. Only the second is pressed below, so the first
    // serves as a comparison.
    layout->addWidget(new MultiSelectActionBar(c, QStringLiteral("today"), taskActions(), ids));
    auto* busy = new MultiSelectActionBar(c, QStringLiteral("today"), taskActions(), ids);
    layout->addWidget(busy);
    layout->addStretch();
    fillPage(page, column);
    page.advance(300ms);
    // Press the first action, which never ends, so the bar shows "Processing…".
    if (auto* button = busy->findChild<QWidget*>(QStringLiteral("bulkAction0"))) {
        // A click needs both events. On release the left button is the one that changed, but no
        // button is held any more, hence the empty set.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(8, 8), QPointF(8, 8), Qt::LeftButton, Qt::LeftButton, {});
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(8, 8), QPointF(8, 8), Qt::LeftButton, {}, {});
        QCoreApplication::sendEvent(button, &press);
        QCoreApplication::sendEvent(button, &release);
    }
});

KORVELLA_GALLERY_PAGE(selection_bulk_delete_question, QSize(520, 300),
                      [](gallery::Page& page) { confirmBulkDelete(page.canvas, 3, QStringLiteral("task"), {}); });
