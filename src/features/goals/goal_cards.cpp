/*
 * Draws one goal as a full-width list row or as a grid tile with a cover, and turns taps and drags
 * on it into navigation, mutations and drop positions. A shared frame class holds the goal, the
 * hover clock and the tap detection; both cards build on it. The owner hands in a goal through
 * setGoal(), which updates the child buttons and asks for a repaint. The list row derives its
 * geometry afresh from one layout function for height, button placement and painting, so the three
 * agree. Completing or reopening goes out through detached tasks, and no code here writes the
 * result back: the card changes when setGoal() is called again.
 */
#include "features/goals/goal_cards.h"

#include "core/async/detached.h"
#include "core/log/log.h"
#include "core/state/provider_container.h"
#include "core/state/watch.h"
#include "core/time/device_timezone.h"
#include "features/goals/goal_celebration.h"
#include "features/goals/goal_drag.h"
#include "features/goals/goal_mutations.h"
#include "features/goals/goal_progress.h"
#include "features/goals/goal_providers.h"
#include "shared/components/animation/animation_controller.h"
#include "shared/components/animation/curves.h"
#include "shared/components/drag/row_drag_parts.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/overlay/toast_channel.h"
#include "shared/components/search/icon_button.h"
#include "shared/components/shadow/shadow_painter.h"
#include "shared/components/sidebar/route_navigator.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/box_shadow.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/motion_settings.h"
#include "shared/utils/network_image.h"
#include "shared/utils/text_painting.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace korvella {

namespace {

constexpr char32_t kGoalToggleOpenGlyph = 0xE504;
constexpr char32_t kGoalToggleDoneGlyph = 0xE159;
constexpr char32_t kGoalReplayGlyph = 0xEF38;
constexpr char32_t kGoalDeadlineGlyph = 0xE23E;
constexpr char32_t kGoalBrokenCoverGlyph = 0xEEFF;
const QColor kGoalDoneInk = QColor::fromRgba(kGoalProgressDone);
const QString kGoalCardsTag = QStringLiteral("[GoalCards]");

// List card geometry: outer padding, inner padding, the toggle's square, the handle's width.
constexpr int kListOuterX = 20;
constexpr int kListOuterY = 8;
constexpr int kListPad = 16;
// Also the least height of the list card's first row, since layoutFor() starts the next row below
// the toggle even when the text is shorter.
constexpr int kToggleSize = 44;
// The 18 is the iconSize given to the drag handle in the GoalListCard constructor; change the two
// together.
constexpr int kListHandleWidth = 18 + 4;
constexpr int kBadgeHeight = 22;
constexpr int kSmallRow = 16;

TextStyle listTitleStyle() {
    return TextStyle::make(14, 500, 0.25, 1.43);
}
TextStyle listDescriptionStyle() {
    return TextStyle::make(12, 400, 0, 1.33);
}
TextStyle gridTitleStyle() {
    return TextStyle::make(12, 600, 0, 1.33);
}
// Text in this style is measured in one place and painted in another, so both must pass the same
// weight, or the reserved width no longer fits the text.
TextStyle smallStyle(int weight) {
    return TextStyle::make(11, weight);
}

// The reference is borrowed from what the container holds; callers here fetch it for each use and
// do not store it.
const Clock& goalCardClock(ProviderContainer& container) {
    return *container.read(goalClockProvider);
}
const TimezoneService& goalCardZone(ProviderContainer& container) {
    return *container.read(timezoneServiceProvider);
}

// Binary goals have no partial progress to show, and a completed goal drops its bar whatever its
// kind. Layout, painting and both cards ask here, so space is reserved exactly when a bar is
// drawn.
bool goalShowsBar(const Goal& goal) {
    return goal.goalType() != QLatin1String("binary") && !goal.completedAt();
}

// An empty text counts as no description. layoutFor() then leaves the description rect null, and
// paintEvent() relies on that before it dereferences the description.
bool hasDescription(const Goal& goal) {
    return goal.description() && !goal.description()->isEmpty();
}

// The progress bar: a rounded track with the fraction filled in the progress colour.
void paintGoalBar(QPainter& p, const QRectF& box, double fraction, const QColor& track, const QColor& bar) {
    p.setPen(Qt::NoPen);
    p.setBrush(track);
    p.drawRoundedRect(box, 4, 4);
    // Out-of-range progress is cut to the track: 1.2 fills it, and -0.1 leaves just the empty
    // track.
    const double f = std::clamp(fraction, 0.0, 1.0);
    if (f <= 0)
        return;
    // The fill is a plain rectangle cut to the track's rounded outline, so even a sliver of 4
    // pixels follows the left corners. The clip replaces the caller's one until restore(), which
    // the grid card needs because it paints the bar inside its own corner clip.
    QPainterPath clip;
    clip.addRoundedRect(box, 4, 4);
    p.save();
    p.setClipPath(clip);
    p.fillRect(QRectF(box.left(), box.top(), box.width() * f, box.height()), bar);
    p.restore();
}

// The parameters are taken by value because the coroutine may outlive the card that started it:
// the shared pointer keeps the mutations alive across the await, and the QPointer turns null if
// the widget is destroyed meanwhile. A failure ends here as a toast and does not leave the
// coroutine.
QCoro::Task<> runGoalUncomplete(std::shared_ptr<GoalMutations> mutations, QString goalId, QPointer<QWidget> view) {
    try {
        auto reopening = mutations->uncompleteGoal(goalId);
        co_await reopening;
    } catch (...) {
        showMutationErrorToast(view, std::current_exception());
    }
}

} // namespace

// ---- GoalCardFrame ---------------------------------------------------------------------------------------

GoalCardFrame::GoalCardFrame(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_navigator(navigator)
    , m_goal(Goal::Fields{})
    , m_hover(new AnimationController(this, std::chrono::milliseconds(120))) {
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    // Shadow, border colour and the grid cover's zoom all follow the hover value, so each change
    // repaints the card.
    connect(m_hover, &AnimationController::valueChanged, this, [this] { update(); });
}

// Does nothing without a navigator or for a goal whose id is empty, as there would be no route to
// push.
void GoalCardFrame::open() {
    if (m_navigator && !m_goal.id().isEmpty())
        m_navigator->push(QStringLiteral("/goals/") + m_goal.id());
}

// Easing is applied on reading; the controller itself keeps the raw progress.
double GoalCardFrame::hoverAmount() const {
    return Curves::easeOut()(m_hover->value());
}

void GoalCardFrame::paintFrame(QPainter& p, const QRectF& box, const QColor& fill) const {
    const AppColors& colors = AppColors::of(this);
    const double h = hoverAmount();
    // The shadow fades in with the hover and is skipped at rest. The save and restore keep its
    // opacity from reaching the border and the fill.
    if (h > 0) {
        p.save();
        p.setOpacity(h);
        ShadowPainter::paint(p, box, radius, colors.cardShadow);
        p.restore();
    }
    // The outline is inset by half a pixel because a 1 pixel pen is centred on it: for a box from
    // 0 to 100 the lines run at 0.5 and 99.5 and cover whole pixels. An invalid fill colour leaves
    // the inside unpainted.
    p.setPen(QPen(lerpColor(colors.border, colors.borderStrong, h), 1));
    p.setBrush(fill.isValid() ? QBrush(fill) : Qt::NoBrush);
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

void GoalCardFrame::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    m_hovered = true;
    // Reduced motion jumps straight to the end state, and leaveEvent() does the same in the other
    // direction.
    if (reduceMotionOf(this))
        m_hover->setValue(1);
    else
        m_hover->forward();
}

void GoalCardFrame::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    m_hovered = false;
    // Forgets the press, so a release that arrives after the pointer has left does not open the
    // goal.
    m_pressed = false;
    if (reduceMotionOf(this))
        m_hover->setValue(0);
    else
        m_hover->reverse();
}

void GoalCardFrame::mousePressEvent(QMouseEvent* event) {
    // Only the left button arms a tap, and pressing another button while it is held disarms it
    // again. Accepting the event keeps the press from going on to the parent widget.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void GoalCardFrame::mouseReleaseEvent(QMouseEvent* event) {
    // A tap needs the press and the release on this card; dragging off it before letting go
    // cancels. The flag is cleared before open(), so navigation starts with no press pending.
    const bool tap = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (tap)
        open();
}

// ---- GoalListCard ----------------------------------------------------------------------------------------

struct GoalListCard::Layout {
    // Rects are in widget coordinates. One left null means the part is not shown, and paintEvent()
    // tests description, bar and meta that way. The box is the visible frame inside the outer
    // padding, while height covers the whole widget.
    QRectF box;
    QRectF handle;
    QRectF toggle;
    QRectF title;
    QRectF description;
    QRectF replay;
    QRectF badge;
    QRectF bar;
    QRectF progressText;
    QRectF meta;
    int height = 0;
};

GoalListCard::GoalListCard(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent)
    : GoalCardFrame(container, navigator, parent)
    , m_handle(new RowDragHandle(
          {.objectName = QStringLiteral("goalDragHandle"), .iconSize = 18, .anchorAtPress = true},
          [this](QPoint at) { startGoalDrag(m_container, this, goal(), at); }, this))
    , m_toggle(new IconButton(
          kGoalToggleOpenGlyph, 22, {kToggleSize, kToggleSize}, QString(), [this] { toggleCompletion(); }, this))
    , m_replay(new IconButton(
          kGoalReplayGlyph, 18, {22, 22}, QStringLiteral("Replay celebration"), [this] { replayCelebration(); },
          this)) {
    setObjectName(QStringLiteral("goalListCard"));
    // With a fixed vertical policy the parent layout takes the height from sizeHint(), so a change
    // of content must be announced with updateGeometry(), as setGoal() does.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_toggle->setObjectName(QStringLiteral("goalCompleteToggle"));
    m_replay->setObjectName(QStringLiteral("goalReplayButton"));
    m_replay->setToolTip(QStringLiteral("Replay celebration"));
    // Both stay hidden until setGoal() knows whether the card can be dragged and whether its goal
    // is completed.
    m_handle->hide();
    m_replay->hide();
}

QWidget* GoalListCard::dragHandle() const {
    return m_draggable ? m_handle : nullptr;
}

void GoalListCard::setGoal(const Goal& goal, bool draggable, int index) {
    // Compared before setGoalValue() overwrites the old goal; afterwards the two would be equal
    // and the height would not be renewed.
    const bool resized = !(goal == this->goal()) || draggable != m_draggable;
    setGoalValue(goal);
    m_draggable = draggable;
    m_index = index;
    const bool done = goal.completedAt().has_value();
    m_toggle->setGlyph(done ? kGoalToggleDoneGlyph : kGoalToggleOpenGlyph);
    m_toggle->setColor(done ? kGoalDoneInk : QColor());
    m_toggle->setAccessibleName(done ? QStringLiteral("Mark goal incomplete") : QStringLiteral("Mark goal complete"));
    m_handle->setVisible(draggable);
    m_replay->setVisible(done);
    // Has to come after the goal and m_draggable are stored, because the layout reads both.
    place();
    // Setting the same goal again spares the parent a new layout pass. The repaint happens
    // regardless, as the progress and deadline texts also depend on the clock.
    if (resized)
        updateGeometry();
    update();
}

bool GoalListCard::showsProgressRow() const {
    return goalShowsBar(goal());
}

bool GoalListCard::showsMetaRow() const {
    return showsGoalMetaRow(goal());
}

// Follows the same conditions as paintEvent(): empty when the meta row is hidden, when the goal is
// not of the deadline kind, or when there is no chip for it.
QString GoalListCard::deadlineText() const {
    if (!showsMetaRow() || goal().goalType() != QLatin1String("deadline"))
        return {};
    const auto chip = goalDeadlineChip(goal(), goalCardClock(m_container), goalCardZone(m_container));
    return chip ? chip->text : QString();
}

void GoalListCard::toggleCompletion() {
    const Goal& g = goal();
    if (g.id().isEmpty())
        return;
    // The two directions differ: completing hands over to the celebration flow, while reopening
    // calls the mutation directly and reports its own failure.
    if (!g.completedAt()) {
        detach(completeGoalWithCelebration(m_container, g), kGoalCardsTag);
        return;
    }
    selectionFeedback();
    // Takes shared ownership of the notifier, so it lives until the detached task has finished.
    // The cast is needed because shared_from_this() yields the base type.
    auto mutations =
        std::static_pointer_cast<GoalMutations>(m_container.read(goalMutationsProvider.notifier()).shared_from_this());
    // The card may be recycled once the goal moves lists: a failure speaks through the window.
    detach(runGoalUncomplete(std::move(mutations), g.id(), QPointer<QWidget>(window())), kGoalCardsTag);
}

void GoalListCard::replayCelebration() {
    if (!goal().completedAt())
        return;
    selectionFeedback();
    // Rebuilds the celebration from the stored goal and shows it; no mutation is run.
    m_container.read(goalCelebrationProvider.notifier())
        .show(goalCelebrationFromGoal(goal(), goalCardClock(m_container)));
}

// Walks down the card with two cursors, x and top, and depends only on the width, the goal,
// m_draggable, the clock and the zone. At width 360 the content runs from 36 to 324, and the text
// starts at 80, or at 102 with a drag handle.
GoalListCard::Layout GoalListCard::layoutFor(int width) const {
    Layout l;
    const Goal& g = goal();
    const double left = kListOuterX + kListPad;
    // Keeps at least 80 pixels of content: at width 100 the right edge is 116 and not 64.
    const double right = std::max(left + 80, double(width - kListOuterX - kListPad));
    double top = kListOuterY + kListPad;
    double x = left;
    if (m_draggable) {
        l.handle = QRectF(x, top, kListHandleWidth, 18 + 10);
        x += kListHandleWidth;
    }
    l.toggle = QRectF(x, top, kToggleSize, kToggleSize);
    x += kToggleSize;
    const double textLeft = x;
    // The badge at the trailing end, the replay button before it.
    const QFont badgeFont = smallStyle(600).font();
    // Padding 8, icon 12, gap 4, the label, padding 8: a label 40 wide gives a badge of 72.
    // paintEvent() repeats these insets, so change them in both places.
    const double badgeWidth =
        8 + 12 + 4 + std::ceil(QFontMetricsF(badgeFont).horizontalAdvance(goalKindShortLabel(g.goalType()))) + 8;
    l.badge = QRectF(right - badgeWidth, top, badgeWidth, kBadgeHeight);
    double textRight = l.badge.left() - 8;
    if (g.completedAt()) {
        // With the badge starting at 252, the button spans 218 to 240 and the title ends at 218.
        l.replay = QRectF(textRight - 4 - 22, top, 22, 22);
        textRight = l.replay.left();
    }
    // The floor keeps the measured width positive on narrow cards, where the title then runs under
    // the badge.
    const double textWidth = std::max(20.0, textRight - textLeft);
    // Style and line limit must match the title block in paintEvent(), otherwise the painted text
    // no longer fits the measured height.
    TextBlock title{.style = listTitleStyle(), .text = g.title(), .maxLines = 2};
    const double titleHeight = std::ceil(title.measure(textWidth).height());
    l.title = QRectF(textLeft, top, textWidth, titleHeight);
    double textBottom = l.title.bottom();
    if (hasDescription(g)) {
        const double h = std::ceil(listDescriptionStyle().lineHeight());
        l.description = QRectF(textLeft, textBottom + 2, textWidth, h);
        textBottom = l.description.bottom();
    }
    // The next row starts below the tallest part. A title 21 high ends at 45 and the toggle at 68,
    // so 68 counts.
    top = std::max({textBottom, l.toggle.bottom(), l.badge.bottom()});
    if (goalShowsBar(g)) {
        top += 12;
        const QString text = progressLabel(g, goalCardClock(m_container), goalCardZone(m_container));
        const double textW = std::ceil(QFontMetricsF(smallStyle(600).font()).horizontalAdvance(text)) + 1;
        l.progressText = QRectF(right - textW, top, textW, kSmallRow);
        // Centred in the 16 pixel row, so 4 down, and ending 12 before the label: at width 360 a
        // label 30 wide starts at 294 and the bar runs from 36 to 282. Squeezed to zero width, the
        // rect still has its height and is not null, so the label is painted all the same.
        l.bar = QRectF(left, top + (kSmallRow - 8) / 2.0, std::max(0.0, l.progressText.left() - 12 - left), 8);
        top += kSmallRow;
    }
    if (showsGoalMetaRow(g)) {
        top += 12;
        l.meta = QRectF(textLeft, top, right - textLeft, kSmallRow);
        top += kSmallRow;
    }
    // Without a bar or a meta row and with top at 68, the box spans 8 to 84 and the widget is 92
    // high.
    l.box = QRectF(kListOuterX, kListOuterY, std::max(0, width - 2 * kListOuterX), top + kListPad - kListOuterY);
    l.height = int(std::ceil(l.box.bottom() + kListOuterY));
    return l;
}

QSize GoalListCard::sizeHint() const {
    // A card that has not been laid out yet may report a small width, which would wrap the title
    // needlessly; 360 is the least width assumed.
    const int w = std::max(width(), 360);
    return {w, heightForWidth(w)};
}

int GoalListCard::heightForWidth(int width) const {
    return layoutFor(width).height;
}

// Moves only the children in use, since the layout leaves the rects of the others null.
void GoalListCard::place() {
    const Layout l = layoutFor(width());
    m_toggle->setGeometry(l.toggle.toRect());
    if (m_draggable)
        m_handle->setGeometry(l.handle.toRect());
    if (goal().completedAt())
        m_replay->setGeometry(l.replay.toRect());
}

void GoalListCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void GoalListCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const Goal& g = goal();
    // Computed again for each paint and not cached, so it cannot lag behind the goal or the width.
    const Layout l = layoutFor(width());
    const bool done = g.completedAt().has_value();
    paintFrame(p, l.box, colors.surface);

    TextBlock title{.style = listTitleStyle(), .text = g.title(), .maxLines = 2, .strikeOut = done};
    title.paint(p, l.title, done ? colors.textFaint : colors.textPrimary);
    if (!l.description.isNull())
        paintOneLine(p, l.description, listDescriptionStyle(), *g.description(), colors.textTertiary);

    // The kind badge.
    p.setPen(QPen(colors.border, 1));
    p.setBrush(colors.surfaceSunken);
    p.drawRoundedRect(l.badge.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    IconPainter::paint(p, QRectF(l.badge.left() + 8, l.badge.center().y() - 6, 12, 12), goalKindIcon(g.goalType()), 12,
                       colors.textTertiary);
    // The text box is 2 pixels wider than the measured label: a badge of 72 leaves 72 - 30 = 42
    // for a label of 40.
    paintOneLine(p,
                 QRectF(l.badge.left() + 8 + 12 + 4, l.badge.top(), l.badge.width() - 8 - 12 - 4 - 6, l.badge.height()),
                 smallStyle(600), goalKindShortLabel(g.goalType()), colors.textTertiary);

    const Clock& clock = goalCardClock(m_container);
    const TimezoneService& zone = goalCardZone(m_container);
    if (!l.bar.isNull()) {
        const double fraction = progressFraction(g, clock, zone);
        const QColor ink = goalProgressColor(fraction);
        paintGoalBar(p, l.bar, fraction, withOpacity(colors.textFaint, 0.12), ink);
        paintOneLine(p, l.progressText, smallStyle(600), progressLabel(g, clock, zone), ink);
    }
    if (!l.meta.isNull()) {
        // The cursor moves past each part drawn. A chip text taking 51 pixels puts the status dot
        // at 13 + 4 + 51 + 12 = 80 from the left; without a chip the dot starts at the left edge.
        double x = l.meta.left();
        const double midY = l.meta.center().y();
        if (g.goalType() == QLatin1String("deadline")) {
            if (const auto chip = goalDeadlineChip(g, clock, zone)) {
                IconPainter::paint(p, QRectF(x, midY - 6.5, 13, 13), kGoalDeadlineGlyph, 13, colors.textTertiary);
                x += 13 + 4;
                const double w = std::ceil(QFontMetricsF(smallStyle(500).font()).horizontalAdvance(chip->text)) + 1;
                paintOneLine(p, QRectF(x, l.meta.top(), w, l.meta.height()), smallStyle(500), chip->text,
                             chip->color.value_or(colors.textTertiary));
                x += w + 12;
            }
        }
        p.setPen(Qt::NoPen);
        p.setBrush(goalStatusDotColor(g.status()).value_or(colors.textFaint));
        p.drawEllipse(QRectF(x, midY - 3, 6, 6));
        x += 6 + 4;
        paintOneLine(p, QRectF(x, l.meta.top(), std::max(0.0, l.meta.right() - x), l.meta.height()), smallStyle(500),
                     goalStatusLabel(g.status()), colors.textTertiary);
    }
}

// ---- GoalGridCard ----------------------------------------------------------------------------------------

GoalGridCard::GoalGridCard(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent)
    : GoalCardFrame(container, navigator, parent)
    , m_handle(new RowDragHandle(
          {.objectName = QStringLiteral("goalGridDragHandle"), .iconSize = 16, .anchorAtPress = true},
          [this](QPoint at) { startGoalDrag(m_container, this, goal(), at); }, this)) {
    setObjectName(QStringLiteral("goalGridCard"));
    m_handle->hide();
}

QWidget* GoalGridCard::dragHandle() const {
    return m_dragIndex ? m_handle : nullptr;
}

// The index does two jobs: its presence makes the card draggable and a drop target, and its value
// is the card's position, from which drop slots are counted.
void GoalGridCard::setGoal(const Goal& goal, std::optional<int> dragIndex) {
    setGoalValue(goal);
    m_dragIndex = dragIndex;
    m_handle->setVisible(dragIndex.has_value());
    if (dragIndex)
        m_handle->raise();
    watchCover();
    update();
}

void GoalGridCard::watchCover() {
    const QString url = goal().coverImageUrl().value_or(QString());
    // An unchanged url keeps its image and its subscription, so a new version of the same goal
    // does not blank the cover.
    if (url == m_coverUrl)
        return;
    m_coverUrl = url;
    m_coverImage = QImage();
    m_coverFailed = false;
    // Reset before the early return below, so a goal that lost its cover does not hold on to the
    // watch for the old url.
    m_coverWatch = Subscription();
    if (url.isEmpty())
        return;
    // The loader fetches http and https only and sends credentials to the server's own origin alone.
    m_coverWatch = watch(m_container, networkImageProvider(NetworkImageRequest{url, {}}), this,
                         [this](const AsyncValue<LoadedImage>& value) {
                             // A usable image is looked for first and wins over an error. A value
                             // with neither leaves the present state as it is.
                             if (const LoadedImage* loaded = value.valuePtr(); loaded && !loaded->image.isNull()) {
                                 m_coverImage = loaded->image;
                                 m_coverFailed = false;
                             } else if (value.hasError()) {
                                 m_coverImage = QImage();
                                 // Logs the first failure only; repeated errors stay quiet until
                                 // an image has loaded or the url has changed.
                                 if (!m_coverFailed)
                                     logLine(QStringLiteral("GoalGridCard: cover failed: ") + value.errorMessage());
                                 m_coverFailed = true;
                             }
                             update();
                         });
}

bool GoalGridCard::showsProgressBar() const {
    return goalShowsBar(goal());
}

// Binary goals get their progress label here too, although they have no bar.
QString GoalGridCard::subtitle() const {
    if (goal().completedAt())
        return QStringLiteral("Completed");
    return progressLabel(goal(), goalCardClock(m_container), goalCardZone(m_container));
}

GoalGridCard::Cover GoalGridCard::cover() const {
    if (m_coverUrl.isEmpty())
        return Cover::kindIcon;
    // The image is tested before the failure flag; what remains counts as loading, and the header
    // then stays a plain surface.
    if (!m_coverImage.isNull())
        return Cover::image;
    return m_coverFailed ? Cover::broken : Cover::loading;
}

// Adds up the same steps that paintEvent() takes through the body, so the two must change
// together. With a bar, a title of 32 and a subtitle of 15 it is 8 + 16 + 32 + 2 + 15 + 12 = 85;
// without the bar, 69.
int GoalGridCard::bodyHeight(int width) const {
    const double inner = std::max(20, width - 24);
    TextBlock title{.style = gridTitleStyle(), .text = goal().title(), .maxLines = 2};
    double h = 8;
    if (showsProgressBar())
        h += 8 + 8;
    h += std::ceil(title.measure(inner).height()) + 2 + std::ceil(smallStyle(500).lineHeight()) + 12;
    return int(std::ceil(h));
}

// The half under the pointer decides between the place before this card and the one after it. For
// index 3 the left half gives 3 and the right half 4; in a right-to-left layout the sides swap.
qsizetype GoalGridCard::dropSlotAt(QPoint localPos) const {
    const int index = m_dragIndex.value_or(0);
    const bool trailing = isRightToLeft() ? localPos.x() < width() / 2 : localPos.x() >= width() / 2;
    return trailing ? index + 1 : index;
}

bool GoalGridCard::acceptsDrag(const DragPayload& payload) const {
    return m_dragIndex && payload.as<Goal>() != nullptr;
}

void GoalGridCard::dragMoved(const DragPayload&, QPoint localPos) {
    const qsizetype slot = dropSlotAt(localPos);
    // Moves arrive in a stream, so the card repaints only when the slot changes.
    if (m_dropSlot != slot) {
        m_dropSlot = slot;
        update();
    }
}

void GoalGridCard::dragLeft() {
    m_dropSlot.reset();
    update();
}

void GoalGridCard::dropped(const DragPayload& payload, QPoint localPos) {
    // The marker is cleared before the callback, which may reorder the cards. The slot comes from
    // the drop point itself and not from the last move.
    m_dropSlot.reset();
    update();
    if (const Goal* dropped = payload.as<Goal>(); dropped && m_onDrop)
        m_onDrop(*dropped, dropSlotAt(localPos));
}

void GoalGridCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The same square is painted as a backing plate in paintEvent(); keep the numbers equal.
    m_handle->setGeometry(width() - 4 - 24, 4, 24, 24);
}

void GoalGridCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const AppColors& colors = AppColors::of(this);
    const Goal& g = goal();
    const QRectF box = QRectF(rect());
    const double hover = hoverAmount();
    const int body = bodyHeight(width());
    // The body takes the height it needs and the header gets the rest: 200 high with a body of 85
    // leaves 115. On a card shorter than its body the header shrinks to nothing.
    const QRectF header(0, 0, width(), std::max(0, height() - body));
    const QRectF bodyBox(0, header.bottom(), width(), body);

    // The shadow under, then the content clipped to the corners, then the border over it.
    paintFrame(p, box, colors.surfaceSunken);
    QPainterPath clip;
    clip.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    p.save();
    p.setClipPath(clip);
    p.fillRect(bodyBox, colors.surface);
    p.fillRect(header, colors.surfaceSunken);
    switch (cover()) {
    case Cover::image: {
        p.save();
        // Intersecting keeps the rounded corners and also stops the overflowing image at the
        // header, so it does not cover the body painted before it.
        p.setClipRect(header, Qt::IntersectClip);
        const double scale = 1.0 + 0.03 * hover;
        const QSizeF src = m_coverImage.size();
        // The larger ratio fills the header and lets the other side overflow: a 400 by 200 image
        // in a 200 by 115 header scales by 0.575 to 230 by 115, losing 15 on the left and right.
        // Full hover adds 3 percent.
        const double fill = std::max(header.width() / src.width(), header.height() / src.height()) * scale;
        const QSizeF shown(src.width() * fill, src.height() * fill);
        p.drawImage(QRectF(header.center().x() - shown.width() / 2, header.center().y() - shown.height() / 2,
                           shown.width(), shown.height()),
                    m_coverImage);
        p.restore();
        break;
    }
    case Cover::broken:
        IconPainter::paint(p, QRectF(header.center().x() - 12, header.center().y() - 12, 24, 24), kGoalBrokenCoverGlyph,
                           24, colors.textFaint);
        break;
    case Cover::loading:
        break;
    case Cover::kindIcon: {
        const double size = 32 * (1.0 + 0.1 * hover);
        IconPainter::paint(p, QRectF(header.center().x() - size / 2, header.center().y() - size / 2, size, size),
                           goalKindIcon(g.goalType()), size, withOpacity(colors.textFaint, 0.4));
        break;
    }
    }
    // A translucent plate sets the handle off from the cover. The handle is a child widget, so it
    // is painted on top of it.
    if (m_dragIndex) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(colors.surface, 0.85));
        p.drawRoundedRect(QRectF(width() - 4 - 24, 4, 24, 24), 6, 6);
    }

    double y = bodyBox.top() + 8;
    const double left = 12;
    const double inner = std::max(20.0, width() - 24.0);
    const Clock& clock = goalCardClock(m_container);
    const TimezoneService& zone = goalCardZone(m_container);
    if (showsProgressBar()) {
        const double fraction = progressFraction(g, clock, zone);
        paintGoalBar(p, QRectF(left, y, inner, 8), fraction, withOpacity(colors.textFaint, 0.10),
                     goalProgressColor(fraction));
        y += 8 + 8;
    }
    const bool done = g.completedAt().has_value();
    TextBlock title{.style = gridTitleStyle(), .text = g.title(), .maxLines = 2, .strikeOut = done};
    // Rounded up as in bodyHeight(), so the subtitle lands where the height was reserved.
    y += std::ceil(
        title.paint(p, QRectF(left, y, inner, bodyBox.bottom() - y), done ? colors.textFaint : colors.textPrimary));
    y += 2;
    paintOneLine(p, QRectF(left, y, inner, std::ceil(smallStyle(500).lineHeight())), smallStyle(500), subtitle(),
                 done ? kGoalDoneInk : colors.textTertiary);
    // Ends the corner clip. The fills have covered the inner half of the border that paintFrame()
    // drew, which is why it is stroked again.
    p.restore();
    p.setPen(QPen(lerpColor(colors.border, colors.borderStrong, hover), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);

    // Where a goal held over the card would land.
    if (m_dropSlot) {
        // A slot other than the card's own index is the one after it. On card 3, slot 4 marks the
        // right edge, or the left edge in a right-to-left layout.
        const bool trailing = *m_dropSlot != m_dragIndex.value_or(0);
        const double x = (trailing != isRightToLeft()) ? width() - 3.0 : 0.0;
        p.setPen(Qt::NoPen);
        p.setBrush(accentColor);
        p.drawRoundedRect(QRectF(x, 8, 3, height() - 16), 1.5, 1.5);
    }
}

} // namespace korvella
