/*
 * Builds the statistics page as a header with one replaceable body under it: a spinner, an error
 * with a retry button, or the data view. Results arrive through provider watches. showPageState
 * picks the body, setBody swaps it in and drops pointers into the old one, and showData fills in
 * the new ones. A tap on the range selector writes the selected range to its provider, and the new
 * figures return through the page data watch. Goals and the level blocks have watches of their own
 * and refill slots inside the data view, so they do nothing while another body is up. One
 * animation controller, created with the first data view, drives the staggered entrance of its
 * blocks.
 */
#include "features/statistics/statistics_screen.h"

#include "core/state/provider_container.h"
#include "core/state/watch.h"
#include "core/time/device_timezone.h"
#include "features/goals/goal_providers.h"
#include "features/settings/synced_toggles.h"
#include "features/statistics/achievements_section.h"
#include "features/statistics/gamification_providers.h"
#include "features/statistics/stats_breakdown_sections.h"
#include "features/statistics/stats_insight.h"
#include "features/statistics/task_activity_chart.h"
#include "features/statistics/time_patterns_card.h"
#include "features/statistics/xp_level_card.h"
#include "shared/components/accessibility/focus_ring.h"
#include "shared/components/animation/animation_controller.h"
#include "shared/components/frames/detail_page_layout.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/page_states/loading_spinner.h"
#include "shared/components/search/icon_button.h"
#include "shared/components/sidebar/route_navigator.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/motion_settings.h"
#include "shared/utils/text_painting.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace korvella {

namespace {

using namespace std::chrono_literals;

constexpr char32_t kYearInReviewGlyph = 0xE0B7; // auto_awesome
constexpr char32_t kStatsErrorGlyph = 0xE238;   // error_outline
// Length of the whole entrance; the blocks' own 25 ms delays and 250 ms fades are fractions of it.
// The data view's last block has index 10 and is done at 10 * 25 + 250 = 500 ms, inside the run.
constexpr double kStatsEntranceMs = 600;

// The order here is the order of the segments, and a position in this array is the index that
// segmentRect and the pill work with. The loop in selectorIndexOf and the divisions by four in
// segmentRect rely on there being four entries.
const StatsRange kSelectorRanges[] = {StatsRange::week, StatsRange::month, StatsRange::year, StatsRange::all};

int selectorIndexOf(StatsRange range) {
    for (int i = 0; i < 4; ++i)
        if (kSelectorRanges[i] == range)
            return i;
    // A range that is not in the list falls back to the first segment.
    return 0;
}

// The statistics page's header: "Statistics" and the "Year in Review" button.
class StatsScreenHeader : public StatsBlock {
public:
    StatsScreenHeader(std::function<void()> openYear, QWidget* parent = nullptr)
        : StatsBlock(parent)
        , m_button(new IconButton(kYearInReviewGlyph, 22, QSize(40, 40), QStringLiteral("Year in Review"),
                                  std::move(openYear), this)) {
        setObjectName(QStringLiteral("statsScreenHeader"));
        m_button->setObjectName(QStringLiteral("yearInReviewButton"));
        m_button->setToolTip(QStringLiteral("Year in Review"));
        m_button->setColor(accentColor);
    }
    QWidget* button() const { return m_button; }
    // 24 above, the 40 high button and 12 below, 76 in all. The same 24 and 40 are used to place
    // the button and the title, so they change together.
    int heightFor(int) const override { return 24 + 40 + 12; }

protected:
    void resizeEvent(QResizeEvent*) override { m_button->setGeometry(isRightToLeft() ? 0 : width() - 40, 24, 40, 40); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The title leaves 48 free on the button's side: its 40 plus a gap of 8. Right to left,
        // the button sits at the left edge and the title starts after it.
        const QRectF title = isRightToLeft() ? QRectF(48, 24, width() - 48, 40) : QRectF(0, 24, width() - 48, 40);
        const TextBlock block{.style = TextStyle::make(30, 800),
                              .text = QStringLiteral("Statistics"),
                              .alignment = isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft,
                              .maxLines = 1};
        // The measured height centres the text on the middle of the button, at 24 + 20 = 44.
        const double h = block.measure(title.width()).height();
        block.paint(p, QRectF(title.left(), title.center().y() - h / 2, title.width(), h),
                    AppColors::of(this).textPrimary);
    }

private:
    IconButton* m_button;
};

// The spinner centred under the header.
class StatsLoadingView : public StatsBlock {
public:
    explicit StatsLoadingView(QWidget* parent = nullptr)
        : StatsBlock(parent)
        , m_spinner(new LoadingSpinner(32, 3, accentColor, this)) {
        setObjectName(QStringLiteral("statsLoading"));
        setAccessibleName(QStringLiteral("Loading statistics"));
    }
    // The 32 high spinner sits at 64, which leaves 64 under it as well.
    int heightFor(int) const override { return 160; }

protected:
    void resizeEvent(QResizeEvent*) override { m_spinner->setGeometry(width() / 2 - 16, 64, 32, 32); }

private:
    LoadingSpinner* m_spinner;
};

// Only the provider is written here; the selector and the page follow through their watches.
void setStatsRange(ProviderContainer& container, StatsRange range) {
    container.read(selectedStatsRangeProvider.notifier()).setState(range);
}

} // namespace

// Maps the shared animation value `t` (0..1) to one block's own progress. Block 4 waits 100 ms and
// fades for 250 ms, so it runs from 100 / 600 = 0.167 to 350 / 600 = 0.583. At t = 0.375 it is
// halfway, and that 0.5 then goes through the easing curve. Before its start a block is at 0,
// after its end at 1.
double statsEntranceProgress(int index, double t) {
    const double start = std::clamp(index * 25 / kStatsEntranceMs, 0.0, 1.0);
    const double end = std::clamp((index * 25 + 250) / kStatsEntranceMs, 0.0, 1.0);
    if (t <= start)
        return 0;
    if (t >= end || end <= start)
        return 1;
    return std::clamp(Curves::easeOutCubic()((t - start) / (end - start)), 0.0, 1.0);
}

// ---- StatsRangeSegment -------------------------------------------------------------------------------------

StatsRangeSegment::StatsRangeSegment(StatsRange range, std::function<void()> onPressed, QWidget* parent)
    : PressableControl(std::move(onPressed), parent)
    , m_range(range) {
    setObjectName(QStringLiteral("statsRangeSegment"));
    setAccessibleName(statsRangeLabel(range));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void StatsRangeSegment::setSelected(bool selected) {
    if (selected == m_selected)
        return;
    m_selected = selected;
    // The selected state is otherwise shown only by colour and weight, so assistive tools get it
    // as a description.
    setAccessibleDescription(selected ? QStringLiteral("Selected") : QString());
    update();
}

// Paints the label and the focus ring but no background, since the selector behind the segments
// paints the moving pill.
void StatsRangeSegment::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const TextStyle style = TextStyle::make(13, m_selected ? 600 : 500);
    const TextBlock label{
        .style = style, .text = statsRangeLabel(m_range), .alignment = Qt::AlignHCenter, .maxLines = 1};
    // The label keeps 4 free on each side, hence the 8 taken off the width both for measuring and
    // for painting.
    const double h = label.measure(width() - 8).height();
    label.paint(p, QRectF(4, (height() - h) / 2, width() - 8, h),
                m_selected ? colors.textPrimary : colors.textSecondary);
    if (keyboardFocus())
        paintFocusRing(p, QRectF(rect()).adjusted(1, 1, -1, -1), 8);
}

// ---- StatsRangeSelector ------------------------------------------------------------------------------------

StatsRangeSelector::StatsRangeSelector(StatsRange selected, std::function<void(StatsRange)> onSelected, QWidget* parent)
    : QWidget(parent)
    , m_selected(selected)
    , m_onSelected(std::move(onSelected))
    , m_move(new AnimationController(this, 200ms, std::nullopt, 1.0)) {
    setObjectName(QStringLiteral("statsRangeSelector"));
    setAccessibleName(QStringLiteral("Time range selector"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    for (StatsRange range : kSelectorRanges) {
        auto* segment = new StatsRangeSegment(
            range,
            [this, range] {
                // Feedback comes before the test, so a tap on the segment already selected still
                // gives it but changes nothing else.
                selectionFeedback();
                if (range == m_selected)
                    return;
                // The selector moves first and reports afterwards. When the range comes back
                // through the screen's watch, setSelected finds it already in place and returns,
                // so the pill's move is not restarted. The callback stays the last step because a
                // new range can make the screen replace the body that holds this selector.
                setSelected(range);
                if (m_onSelected)
                    m_onSelected(range);
            },
            this);
        segment->setSelected(range == selected);
        m_segments.append(segment);
    }
    // With both ends equal the pill rests on the selected segment whatever the animation's value
    // is.
    m_fromIndex = m_toIndex = selectorIndexOf(selected);
    connect(m_move, &AnimationController::valueChanged, this, [this] { update(); });
}

StatsRangeSegment* StatsRangeSelector::segment(StatsRange range) const {
    for (StatsRangeSegment* s : m_segments)
        if (s->range() == range)
            return s;
    return nullptr;
}

// Moves the selection and slides the pill from wherever it is now. It does not call m_onSelected,
// so the screen can use it to follow the provider without causing another write.
void StatsRangeSelector::setSelected(StatsRange range) {
    if (range == m_selected)
        return;
    // The pill's current place has to be worked out before m_toIndex changes. If a move from 0 to
    // 3 is at eased progress 0.5, the pill is at 1.5, and a new move to 1 starts from there
    // instead of jumping back to a segment.
    const double t = Curves::easeOutCubic()(m_move->value());
    m_fromIndex = m_fromIndex + (m_toIndex - m_fromIndex) * t;
    m_toIndex = selectorIndexOf(range);
    m_selected = range;
    for (StatsRangeSegment* s : m_segments)
        s->setSelected(s->range() == range);
    // Without animations the value goes straight to the end, which puts the pill on its target at
    // once.
    if (animationsDisabledOf(this))
        m_move->setValue(1.0);
    else
        m_move->forward(0.0);
    update();
}

QSize StatsRangeSelector::sizeHint() const {
    return {360, 44};
}

QSize StatsRangeSelector::minimumSizeHint() const {
    return {0, 44};
}

// The rectangle of a segment, counted in reading order. At 360 x 44 each one is (360 - 8) / 4 = 88
// wide and 36 high, so index 1 starts at 4 + 88 = 92. Right to left it takes visual place 2 and
// starts at 180.
QRectF StatsRangeSelector::segmentRect(int index) const {
    const double inset = 4;
    const double w = (width() - 2 * inset) / 4.0;
    const int visual = isRightToLeft() ? 3 - index : index;
    return QRectF(inset + visual * w, inset, w, height() - 2 * inset);
}

void StatsRangeSelector::resizeEvent(QResizeEvent*) {
    // Segments were appended in the order of kSelectorRanges, so the loop index is also the
    // segment's index. toAlignedRect rounds outwards to whole pixels, so with fractional widths
    // neighbours may share a pixel column.
    for (int i = 0; i < m_segments.size(); ++i)
        m_segments[i]->setGeometry(segmentRect(i).toAlignedRect());
}

void StatsRangeSelector::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    p.setPen(Qt::NoPen);
    p.setBrush(colors.surfaceSunken);
    p.drawRoundedRect(QRectF(rect()), 12, 12);
    // The same curve as in setSelected; if the two differed, a move interrupted halfway would
    // start with a jump.
    const double t = Curves::easeOutCubic()(m_move->value());
    const double at = m_fromIndex + (m_toIndex - m_fromIndex) * t;
    // The pill lies between the two segments around `at`. For at = 1.25 it starts at segment 1 and
    // goes a quarter of the way to segment 2. At the last segment, 3, the cap makes both
    // rectangles the same and the fraction is 0. Since segmentRect already mirrors, the same sum
    // works right to left.
    const QRectF a = segmentRect(int(std::floor(at)));
    const QRectF b = segmentRect(std::min(3, int(std::floor(at)) + 1));
    const double frac = at - std::floor(at);
    const QRectF pill(a.left() + (b.left() - a.left()) * frac, a.top(), a.width(), a.height());
    p.setPen(QPen(colors.border, 1));
    p.setBrush(colors.surface);
    // Half a pixel inwards, so the 1 wide border is drawn within the pill's rectangle.
    p.drawRoundedRect(pill.adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
}

// ---- StatsTextButton ---------------------------------------------------------------------------------------

StatsTextButton::StatsTextButton(QString label, std::function<void()> onPressed, QWidget* parent)
    : PressableControl(std::move(onPressed), parent)
    , m_label(std::move(label)) {
    setObjectName(QStringLiteral("statsTextButton"));
    setAccessibleName(m_label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

QSize StatsTextButton::sizeHint() const {
    // Measured with the font that paintEvent uses; a change to one needs the other. Rounding up
    // and adding 12 on each side keeps the label from being cut.
    const double w = QFontMetricsF(TextStyle::make(14, 700).font()).horizontalAdvance(m_label);
    return {int(std::ceil(w)) + 24, 36};
}

void StatsTextButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (hovered() || pressed()) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(accentColor, pressed() ? 0.16 : 0.08));
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    p.setFont(TextStyle::make(14, 700).font());
    p.setPen(accentColor);
    p.drawText(rect(), Qt::AlignCenter, m_label);
    if (keyboardFocus())
        paintFocusRing(p, QRectF(rect()).adjusted(1, 1, -1, -1), 8);
}

// ---- StatsLoadError ----------------------------------------------------------------------------------------

StatsLoadError::StatsLoadError(QString message, std::function<void()> retry, QWidget* parent)
    : StatsBlock(parent)
    , m_message(std::move(message))
    , m_retry(new StatsTextButton(QStringLiteral("Try again"), std::move(retry), this)) {
    setObjectName(QStringLiteral("statsLoadError"));
    setAccessibleName(m_message);
}

// From the top: 48 free, the icon 40, a gap of 12, the message 22, a gap of 12, the button 36 and
// 24 free, 194 in all. resizeEvent and paintEvent add up the same parts to put the message at 100
// and the button at 134, so a changed part must change in all three.
int StatsLoadError::heightFor(int) const {
    return 48 + 40 + 12 + 22 + 12 + 36 + 24;
}

void StatsLoadError::resizeEvent(QResizeEvent*) {
    const QSize s = m_retry->sizeHint();
    m_retry->setGeometry((width() - s.width()) / 2, 48 + 40 + 12 + 22 + 12, s.width(), s.height());
}

void StatsLoadError::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    IconPainter::paint(p, QRectF(width() / 2.0 - 20, 48, 40, 40), kStatsErrorGlyph, 40, warningRed);
    const TextBlock message{
        .style = TextStyle::make(16, 600), .text = m_message, .alignment = Qt::AlignHCenter, .maxLines = 1};
    message.paint(p, QRectF(16, 48 + 40 + 12, width() - 32, 22), AppColors::of(this).textPrimary);
}

// ---- StatsStaggeredEntrance --------------------------------------------------------------------------------

StatsStaggeredEntrance::StatsStaggeredEntrance(int index, const AnimationController* animation, QWidget* child,
                                               QWidget* parent)
    : ChildFrame(child, parent)
    , m_index(index)
    , m_animation(animation) {
    setObjectName(QStringLiteral("statsEntrance"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Marks the frame's height as depending on its width, which Qt's layouts look up in the size
    // policy.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    if (animation)
        connect(animation, &AnimationController::valueChanged, this, [this] { apply(); });
    // Sets the starting opacity and offset at once, as the first change of the animation may come
    // later or, without an animation, not at all.
    apply();
}

// No animation, or animations turned off, counts as finished, so the block is shown in full.
double StatsStaggeredEntrance::progress() const {
    if (!m_animation || animationsDisabledOf(this))
        return 1;
    return statsEntranceProgress(m_index, m_animation->value());
}

// A block rises as it fades in: at progress 0.4 it is 40 percent opaque and 6 below its final
// place.
void StatsStaggeredEntrance::apply() {
    const double p = progress();
    setChildOpacity(p);
    setChildOffset(QPointF(0, 10 * (1 - p)));
}

// ---- StatsSlot ---------------------------------------------------------------------------------------------

StatsSlot::StatsSlot(QWidget* parent)
    : StatsColumn(0, false, parent) {
    setObjectName(QStringLiteral("statsSlot"));
    // An empty slot stays hidden; set shows it once it has content.
    hide();
}

// Takes over `content` and deletes what the slot held before; null empties and hides the slot.
// Passing the widget already held is a no-op, without which replace would be asked to swap it for
// itself and delete it.
void StatsSlot::set(QWidget* content) {
    if (content == m_content)
        return;
    QWidget* old = m_content;
    m_content = content;
    replace(old, content);
    setVisible(content != nullptr);
    updateGeometry();
    // The entrance frame around the slot has no layout of its own: the column above it measures again.
    if (QWidget* frame = parentWidget())
        frame->updateGeometry();
}

// ---- StatisticsScreen --------------------------------------------------------------------------------------

StatisticsScreen::StatisticsScreen(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_navigator(navigator)
    , m_column(new StatsColumn(0)) {
    setObjectName(QStringLiteral("statisticsScreen"));
    setAccessibleName(QStringLiteral("Statistics"));
    // Without a navigator the button is still shown, but pressing it does nothing.
    auto* header = new StatsScreenHeader([this] {
        if (m_navigator)
            m_navigator->push(QStringLiteral("/analytics/yearly"));
    });
    m_yearButton = header->button();
    m_column->add(header);
    auto* page = new DetailPageLayout(m_column, nullptr, maxContentWidth, 20);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(page);

    m_page = watch(container, analyticsPageDataProvider, this, [this](const auto&) { showPageState(); });
    // Moves only the pill, for range changes made elsewhere. The figures are not touched here;
    // they come with the page data. There is no selector while the spinner or the error is up.
    m_range = watch(container, selectedStatsRangeProvider, this, [this](StatsRange range) {
        if (m_selector)
            m_selector->setSelected(range);
    });
    m_orvaneWatch = watch(container, orvaneEnabledProvider, this, [this](bool on) { followOrvane(on); });
    m_activeGoals = watch(container, activeGoalsProvider, this, [this](const auto&) { showGoals(); });
    m_completedGoals = watch(container, completedGoalsProvider, this, [this](const auto&) { showGoals(); });
}

// Closes these two watches while the members and child widgets that their callbacks use still
// exist.
StatisticsScreen::~StatisticsScreen() {
    m_standing.close();
    m_page.close();
}

// The outcome is not returned but arrives through the page watch, which runs showPageState.
void StatisticsScreen::retry() {
    // The page asks its failed sources again when it is invalidated.
    m_container.invalidate(analyticsPageDataProvider);
}

// Taps the segment when there is a selector, so the feedback, the pill and the provider write go
// the same way as for a user's tap. With no data view up, the range is written directly.
void StatisticsScreen::selectRange(StatsRange range) {
    if (m_selector) {
        if (StatsRangeSegment* s = m_selector->segment(range))
            s->tap();
        return;
    }
    setStatsRange(m_container, range);
}

// Chooses the body for the current page state. Loading is tested before the error, so a state that
// is loading again does not count as a fresh failure. If there is no value either, the body stays
// as it is.
void StatisticsScreen::showPageState() {
    const auto& page = m_container.read(analyticsPageDataProvider);
    if (page.isLoading()) {
        // A retry keeps the error in place until the new result replaces it.
        if (m_state != BodyState::error)
            showLoading();
        return;
    }
    if (page.hasError()) {
        showError();
        return;
    }
    if (const AnalyticsPageData* data = page.valuePtr()) {
        // A range change whose answers came within one turn never showed the loading view: the new range still
        // gets a new data view.
        const StatsRange range = m_container.read(selectedStatsRangeProvider);
        // Equal data for the same range keeps the present view, so a repeated notification does
        // not rebuild every block. The test of m_shownData has to stand before the comparison that
        // dereferences it.
        if (m_state != BodyState::data || !m_body || !m_shownData || range != m_shownRange || !(*data == *m_shownData))
            showData(*data);
    }
}

// Swaps the body under the header; replace deletes the old one. The pointers into the old body are
// cleared first, so showGoals and showStanding find null and return instead of using deleted
// slots. A caller sets its own pointers after this call, except m_error, which showError sets
// before and which is kept when it is the new body.
void StatisticsScreen::setBody(QWidget* body) {
    QWidget* old = m_body;
    // What the old body held goes with it.
    m_selector = nullptr;
    m_chartCard = nullptr;
    m_xpSlot = nullptr;
    m_achievementsSlot = nullptr;
    m_goalsSlot = nullptr;
    if (body != m_error)
        m_error = nullptr;
    m_body = body;
    m_column->replace(old, body);
}

void StatisticsScreen::showLoading() {
    if (m_state == BodyState::loading && m_body)
        return;
    m_state = BodyState::loading;
    // Forgetting the shown data makes the next result build a new view even when it equals the
    // last one.
    m_shownData.reset();
    // The frames in this list belong to the body about to be deleted, so the list is emptied
    // before the swap.
    m_entrances.clear();
    setBody(new StatsLoadingView);
}

void StatisticsScreen::showError() {
    m_state = BodyState::error;
    m_shownData.reset();
    // A retry that fails again finds the same error view in place and leaves it there.
    if (m_error && m_body == m_error)
        return;
    m_entrances.clear();
    auto* error = new StatsLoadError(QStringLiteral("Failed to load statistics"), [this] { retry(); });
    m_error = error;
    setBody(error);
}

// Frames are recorded in the order they are made, which is the order on the page;
// shownSectionNames reads them back from this list.
StatsStaggeredEntrance* StatisticsScreen::entrance(int index, QWidget* child) {
    auto* e = new StatsStaggeredEntrance(index, m_entrance, child);
    m_entrances.append(e);
    return e;
}

// Builds a complete new data view and makes it the body. The index given to each entrance sets its
// delay, so it should grow down the page. The slots for level, goals and achievements start empty
// and are filled at the end, once they are in place.
void StatisticsScreen::showData(const AnalyticsPageData& data) {
    m_state = BodyState::data;
    m_entrances.clear();
    // Must be read before the controller is created. Later data views reuse the controller without
    // starting it again, so once it has finished their blocks appear in full at once.
    const bool firstView = m_entrance == nullptr;
    if (firstView)
        m_entrance = new AnimationController(this, std::chrono::milliseconds(int(kStatsEntranceMs)));

    const StatsRange range = m_container.read(selectedStatsRangeProvider);
    m_shownRange = range;
    m_shownData = data;
    auto* view = new StatsColumn(16);
    view->setObjectName(QStringLiteral("statsDataView"));
    view->add(entrance(0, new StatsInsight(data.stats, data.streaks, range, data.timePatterns, data.projects)));
    auto* xpSlot = new StatsSlot;
    view->add(entrance(1, xpSlot));
    auto* selector = new StatsRangeSelector(range, [this](StatsRange r) { setStatsRange(m_container, r); });
    view->add(entrance(2, selector));
    view->add(entrance(3, new StatsSummaryRow(data.stats)));
    view->add(entrance(4, makeStatsSection(QStringLiteral("Streaks"), new StreaksRow(data.streaks))));
    view->add(entrance(5, makeStatsSection(QStringLiteral("Activity"), new TaskActivityChart(data.taskHistory))));
    auto* chart = new StatsChartCard(data.timePatterns);
    view->add(entrance(6, chart));
    view->add(entrance(7, makeStatsSection(QStringLiteral("Projects"), new ProjectsSection(data.projects))));
    view->add(entrance(8, makeStatsSection(QStringLiteral("Areas"), new AreasSection(data.areas))));
    auto* goalsSlot = new StatsSlot;
    // Here the slot sits inside a section, so the Goals title belongs to the frame, while the
    // level and achievements slots are the frame's direct child and can be empty as a whole.
    view->add(entrance(9, makeStatsSection(QStringLiteral("Goals"), goalsSlot)));
    auto* achievementsSlot = new StatsSlot;
    view->add(entrance(10, achievementsSlot));
    auto* bottom = new QWidget;
    bottom->setFixedHeight(48);
    view->add(bottom);
    setBody(view);
    // These come after setBody, which resets them to null, and before showGoals and showStanding,
    // which return early without their slots.
    m_selector = selector;
    m_chartCard = chart;
    m_xpSlot = xpSlot;
    m_achievementsSlot = achievementsSlot;
    m_goalsSlot = goalsSlot;
    showGoals();
    showStanding();

    // Started last, when every frame of the first view is connected to the controller.
    if (firstView) {
        if (animationsDisabledOf(this))
            m_entrance->setValue(1.0);
        else
            m_entrance->forward(0.0);
    }
}

void StatisticsScreen::followOrvane(bool on) {
    // Skips the work only when both the flag and the subscription already match. If `on` is true
    // and the flag is too, but no watch is active, the watch is still set up.
    if (on == m_orvane && (on == m_standing.active()))
        return;
    m_orvane = on;
    if (on) {
        m_standing = watch(m_container, gamificationProgressProvider, this, [this](const auto&) { showStanding(); });
    } else {
        // Once the watch is closed no callback will clear the slots, so showStanding is called
        // directly; with m_orvane false it empties both.
        m_standing.close();
        showStanding();
    }
}

// Fills the level and achievements slots from the current progress, or empties both when there is
// none. It runs on each change of the progress and after each new data view, whose slots start out
// empty.
void StatisticsScreen::showStanding() {
    if (!m_xpSlot || !m_achievementsSlot)
        return;
    const GamificationProgress* progress = nullptr;
    if (m_orvane) {
        const auto& standing = m_container.read(gamificationProgressProvider);
        // A settled error hides both blocks. An error that is being loaded again does not, so a
        // value still held stays on screen meanwhile.
        if (!(standing.hasError() && !standing.isLoading()))
            progress = standing.valuePtr();
    }
    if (!progress) {
        m_xpSlot->set(nullptr);
        m_achievementsSlot->set(nullptr);
        return;
    }
    m_xpSlot->set(new XpLevelCard(*progress));
    // With progress but no achievements, only the level card is shown.
    if (progress->achievements().isEmpty())
        m_achievementsSlot->set(nullptr);
    else
        m_achievementsSlot->set(new AchievementsSection(progress->achievements()));
}

// Called from both goal watches and from showData. It makes a new section each time, and the slot
// deletes the one before. A change that arrives with no data view up is not lost, because showData
// reads the providers again.
void StatisticsScreen::showGoals() {
    if (!m_goalsSlot)
        return;
    const QList<Goal>& active = m_container.read(activeGoalsProvider);
    const QList<Goal>& completed = m_container.read(completedGoalsProvider);
    m_goalsSlot->set(new GoalsSummarySection(active, completed, *m_container.read(goalClockProvider),
                                             *m_container.read(timezoneServiceProvider)));
}

// Null when there is no data view, when the slot is empty, or when its content is of another type;
// achievementsSection works the same way.
XpLevelCard* StatisticsScreen::xpCard() const {
    return m_xpSlot ? qobject_cast<XpLevelCard*>(m_xpSlot->content()) : nullptr;
}

AchievementsSection* StatisticsScreen::achievementsSection() const {
    return m_achievementsSlot ? qobject_cast<AchievementsSection*>(m_achievementsSlot->content()) : nullptr;
}

// Names the blocks on the page from top to bottom, without regard to how far their entrance has
// come. A frame whose slot is empty is left out, and a filled slot counts as its content. Widgets
// named "statsSection" share that object name, so they are told apart by their accessible name;
// the others give their object name.
QStringList StatisticsScreen::shownSectionNames() const {
    QStringList out;
    for (StatsStaggeredEntrance* e : m_entrances) {
        QWidget* child = e->child();
        if (!child)
            continue;
        if (auto* slot = qobject_cast<StatsSlot*>(child)) {
            if (!slot->content())
                continue;
            child = slot->content();
        }
        if (child->objectName() == QLatin1String("statsSection"))
            out << child->accessibleName();
        else
            out << child->objectName();
    }
    return out;
}

} // namespace korvella
