/*
 * Shows one goal as a page and sends off the edits made on it. GoalDetailPage watches the goal and
 * the pending deletes, and rebuild() decides whether the page holds a GoalDetailScreen or a blank,
 * loading, error or not-found body. The screen builds its blocks once and applyGoal() fills them
 * from m_goal. An edit does not touch m_goal: it goes out through GoalMutations or a helper, and a
 * changed goal comes back through the page's watch and setGoal(). Handlers therefore compare
 * against the goal last delivered, and work that may outlast the screen holds its own copies.
 */
#include "features/goals/goal_detail_screen.h"

#include "core/async/cancelled_error.h"
#include "core/async/detached.h"
#include "core/state/provider_container.h"
#include "core/state/watch.h"
#include "core/time/device_timezone.h"
#include "features/connections/connections_section.h"
#include "features/goals/create_goal_dialog.h"
#include "features/goals/goal_celebration.h"
#include "features/goals/goal_detail_dialogs.h"
#include "features/goals/goal_detail_parts.h"
#include "features/goals/goal_detail_sections.h"
#include "features/goals/goal_mutations.h"
#include "features/goals/goal_progress.h"
#include "features/goals/goal_progress_panel.h"
#include "features/goals/goal_providers.h"
#include "shared/components/frames/detail_back_button.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/list/thin_scroll_bar.h"
#include "shared/components/menus/context_menu.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/overlay/toast_channel.h"
#include "shared/components/overlay/toast_layer.h"
#include "shared/components/page_states/empty_state.h"
#include "shared/components/page_states/error_state_view.h"
#include "shared/components/page_states/loading_spinner.h"
#include "shared/components/pickers/date_picker_dialog.h"
#include "shared/components/search/icon_button.h"
#include "shared/components/sidebar/route_navigator.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/date_labels.h"
#include "shared/utils/motion_settings.h"
#include "shared/utils/network_image.h"
#include "shared/utils/pending_delete.h"
#include "shared/utils/text_painting.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace korvella {

namespace {

// Limits the scrolled content, and less 40 also the action button, so the two stay in line.
constexpr int kGoalContentMaxWidth = 720;
constexpr char32_t kGoalMoreGlyph = 0xE404;
constexpr char32_t kGoalBrokenImageGlyph = 0xEEFF;
constexpr char32_t kGoalCalendarGlyph = 0xE23E;
constexpr char32_t kGoalChevronGlyph = 0xE15F;
constexpr char32_t kGoalParentGlyph = 0xE615;
constexpr char32_t kGoalAchieveGlyph = 0xF01A;
constexpr char32_t kGoalAchievedGlyph = 0xE159;
constexpr char32_t kGoalPickCheckGlyph = 0xE156;
constexpr char32_t kGoalNotFoundGlyph = 0xF07B;
const QString kGoalDetailTag = QStringLiteral("GoalDetailScreen");

// A shared owner of the notifier, so that a running request keeps it alive even if the screen that
// started it is gone. The cast relies on the provider's notifier being a GoalMutations.
std::shared_ptr<GoalMutations> goalDetailMutationsOf(ProviderContainer& container) {
    return std::static_pointer_cast<GoalMutations>(container.read(goalMutationsProvider.notifier()).shared_from_this());
}

// The coroutines here are free functions with parameters by value: the values live in the
// coroutine's own frame and stay valid across co_await, whatever happens to the caller. They also
// drop the returned goal, as the page gets it through its watch.
QCoro::Task<> goalDetailUpdate(std::shared_ptr<GoalMutations> mutations, QString goalId, UpdateGoalRequest request) {
    co_await mutations->updateGoal(std::move(goalId), std::move(request));
}

// A completed goal set to another status is reopened first, so it stops counting as completed.
QCoro::Task<> goalDetailReopenThenStatus(std::shared_ptr<GoalMutations> mutations, QString goalId, QString status) {
    // If reopening already lands on the wanted status, the second request is spared: picking
    // "active" is done once the reopened goal says "active". With no goal returned, the update is
    // still sent. The id is passed by copy here, because the update below needs it again.
    const std::optional<Goal> reopened = co_await mutations->uncompleteGoal(goalId);
    if (reopened && reopened->status() == status)
        co_return;
    UpdateGoalRequest request({.status = status});
    co_await mutations->updateGoal(std::move(goalId), std::move(request));
}

QCoro::Task<> goalDetailReopen(std::shared_ptr<GoalMutations> mutations, QString goalId) {
    co_await mutations->uncompleteGoal(std::move(goalId));
}

// The completion stamp decides, not the status text, so a goal whose status reads "active" but
// which has a stamp counts as completed throughout this page.
bool isCompletedGoal(const Goal& goal) {
    return goal.completedAt().has_value();
}

// The kinds that get a progress log. "deadline" has a progress panel but no log, and "binary" has
// neither.
bool hasLogKind(const QString& goalType) {
    return goalType == QLatin1String("currency") || goalType == QLatin1String("numeric") ||
           goalType == QLatin1String("percentage");
}

// The calendar day of a time stamp as the user sees it, written as the short date.
QString goalShortDay(const DateTime& instant, const TimezoneService& zone) {
    // The day is settled in the given zone first and then turned into a local midnight, because
    // the formatter takes a DateTime and not a day.
    return formatShortDate(DateTime::localMidnight(goalLocalDay(instant, zone)));
}

struct GoalStatusRow {
    const char* value;
    const char* label;
};
// The order here is the order in the status sheet. The labels are the sheet's own: it says "On
// Hold" and "Not Started" where the chip, through goalStatusDisplay(), says "On hold" and "Not
// started".
constexpr GoalStatusRow kGoalStatusRows[] = {
    {"not_started", "Not Started"}, {"active", "Active"},       {"on_hold", "On Hold"},
    {"completed", "Completed"},     {"abandoned", "Abandoned"},
};
// The order of the goal type sheet. A kind added here needs a branch in goalKindDisplay(), or its
// row shows the raw value.
constexpr const char* kGoalKinds[] = {"binary", "currency", "numeric", "percentage", "deadline"};

// "not_started" and unknown values fall through to the secondary text colour.
QColor goalStatusRowColor(const QString& value, const AppColors& colors) {
    if (value == QLatin1String("active"))
        return kGoalDetailSlate;
    if (value == QLatin1String("on_hold"))
        return kGoalDetailAmber;
    if (value == QLatin1String("completed"))
        return kGoalDetailGreen;
    if (value == QLatin1String("abandoned"))
        return goalMutedColor(colors);
    return colors.textSecondary;
}

// Two rows can be checked at once: with the status "active" and a completion stamp, "Active"
// matches by its text and "Completed" by the stamp.
bool goalStatusRowChecked(const Goal& goal, const QString& value) {
    return goal.status() == value || (value == QLatin1String("completed") && isCompletedGoal(goal));
}

// A picker row: the leading mark, the label, the check on the current value.
GoalPaintedButton* goalPickerRow(const QString& label, std::function<void(QPainter&, const QRectF&)> lead,
                                 std::optional<QColor> check, std::function<void()> onPressed, QWidget* parent) {
    // The painter keeps a bare pointer to the parent for its colours. That holds because the row
    // is the parent's child and is destroyed with it.
    auto* row = new GoalPaintedButton(
        label, 48,
        [parent, label, lead = std::move(lead), check](QPainter& p, const QRectF& box, bool hovered, bool) {
            const AppColors& colors = AppColors::of(parent);
            if (hovered)
                p.fillRect(box, withOpacity(colors.textSecondary, 0.06));
            lead(p, QRectF(20, (box.height() - 20) / 2, 20, 20));
            // The label starts after the 20 px margin, the 20 px mark and a 16 px gap, and leaves
            // 48 px free for the check. In a row 300 wide it spans 56 to 252, and the check sits
            // at 258 to 280.
            paintOneLine(p, QRectF(20 + 20 + 16, 0, box.width() - 56 - 48, box.height()), TextStyle::make(14, 400),
                         label, colors.textPrimary);
            if (check)
                IconPainter::paint(p, QRectF(box.width() - 20 - 22, (box.height() - 22) / 2, 22, 22),
                                   kGoalPickCheckGlyph, 22, *check);
        },
        std::move(onPressed), parent);
    row->setObjectName(label);
    // Carries the checked state on the widget itself, as otherwise it would exist just as a
    // painted mark.
    row->setProperty("checked", check.has_value());
    return row;
}

} // namespace

GoalKindDisplay goalKindDisplay(const QString& goalType) {
    if (goalType == QLatin1String("binary"))
        return {QStringLiteral("Yes / No"), 0xE15A};
    if (goalType == QLatin1String("currency"))
        return {QStringLiteral("Money"), 0xE0B2};
    if (goalType == QLatin1String("numeric"))
        return {QStringLiteral("Count"), 0xE640};
    if (goalType == QLatin1String("percentage"))
        return {QStringLiteral("Percentage"), 0xF0547};
    if (goalType == QLatin1String("deadline"))
        return {QStringLiteral("Deadline"), 0xE23E};
    // An unknown type is shown by its raw name, so the chip still has a label.
    return {goalType, 0xF07B};
}

GoalStatusDisplay goalStatusDisplay(const Goal& goal) {
    // Completion is tested first and hides the status text, which may still hold the earlier
    // status.
    if (isCompletedGoal(goal))
        return {QStringLiteral("Completed"), kGoalDetailGreen};
    const QString& status = goal.status();
    if (status == QLatin1String("not_started"))
        return {QStringLiteral("Not started"), std::nullopt};
    if (status == QLatin1String("active"))
        return {QStringLiteral("Active"), kGoalDetailSlate};
    if (status == QLatin1String("on_hold"))
        return {QStringLiteral("On hold"), kGoalDetailAmber};
    // The third value marks the status as muted. The muted colour depends on the theme, which is
    // not at hand here, so applyGoal() looks it up.
    if (status == QLatin1String("abandoned"))
        return {QStringLiteral("Abandoned"), std::nullopt, true};
    return {status, std::nullopt};
}

// ---- cover image ---------------------------------------------------------------------------------

GoalCoverImage::GoalCoverImage(ProviderContainer& container, std::function<void()> onDoubleTap, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_onDoubleTap(std::move(onDoubleTap)) {
    setObjectName(QStringLiteral("goalCoverImage"));
    setAccessibleName(QStringLiteral("Goal cover image. Double tap to change it."));
    setAccessibleDescription(QStringLiteral("button"));
    setFixedHeight(180);
}

// The old picture, the failure mark and the old watch are all dropped before the new address is
// watched, so nothing from the previous cover stays on display. An empty address ends with no
// watch at all. The same address returns early and keeps the loaded picture, which matters as
// applyGoal() calls this for every goal that arrives.
void GoalCoverImage::setUrl(const QString& url) {
    if (url == m_url)
        return;
    m_url = url;
    m_image = QImage();
    m_failed = false;
    m_watch = Subscription();
    if (!m_url.isEmpty())
        m_watch = watch(m_container, networkImageProvider(NetworkImageRequest{m_url, {}}), this,
                        [this](const AsyncValue<LoadedImage>& value) {
                            const LoadedImage* loaded = value.valuePtr();
                            m_image = loaded ? loaded->image : QImage();
                            // An error counts as a failure just when there is no picture to show;
                            // if the value still holds one, that picture stays.
                            m_failed = value.hasError() && m_image.isNull();
                            update();
                        });
    update();
}

void GoalCoverImage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!m_image.isNull()) {
        // The picture covers the whole area and is centred, with the overhang clipped. An 800 x
        // 400 picture in 720 x 180 is scaled by 0.9 to 720 x 360 and drawn from y = -90, which
        // cuts 90 px off the top and the bottom.
        const QSizeF scaled = QSizeF(m_image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
        const QRectF target((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled.width(),
                            scaled.height());
        p.setClipRect(rect());
        p.drawImage(target, m_image);
        return;
    }
    const AppColors& colors = AppColors::of(this);
    p.fillRect(rect(), colors.surface);
    // While the picture loads, the plain surface is all there is; the broken image mark waits for
    // a failure.
    if (!m_failed)
        return;
    p.setRenderHint(QPainter::Antialiasing);
    const TextStyle style = TextStyle::make(11, 400);
    const double textHeight = style.lineHeight();
    // Centres the icon, the 6 px gap and the text as one group. With text 16 high, top is (180 -
    // 54) / 2 = 63 and the text begins at 63 + 38 = 101.
    const double top = (height() - 32 - 6 - textHeight) / 2;
    IconPainter::paint(p, QRectF((width() - 32) / 2.0, top, 32, 32), kGoalBrokenImageGlyph, 32, goalMutedColor(colors));
    TextBlock text{style, QStringLiteral("Image failed to load"), Qt::AlignHCenter};
    text.paint(p, QRectF(0, top + 32 + 6, width(), textHeight), goalMutedColor(colors));
}

void GoalCoverImage::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    if (m_onDoubleTap)
        m_onDoubleTap();
}

// ---- the screen ----------------------------------------------------------------------------------

GoalDetailScreen::GoalDetailScreen(ProviderContainer& container, RouteNavigator* navigator, Goal goal, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_navigator(navigator)
    , m_goal(std::move(goal)) {
    // Everything is built once here and applyGoal() at the end shows, hides and fills it, so that
    // call must stay after the last block. The texts of the title and description fields are set
    // here and not in applyGoal(), so a goal that arrives later does not overwrite what is being
    // typed.
    setObjectName(QStringLiteral("goalDetailScreen"));
    // A press on the page takes the focus, so a field beside it gives it up and saves.
    setFocusPolicy(Qt::ClickFocus);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("goalDetailTopBar"));
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 8, 8, 8);
    barRow->addWidget(new DetailBackButton({}, m_navigator, QStringLiteral("/goals")));
    barRow->addStretch(1);
    m_more = new IconButton(kGoalMoreGlyph, 22, QSize(40, 40), QStringLiteral("More options"), [this] { openMenu(); });
    barRow->addWidget(m_more);
    root->addWidget(bar);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("goalDetailScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBar(new ThinScrollBar(Qt::Vertical, m_scroll));
    // The viewport and the page inside it stay unfilled, so the background painted in paintEvent()
    // shows through.
    m_scroll->viewport()->setAutoFillBackground(false);
    auto* page = new QWidget;
    auto* centring = new QHBoxLayout(page);
    centring->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget(page);
    content->setObjectName(QStringLiteral("goalDetailContent"));
    content->setMaximumWidth(kGoalContentMaxWidth);
    // The content has the stretch and takes the width first, up to its maximum; what is left goes
    // to the two spacers evenly. At 1000 px the content gets 720 and each side 140.
    centring->addStretch(0);
    centring->addWidget(content, 1);
    centring->addStretch(0);
    m_scroll->setWidget(page);
    page->setAutoFillBackground(false);
    root->addWidget(m_scroll, 1);

    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(0, 0, 0, 24);
    m_column->setSpacing(0);

    m_cover = new GoalCoverImage(m_container, [this] { editCoverImage(); });
    // No gap and no side padding, so the cover runs from edge to edge.
    m_coverBlock = addBlock(m_column, m_cover, 0, false);

    // At least one line, at most 500 characters, and Enter saves instead of breaking the line.
    m_title = new GoalInlineTextField(TextStyle::make(24, 700), QString(), 1, 500, true);
    m_title->setObjectName(QStringLiteral("goalTitleField"));
    m_title->setAccessibleName(QStringLiteral("Goal title"));
    m_title->setText(m_goal.title());
    m_title->onCommit = [this] { saveTitle(); };
    m_titleBlock = addBlock(m_column, m_title, 8);

    auto* chips = new QWidget;
    auto* chipRow = new QHBoxLayout(chips);
    chipRow->setContentsMargins(0, 0, 0, 0);
    chipRow->setSpacing(8);
    m_statusChip = new GoalChip([this] { openStatusPicker(); }, chips);
    m_kindChip = new GoalChip([this] { openKindPicker(); }, chips);
    chipRow->addWidget(m_statusChip);
    chipRow->addWidget(m_kindChip);
    chipRow->addStretch(1);
    addBlock(m_column, chips, 12);

    // The painter reads m_parentText when it draws, so the parent watch in applyGoal() just stores
    // the text and asks for an update.
    m_parentLink = new GoalPaintedButton(
        QString(), 0,
        [this](QPainter& p, const QRectF& box, bool hovered, bool) {
            const AppColors& colors = AppColors::of(this);
            if (hovered) {
                p.setPen(Qt::NoPen);
                p.setBrush(withOpacity(colors.textSecondary, 0.06));
                p.drawRoundedRect(box, 6, 6);
            }
            IconPainter::paint(p, QRectF(0, (box.height() - 14) / 2, 14, 14), kGoalParentGlyph, 14,
                               colors.textTertiary);
            paintOneLine(p, QRectF(18, 0, box.width() - 18, box.height()), TextStyle::make(11, 500), m_parentText,
                         colors.textSecondary);
        },
        [this] {
            // Both are checked at the press: the screen may have no navigator, and the goal may
            // have lost its parent since the link was drawn.
            if (m_navigator && m_goal.parentGoalId())
                m_navigator->push(QStringLiteral("/goals/") + *m_goal.parentGoalId());
        });
    m_parentLink->setObjectName(QStringLiteral("goalParentLink"));
    m_parentLink->setFixedHeight(int(std::ceil(TextStyle::make(11, 500).lineHeight())) + 8);
    m_parentBlock = addBlock(m_column, m_parentLink, 12);

    // Empty widgets keep the places of the panel and the log in the column. applyGoal() swaps in
    // the real ones when a goal first needs them, which may be later, after its kind has changed.
    m_panelBlock = addBlock(m_column, new QWidget, 32);
    m_logBlock = addBlock(m_column, new QWidget, 20);

    m_dateRow = new GoalPaintedButton(
        QString(), 0,
        [this](QPainter& p, const QRectF& box, bool hovered, bool) {
            const AppColors& colors = AppColors::of(this);
            if (hovered) {
                p.setPen(Qt::NoPen);
                p.setBrush(withOpacity(colors.textSecondary, 0.06));
                p.drawRoundedRect(box, 6, 6);
            }
            const bool set = m_goal.targetDate().has_value();
            const double mid = box.height() / 2;
            IconPainter::paint(p, QRectF(0, mid - 9, 18, 18), kGoalCalendarGlyph, 18,
                               set ? kGoalDetailAccent : goalMutedColor(colors));
            // The label begins 12 px after the 18 px icon and stops 8 px short of the chevron: in
            // a row 400 wide it spans 30 to 374 and the chevron starts at 382.
            paintOneLine(p, QRectF(30, 0, box.width() - 30 - 26, box.height()), TextStyle::make(14, 400),
                         targetDateText(), set ? colors.textPrimary : colors.textSecondary);
            IconPainter::paint(p, QRectF(box.width() - 18, mid - 9, 18, 18), kGoalChevronGlyph, 18,
                               goalMutedColor(colors), layoutDirection() == Qt::RightToLeft);
        },
        [this] { pickTargetDate(); });
    m_dateRow->setObjectName(QStringLiteral("goalTargetDateRow"));
    m_dateRow->setFixedHeight(8 + int(std::ceil(TextStyle::make(14, 400).lineHeight())) + 8);
    m_dateBlock = addBlock(m_column, m_dateRow, 32);

    // At least two lines, no length limit, and Enter starts a new line. This field is therefore
    // saved by a tap elsewhere on the page, not by a key.
    m_description =
        new GoalInlineTextField(TextStyle::make(14, 400, 0, 1.6), QStringLiteral("Add a description…"), 2, {}, false);
    m_description->setObjectName(QStringLiteral("goalDescriptionField"));
    m_description->setAccessibleName(QStringLiteral("Goal description"));
    m_description->setText(m_goal.description().value_or(QString()));
    m_description->onCommit = [this] { saveDescription(); };
    addBlock(m_column, m_description, 32);

    m_subgoals = new SubgoalsSection(
        m_container, m_navigator, [this] { addSubgoal(); }, this);
    addBlock(m_column, m_subgoals, 32);
    // The section carries its own gap, as it shows only with linked tasks.
    m_tasks = new GoalTasksSection(m_container, m_navigator, m_goal.id(), 32, this);
    addBlock(m_column, m_tasks, 0);

    auto* dates = new QWidget;
    m_dates = new QVBoxLayout(dates);
    m_dates->setContentsMargins(0, 0, 0, 0);
    m_dates->setSpacing(0);
    addBlock(m_column, dates, 32);

    addBlock(m_column, new ConnectionsSection(m_container, m_navigator, EntityKey{QStringLiteral("goal"), m_goal.id()}),
             32, false);
    m_column->addStretch(1);

    // The bar is added to the outer layout, below the scroll area, so the action stays in view
    // however far the page is scrolled.
    auto* actionBar = new QWidget(this);
    actionBar->setObjectName(QStringLiteral("goalDetailActionBar"));
    auto* actionRow = new QHBoxLayout(actionBar);
    actionRow->setContentsMargins(20, 8, 20, 12);
    m_action = new GoalPaintedButton(
        QString(), 0,
        [this](QPainter& p, const QRectF& box, bool hovered, bool pressed) {
            const AppColors& colors = AppColors::of(this);
            const bool done = isCompletedGoal(m_goal);
            const TextStyle style = TextStyle::make(14, 700);
            const QString label =
                done ? QStringLiteral("Achieved · Mark active again") : QStringLiteral("Mark as achieved");
            if (done) {
                p.setPen(QPen(colors.border, 1));
                p.setBrush(hovered ? withOpacity(colors.textSecondary, 0.06) : QColor(Qt::transparent));
            } else {
                p.setPen(Qt::NoPen);
                p.setBrush(pressed   ? kGoalDetailGold.darker(112)
                           : hovered ? kGoalDetailGold.lighter(106)
                                     : kGoalDetailGold);
            }
            p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
            const double labelWidth = QFontMetricsF(style.font()).horizontalAdvance(label);
            // Centres the 20 px icon, the 8 px gap and the label as one group. In a button 300
            // wide with a label of 120, the icon starts at (300 - 148) / 2 = 76 and the label at
            // 104.
            const double left = (box.width() - 20 - 8 - labelWidth) / 2;
            IconPainter::paint(p, QRectF(left, (box.height() - 20) / 2, 20, 20),
                               done ? kGoalAchievedGlyph : kGoalAchieveGlyph, 20,
                               done ? kGoalDetailGreen : QColor(Qt::white));
            paintOneLine(p, QRectF(left + 28, 0, labelWidth + 2, box.height()), style, label,
                         done ? colors.textSecondary : QColor(Qt::white));
        },
        [this] {
            // Tested at the press with the same function the painter uses for the label, so the
            // action follows the goal held at that moment. The button needs no new handler when
            // the goal changes.
            if (isCompletedGoal(m_goal))
                reopen();
            else
                complete();
        },
        actionBar);
    m_action->setObjectName(QStringLiteral("goalDetailAction"));
    m_action->setFixedHeight(12 + int(std::ceil(TextStyle::make(14, 700).lineHeight())) + 12);
    // The content width less the 20 px padding on both sides, so the button is at most as wide as
    // the padded blocks above it: 680.
    m_action->setMaximumWidth(kGoalContentMaxWidth - 40);
    actionRow->addWidget(m_action, 1);
    root->addWidget(actionBar);

    // The callback writes to m_subgoals, so the watch is set up after that section exists.
    m_subgoalsWatch = watch(m_container, subgoalsProvider(m_goal.id()), this,
                            [this](const QList<Goal>& subgoals) { m_subgoals->setSubgoals(subgoals); });
    applyGoal();
}

// Wraps a section together with the gap above it, so that hiding the returned block removes both.
// Hiding just the section would leave its gap behind in the column.
QWidget* GoalDetailScreen::addBlock(QVBoxLayout* column, QWidget* section, int gap, bool padded) {
    auto* block = new QWidget;
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(padded ? 20 : 0, gap, padded ? 20 : 0, 0);
    layout->setSpacing(0);
    layout->addWidget(section);
    column->addWidget(block);
    return block;
}

void GoalDetailScreen::setGoal(const Goal& goal) {
    m_goal = goal;
    applyGoal();
}

// Runs at the end of the constructor and after every setGoal(), so each step must cope with being
// repeated: widgets that exist are updated, and the dates section is emptied before it is filled.
void GoalDetailScreen::applyGoal() {
    const Goal& goal = m_goal;
    const QString& kind = goal.goalType();

    const QString cover = goal.coverImageUrl().value_or(QString());
    m_coverBlock->setVisible(!cover.isEmpty());
    m_cover->setUrl(cover);
    // Replaces the margins that addBlock() gave the title, so the 20 px at the sides must match
    // the padding there. The gap is 12 below a cover and 8 when the title comes first.
    static_cast<QVBoxLayout*>(m_titleBlock->layout())->setContentsMargins(20, cover.isEmpty() ? 8 : 12, 20, 0);

    const GoalStatusDisplay status = goalStatusDisplay(goal);
    const AppColors& colors = AppColors::of(this);
    // The status chip is tinted in every case: a status without a colour of its own takes the
    // secondary text colour, or the muted colour when it is marked so.
    m_statusChip->setChip(status.label, std::nullopt,
                          status.muted ? goalMutedColor(colors) : status.color.value_or(colors.textSecondary));
    const GoalKindDisplay kindDisplay = goalKindDisplay(kind);
    m_kindChip->setChip(kindDisplay.label, kindDisplay.icon, std::nullopt);

    const QString parentId = goal.parentGoalId().value_or(QString());
    // The parent is watched anew just when its id changes. Doing so for every goal would clear the
    // link's text each time and make it disappear until the parent was read again.
    if (parentId != m_watchedParentId) {
        m_watchedParentId = parentId;
        m_parentWatch = Subscription();
        m_parentText.clear();
        if (!parentId.isEmpty())
            m_parentWatch =
                watch(m_container, goalDetailProvider(parentId), this, [this](const std::optional<Goal>& parent) {
                    // A parent that cannot be found clears the text and hides the block, so no
                    // empty link is left to press.
                    m_parentText = parent ? QStringLiteral("Part of ") + parent->title() : QString();
                    m_parentLink->setAccessibleName(m_parentText);
                    m_parentBlock->setVisible(parent.has_value());
                    m_parentLink->update();
                });
    }
    // Covers the time before the parent is known, when the text is still empty, and keeps a known
    // parent on show when the goal itself changes.
    m_parentBlock->setVisible(!m_parentText.isEmpty());

    const bool panel = kind != QLatin1String("binary");
    // The panel is made when first needed and then kept. Once made, it receives the goal even
    // while a "binary" kind hides it, so it is up to date if the kind changes back.
    if (panel && !m_panel) {
        m_panel = new GoalProgressPanel(m_container, goal);
        m_panel->setObjectName(QStringLiteral("goalProgressPanel"));
        auto* layout = m_panelBlock->layout();
        delete layout->takeAt(0)->widget();
        layout->addWidget(m_panel);
    } else if (m_panel) {
        m_panel->setGoal(goal);
    }
    m_panelBlock->setVisible(panel);

    const bool log = hasLogKind(kind);
    // Handled like the panel above: made once, then kept informed even while hidden.
    if (log && !m_log) {
        m_log = new GoalProgressLog(m_container, goal, this);
        auto* layout = m_logBlock->layout();
        delete layout->takeAt(0)->widget();
        layout->addWidget(m_log);
    } else if (m_log) {
        m_log->setGoal(goal);
    }
    m_logBlock->setVisible(log);

    // A deadline goal has the row even without a date, so that one can be set there. The other
    // kinds show it once they have a date.
    const bool dateRow = kind == QLatin1String("deadline") || goal.targetDate();
    m_dateBlock->setVisible(dateRow);
    m_dateRow->setAccessibleName(goal.targetDate() ? QStringLiteral("Target date: ") + targetDateText()
                                                   : QStringLiteral("Set a target date"));
    m_dateRow->update();

    // The dates section: "Created" always, then the start and the completion when they exist.
    while (QLayoutItem* item = m_dates->takeAt(0)) {
        // The spacing added below has no widget. Deleting null does nothing, so one loop clears
        // the divider, the spacing and the rows alike.
        delete item->widget();
        delete item;
    }
    // A plain copy of the rows' text, returned by dateRows(). It is cleared with the widgets so
    // that the two stay in step.
    m_dateRows.clear();
    auto* divider = new QWidget;
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette palette = divider->palette();
    palette.setColor(QPalette::Window, colors.border);
    divider->setPalette(palette);
    m_dates->addWidget(divider);
    m_dates->addSpacing(16);
    const TimezoneService& zone = *m_container.read(timezoneServiceProvider);
    // Holds the zone by reference, which is fine as the lambda is used within this call alone.
    const auto addDate = [this, &zone](const QString& label, const DateTime& when) {
        const QString text = goalShortDay(when, zone);
        m_dateRows << label.toUpper() + QLatin1Char(' ') + text;
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 4, 0, 4);
        layout->setSpacing(0);
        auto* name = new GoalTextLine(
            label.toUpper(), TextStyle::make(10, 700, 0.16), [](const AppColors& c) { return c.textTertiary; }, row);
        // A fixed width for the names lines up the dates in all rows.
        name->setFixedWidth(90);
        layout->addWidget(name, 0, Qt::AlignVCenter);
        layout->addWidget(new GoalTextLine(
                              text, TextStyle::make(12, 400), [](const AppColors& c) { return c.textSecondary; }, row),
                          1, Qt::AlignVCenter);
        m_dates->addWidget(row);
    };
    addDate(QStringLiteral("Created"), goal.createdAt());
    if (goal.startDate())
        addDate(QStringLiteral("Start date"), *goal.startDate());
    if (goal.completedAt())
        addDate(QStringLiteral("Completed"), *goal.completedAt());

    m_action->setAccessibleName(isCompletedGoal(goal) ? QStringLiteral("Achieved · Mark active again")
                                                      : QStringLiteral("Mark as achieved"));
    m_action->update();
}

// Asks isHidden(), not isVisible(), because isVisible() is also false while a parent is not shown.
// The answer thus follows what applyGoal() chose, even before the page is on screen. Unknown names
// give false.
bool GoalDetailScreen::showsSection(const QString& name) const {
    if (name == QLatin1String("cover"))
        return !m_coverBlock->isHidden();
    if (name == QLatin1String("parent"))
        return !m_parentBlock->isHidden();
    if (name == QLatin1String("progress"))
        return m_panel && !m_panelBlock->isHidden();
    if (name == QLatin1String("log"))
        return m_log && !m_logBlock->isHidden();
    if (name == QLatin1String("targetDate"))
        return !m_dateBlock->isHidden();
    return false;
}

QString GoalDetailScreen::targetDateText() const {
    const std::optional<Date> day = goalTargetDay(m_goal);
    if (!day)
        return QStringLiteral("Set a target date");
    return formatShortDate(DateTime::localMidnight(*day));
}

QString GoalDetailScreen::parentLinkText() const {
    return m_parentBlock->isHidden() ? QString() : m_parentText;
}

QStringList GoalDetailScreen::dateRows() const {
    return m_dateRows;
}

// Uses the same test as the status sheet and returns the labels in the sheet's order. The list can
// hold two labels, or none for a status that is not in the table.
QStringList GoalDetailScreen::checkedStatusRows() const {
    QStringList rows;
    for (const GoalStatusRow& row : kGoalStatusRows)
        if (goalStatusRowChecked(m_goal, QString::fromLatin1(row.value)))
            rows << QString::fromLatin1(row.label);
    return rows;
}

void GoalDetailScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), AppColors::of(this).background);
}

// Done when the page is shown, as the constructor may run before the page sits under an overlay
// host; without a host nothing is set. The widget handed over is the action's parent, the whole
// bar with its margins.
void GoalDetailScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // "Milestone achieved" and the other toasts of this page sit above its action, not over it.
    if (OverlayHost* host = OverlayHost::of(this); host && m_action)
        host->toastLayer()->keepClearOf(m_action->parentWidget());
}

void GoalDetailScreen::mousePressEvent(QMouseEvent* event) {
    // The reason passed here reaches the field that loses the focus, and GoalInlineTextField saves
    // for the mouse reason alone. With another reason, a press beside the field would no longer
    // save it.
    setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(event);
}

// ---- edits ---------------------------------------------------------------------------------------

void GoalDetailScreen::sendUpdate(UpdateGoalRequest request) {
    // The action holds the mutations, the id and the request by value, so it does not read the
    // screen's members when it runs. m_goal is left as it is; the page shows the change when the
    // goal comes back.
    std::shared_ptr<GoalMutations> mutations = goalDetailMutationsOf(m_container);
    const QString id = m_goal.id();
    std::function<QCoro::Task<>()> action = [mutations, id, request] {
        return goalDetailUpdate(mutations, id, request);
    };
    detach(runWithErrorToast(this, std::move(action)), kGoalDetailTag);
}

// An empty title is not sent, and the goal keeps its old one. Blanks at the ends do not count:
// with the title "Run", the text "  Run  " is trimmed to "Run" and sends nothing. The comparison
// also keeps a tap beside an unchanged field from sending a request.
void GoalDetailScreen::saveTitle() {
    const QString title = m_title->text().trimmed();
    if (title.isEmpty() || title == m_goal.title())
        return;
    sendUpdate(UpdateGoalRequest({.title = title}));
}

void GoalDetailScreen::saveDescription() {
    // Both sides are trimmed, so a stored description with blanks at its ends does not count as an
    // edit. A missing one equals an empty field.
    const QString description = m_description->text().trimmed();
    if (description == m_goal.description().value_or(QString()).trimmed())
        return;
    // An emptied description goes as "", which clears it (no text would leave it as it was).
    sendUpdate(UpdateGoalRequest({.description = description}));
}

void GoalDetailScreen::pickKind(const QString& goalType) {
    // Picking the current kind again gives neither feedback nor a request.
    if (goalType == m_goal.goalType())
        return;
    selectionFeedback();
    sendUpdate(UpdateGoalRequest({.goalType = goalType}));
}

// Three ways lead on from here: "completed" goes through complete(), a completed goal is reopened
// first, and the rest is a plain update. The completion test must come before the comparison with
// the current status, since a completed goal may still carry "active" as its text. Picking
// "Active" then has to reopen it, and the comparison would have dropped the pick.
void GoalDetailScreen::pickStatus(const QString& status) {
    if (status == QLatin1String("completed")) {
        if (!isCompletedGoal(m_goal))
            complete();
        return;
    }
    if (isCompletedGoal(m_goal)) {
        selectionFeedback();
        std::shared_ptr<GoalMutations> mutations = goalDetailMutationsOf(m_container);
        const QString id = m_goal.id();
        // Reopening and setting the status run as one task, so the second request starts after the
        // first has finished, and both are under the same error toast.
        std::function<QCoro::Task<>()> action = [mutations, id, status] {
            return goalDetailReopenThenStatus(mutations, id, status);
        };
        detach(runWithErrorToast(this, std::move(action)), kGoalDetailTag);
        return;
    }
    if (status == m_goal.status())
        return;
    selectionFeedback();
    sendUpdate(UpdateGoalRequest({.status = status}));
}

void GoalDetailScreen::complete() {
    // Completion has its own helper with the celebration and is not sent as a status through
    // sendUpdate(). Both the action button and the status sheet end up here.
    detach(completeGoalWithCelebration(m_container, m_goal), kGoalDetailTag);
}

// Sets no status of its own: the goal takes whatever status uncompleteGoal() gives it.
// pickStatus() uses the longer way because there a certain status was asked for.
void GoalDetailScreen::reopen() {
    selectionFeedback();
    std::shared_ptr<GoalMutations> mutations = goalDetailMutationsOf(m_container);
    const QString id = m_goal.id();
    std::function<QCoro::Task<>()> action = [mutations, id] { return goalDetailReopen(mutations, id); };
    detach(runWithErrorToast(this, std::move(action)), kGoalDetailTag);
}

void GoalDetailScreen::addSubgoal() {
    // The new sub-goal reaches the section through the goal list; the dialog's answer is not needed here.
    detach(showCreateGoalDialog(m_container, this, m_goal.id()), kGoalDetailTag);
}

// The values must match those in goalDetailMenuEntries(); an unknown one is ignored without
// notice.
void GoalDetailScreen::runMenuChoice(const QString& value) {
    if (value == QLatin1String("edit_target"))
        editTarget();
    else if (value == QLatin1String("set_date"))
        pickTargetDate();
    else if (value == QLatin1String("cover_image"))
        editCoverImage();
    else if (value == QLatin1String("delete"))
        deleteGoal();
}

void GoalDetailScreen::openMenu() {
    // The menu's point lies at the button's lower edge, 220 px left of its right edge. For the 40
    // px button that is x = -180, so the menu opens towards the page and not past its side.
    const QPoint at = m_more->mapToGlobal(QPoint(m_more->width() - 220, m_more->height()));
    showContextMenuAt(this, at, goalDetailMenuEntries(m_goal), [this](std::optional<QString> value) {
        if (value)
            runMenuChoice(*value);
    });
}

void GoalDetailScreen::editTarget() {
    showEditTargetDialog(this, m_goal, [this](std::optional<GoalTargetAnswer> answer) {
        if (!answer)
            return;
        // m_goal is read when the answer arrives, not when the dialog opened, so the request is
        // built against the goal as it is by then. If no request comes out of it, nothing is sent.
        if (std::optional<UpdateGoalRequest> request = goalTargetUpdate(m_goal, answer->value, answer->unit))
            sendUpdate(std::move(*request));
    });
}

void GoalDetailScreen::pickTargetDate() {
    const Clock& clock = *m_container.read(goalClockProvider);
    const Date today = goalToday(clock, *m_container.read(timezoneServiceProvider));
    Overlay* overlay = DatePickerDialog::show(this, goalTargetDateRequest(m_goal, today), clock);
    if (!overlay)
        return;
    // The connection has the screen as its context, so Qt drops it if the screen is destroyed
    // while the picker is open.
    connect(overlay, &Overlay::finished, this, [this](const QVariant& result, bool dismissed) {
        // A picker closed without a date yields no day and leaves the goal alone. A chosen day is
        // sent as its local midnight, as the request takes a DateTime.
        if (const std::optional<Date> day = DatePickerDialog::chosenDate(result, dismissed))
            sendUpdate(UpdateGoalRequest({.targetDate = DateTime::localMidnight(*day)}));
    });
}

void GoalDetailScreen::editCoverImage() {
    showCoverImageDialog(this, m_goal, [this](std::optional<QString> text) {
        // No text means that the dialog gave no answer. An empty text is an answer and is passed
        // on.
        if (text)
            sendUpdate(goalCoverUpdate(*text));
    });
}

void GoalDetailScreen::deleteGoal() {
    showDeleteGoalDialog(this, [this](bool confirmed) {
        if (!confirmed)
            return;
        // The goal leaves the list at once and the page closes; the toast's Undo brings the same goal back.
        if (deleteGoalShowingUndo(m_container, m_goal))
            closePage();
    });
}

// With an earlier page the navigator goes back to it. A goal page that was opened first has
// nothing beneath it, so it moves on to the goal list instead.
void GoalDetailScreen::closePage() {
    if (!m_navigator)
        return;
    if (m_navigator->canPop())
        m_navigator->pop();
    else
        m_navigator->go(QStringLiteral("/goals"));
}

// ---- pickers -------------------------------------------------------------------------------------

Overlay* GoalDetailScreen::showPickerSheet(const QString& header, QList<std::function<QWidget*(QWidget*)>> rows) {
    auto* sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("goalPickerSheet"));
    sheet->setAccessibleName(header);
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(0, 16, 0, 8);
    column->setSpacing(0);
    auto* title = new GoalTextLine(
        header, TextStyle::make(14, 600), [](const AppColors& c) { return c.textPrimary; }, sheet);
    auto* titleBox = new QWidget(sheet);
    auto* titleLayout = new QVBoxLayout(titleBox);
    titleLayout->setContentsMargins(20, 0, 20, 8);
    titleLayout->addWidget(title);
    column->addWidget(titleBox);
    for (const auto& make : rows)
        column->addWidget(make(sheet));
    return OverlayHost::of(this)->showBottomSheet(sheet);
}

void GoalDetailScreen::openStatusPicker() {
    // The rows must be able to close an overlay that does not exist until showPickerSheet()
    // returns. They share this holder, which is empty at first and filled on the last line; the
    // QPointer inside turns null if the overlay is destroyed.
    auto overlay = std::make_shared<QPointer<Overlay>>();
    // The press comes later and may find the screen gone, so the handler goes through this guarded
    // pointer.
    QPointer<GoalDetailScreen> self(this);
    QList<std::function<QWidget*(QWidget*)>> rows;
    for (const GoalStatusRow& entry : kGoalStatusRows) {
        const QString value = QString::fromLatin1(entry.value);
        const QString label = QString::fromLatin1(entry.label);
        const bool checked = goalStatusRowChecked(m_goal, value);
        // The bare `this` is used for the colour alone, while the row is being built inside
        // showPickerSheet(). The press handler captures `self` instead, and the two must not be
        // swapped.
        rows << [this, self, overlay, value, label, checked](QWidget* sheet) -> QWidget* {
            const QColor color = goalStatusRowColor(value, AppColors::of(this));
            return goalPickerRow(
                label,
                [color](QPainter& p, const QRectF& box) {
                    p.setPen(Qt::NoPen);
                    p.setBrush(color);
                    // A dot 10 px across in the middle of the 20 px lead box.
                    p.drawEllipse(QRectF(box.center().x() - 5, box.center().y() - 5, 10, 10));
                },
                checked ? std::optional<QColor>(color) : std::nullopt,
                [self, overlay, value] {
                    // The sheet is closed before the pick is handled, so a celebration or a toast
                    // that follows does not meet an open sheet.
                    if (*overlay)
                        (*overlay)->close();
                    if (self)
                        self->pickStatus(value);
                },
                sheet);
        };
    }
    *overlay = showPickerSheet(QStringLiteral("Status"), rows);
}

// Built like the status sheet, with the same holder and guarded pointer. The check compares the
// type alone, so at most one row has it.
void GoalDetailScreen::openKindPicker() {
    auto overlay = std::make_shared<QPointer<Overlay>>();
    QPointer<GoalDetailScreen> self(this);
    QList<std::function<QWidget*(QWidget*)>> rows;
    for (const char* kind : kGoalKinds) {
        const QString value = QString::fromLatin1(kind);
        const GoalKindDisplay display = goalKindDisplay(value);
        const bool checked = m_goal.goalType() == value;
        rows << [this, self, overlay, value, display, checked](QWidget* sheet) -> QWidget* {
            const QColor secondary = AppColors::of(this).textSecondary;
            return goalPickerRow(
                display.label,
                [display, secondary](QPainter& p, const QRectF& box) {
                    IconPainter::paint(p, box, display.icon, 20, secondary);
                },
                checked ? std::optional<QColor>(kGoalDetailAccent) : std::nullopt,
                [self, overlay, value] {
                    if (*overlay)
                        (*overlay)->close();
                    if (self)
                        self->pickKind(value);
                },
                sheet);
        };
    }
    *overlay = showPickerSheet(QStringLiteral("Goal type"), rows);
}

// ---- the page ------------------------------------------------------------------------------------

GoalDetailPage::GoalDetailPage(ProviderContainer& container, RouteNavigator* navigator, QString goalId, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_navigator(navigator)
    , m_goalId(std::move(goalId))
    , m_root(new QVBoxLayout(this)) {
    // The layout is set up before the two watches, since both call rebuild(), which adds its body
    // to that layout.
    setObjectName(QStringLiteral("goalDetailPage"));
    m_root->setContentsMargins(0, 0, 0, 0);
    m_root->setSpacing(0);
    // The callbacks ignore the value they are given: rebuild() reads both providers itself, so the
    // outcome is the same whichever of them changed.
    m_pendingWatch = watch(m_container, pendingDeleteIdsProvider, this, [this](const auto&) { rebuild(); });
    m_goalWatch = watch(m_container, goalDetailFallbackProvider(m_goalId), this, [this](const auto&) { rebuild(); });
}

void GoalDetailPage::rebuild() {
    // The goal deleted from its own page: a blank page until the page closes.
    if (m_container.read(pendingDeleteIdsProvider).contains(m_goalId)) {
        // Tested before the goal is looked at, so it wins even while the goal can still be read.
        // If the delete is undone, the id leaves the set and rebuild() makes a new screen.
        showState(State::pendingDelete);
        return;
    }
    // There are two layers: the AsyncValue may have no value yet, and a value that is there may
    // hold no goal, which means not found. Hence the double dereference below.
    const AsyncValue<std::optional<Goal>> value = m_container.read(goalDetailFallbackProvider(m_goalId));
    // A value that is still loading is passed over, so an old "not found" is not shown again while
    // a reload runs.
    if (const std::optional<Goal>* found = value.valuePtr(); found && !value.isLoading()) {
        if (!*found) {
            showState(State::notFound);
            return;
        }
        // An existing screen is kept and given the new goal, which preserves the scroll position,
        // the focus and text not yet saved. An equal goal is skipped, as setGoal() would rebuild
        // the dates for nothing.
        if (m_screen && m_state == State::goal) {
            if (!(m_screen->goal() == **found))
                m_screen->setGoal(**found);
            return;
        }
        // Must come before the new screen is stored, because dropBody() sets both m_body and
        // m_screen to null.
        dropBody();
        m_state = State::goal;
        m_screen = new GoalDetailScreen(m_container, m_navigator, **found, this);
        m_body = m_screen.data();
        m_root->addWidget(m_screen);
        m_screen->show();
        return;
    }
    if (const std::optional<Goal>* kept = value.valuePtr(); kept && *kept && m_screen && m_state == State::goal)
        return; // a reload keeps the goal shown
    // Reached with no value, or while loading with no screen to keep: an error shows its view, and
    // the rest counts as loading.
    showState(value.hasError() ? State::error : State::loading);
}

void GoalDetailPage::dropBody() {
    // Later, not now: the change may come from inside the screen's own handler (its delete).
    if (m_body) {
        // Hidden at once, so the old body does not show beside the new one until the event loop
        // deletes it.
        m_body->hide();
        m_body->deleteLater();
    }
    m_body = nullptr;
    m_screen = nullptr;
}

void GoalDetailPage::showState(State state) {
    // The same state again keeps its body, so a loading spinner does not start over with each
    // notification.
    if (state == m_state && m_body && state != State::goal)
        return;
    dropBody();
    m_state = state;
    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("goalDetailStateBody"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Used by the error and not-found bodies, which would otherwise offer no way back.
    const auto backBar = [this, column, body] {
        auto* bar = new QWidget(body);
        auto* row = new QHBoxLayout(bar);
        row->setContentsMargins(8, 8, 8, 8);
        row->addWidget(new DetailBackButton({}, m_navigator, QStringLiteral("/goals")));
        row->addStretch(1);
        column->addWidget(bar);
    };
    switch (state) {
    case State::loading: {
        auto* title = new GoalTextLine(
            QStringLiteral("Goal"), TextStyle::make(18, 600), [](const AppColors& c) { return c.textPrimary; }, body);
        auto* titleBox = new QWidget(body);
        auto* titleLayout = new QHBoxLayout(titleBox);
        titleLayout->setContentsMargins(20, 16, 20, 8);
        titleLayout->addWidget(title);
        column->addWidget(titleBox);
        column->addWidget(centredLoadingSpinner(), 1);
        break;
    }
    case State::error: {
        backBar();
        // Read afresh, as showState() is given the state but not the value that led to it.
        const std::exception_ptr error = m_container.read(goalDetailFallbackProvider(m_goalId)).error();
        column->addWidget(
            new ErrorStateView(error, [this] { m_container.invalidate(goalDetailFallbackProvider(m_goalId)); }), 1);
        break;
    }
    case State::notFound:
        backBar();
        column->addWidget(new EmptyState({.icon = kGoalNotFoundGlyph,
                                          .title = QStringLiteral("Goal not found"),
                                          .subtitle = QStringLiteral("This goal may have been deleted"),
                                          .iconSize = 64}),
                          1);
        break;
    // A pending delete leaves the body empty, so the page's own background is all that shows.
    // State::goal is listed to complete the switch; rebuild() makes the screen itself and does not
    // come here for it.
    case State::pendingDelete:
    case State::goal:
        break;
    }
    m_body = body;
    m_root->addWidget(body);
    body->show();
}

void GoalDetailPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), AppColors::of(this).background);
}

} // namespace korvella
