// Gallery pages of the rows, page states, painters, search field, sidebar, frames and the animated logo.
#include "shared/components/frames/greeting_heading.h"
#include "shared/components/frames/page_dots.h"
#include "shared/components/frames/sheet_frame.h"
#include "shared/components/logo/animated_logo.h"
#include "shared/components/logo/pointer_position.h"
#include "shared/components/page_states/empty_state.h"
#include "shared/components/page_states/error_state_view.h"
#include "shared/components/page_states/hairline_divider.h"
#include "shared/components/page_states/loading_placeholder.h"
#include "shared/components/page_states/loading_spinner.h"
#include "shared/components/painters/check_in_ring_painter.h"
#include "shared/components/painters/completion_burst_painter.h"
#include "shared/components/painters/completion_checkbox_painter.h"
#include "shared/components/painters/countdown_ring_painter.h"
#include "shared/components/painters/goal_orb_painter.h"
#include "shared/components/painters/goal_progress_chart_painter.h"
#include "shared/components/painters/logo_eyes_painter.h"
#include "shared/components/painters/progress_fill_painter.h"
#include "shared/components/painters/small_checkbox_painter.h"
#include "shared/components/painters/strike_through_painter.h"
#include "shared/components/rows/hover_surface.h"
#include "shared/components/rows/keyboard_row.h"
#include "shared/components/rows/selection_checkbox.h"
#include "shared/components/rows/swipe_action_row.h"
#include "shared/components/search/search_field.h"
#include "shared/components/sidebar/reorder_drop_slot.h"
#include "shared/components/sidebar/sidebar_destination_row.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/text_controller.h"
#include "ui/gallery.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>

#include <functional>
#include <numbers>

using namespace korvella;
using namespace std::chrono_literals;

namespace {

// Paints one figure in a fixed box.
class Figure : public QWidget {
public:
    // The paint function is stored and run again at each repaint, possibly after the page function
    // has returned. It must therefore capture by value what it draws with, since a reference to a
    // local of the page would dangle.
    Figure(QSize size, std::function<void(QPainter&, const QRectF&)> paint, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_paint(std::move(paint)) {
        // The fixed size keeps the layout from stretching the figure, so the paint function gets
        // exactly the box it was written for.
        setFixedSize(size);
    }

protected:
    // Each repaint starts with a new painter, so pens, brushes or transforms left behind by a
    // paint function don't leak into the next one. The box starts at the widget's own origin: a 24
    // by 24 figure is handed (0, 0, 24, 24).
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        m_paint(p, QRectF(rect()));
    }

private:
    std::function<void(QPainter&, const QRectF&)> m_paint;
};

// The label comes back without a parent, so the caller must hand it to a layout or a widget that
// takes it over.
QLabel* caption(const QString& text) {
    auto* label = new QLabel(text);
    QFont f(QStringLiteral("Satoshi"));
    // A pixel size, unlike a point size, doesn't depend on the logical resolution of the screen,
    // which keeps the captions the same height on different machines.
    f.setPixelSize(12);
    label->setFont(f);
    return label;
}

// The context widget serves only to look up the colours and doesn't become the parent, so the
// label still has to be given to a row.
QWidget* rowContent(const QString& text, const QWidget* context) {
    auto* label = new QLabel(text);
    label->setContentsMargins(16, 0, 16, 0);
    label->setMinimumHeight(48);
    // A label leaves its background unpainted by default, so without this the surface colour set
    // as the Window role below would not show.
    label->setAutoFillBackground(true);
    // Starting from the label's own palette keeps the other colour roles as they were.
    QPalette pal = label->palette();
    pal.setColor(QPalette::Window, AppColors::of(context).surface);
    pal.setColor(QPalette::WindowText, AppColors::of(context).textPrimary);
    label->setPalette(pal);
    return label;
}

} // namespace

// Six captioned figures fill grid rows 0 and 1, row 2 is a gap, and row 3 holds uncaptioned
// figures in a layout of their own that spans the columns.
KORVELLA_GALLERY_PAGE(painters, QSize(760, 300), [](gallery::Page& page) {
    auto* grid = new QGridLayout(page.canvas);
    const QColor accent = accentColor;
    // Although this is a reference, the [=] lambdas below copy the colours it refers to into their
    // closures, so the figures don't depend on this local when they repaint later.
    const AppColors& c = AppColors::of(page.canvas);
    int col = 0;
    // This helper captures the grid and the column by reference, which is fine because it is
    // called only while the page is being built. The paint functions passed to it live longer and
    // must not do the same.
    auto add = [&](const QString& name, QSize size, std::function<void(QPainter&, const QRectF&)> paint) {
        grid->addWidget(new Figure(size, std::move(paint)), 0, col, Qt::AlignCenter);
        grid->addWidget(caption(name), 1, col, Qt::AlignCenter);
        ++col;
        // The sixth figure moves col from 5 to 6, which adds the 16 pixel gap row and sets the
        // column back to 0. Figures always go to row 0, so the helper has room for six; a seventh
        // would share the first one's cell.
        if (col == 6) {
            grid->setRowMinimumHeight(2, 16);
            col = 0;
            grid->addItem(new QSpacerItem(0, 0), 2, 0);
        }
    };
    add("progress fill", QSize(24, 24), [=](QPainter& p, const QRectF& r) {
        ProgressFillPainter{0.6, accent}.paint(p, r);
    });
    add("goal orb", QSize(116, 116), [](QPainter& p, const QRectF& r) { GoalOrbPainter{1, 1, 0.3}.paint(p, r); });
    // The values rise from 0 to 8 with one repeated 3, so the chart shows a flat stretch as well
    // as climbs of different steepness.
    add("chart", QSize(140, 90), [](QPainter& p, const QRectF& r) {
        GoalProgressChartPainter{{0, 2, 3, 3, 6, 8}, 10}.paint(p, r);
    });
    add("habit ring", QSize(40, 40), [=](QPainter& p, const QRectF& r) {
        CheckInRingPainter{0.7, accent, c.border, true, 4}.paint(p, r);
    });
    add("task checkbox", QSize(20, 20), [=](QPainter& p, const QRectF& r) {
        CompletionCheckboxPainter{1, 1, 1.5, c.textTertiary, accent, Qt::white, 0}.paint(p, r);
    });
    // Both colours share the same red, green and blue and differ only in alpha: 102 of 255 is 40
    // per cent and 38 of 255 is about 15 per cent.
    add("countdown", QSize(20, 20), [=](QPainter& p, const QRectF& r) {
        CountdownRingPainter{0.65, QColor(0xE2, 0x72, 0x5B, 102), QColor(0xE2, 0x72, 0x5B, 38)}.paint(p, r);
    });
    // This layout has no parent yet, so the figures added to it get theirs only when it joins the
    // grid at the end of the page.
    auto* second = new QHBoxLayout;
    const auto fig = [&](QSize s, std::function<void(QPainter&, const QRectF&)> f) {
        second->addWidget(new Figure(s, std::move(f)));
    };
    fig(QSize(20, 20), [=](QPainter& p, const QRectF& r) {
        CompletionCheckboxPainter{0, 0, 1.5, c.textTertiary, accent, Qt::white, 0.4}.paint(p, r);
    });
    fig(QSize(16, 16), [=](QPainter& p, const QRectF& r) {
        SmallCheckboxPainter{1, 0.6, 1.5, c.textTertiary}.paint(p, r);
    });
    fig(QSize(120, 20), [=](QPainter& p, const QRectF& r) { StrikeThroughPainter{0.7, c.textSecondary}.paint(p, r); });
    fig(QSize(60, 60), [=](QPainter& p, const QRectF& r) {
        QList<double> a;
        // Eight angles spaced by a quarter of pi cover the full circle: i = 0 gives 0 and i = 7
        // gives 7π/4. Stopping before 8 avoids a second ray at 2π, which would fall on the first.
        for (int i = 0; i < 8; ++i)
            a << i * std::numbers::pi / 4;
        CompletionBurstPainter{0.4, a, accent}.paint(p, r);
    });
    fig(QSize(120, 120), [](QPainter& p, const QRectF& r) {
        // The background has to be filled first, because the eyes are painted over it with the
        // same painter.
        p.fillRect(r, QColor(0xEF, 0x9A, 0x8A));
        LogoEyesPainter{{2, 1}, {2, 1}, 0.3}.paint(p, r);
    });
    grid->addLayout(second, 3, 0, 1, 6);
});

KORVELLA_GALLERY_PAGE(list_rows, QSize(520, 420), [](gallery::Page& page) {
    auto* column = new QVBoxLayout(page.canvas);
    column->setSpacing(8);
    // The callbacks on this page are empty because it only shows how the rows look. The row gets
    // one action, and the other is left out with nullopt.
    auto* swipe = new SwipeActionRow(rowContent(QStringLiteral("Completed task (swipe for Restore)"), page.canvas),
                                     SwipeAction{0xE523, QColor(0x3E, 0x57, 0x66), [] {}, QStringLiteral("Restore")},
                                     std::nullopt);
    column->addWidget(swipe);
    auto* keyboard = new KeyboardRow(rowContent(QStringLiteral("Keyboard row with focus ring"), page.canvas), {[] {}});
    column->addWidget(keyboard);
    auto* selection = new QHBoxLayout;
    selection->addWidget(new SelectionCheckbox(false, [] {}));
    selection->addWidget(new SelectionCheckbox(true, [] {}));
    selection->addWidget(caption(QStringLiteral("selection circles")));
    selection->addStretch(1);
    column->addLayout(selection);
    // The spaces around the text widen the chip on both sides. Adding it with left alignment below
    // keeps it at its own width instead of stretching it across the column.
    auto* chip = new HoverSurface(caption(QStringLiteral("  Inbox  ")), {AppColors::of(page.canvas).surfaceSunken});
    chip->setFixedHeight(28);
    column->addWidget(chip, 0, Qt::AlignLeft);
    column->addWidget(new HairlineDivider(12, 12));
    // This is the one item in the column with a stretch factor, so it takes the height the rows
    // above leave over.
    column->addWidget(new LoadingPlaceholder(std::nullopt, {}, 2), 1);
    // The row is meant to show its focus ring, so it receives focus with the reason a press of Tab
    // would carry. Time is advanced only afterwards, so that the 300 ms also cover what the focus
    // change starts.
    keyboard->setFocus(Qt::TabFocusReason);
    page.advance(300ms);
});

KORVELLA_GALLERY_PAGE(page_states, QSize(760, 460), [](gallery::Page& page) {
    auto* grid = new QGridLayout(page.canvas);
    grid->addWidget(new EmptyState({.title = QStringLiteral("All clear."),
                                    .subtitle = QStringLiteral("Add a task or enjoy the moment.")}),
                    0, 0);
    grid->addWidget(new ErrorStateView(NetworkFailure(QStringLiteral("No connection. Check your network.")), [] {}), 0,
                    1);
    auto* bottom = new QVBoxLayout;
    // Here the last argument is true, while the error view above leaves it at its default, so the
    // page shows both forms.
    bottom->addWidget(new ErrorStateView(
        ServerFailure(QStringLiteral("Could not load notes.")), [] {}, true));
    auto* spinners = new QHBoxLayout;
    spinners->addWidget(new LoadingSpinner(24, 2.5));
    spinners->addWidget(new LoadingSpinner(32, 2.5));
    // The stretch takes up the spare width, which keeps the two spinners together at the left.
    spinners->addStretch(1);
    bottom->addLayout(spinners);
    grid->addLayout(bottom, 1, 0, 1, 2);
    page.advance(500ms);
});

KORVELLA_GALLERY_PAGE(search_and_sidebar, QSize(560, 400), [](gallery::Page& page) {
    auto* column = new QVBoxLayout(page.canvas);
    auto* filledText = new TextController(QStringLiteral("work"), page.canvas);
    column->addWidget(
        new SearchField(filledText, nullptr, {},
                        {QStringLiteral("Search tags…"), SearchFieldVariant::filled, nullptr, nullptr, false, true}));
    auto* inlineText = new TextController(QString(), page.canvas);
    column->addWidget(new SearchField(inlineText, nullptr, {},
                                      {QStringLiteral("Search or type > for commands…"), SearchFieldVariant::inline_}));
    column->addSpacing(12);
    // The rows cover a selected and two unselected destinations, and a missing count as well as
    // one-digit and two-digit counts. The labels are plain char strings, so they are decoded as
    // UTF-8 when the row is built.
    const struct {
        char32_t icon;
        const char* label;
        bool selected;
        std::optional<int> count;
    } rows[] = {{0xE156, "Inbox", false, 4}, {0xE523, "Today", true, 12}, {0xE238, "Upcoming", false, std::nullopt}};
    for (const auto& r : rows) {
        auto* row = new SidebarDestinationRow(
            {r.icon, r.icon, QString::fromUtf8(r.label), QStringLiteral("/x"), r.selected, r.count}, nullptr);
        row->setMaximumWidth(260);
        column->addWidget(row);
    }
    column->addWidget(new ReorderDropSlot({}, {}, 0, 16));
    // The hidden bar supplies a scroll position to the page dots without a real scroll area.
    QScrollBar* bar = new QScrollBar(Qt::Horizontal, page.canvas);
    bar->hide();
    // The range must be set before the value: a new scroll bar ends at 99, and setValue would
    // clamp 300 to that.
    bar->setRange(0, 1000);
    column->addWidget(new PageDots(bar, 4, 300));
    // The value changes only after the dots exist, so they meet it as a scroll from 0 to 300 and
    // not as their starting position.
    bar->setValue(300);
    column->addWidget(new GreetingHeading(QStringLiteral("Good morning"), QStringLiteral("Ada")));
    column->addStretch(1);
    page.advance(900ms);
});

KORVELLA_GALLERY_PAGE(logo_and_sheet, QSize(420, 300), [](gallery::Page& page) {
    auto* column = new QVBoxLayout(page.canvas);
    auto* pointer = new PointerPosition(page.canvas);
    auto* logo = new AnimatedLogo(pointer);
    column->addWidget(logo, 0, Qt::AlignHCenter);
    column->addWidget(new SheetFrame(caption(QStringLiteral("Sheet content under its drag handle"))));
    column->addStretch(1);
    // The point is given in the logo's coordinates, 400 to the right of and 200 below its top left
    // corner, and converted to global ones. The logo is already in the canvas by now, so the
    // conversion includes the canvas's position.
    pointer->set(logo->mapToGlobal(QPointF(400, 200)));
    page.advance(400ms);
});
