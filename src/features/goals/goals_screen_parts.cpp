/*
 * Builds and paints the fixed pieces of the goals page: the list/grid switch, the header holding
 * it beside the sort and completed controls, the "Add a goal" row and the heading with the
 * completed count. Taps leave through callbacks given at construction, and the switch and header
 * take new state back only through their setters. A tap therefore changes nothing here until the
 * owner answers with `setState` or `setGrid`. Hover and the switch's moving box are animation
 * values read at paint time, and each value change asks for a repaint.
 */
#include "features/goals/goals_screen_parts.h"

#include "features/goals/goal_sort_menu.h"
#include "features/projects/project_screen.h"
#include "features/statistics/goal_completion_figures.h"
#include "shared/components/accessibility/focus_ring.h"
#include "shared/components/animation/animation_controller.h"
#include "shared/components/animation/curves.h"
#include "shared/components/frames/page_header.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/search/icon_button.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/box_shadow.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/motion_settings.h"
#include "shared/utils/text_painting.h"

#include <QEnterEvent>
#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <array>
#include <cmath>

namespace korvella {

namespace {

constexpr char32_t kGoalsListViewGlyph = 0xF028A;
constexpr char32_t kGoalsGridViewGlyph = 0xF7C4;
constexpr char32_t kGoalsShowCompletedGlyph = 0xE15A;
constexpr char32_t kGoalsHideCompletedGlyph = 0xE159;
const QColor kGoalsCompletedInk = QColor::fromRgba(kGoalProgressDone);

// Both branches end at the same target; with reduced motion the value gets there without the steps
// between.
void animateOrJump(AnimationController* c, QWidget* host, double target) {
    if (reduceMotionOf(host))
        c->setValue(target);
    else
        c->animateTo(target);
}

} // namespace

// ---- GoalsViewToggle ------------------------------------------------------------------------------------

GoalsViewToggle::GoalsViewToggle(std::function<void(bool)> onChosen, QWidget* parent)
    : QWidget(parent)
    , m_onChosen(std::move(onChosen))
    , m_move(new AnimationController(this, std::chrono::milliseconds(150))) {
    setObjectName(QStringLiteral("goalsViewToggle"));
    // The hint gives 68 by 32: two buttons of 32 by 28 inside a margin of 2, which the layout
    // margins below must match.
    setFixedSize(sizeHint());
    setAccessibleName(QStringLiteral("List view or grid view"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(0);
    m_list = new ViewModeToggleButton(kGoalsListViewGlyph, QStringLiteral("List view"), [this] { choose(false); });
    m_list->setObjectName(QStringLiteral("goalsListViewButton"));
    // `m_grid` starts false, so a first `setGrid(false)` returns early and would never mark this
    // button.
    m_list->setSelected(true);
    m_gridButton = new ViewModeToggleButton(kGoalsGridViewGlyph, QStringLiteral("Grid view"), [this] { choose(true); });
    m_gridButton->setObjectName(QStringLiteral("goalsGridViewButton"));
    // The layout is already installed on this widget, so adding the buttons also makes them its
    // children.
    row->addWidget(m_list);
    row->addWidget(m_gridButton);
    connect(m_move, &AnimationController::valueChanged, this, [this] { update(); });
}

void GoalsViewToggle::setGrid(bool grid) {
    // Repeated rebuilds pass the same mode; returning here keeps them from restarting the move.
    if (grid == m_grid)
        return;
    // The mode flips at once, so `isGrid` tells the target while the box is still on its way.
    m_grid = grid;
    m_list->setSelected(!grid);
    m_gridButton->setSelected(grid);
    animateOrJump(m_move, this, grid ? 1.0 : 0.0);
}

// Only reports the choice, even for the mode already shown; `m_grid` and the buttons wait for
// `setGrid`.
void GoalsViewToggle::choose(bool grid) {
    selectionFeedback();
    if (m_onChosen)
        m_onChosen(grid);
}

void GoalsViewToggle::paintEvent(QPaintEvent*) {
    // The selected button's card-surface fill and border move to the other one over 150 ms.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    // The sunken track goes first so the box lies over it; the buttons are children and paint
    // after both.
    p.setPen(Qt::NoPen);
    p.setBrush(colors.surfaceSunken);
    p.drawRoundedRect(QRectF(rect()), 8, 8);
    const double t = Curves::easeOut()(m_move->value());
    const QRectF from = QRectF(m_list->geometry());
    const QRectF to = QRectF(m_gridButton->geometry());
    // The box keeps the list button's size and shifts only sideways: with the buttons at x 2 and
    // 34, t = 0.5 puts it at 18. Using the real geometries also covers a mirrored layout, where
    // the shift is negative.
    const QRectF box = from.translated((to.left() - from.left()) * t, 0);
    p.setPen(QPen(colors.borderStrong, 1));
    p.setBrush(colors.surface);
    // Half a pixel inward keeps the whole 1-pixel border inside the button's rectangle.
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}

// ---- GoalsHeaderRow -------------------------------------------------------------------------------------

GoalsHeaderRow::GoalsHeaderRow(Actions actions, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("goalsHeaderRow"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* controls = new QWidget;
    auto* row = new QHBoxLayout(controls);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    m_view = new GoalsViewToggle(std::move(actions.onView));
    // Manual order matches the default of `State`, as do the list view and the "Show" tip, so the
    // controls agree before the first `setState`.
    m_sort = new GoalSortMenu(GoalSortOption::manual, std::move(actions.onSort));
    m_completed = new IconButton(kGoalsShowCompletedGlyph, 18, {36, 36}, QStringLiteral("Show completed goals"),
                                 std::move(actions.onToggleCompleted));
    m_completed->setObjectName(QStringLiteral("goalsCompletedToggle"));
    m_completed->setToolTip(QStringLiteral("Show completed goals"));
    row->addWidget(m_view, 0, Qt::AlignVCenter);
    row->addWidget(m_sort, 0, Qt::AlignVCenter);
    row->addWidget(m_completed, 0, Qt::AlignVCenter);
    PageHeader::Fields f;
    f.title = QStringLiteral("Goals");
    f.action = controls;
    f.insets = QMargins(20, 12, 20, 14);
    m_header = new PageHeader(std::move(f), this);
}

void GoalsHeaderRow::setState(const State& state) {
    m_view->setGrid(state.grid);
    m_sort->setCurrent(state.sort);
    // Tip and glyph name what the next tap does, not the present state; the tip doubles as the
    // accessible name.
    const QString tip =
        state.showCompleted ? QStringLiteral("Hide completed goals") : QStringLiteral("Show completed goals");
    m_completed->setGlyph(state.showCompleted ? kGoalsHideCompletedGlyph : kGoalsShowCompletedGlyph);
    m_completed->setToolTip(tip);
    m_completed->setAccessibleName(tip);
    // The sort control sits in the `controls` widget, whose layout caches size hints; dropping
    // them lets a changed width of the control be measured again.
    if (auto* layout = m_sort->parentWidget()->layout())
        layout->invalidate();
}

QSize GoalsHeaderRow::sizeHint() const {
    return m_header->sizeHint();
}

// The page header fills this whole row, so its own answer for a width is the row's height.
int GoalsHeaderRow::heightForWidth(int width) const {
    return m_header->heightForWidth(width);
}

void GoalsHeaderRow::resizeEvent(QResizeEvent*) {
    // The page header is a plain child with no layout around it, so its geometry must follow every
    // resize by hand.
    m_header->setGeometry(0, 0, width(), height());
}

// ---- AddGoalButton --------------------------------------------------------------------------------------

AddGoalButton::AddGoalButton(std::function<void()> onPressed, QWidget* parent)
    : PressableControl(
          [onPressed = std::move(onPressed)] {
              selectionFeedback();
              // Calling an empty `std::function` throws, so a missing callback is skipped.
              if (onPressed)
                  onPressed();
          },
          parent)
    , m_hover(new AnimationController(this, std::chrono::milliseconds(150))) {
    setObjectName(QStringLiteral("addGoalButton"));
    setAccessibleName(QStringLiteral("Add a goal"));
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(sizeHint().height());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_hover, &AnimationController::valueChanged, this, [this] { update(); });
}

void AddGoalButton::enterEvent(QEnterEvent* event) {
    PressableControl::enterEvent(event);
    animateOrJump(m_hover, this, 1);
}

void AddGoalButton::leaveEvent(QEvent* event) {
    PressableControl::leaveEvent(event);
    animateOrJump(m_hover, this, 0);
}

void AddGoalButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const double h = Curves::easeOut()(m_hover->value());
    // At rest the ink is the secondary text colour at 60 % opacity; it blends to the accent as `h`
    // nears 1.
    const QColor ink = lerpColor(withOpacity(colors.textSecondary, 0.6), accentColor, h);
    const bool rtl = isRightToLeft();
    // In a row 300 wide and 46 high the circle starts at x 20, or at 258 right to left, with 12
    // above and below.
    const QRectF circle(rtl ? width() - 20 - 22 : 20, (height() - 22) / 2.0, 22, 22);
    if (h > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(accentColor, 0.1 * h));
        p.drawEllipse(circle);
    }
    p.setFont(TextStyle::make(18, 300, 0, 1).font());
    // The circle was filled with no pen, so the pen has to be set again or the "+" would not show.
    p.setPen(ink);
    p.drawText(circle, Qt::AlignCenter, QStringLiteral("+"));
    // The width leaves out both 20 margins, the circle and its gap of 12: at 300 wide the text
    // spans 54 to 280, or 20 to 246 when mirrored.
    const QRectF text(rtl ? 20 : circle.right() + 12, 0, width() - 20 - (circle.width() + 12) - 20, height());
    paintOneLine(p, text, TextStyle::make(14, 400, 0.25), QStringLiteral("Add a goal"), ink);
    if (keyboardFocus())
        paintFocusRing(p, QRectF(rect()).adjusted(4, 2, -4, -2), 8);
}

// ---- CompletedGoalsHeader -------------------------------------------------------------------------------

CompletedGoalsHeader::CompletedGoalsHeader(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("completedGoalsHeader"));
    setFixedHeight(sizeHint().height());
}

void CompletedGoalsHeader::setCount(qsizetype count) {
    // The badge is measured while painting, so a count with more digits needs only a repaint, no
    // new layout.
    m_count = count;
    setAccessibleName(QStringLiteral("Completed, %1").arg(count));
    update();
}

void CompletedGoalsHeader::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const TextStyle title = TextStyle::make(11, 700, 0.8);
    const QString label = QStringLiteral("COMPLETED");
    // Rounding up and adding 1 leaves room for fractional advances: 71.3 becomes 73.
    const double titleWidth = std::ceil(QFontMetricsF(title.font()).horizontalAdvance(label)) + 1;
    const QRectF titleBox(20, 12, titleWidth, 18);
    paintOneLine(p, titleBox, title, label, colors.textTertiary);
    const TextStyle badge = TextStyle::make(11, 600);
    const QString count = QString::number(m_count);
    const double countWidth = std::ceil(QFontMetricsF(badge.font()).horizontalAdvance(count)) + 1;
    // The 12 extra gives 6 on each side of the digits; y 13 with height 16 shares the title box's
    // centre at 21.
    const QRectF badgeBox(titleBox.right() + 8, 13, countWidth + 12, 16);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(kGoalsCompletedInk, 0.1));
    p.drawRoundedRect(badgeBox, 4, 4);
    p.setFont(badge.font());
    p.setPen(kGoalsCompletedInk);
    p.drawText(badgeBox, Qt::AlignCenter, count);
}

} // namespace korvella
