/*
 * Shows one memory of the history as a card and passes its rating, removal and expansion on to
 * others. bind() takes the memory in and either does nothing, updates the rating alone or has
 * rebuild() make new content. Opening the further items runs two animations side by side, one for
 * the chevron and one for the area's height, and both follow the flag that flipExpanded() turns.
 * Changes of height go through historyCardResized(), which clears the cached layout sizes up to
 * the card before the list measures the row. Ratings run as coroutines that may outlast the card,
 * so they hold a guarded pointer to it and their own copy of the memory's id.
 */
#include "features/memories/memory_history_card.h"

#include "core/async/cancelled_error.h"
#include "core/state/provider_container.h"
#include "data/models/enum_traits.h"
#include "features/memories/memory_card_elements.h"
#include "features/memories/memory_feedback_control.h"
#include "features/memories/memory_providers.h"
#include "shared/components/animation/animation_controller.h"
#include "shared/components/animation/curves.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/list/virtual_list_view.h"
#include "shared/components/overlay/toast_channel.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/feature_events.h"
#include "shared/utils/motion_settings.h"
#include "shared/utils/text_painting.h"

#include <QBoxLayout>
#include <QPainter>

#include <cmath>

namespace korvella {
namespace {

constexpr char32_t kMoreChevronGlyph = 63264;
constexpr char32_t kRemoveFromHistoryGlyph = 63126;
// Shared by the chevron and the area, so that both finish together.
constexpr auto kMoreDuration = std::chrono::milliseconds(200);
const TextStyle kMoreToggleStyle = TextStyle::make(13, 600, 0, 1.3);
constexpr int kHistoryCardPadding = 16;

// Called whenever a part of a card changes its height, so the list measures the row again.
void historyCardResized(QWidget* part) {
    // The layouts up to the card measure again now, not at their next layout request.
    for (QWidget* w = part; w; w = w->parentWidget()) {
        if (QLayout* layout = w->layout())
            layout->invalidate();
        w->updateGeometry();
        // The walk ends at the card; the list above it is told by the call below.
        if (qobject_cast<MemoryHistoryCard*>(w))
            break;
    }
    VirtualListView::rowSizeChanged(part);
}

// A string_view need not end in a null character, so its length is passed along. The characters
// are copied into the result.
QString historyTierWire(MemoryTier tier) {
    const std::string_view wire = toWire(tier);
    return QString::fromLatin1(wire.data(), qsizetype(wire.size()));
}

// The guarded pointer turns null once the card is destroyed, which can happen while the request
// runs. A card that is gone or hidden shows no toast.
void toastRatingFailed(const QPointer<MemoryHistoryCard>& card, ProviderContainer* container) {
    if (card && card->isVisible())
        showErrorToast(*container, QStringLiteral("Couldn't save that. Try again."));
}

// A rating from a card changes the history and today's memory at once; a refusal puts the rating back there and
// is shown here, going no further.
QCoro::Task<> rateFromHistoryCard(QPointer<MemoryHistoryCard> card, ProviderContainer* container, QString memoryId,
                                  MemoryFeedbackValue value, std::optional<MemoryFeedbackReason> reason) {
    MemoryActionsNotifier& actions = container->read(memoryActionsProvider.notifier());
    // Keeps the notifier alive until this coroutine ends, even if its provider lets go of it
    // during the co_await.
    auto self = actions.shared_from_this();
    try {
        // A reason goes along only with a value other than positive.
        auto rating =
            actions.setFeedback(memoryId, value, value == MemoryFeedbackValue::positive ? std::nullopt : reason);
        co_await rating;
    } catch (const CancelledError&) {
        // A cancelled request is no failed rating: it goes on to the caller without a toast.
        throw;
    } catch (...) {
        toastRatingFailed(card, container);
    }
}

// Takes its arguments by value because the coroutine frame needs them after the first suspension,
// when the caller's own may be gone. Failures end here in the same toast as for a rating.
QCoro::Task<> unrateFromHistoryCard(QPointer<MemoryHistoryCard> card, ProviderContainer* container, QString memoryId) {
    MemoryActionsNotifier& actions = container->read(memoryActionsProvider.notifier());
    auto self = actions.shared_from_this();
    try {
        auto clearing = actions.clearFeedback(memoryId);
        co_await clearing;
    } catch (const CancelledError&) {
        throw;
    } catch (...) {
        toastRatingFailed(card, container);
    }
}

} // namespace

// ---- MoreFromThisDayToggle ------------------------------------------------------------------------------

MoreFromThisDayToggle::MoreFromThisDayToggle(qsizetype count, bool expanded, std::function<void()> onToggle,
                                             QWidget* parent)
    : PressableControl(
          [onToggle = std::move(onToggle)] {
              selectionFeedback();
              // The feedback above comes first and does not depend on a handler being set.
              if (onToggle)
                  onToggle();
          },
          parent)
    , m_count(count)
    , m_expanded(expanded)
    , m_turn(new AnimationController(this, kMoreDuration, std::nullopt, expanded ? 1.0 : 0.0)) {
    setObjectName(QStringLiteral("moreFromThisDay"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(text());
    // A step of the animation only needs a repaint: the chevron turns inside its own square and
    // the control keeps its size.
    connect(m_turn, &AnimationController::valueChanged, this, [this] { update(); });
}

// Source of the painted label, the measured width and the accessible name, so the three agree.
QString MoreFromThisDayToggle::text() const {
    return m_expanded ? QStringLiteral("Show less")
                      : QStringLiteral("More from this day (") + QString::number(m_count) + QLatin1Char(')');
}

void MoreFromThisDayToggle::setExpanded(bool expanded, bool animate) {
    // The two labels differ in width, so a real change of the flag also needs a new accessible
    // name and a new layout.
    if (m_expanded != expanded) {
        m_expanded = expanded;
        setAccessibleName(text());
        updateGeometry();
    }
    // With animations off the value jumps straight to its end, so the chevron is in place at the
    // next paint.
    if (animate && !animationsDisabledOf(this))
        m_turn->animateTo(expanded ? 1.0 : 0.0);
    else
        m_turn->setValue(expanded ? 1.0 : 0.0);
    // The label changes at once, so the repaint does not wait for the controller's signal.
    update();
}

double MoreFromThisDayToggle::turn() const {
    // The curve shapes the controller's 0 to 1 before scaling: a value of 1 gives -0.5, which
    // paintEvent() turns into -180 degrees.
    return -0.5 * Curves::easeInOut()(m_turn->value());
}

QSize MoreFromThisDayToggle::sizeHint() const {
    const QFontMetricsF metrics(kMoreToggleStyle.font());
    // Adds the gap of 4, the chevron of 16 and 8 to spare. A label 120 wide asks for 148;
    // paintEvent() then has 124 for the text, uses 121 and puts the chevron at 125 to 141.
    return {int(std::ceil(metrics.horizontalAdvance(text()))) + 4 + 16 + 8, 32};
}

QSize MoreFromThisDayToggle::minimumSizeHint() const {
    // Lets a narrow card squeeze the control: at 80 wide the text gets at most 56 and the chevron
    // still fits, at 60 to 76.
    return {80, 32};
}

void MoreFromThisDayToggle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const QString label = text();
    const double textWidth = QFontMetricsF(kMoreToggleStyle.font()).horizontalAdvance(label);
    // Below a width of 24 the difference would be negative, so the text gets no room instead of a
    // rectangle of negative width.
    const double available = std::max(0.0, width() - 24.0);
    // The extra unit leaves room for rounding, so a label that fits is not cut short.
    const double shown = std::min(textWidth + 1, available);
    paintOneLine(p, QRectF(0, 0, shown, height()), kMoreToggleStyle, label, colors.textSecondary);
    const QRectF chevron(shown + 4, (height() - 16) / 2.0, 16, 16);
    p.save();
    // Rotation works around the painter's origin, so the origin moves to the chevron's centre
    // first and back afterwards. Without both moves the chevron would swing around the control's
    // corner.
    p.translate(chevron.center());
    p.rotate(360.0 * turn());
    p.translate(-chevron.center());
    IconPainter::paint(p, chevron, kMoreChevronGlyph, 16, colors.textSecondary);
    // Undoes the rotation, so the focus ring is drawn straight.
    p.restore();
    if (keyboardFocus()) {
        // The ring's inset of 0.75 is half the pen's width, which keeps the whole stroke inside
        // the widget.
        p.setPen(QPen(colors.borderStrong, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 6, 6);
    }
}

// ---- MoreFromThisDayArea --------------------------------------------------------------------------------

MoreFromThisDayArea::MoreFromThisDayArea(QWidget* content, bool expanded, QWidget* parent)
    : QWidget(parent)
    , m_content(content)
    , m_expanded(expanded)
    , m_open(new AnimationController(this, kMoreDuration, std::nullopt, expanded ? 1.0 : 0.0)) {
    setObjectName(QStringLiteral("moreFromThisDayItems"));
    // The area becomes the content's owner. setParent() hides a widget, so the visibility is set
    // after it; done before, the content could show up as a window of its own.
    m_content->setParent(this);
    m_content->setVisible(expanded);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The height follows from the width, as the items may wrap, so the layout has to ask
    // heightForWidth().
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(m_open, &AnimationController::valueChanged, this, [this] { opennessChanged(); });
}

void MoreFromThisDayArea::setExpanded(bool expanded, bool animate) {
    m_expanded = expanded;
    // Content is shown before the opening starts, so there is something to uncover. On collapse it
    // stays until opennessChanged() finds the area closed.
    if (expanded)
        m_content->setVisible(true);
    if (animate && !animationsDisabledOf(this))
        m_open->animateTo(expanded ? 1.0 : 0.0);
    else
        m_open->setValue(expanded ? 1.0 : 0.0);
    // Called directly as well, so the hiding and measuring also happen when the controller's value
    // stays as it was.
    opennessChanged();
}

double MoreFromThisDayArea::openness() const {
    return Curves::easeInOut()(m_open->value());
}

// The content's full height scaled by the openness: 120 at an openness of 0.5 gives 60.
int MoreFromThisDayArea::heightForWidth(int width) const {
    const int natural =
        m_content->hasHeightForWidth() ? m_content->heightForWidth(width) : m_content->sizeHint().height();
    return int(std::lround(natural * openness()));
}

QSize MoreFromThisDayArea::sizeHint() const {
    // Before the first layout the area has no width, so the content's preferred width is used.
    return {m_content->sizeHint().width(), heightForWidth(width() > 0 ? width() : m_content->sizeHint().width())};
}

QSize MoreFromThisDayArea::minimumSizeHint() const {
    return {0, 0};
}

void MoreFromThisDayArea::resizeEvent(QResizeEvent*) {
    const int natural =
        m_content->hasHeightForWidth() ? m_content->heightForWidth(width()) : m_content->sizeHint().height();
    // The content keeps its full height whatever the openness. The area clips it, so opening
    // uncovers the items from the top instead of squashing them.
    m_content->setGeometry(0, 0, width(), natural);
}

void MoreFromThisDayArea::opennessChanged() {
    // Both conditions are needed: at the start of an expansion the value is still 0, and hiding
    // then would undo what setExpanded() just showed.
    if (!m_expanded && m_open->value() <= 0)
        m_content->setVisible(false);
    historyCardResized(this);
}

// ---- MemoryHistoryCard ----------------------------------------------------------------------------------

MemoryHistoryCard::MemoryHistoryCard(ProviderContainer& container, RouteNavigator* navigator, Callbacks callbacks,
                                     QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_navigator(navigator)
    , m_callbacks(std::move(callbacks))
    , m_memory(Memory::Fields{})
    , m_column(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("memoryHistoryCard"));
    m_column->setContentsMargins(kHistoryCardPadding, 12, kHistoryCardPadding, 8);
    m_column->setSpacing(0);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void MemoryHistoryCard::bind(const Memory& memory, bool expanded) {
    // m_bound tells the empty memory from the constructor apart from a bound one, so the first
    // call gets through to rebuild().
    if (m_bound && memory == m_memory && expanded == m_expanded)
        return;
    // Only the rating changed: the control shows it and keeps its focus and its running action.
    if (m_bound && m_feedback && expanded == m_expanded && memory.id() == m_memory.id() &&
        memory.copyWith({.feedback = cleared}) == m_memory.copyWith({.feedback = cleared})) {
        // The ratings were cleared in both copies before comparing, so a memory that differs in
        // anything else, such as its tier, goes on to rebuild().
        m_memory = memory;
        m_feedback->setFeedback(memory.feedback());
        return;
    }
    m_bound = true;
    m_memory = memory;
    m_expanded = expanded;
    rebuild();
}

int MemoryHistoryCard::heightForWidth(int width) const {
    // The column's margins are part of the answer: content 300 high makes a card of 320, with 12
    // above and 8 below.
    return m_column->heightForWidth(width);
}

QSize MemoryHistoryCard::sizeHint() const {
    // 400 stands in for the width until the card gets its first size.
    const int w = width() > 0 ? width() : 400;
    return {w, heightForWidth(w)};
}

void MemoryHistoryCard::removeFromHistory() {
    selectionFeedback();
    // The card itself stays as it is; taking the memory out of the list is left to the owner's
    // callback.
    if (m_callbacks.remove)
        m_callbacks.remove(m_memory);
}

void MemoryHistoryCard::flipExpanded() {
    m_expanded = !m_expanded;
    if (m_toggle)
        m_toggle->setExpanded(m_expanded, true);
    if (m_more)
        m_more->setExpanded(m_expanded, true);
    // The owner is told last. If it answers with bind() and the new flag, m_expanded already
    // matches, so bind() returns early and the running animations survive.
    if (m_callbacks.expandedChanged)
        m_callbacks.expandedChanged(m_memory.id(), m_expanded);
}

// Replaces the whole content with widgets made from m_memory and m_expanded. Pointers got earlier
// from toggle(), moreArea(), menu(), feedbackControl() or content() must not be used after this.
void MemoryHistoryCard::rebuild() {
    if (m_content) {
        m_column->removeWidget(m_content);
        // Deletion waits for the event loop, since this may be running inside a handler of one of
        // the old widgets. Hiding now keeps old and new content from showing together until then.
        m_content->hide();
        m_content->deleteLater();
    }
    // These point into the old content. The toggle and the area stay null for a memory without
    // further items, which is why flipExpanded() checks them.
    m_toggle = nullptr;
    m_more = nullptr;
    m_menu = nullptr;
    m_feedback = nullptr;
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("memoryHistoryCardContent"));
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    const Memory memory = m_memory;
    QPointer<MemoryHistoryCard> self(this);
    QList<MemoryMenuItem> menuItems;
    menuItems << MemoryMenuItem{kRemoveFromHistoryGlyph, QStringLiteral("Remove from history"), [self] {
                                    if (self)
                                        self->removeFromHistory();
                                }};
    m_menu = new MemoryMenuButton(menuItems);
    column->addWidget(new MemoryCardHeader(memory, m_menu));
    column->addSpacing(8);
    column->addWidget(new MemoryHeadline(memory, MemoryHeadline::kCardHeadlineSize));
    column->addSpacing(12);
    // The handler below holds its own copy of this text, so it depends on neither the card nor the
    // memory.
    const QString tier = historyTierWire(memory.tier());
    const auto opened = [tier](const MemorySourceItem& item) {
        trackFeatureEvent(QStringLiteral("memory_source_opened"),
                          {{QStringLiteral("entity_type"), item.entityType()}, {QStringLiteral("tier"), tier}});
    };
    column->addWidget(
        new MemorySourceRow(m_container, m_navigator, memory.hero(), {.emphasized = true, .showDate = true}, opened));

    if (!memory.more().isEmpty()) {
        column->addSpacing(8);
        // A plain `this` will do here: the toggle is inside the card and cannot outlive it.
        m_toggle = new MoreFromThisDayToggle(
            memory.more().size(), m_expanded, [this] { flipExpanded(); }, m_content);
        column->addWidget(m_toggle, 0, Qt::AlignLeading);
        auto* items = new QWidget;
        auto* itemsColumn = new QVBoxLayout(items);
        itemsColumn->setContentsMargins(0, 4, 0, 0);
        itemsColumn->setSpacing(6);
        for (const MemorySourceItem& item : memory.more())
            itemsColumn->addWidget(
                new MemorySourceRow(m_container, m_navigator, item, {.emphasized = false, .showDate = true}, opened));
        m_more = new MoreFromThisDayArea(items, m_expanded, m_content);
        column->addWidget(m_more);
    }

    column->addSpacing(8);
    // The callbacks carry the container's address and a copy of the id instead of reading the
    // card's members, so a rating that is still running when the card goes does not touch it. The
    // container itself has to outlive such a rating.
    ProviderContainer* container = &m_container;
    const QString id = memory.id();
    m_feedback = new MemoryFeedbackControl(
        memory.feedback(),
        [self, container, id](MemoryFeedbackValue value, std::optional<MemoryFeedbackReason> reason) {
            return rateFromHistoryCard(self, container, id, value, reason);
        },
        [self, container, id] { return unrateFromHistoryCard(self, container, id); });
    column->addWidget(m_feedback, 0, Qt::AlignLeading);
    m_column->addWidget(m_content);
    // New content may be taller or shorter than the old, so the list has to measure the row again.
    historyCardResized(this);
}

void MemoryHistoryCard::paintEvent(QPaintEvent*) {
    // The panel is drawn once per size and colours: a list scrolling under the wheel repaints every card each step,
    // and filling a large rounded shape costs far more than copying it.
    const AppColors& colors = AppColors::of(this);
    const qreal ratio = devicePixelRatioF();
    if (m_panel.isNull() || m_panel.deviceIndependentSize() != QSizeF(size()) || m_panelRatio != ratio ||
        m_panelFill != colors.surface || m_panelBorder != colors.border) {
        // Sized in device pixels: a card of 400 by 300 at a ratio of 2 gets 800 by 600. With the
        // ratio set before the painter opens, the drawing below still uses the card's own
        // coordinates.
        m_panel = QPixmap(size() * ratio);
        m_panel.setDevicePixelRatio(ratio);
        // A new pixmap starts with undefined pixels, and the corners outside the rounded shape
        // have to stay see-through.
        m_panel.fill(Qt::transparent);
        QPainter panel(&m_panel);
        panel.setRenderHint(QPainter::Antialiasing);
        panel.setPen(QPen(colors.border, 1));
        panel.setBrush(colors.surface);
        // Half a unit of inset puts the border's line, 1 wide, fully inside the pixmap.
        panel.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
        m_panelRatio = ratio;
        m_panelFill = colors.surface;
        m_panelBorder = colors.border;
    }
    QPainter p(this);
    p.drawPixmap(0, 0, m_panel);
}

} // namespace korvella
