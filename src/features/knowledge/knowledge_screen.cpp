/*
 * Builds the knowledge page: a header with a menu, a two-tab bar, and a stack holding the entry
 * list and the review list. The tab controller is the shared state between bar and pages: a tap or
 * arrow key asks it to animate, and its listeners repaint the bar and switch the page. The entry
 * tab listens to the entity and category providers and rebuilds its rows on each change, also
 * applying the search text. Pinning, deleting and clearing run as detached coroutines that hold
 * the view weakly, because the page may close before they finish.
 */
#include "features/knowledge/knowledge_screen.h"

#include "core/async/cancelled_error.h"
#include "core/async/detached.h"
#include "core/state/provider_container.h"
#include "features/knowledge/knowledge_mutations.h"
#include "features/knowledge/knowledge_parts.h"
#include "features/knowledge/knowledge_providers.h"
#include "features/knowledge/knowledge_review.h"
#include "features/knowledge/knowledge_screen_rules.h"
#include "features/knowledge/profile_summary_card.h"
#include "shared/components/accessibility/focus_ring.h"
#include "shared/components/frames/page_header.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/icon/icon_view.h"
#include "shared/components/list/pull_to_refresh.h"
#include "shared/components/list/virtual_list_view.h"
#include "shared/components/menus/context_menu.h"
#include "shared/components/overlay/choice_dialog.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/overlay/toast_channel.h"
#include "shared/components/page_states/empty_state.h"
#include "shared/components/scope/provider_scope.h"
#include "shared/components/search/icon_button.h"
#include "shared/components/search/search_field.h"
#include "shared/components/tabs/tab_controller.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/focus_node.h"
#include "shared/utils/text_controller.h"
#include "shared/utils/text_painting.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace korvella {

namespace {

const QString kKnowledgeScreenTag = QStringLiteral("[KnowledgeScreen]");
constexpr char32_t kKnowledgeTabGlyph = 0xE4EF;
constexpr char32_t kReviewTabGlyph = 0xEF46;
constexpr char32_t kKnowledgeMenuGlyph = 0xE404;
constexpr char32_t kClearAllGlyph = 0xE167;
constexpr char32_t kUnpinnedGlyph = 0xEEE0;
constexpr char32_t kPinnedGlyph = 0xE4F4;
constexpr char32_t kDeleteEntryGlyph = 0xE1BB;
constexpr char32_t kMentionsGlyph = 0xF0314;
constexpr char32_t kKnowledgeEmptyGlyph = 0xE4EF;
constexpr char32_t kClearWarningGlyph = 0xF4AE;

// These sizes feed geometryFor and the button placement. The header is as tall as a card button,
// so the pin and delete buttons fill its height exactly; change those two values together.
constexpr int kCardSideInset = 16;
constexpr int kCardVerticalInset = 6;
constexpr int kCardPadding = 16;
constexpr int kCardHeaderHeight = 44;
constexpr int kCardFooterHeight = 26;
constexpr int kCardButtonSize = 44;

// Used by geometryFor to measure and by paintEvent to draw. The two must agree, or the text would
// no longer fit the space reserved for it.
TextStyle knowledgeSubjectStyle() {
    return TextStyle::make(15, 600);
}
TextStyle knowledgeContentStyle() {
    return TextStyle::make(14, 400);
}

// Returns an owning pointer, so a coroutine that holds it keeps the notifier alive while it is
// suspended. The static cast is unchecked and relies on this provider's notifier being a
// KnowledgeMutations.
std::shared_ptr<KnowledgeMutations> knowledgeMutationsOf(ProviderContainer& container) {
    return std::static_pointer_cast<KnowledgeMutations>(
        container.read(knowledgeMutationsProvider.notifier()).shared_from_this());
}

QString knowledgePercentText(double confidence) {
    return QString::number(knowledgeConfidencePercent(confidence));
}

// A toast in the container of `view`'s scope, while the view is still shown.
void knowledgeToastFrom(const QPointer<QWidget>& view, const QString& message) {
    // The weak pointer turns null when the widget is destroyed, so a result that arrives after the
    // page has closed is dropped without a toast.
    if (!view)
        return;
    if (ProviderContainer* container = providerContainerOf(view))
        showToast(*container, message);
}

// The parameters are taken by value because they must live in the coroutine frame across the
// await; references could dangle by the time it resumes. The toast wording follows the entity that
// comes back, not the one that was sent.
QCoro::Task<> runKnowledgeTogglePin(QPointer<QWidget> view, std::shared_ptr<KnowledgeMutations> mutations,
                                    KnowledgeEntity entity) {
    try {
        const KnowledgeEntity answer = co_await mutations->togglePin(std::move(entity));
        knowledgeToastFrom(view,
                           answer.isPinned() ? QStringLiteral("Pinned to core facts") : QStringLiteral("Unpinned"));
    } catch (const CancelledError&) {
        // Cancellation is not a failure to report to the user, so it passes on without a toast.
        // This handler has to stand before the catch-all, which would otherwise take it.
        throw;
    } catch (...) {
        if (view)
            showMutationErrorToast(view, std::current_exception());
    }
}

// Success shows no toast here; a failure other than cancellation does, provided the view still
// exists.
QCoro::Task<> runKnowledgeDelete(QPointer<QWidget> view, std::shared_ptr<KnowledgeMutations> mutations,
                                 QString entityId) {
    try {
        co_await mutations->deleteEntity(std::move(entityId));
    } catch (const CancelledError&) {
        throw;
    } catch (...) {
        // The card came back with the reload; say why.
        if (view)
            showMutationErrorToast(view, std::current_exception());
    }
}

// The awaited count goes into the toast, so a result of 12 reads "Cleared 12 knowledge entries".
QCoro::Task<> runKnowledgeClearAll(QPointer<QWidget> view, std::shared_ptr<KnowledgeMutations> mutations) {
    try {
        const qint64 count = co_await mutations->clearAll();
        knowledgeToastFrom(view,
                           QStringLiteral("Cleared ") + QString::number(count) + QStringLiteral(" knowledge entries"));
    } catch (const CancelledError&) {
        throw;
    } catch (...) {
        if (view)
            showMutationErrorToast(view, std::current_exception());
    }
}

// The clear-all question's body.
class KnowledgeClearDialog : public QWidget {
public:
    // The buttons report true or false through onChosen and do not close anything themselves;
    // closing is the caller's job. Each button lambda holds its own copy of the callback, so it
    // stays valid after the constructor returns.
    explicit KnowledgeClearDialog(std::function<void(bool)> onChosen, QWidget* parent = nullptr)
        : QWidget(parent) {
        setObjectName(QStringLiteral("knowledgeClearDialog"));
        setAccessibleName(QStringLiteral("Clear All Memory?"));
        setFixedWidth(400);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(24, 24, 24, 16);
        column->setSpacing(10);
        auto* icon = new IconView(kClearWarningGlyph, 32);
        icon->setColor(warningRed);
        column->addWidget(icon, 0, Qt::AlignLeading);
        column->addWidget(new KnowledgeText(QStringLiteral("Clear All Memory?"), TextStyle::make(20, 700)));
        column->addWidget(
            new KnowledgeText(QStringLiteral("This will permanently delete everything I've learned about you:"),
                              TextStyle::make(14, 400)));
        // The bullets sit in narrow literals, so fromUtf8 decodes them properly as long as the
        // compiler's execution character set is UTF-8.
        for (const char* line :
             {"\u2022 All knowledge entries", "\u2022 All pending review items", "\u2022 Your AI profile summary"})
            column->addWidget(new KnowledgeText(QString::fromUtf8(line), TextStyle::make(14, 400), 0.85));
        column->addWidget(new KnowledgeText(QStringLiteral("This action cannot be undone."), TextStyle::make(14, 700)));
        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(8);
        buttons->addStretch(1);
        auto* cancel = new KnowledgeButton(QStringLiteral("Cancel"), KnowledgeButton::Look::text, std::nullopt, 0,
                                           [onChosen] { onChosen(false); });
        cancel->setObjectName(QStringLiteral("knowledgeClearCancel"));
        auto* clear = new KnowledgeButton(QStringLiteral("Clear All"), KnowledgeButton::Look::filled, warningRed, 0,
                                          [onChosen] { onChosen(true); });
        clear->setObjectName(QStringLiteral("knowledgeClearConfirm"));
        buttons->addWidget(cancel);
        buttons->addWidget(clear);
        column->addSpacing(6);
        column->addLayout(buttons);
    }
};

} // namespace

// Reports true for the Delete choice and false for any other outcome the dialog hands back,
// including one without a value. The callback may be empty.
void askKnowledgeDelete(QWidget* context, const QString& subject, std::function<void(bool)> onAnswer) {
    askChoice(context, QStringLiteral("Delete Knowledge"),
              QStringLiteral("Are you sure you want to delete \"") + subject + QStringLiteral("\"?"),
              {DialogChoice{QStringLiteral("Cancel"), QStringLiteral("cancel")},
               DialogChoice{QStringLiteral("Delete"), QStringLiteral("delete"), warningRed, true}},
              [onAnswer = std::move(onAnswer)](std::optional<QString> value) {
                  if (onAnswer)
                      onAnswer(value && *value == QLatin1String("delete"));
              });
}

// Shows the dialog and passes on the button that was pressed. Unlike askKnowledgeDelete, a
// dismissal does not call onAnswer at all, so callers must not wait for an answer.
void askClearKnowledge(QWidget* context, std::function<void(bool)> onAnswer) {
    if (!context)
        return;
    // The dialog's callback needs the overlay, but the overlay is created from the dialog. The
    // shared holder breaks that circle: the lambda captures it empty, and it is filled once
    // showDialog returns.
    auto overlay = std::make_shared<QPointer<Overlay>>();
    auto* dialog = new KnowledgeClearDialog([overlay](bool yes) {
        // The overlay may already be gone or closing when a button fires, so a second press has no
        // effect.
        if (*overlay && (*overlay)->isOpen())
            (*overlay)->close(yes);
    });
    *overlay = OverlayHost::of(context)->showDialog(dialog);
    // Using context as the receiver ties the connection to its life: if that widget is destroyed
    // first, onAnswer is not called. The bool given to close comes back here as the result.
    QObject::connect(*overlay, &Overlay::finished, context,
                     [onAnswer = std::move(onAnswer)](const QVariant& result, bool dismissed) {
                         if (!dismissed && onAnswer)
                             onAnswer(result.toBool());
                     });
}

// ---- KnowledgeTabBar ---------------------------------------------------------------------------------------

KnowledgeTabBar::KnowledgeTabBar(TabController* controller, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller) {
    setObjectName(QStringLiteral("knowledgeTabBar"));
    setAccessibleName(QStringLiteral("Knowledge tabs"));
    setFocusPolicy(Qt::StrongFocus);
    setFixedHeight(48);
    setCursor(Qt::PointingHandCursor);
    // The animation tick moves the underline between frames, while the listener below picks up
    // changes of the controller itself, such as a new index that recolours the labels.
    connect(controller, &TabController::animationTick, this, [this] { update(); });
    // The returned listener handle is not kept, so the weak pointer is what protects a call made
    // after the bar is destroyed.
    controller->addListener([self = QPointer<KnowledgeTabBar>(this)] {
        if (self)
            self->update();
    });
}

// A count of zero hides the badge, since paintEvent draws it for positive values. An unchanged
// count skips the repaint.
void KnowledgeTabBar::setBadgeCount(qsizetype count) {
    if (count == m_badge)
        return;
    m_badge = count;
    update();
}

// The second tab takes the rest of the width, so an odd size leaves no gap: at 401 pixels the
// first tab gets 200 and the second 201. Painting and hit testing both use this split.
QRect KnowledgeTabBar::tabRect(int index) const {
    const int half = width() / 2;
    return index == 0 ? QRect(0, 0, half, height()) : QRect(half, 0, width() - half, height());
}

// Changes nothing in the bar itself. The controller's signals lead to the repaint here and to the
// page switch in KnowledgeScreen.
void KnowledgeTabBar::tapTab(int index) {
    if (m_controller)
        m_controller->animateTo(index);
}

// A press turns the focus ring off even if the keyboard had turned it on. Any point outside the
// first tab counts as the second, so no press is left without a target.
void KnowledgeTabBar::mousePressEvent(QMouseEvent* event) {
    m_keyboardFocus = false;
    tapTab(tabRect(0).contains(event->position().toPoint()) ? 0 : 1);
}

// With two tabs, either arrow moves to the other one, so Left on the first tab wraps round to the
// second. Other keys go to the base class, which lets parents handle them.
void KnowledgeTabBar::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
        m_keyboardFocus = true;
        tapTab(m_controller && m_controller->index() == 0 ? 1 : 0);
        return;
    }
    QWidget::keyPressEvent(event);
}

// The reason for the focus decides on the ring: moving in by keyboard shows it, while a click does
// not.
void KnowledgeTabBar::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    m_keyboardFocus = isKeyboardFocusReason(event->reason());
    update();
}

void KnowledgeTabBar::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    m_keyboardFocus = false;
    update();
}

void KnowledgeTabBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const int current = m_controller ? m_controller->index() : 0;
    const TextStyle style = TextStyle::make(14, 600);
    const QFontMetricsF metrics(style.font());
    for (int i = 0; i < 2; ++i) {
        const QRect tab = tabRect(i);
        const QString label = i == 0 ? QStringLiteral("What I Know") : QStringLiteral("Review");
        const QColor ink = i == current ? accentColor : colors.textSecondary;
        const double textWidth = metrics.horizontalAdvance(label);
        // Centres icon, gap and label as one group. A label 92 wide makes a group of 120, which
        // starts 60 to the left of the tab's centre.
        const double x = tab.center().x() - (20 + 8 + textWidth) / 2;
        const QRectF icon(x, (height() - 20) / 2.0, 20, 20);
        IconPainter::paint(p, icon, i == 0 ? kKnowledgeTabGlyph : kReviewTabGlyph, 20, ink);
        paintOneLine(p, QRectF(icon.right() + 8, 0, textWidth + 2, height()), style, label, ink);
        if (i == 1 && m_badge > 0) {
            const QString count = QString::number(m_badge);
            const TextStyle badgeStyle = TextStyle::make(10, 700);
            // The badge is never narrower than its height of 16, so a single digit sits in a
            // circle. Text 6 wide would need 14 and gets 16; text 18 wide gets 26.
            const double w = std::max(16.0, QFontMetricsF(badgeStyle.font()).horizontalAdvance(count) + 8);
            const QRectF badge(icon.right() - 6, icon.top() - 6, w, 16);
            p.setPen(Qt::NoPen);
            p.setBrush(warningRed);
            p.drawRoundedRect(badge, 8, 8);
            p.setFont(badgeStyle.font());
            p.setPen(Qt::white);
            p.drawText(badge, Qt::AlignCenter, count);
        }
    }
    // The underline follows the controller's animation.
    const double at = m_controller ? m_controller->animationValue() : 0;
    const double half = width() / 2.0;
    p.setPen(Qt::NoPen);
    p.setBrush(colors.border);
    p.drawRect(QRectF(0, height() - 1, width(), 1));
    p.setBrush(accentColor);
    // The animation value is a fractional tab index. At width 400 each half is 200 and the bar is
    // 152 long: value 0 puts it at 24 to 176, 0.5 at 124 to 276, and 1 at 224 to 376.
    p.drawRoundedRect(QRectF(at * half + 24, height() - 3, half - 48, 3), 1.5, 1.5);
    if (showsFocusRing())
        paintFocusRing(p, QRectF(tabRect(current)).adjusted(4, 4, -4, -4), 8);
}

// ---- KnowledgeCategoryChip ---------------------------------------------------------------------------------

KnowledgeCategoryChip::KnowledgeCategoryChip(std::optional<KnowledgeCategory> category, std::function<void()> onPressed,
                                             QWidget* parent)
    : PressableControl(std::move(onPressed), parent)
    , m_category(category)
    , m_label(category ? knowledgeCategoryLabel(*category) : QStringLiteral("All")) {
    setAccessibleName(m_label);
    setCursor(Qt::PointingHandCursor);
    // Measured once, which is enough because the label and category are fixed at construction. It
    // has to run after the member initialisers, since sizeHint reads both.
    setFixedSize(sizeHint());
}

void KnowledgeCategoryChip::setSelected(bool selected) {
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

QSize KnowledgeCategoryChip::sizeHint() const {
    const double text = QFontMetricsF(TextStyle::make(13, 600).font()).horizontalAdvance(m_label);
    return {int(std::ceil(text + (m_category ? 16 + 6 : 0) + 28)), 34};
}

void KnowledgeCategoryChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    // Half a pixel of inset centres the one-pixel outline on the pixel grid and keeps it inside
    // the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(m_selected ? accentColor : colors.border, 1));
    // Selection wins over hover, so a selected chip looks the same under the pointer.
    p.setBrush(m_selected ? withOpacity(accentColor, 0.14) : (hovered() ? colors.surfaceRaised : colors.surface));
    p.drawRoundedRect(box, 17, 17);
    const QColor ink = m_selected ? accentColor : colors.textBody;
    double x = 14;
    if (m_category) {
        IconPainter::paint(p, QRectF(x, (height() - 16) / 2.0, 16, 16), knowledgeCategoryIcon(*m_category), 16, ink);
        // Skips the icon of 16 and the gap of 6, matching what sizeHint reserved. In a chip 101
        // wide the text starts at 36 and has 53 pixels.
        x += 22;
    }
    paintOneLine(p, QRectF(x, 0, width() - x - 12, height()), TextStyle::make(13, 600), m_label, ink);
    if (keyboardFocus())
        paintFocusRing(p, box, 17);
}

// ---- KnowledgeEntryCard ------------------------------------------------------------------------------------

KnowledgeEntryCard::KnowledgeEntryCard(QWidget* parent)
    : QWidget(parent)
    , m_pin(new IconButton(
          kUnpinnedGlyph, 20, QSize(kCardButtonSize, kCardButtonSize), QStringLiteral("Pin to core facts"),
          [this] {
              // The callback is looked up at the moment of the click, so the button made once in
              // the constructor serves whichever entry the card is bound to now. Before the first
              // bind it is empty and the click does nothing.
              if (m_onPin)
                  m_onPin();
          },
          this))
    , m_delete(new IconButton(
          kDeleteEntryGlyph, 20, QSize(kCardButtonSize, kCardButtonSize), QStringLiteral("Delete"),
          [this] {
              if (m_onDelete)
                  m_onDelete();
          },
          this)) {
    setObjectName(QStringLiteral("knowledgeEntryCard"));
    m_pin->setObjectName(QStringLiteral("knowledgePin"));
    m_delete->setObjectName(QStringLiteral("knowledgeDelete"));
    m_delete->setColor(warningRed);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

// Moves the card to another entry, replacing the text, both callbacks and the pin button's look
// and wording, so that nothing of the previous entry remains after recycling.
void KnowledgeEntryCard::bind(const KnowledgeEntity& entity, const DateTime& now, std::function<void()> onPin,
                              std::function<void()> onDelete) {
    m_entity = entity;
    // The cache test in geometry() compares widths only. Without this reset, a new entry at the
    // same width would be drawn with the old entry's text layout.
    m_geometry.reset();
    // The relative time is fixed at this moment and does not advance until the next bind.
    m_updated = knowledgeRelativeTime(entity.updatedAt(), now);
    m_onPin = std::move(onPin);
    m_onDelete = std::move(onDelete);
    const bool pinned = entity.isPinned();
    m_pin->setGlyph(pinned ? kPinnedGlyph : kUnpinnedGlyph);
    m_pin->setColor(pinned ? accentColor : QColor());
    const QString pinLabel = pinned ? QStringLiteral("Unpin from core facts") : QStringLiteral("Pin to core facts");
    m_pin->setToolTip(pinLabel);
    m_pin->setAccessibleName(pinLabel);
    setAccessibleName(entity.subject());
    setAccessibleDescription(entity.content());
    // No resize arrives when the width stays the same, so the layout is run by hand. The handler
    // ignores its argument, which makes null acceptable here.
    resizeEvent(nullptr);
    update();
}

// An unbound card gives an empty string, as do confidenceText and mentionsText.
QString KnowledgeEntryCard::dotTooltip() const {
    return m_entity ? knowledgePercentText(m_entity->confidence()) + QStringLiteral("% confidence") : QString();
}

QString KnowledgeEntryCard::confidenceText() const {
    return m_entity ? knowledgePercentText(m_entity->confidence()) + QStringLiteral("% confident") : QString();
}

QString KnowledgeEntryCard::mentionsText() const {
    return m_entity ? QString::number(m_entity->mentionCount()) + QStringLiteral(" mentions") : QString();
}

QString KnowledgeEntryCard::updatedText() const {
    return QStringLiteral("Updated: ") + m_updated;
}

// Stacks the parts from top to bottom for a given width without touching the cache. At width 400
// the inner width is 336 and the header spans 14 to 58; a subject 20 high starts at 60, content 40
// high at 84, and the footer at 136. The card ends at 176 and the height is 182.
KnowledgeEntryCard::Geometry KnowledgeEntryCard::geometryFor(int width) const {
    Geometry g;
    // The height is still unknown here and is set through setBottom once all parts are placed. The
    // clamp keeps the width at zero when the widget is narrower than its side insets.
    g.card = QRectF(kCardSideInset, kCardVerticalInset, std::max(0, width - 2 * kCardSideInset), 0);
    const double inner = std::max(0.0, g.card.width() - 2 * kCardPadding);
    const double left = g.card.left() + kCardPadding;
    double y = g.card.top() + 8;
    g.header = QRectF(left, y, inner, kCardHeaderHeight);
    y += kCardHeaderHeight + 2;
    const QString subject = m_entity ? m_entity->subject() : QString();
    const QString content = m_entity ? m_entity->content() : QString();
    // Wraps one text to the inner width and returns its height. Plain text is forced because
    // QStaticText would otherwise guess, and an entry containing markup could be rendered as rich
    // text. Preparing with the painting font avoids a new layout at draw time. Empty text counts
    // as zero high, not as one blank line.
    const auto laidOut = [inner](QStaticText& text, const QString& source, const QFont& font) {
        text.setText(source);
        text.setTextFormat(Qt::PlainText);
        text.setTextWidth(inner);
        text.setPerformanceHint(QStaticText::AggressiveCaching);
        text.prepare(QTransform(), font);
        return source.isEmpty() ? 0.0 : text.size().height();
    };
    const double subjectHeight = laidOut(g.subjectText, subject, knowledgeSubjectStyle().font());
    g.subject = QRectF(left, y, inner, subjectHeight);
    y += subjectHeight + 4;
    const double contentHeight = laidOut(g.contentText, content, knowledgeContentStyle().font());
    g.content = QRectF(left, y, inner, contentHeight);
    y += contentHeight + 12;
    g.footer = QRectF(left, y, inner, kCardFooterHeight);
    y += kCardFooterHeight + 14;
    g.card.setBottom(y);
    // Rounded up, so a fractional text height cannot cut off the bottom inset.
    g.height = int(std::ceil(y + kCardVerticalInset));
    const QString label = m_entity ? knowledgeCategoryLabel(m_entity->category()) : QString();
    // Must match the badge drawn in paintEvent: the label, an icon of 16, a gap of 6 and padding
    // of 10 on each side. A label 60 wide gives a badge of 102, and the dot starts 112 from the
    // header's left edge.
    const double badgeWidth = QFontMetricsF(TextStyle::make(12, 600).font()).horizontalAdvance(label) + 16 + 6 + 20;
    g.dot = QRectF(g.header.left() + badgeWidth + 10, g.header.center().y() - 4, 8, 8);
    return g;
}

// Returns the cached layout and rebuilds it when the width differs or bind has reset it. The
// reference points into the cache, so don't hold it across a bind or resize.
const KnowledgeEntryCard::Geometry& KnowledgeEntryCard::geometry() const {
    // The cached card width stands for the widget width. Both sides apply the same clamp, so
    // widths too small for the insets compare equal and do not force a rebuild.
    if (!m_geometry || m_geometry->card.width() != std::max(0, width() - 2 * kCardSideInset))
        m_geometry = geometryFor(width());
    return *m_geometry;
}

// The current width is answered from the cache. Another width is measured afresh and not stored,
// so a trial measurement doesn't displace the layout in use.
int KnowledgeEntryCard::heightForWidth(int width) const {
    if (width == this->width())
        return geometry().height;
    return geometryFor(width).height;
}

// Delete reaches 10 pixels past the header's right edge into the card padding, and pin sits
// directly to its left. At width 400 the header ends at 368, so delete is at 334 and pin at 290.
void KnowledgeEntryCard::resizeEvent(QResizeEvent*) {
    const Geometry& g = geometry();
    const int top = int(g.header.top());
    m_delete->move(int(g.header.right()) - kCardButtonSize + 10, top);
    m_pin->move(m_delete->x() - kCardButtonSize, top);
}

bool KnowledgeEntryCard::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        // The dot is 8 pixels wide, so its hover target is grown by 6 on every side to 20 by 20.
        // Elsewhere on the card any open tooltip is hidden.
        if (dotRect().adjusted(-6, -6, 6, 6).contains(help->pos()))
            QToolTip::showText(help->globalPos(), dotTooltip(), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void KnowledgeEntryCard::paintEvent(QPaintEvent*) {
    if (!m_entity)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const Geometry& g = geometry();
    p.setPen(QPen(colors.border, 1));
    p.setBrush(colors.surface);
    p.drawRoundedRect(g.card.adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);

    // Header: the category badge, the dot, the type.
    const QString label = knowledgeCategoryLabel(m_entity->category());
    const TextStyle badgeStyle = TextStyle::make(12, 600);
    const double labelWidth = QFontMetricsF(badgeStyle.font()).horizontalAdvance(label);
    // Repeats the width formula from geometryFor, which places the dot after this badge. Change
    // both together, or the dot will overlap the badge or drift away from it.
    const QRectF badge(g.header.left(), g.header.center().y() - 13, labelWidth + 16 + 6 + 20, 26);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(accentColor, 0.12));
    p.drawRoundedRect(badge, 13, 13);
    IconPainter::paint(p, QRectF(badge.left() + 10, badge.center().y() - 8, 16, 16),
                       knowledgeCategoryIcon(m_entity->category()), 16, accentColor);
    // The label starts after 10 of padding, the icon of 16 and the gap of 6, hence 32.
    paintOneLine(p, QRectF(badge.left() + 32, badge.top(), labelWidth + 2, badge.height()), badgeStyle, label,
                 accentColor);
    const QColor confidence = knowledgeConfidenceColor(m_entity->confidence());
    const QRectF dot = dotRect();
    p.setBrush(confidence);
    p.drawEllipse(dot);
    const double typeLeft = dot.right() + 10;
    // The type has to fit between the dot and the pin button. A long category label can use up
    // that space, so the width below is clamped at zero.
    const double typeRight = m_pin->x() - 8;
    paintOneLine(p, QRectF(typeLeft, g.header.top(), std::max(0.0, typeRight - typeLeft), g.header.height()),
                 TextStyle::make(12, 400), m_entity->entityType(), colors.textSecondary);

    // Subject and content.
    p.setFont(knowledgeSubjectStyle().font());
    p.setPen(colors.textPrimary);
    p.drawStaticText(g.subject.topLeft(), g.subjectText);
    if (!m_entity->content().isEmpty()) {
        p.setFont(knowledgeContentStyle().font());
        p.setPen(withOpacity(colors.textPrimary, 0.8));
        p.drawStaticText(g.content.topLeft(), g.contentText);
    }

    // Footer: the confidence chip, the mentions, when it was updated.
    const TextStyle chipStyle = TextStyle::make(12, 600);
    const QString chipText = confidenceText();
    // Padding of 20 around the text; the drawing rectangle takes 18 of it and leaves 2 spare. Text
    // 70 wide gives a chip of 90 and 72 to draw in.
    const double chipWidth = QFontMetricsF(chipStyle.font()).horizontalAdvance(chipText) + 20;
    const QRectF chip(g.footer.left(), g.footer.top(), chipWidth, g.footer.height());
    p.setPen(QPen(withOpacity(confidence, 0.3), 1));
    p.setBrush(withOpacity(confidence, 0.1));
    p.drawRoundedRect(chip.adjusted(0.5, 0.5, -0.5, -0.5), 13, 13);
    paintOneLine(p, chip.adjusted(10, 0, -8, 0), chipStyle, chipText, confidence);
    const QRectF mentionIcon(chip.right() + 12, g.footer.center().y() - 7, 14, 14);
    IconPainter::paint(p, mentionIcon, kMentionsGlyph, 14, colors.textSecondary);
    const TextStyle smallStyle = TextStyle::make(12, 400);
    const QString mentions = mentionsText();
    const double mentionsWidth = QFontMetricsF(smallStyle.font()).horizontalAdvance(mentions) + 2;
    paintOneLine(p, QRectF(mentionIcon.right() + 4, g.footer.top(), mentionsWidth, g.footer.height()), smallStyle,
                 mentions, colors.textSecondary);
    const TextStyle updatedStyle = TextStyle::make(11, 500);
    const QString updated = updatedText();
    const double updatedWidth = QFontMetricsF(updatedStyle.font()).horizontalAdvance(updated) + 2;
    // The update time is right-aligned unless the mentions come too close. With the footer ending
    // at 368 and text 110 wide it would start at 258; if the mentions end at 270 it starts at 278
    // instead and has 90 pixels.
    const double updatedLeft = std::max(mentionIcon.right() + 4 + mentionsWidth + 8, g.footer.right() - updatedWidth);
    paintOneLine(p, QRectF(updatedLeft, g.footer.top(), g.footer.right() - updatedLeft, g.footer.height()),
                 updatedStyle, updated, withOpacity(colors.textPrimary, 0.5));
}

// ---- KnowledgeWhatIKnowTab ---------------------------------------------------------------------------------

KnowledgeWhatIKnowTab::KnowledgeWhatIKnowTab(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_clock(container.read(knowledgeClockProvider))
    , m_text(std::make_unique<TextController>())
    , m_focus(std::make_unique<FocusNode>())
    , m_summary(new ProfileSummarySection(container))
    , m_empty(new EmptyState({.icon = kKnowledgeEmptyGlyph,
                              .title = knowledgeEmptyTitle(std::nullopt),
                              .subtitle = QStringLiteral("Chat with Korvella and it learns about you.")}))
    , m_list(new VirtualListView)
    , m_model(new KnowledgeEntryModel(this)) {
    setObjectName(QStringLiteral("knowledgeWhatIKnow"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 16, 0, 0);
    column->setSpacing(12);
    auto* summaryRow = new QVBoxLayout;
    summaryRow->setContentsMargins(kCardSideInset, 0, kCardSideInset, 0);
    summaryRow->addWidget(m_summary);
    column->addLayout(summaryRow);

    // The callbacks below are held by other objects and may run late, so they capture this weak
    // pointer and test it before use.
    QPointer<KnowledgeWhatIKnowTab> self(this);
    SearchField::Options options;
    options.hintText = QStringLiteral("Search knowledge\u2026");
    options.showClear = true;
    m_search = new SearchField(
        m_text.get(), m_focus.get(),
        [self](const QString& text) {
            if (self)
                self->setQuery(text);
        },
        options);
    m_search->setObjectName(QStringLiteral("knowledgeSearch"));
    auto* searchRow = new QVBoxLayout;
    searchRow->setContentsMargins(kCardSideInset, 0, kCardSideInset, 0);
    searchRow->addWidget(m_search);
    column->addLayout(searchRow);

    // The category chips in one row that scrolls sideways.
    auto* chipsHost = new QWidget;
    auto* chipsRow = new QHBoxLayout(chipsHost);
    chipsRow->setContentsMargins(kCardSideInset, 0, kCardSideInset, 0);
    chipsRow->setSpacing(8);
    // The empty choice comes first and means no filter, which gives the "All" chip.
    std::vector<std::optional<KnowledgeCategory>> choices{std::nullopt};
    // Turns each position in the name table into an enum value. This holds as long as the
    // categories are numbered from zero without gaps, in step with that table.
    for (std::size_t i = 0; i < EnumTraits<KnowledgeCategory>::names.size(); ++i)
        choices.push_back(static_cast<KnowledgeCategory>(i));
    ProviderContainer* c = &m_container;
    for (const std::optional<KnowledgeCategory>& choice : choices) {
        // A press writes the filter provider and leaves the chip alone. The listener registered
        // below then runs rebuild, which marks the matching chip, so the selection follows the
        // provider even when something else changes it.
        auto* chip = new KnowledgeCategoryChip(choice, [c, choice] { setKnowledgeCategoryFilter(*c, choice); });
        m_chips << chip;
        chipsRow->addWidget(chip);
    }
    chipsRow->addStretch(1);
    auto* chipsScroll = new QScrollArea;
    chipsScroll->setObjectName(QStringLiteral("knowledgeChips"));
    chipsScroll->setFrameShape(QFrame::NoFrame);
    chipsScroll->setWidget(chipsHost);
    chipsScroll->setWidgetResizable(true);
    chipsScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The bars are hidden because the row is just 38 high and a bar would cover the chips.
    chipsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipsScroll->setFixedHeight(38);
    chipsScroll->setBackgroundRole(QPalette::NoRole);
    chipsScroll->viewport()->setAutoFillBackground(false);
    // Must come after setWidget, which turns background filling on for the widget it receives.
    // With it off here and on the viewport, the page's background shows through.
    chipsHost->setAutoFillBackground(false);
    column->addWidget(chipsScroll);

    auto* area = new QWidget;
    m_stack = new QStackedLayout(area);
    m_model->setView(m_list);
    m_model->setDelegate(0, {.create = [](QWidget* parent) -> QWidget* { return new KnowledgeEntryCard(parent); },
                             .bind =
                                 [self](QWidget* w, const KnowledgeEntryRow& row) {
                                     if (!self || !row.entity)
                                         return;
                                     // The button callbacks outlive this call and the model may
                                     // replace its rows meanwhile, so they capture a copy of the
                                     // entity, not a reference into the row.
                                     const KnowledgeEntity entity = *row.entity;
                                     static_cast<KnowledgeEntryCard*>(w)->bind(
                                         entity, self->m_clock->nowUtc(),
                                         [self, entity] {
                                             if (self)
                                                 self->togglePin(entity);
                                         },
                                         [self, entity] {
                                             if (self)
                                                 self->deleteEntry(entity);
                                         });
                                 }});
    m_list->setModel(m_model);
    m_list->setObjectName(QStringLiteral("knowledgeList"));
    m_list->setAccessibleName(QStringLiteral("Knowledge entries"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_pull = new PullToRefresh(
        m_list,
        [self] {
            if (self)
                self->refresh();
        },
        this);
    m_empty->setObjectName(QStringLiteral("knowledgeEmpty"));
    m_stack->addWidget(m_list);
    m_stack->addWidget(m_empty);
    column->addWidget(area, 1);

    auto* refreshKey = new QShortcut(QKeySequence::Refresh, this);
    // Limits the refresh key to times when the focus is in this tab or one of its children.
    refreshKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(refreshKey, &QShortcut::activated, this, [this] { refresh(); });

    // Takes any value type so that one handler serves both providers. It ignores the value, since
    // rebuild reads the two providers again itself.
    const auto onChange = [self](const auto&) {
        if (self)
            self->rebuild();
    };
    m_watches.push_back(container.listen(knowledgeEntitiesProvider, onChange));
    m_watches.push_back(container.listen(knowledgeCategoryFilterProvider, onChange));
    // The subscriptions above are not asked to fire at once, so the first content is built by
    // hand.
    rebuild();
}

KnowledgeWhatIKnowTab::~KnowledgeWhatIKnowTab() {
    // Drops the subscriptions before any other member is destroyed, so no change can start a
    // rebuild on a half-destroyed tab.
    m_watches.clear();
}

// Serves both typing and calls from code; for the latter the search field is brought into step.
void KnowledgeWhatIKnowTab::setQuery(const QString& query) {
    if (query == m_query)
        return;
    // Stored before the field is written. If that write reports back through the search callback,
    // the repeated query is equal by then and returns at the test above.
    m_query = query;
    if (m_text->text() != query)
        m_text->setText(query);
    rebuild();
}

QStringList KnowledgeWhatIKnowTab::shownIds() const {
    QStringList ids;
    // The model keeps its earlier rows while loading or an error is shown, so the body is tested
    // before they are listed.
    if (m_body != Body::list)
        return ids;
    for (const KnowledgeEntryRow& row : m_model->items())
        ids << row.key;
    return ids;
}

void KnowledgeWhatIKnowTab::refresh() {
    detach(m_container.read(knowledgeEntitiesProvider.notifier()).refresh(), kKnowledgeScreenTag);
}

void KnowledgeWhatIKnowTab::togglePin(const KnowledgeEntity& entity) {
    detach(runKnowledgeTogglePin(QPointer<QWidget>(this), knowledgeMutationsOf(m_container), entity),
           kKnowledgeScreenTag);
}

// Asks first and deletes after a yes. The id is copied because the entity reference may no longer
// be valid when the answer comes.
void KnowledgeWhatIKnowTab::deleteEntry(const KnowledgeEntity& entity) {
    QPointer<KnowledgeWhatIKnowTab> self(this);
    const QString id = entity.id();
    askKnowledgeDelete(this, entity.subject(), [self, id](bool yes) {
        if (!yes || !self)
            return;
        detach(runKnowledgeDelete(QPointer<QWidget>(self.data()), knowledgeMutationsOf(self->m_container), id),
               kKnowledgeScreenTag);
    });
}

// Every change of body passes through here, which keeps m_body, read by shownIds, in step with the
// stack.
void KnowledgeWhatIKnowTab::showBody(Body body) {
    m_body = body;
    showKnowledgeTabBody(m_stack, body, m_loading, m_error, m_empty, m_list);
}

// Recomputes the whole tab from the two providers and the query, in the order loading, error,
// empty, list. It keeps no partial state, so it can be called after any change.
void KnowledgeWhatIKnowTab::rebuild() {
    const auto& state = m_container.read(knowledgeEntitiesProvider);
    const std::optional<KnowledgeCategory> filter = m_container.read(knowledgeCategoryFilterProvider);
    // Done before the early returns, so the chips show the right selection during loading and
    // errors too.
    for (KnowledgeCategoryChip* chip : m_chips)
        chip->setSelected(chip->category() == filter);
    if (state.isLoading()) {
        showBody(Body::loading);
        return;
    }
    if (state.hasError()) {
        ProviderContainer* c = &m_container;
        // Each error gets a new pane, since the pane takes its error at construction. The old one
        // is released with deleteLater because this rebuild may have been set off by its own retry
        // button, which must survive until its handler returns.
        if (m_error) {
            m_stack->removeWidget(m_error);
            m_error->deleteLater();
        }
        m_error = new KnowledgeErrorPane(state.error(), [c] {
            detach(c->read(knowledgeEntitiesProvider.notifier()).refresh(), kKnowledgeScreenTag);
        });
        m_stack->addWidget(m_error);
        showBody(Body::error);
        return;
    }
    indexEntries(state.valueOr({}));
    // The rule of visibleKnowledgeEntries over the lower-cased copies.
    const QString needle = m_query.trimmed().toLower();
    QVector<KnowledgeEntryRow> rows;
    rows.reserve(m_index.size());
    for (const IndexedEntry& indexed : m_index) {
        // An entry must pass the category and then the text test, where a match in either subject
        // or content is enough.
        if (filter && indexed.entity->category() != *filter)
            continue;
        if (!needle.isEmpty() && !indexed.subject.contains(needle) && !indexed.content.contains(needle))
            continue;
        // The row shares the indexed entity through its pointer, so filtering on each keystroke
        // copies no entities. The entity id is the row's key.
        rows.append(KnowledgeEntryRow{indexed.entity->id(), indexed.entity});
    }
    if (rows.isEmpty()) {
        EmptyState::Content content = m_empty->content();
        content.title = knowledgeEmptyTitle(filter);
        m_empty->setContent(std::move(content));
        // Clears the rows of the previous result, which would otherwise stay in the hidden list.
        m_model->setItems({});
        showBody(Body::empty);
        return;
    }
    m_model->setItems(std::move(rows));
    showBody(Body::list);
}

void KnowledgeWhatIKnowTab::indexEntries(const QList<KnowledgeEntity>& entries) {
    // Compares the buffer address and size instead of the entries. Keeping m_indexedList holds a
    // share of that buffer, so it cannot be freed and reused at the same address, and a write
    // through another copy detaches to a new one. Typing a query therefore skips the lower-casing
    // below.
    if (m_indexedList.constData() == entries.constData() && m_indexedList.size() == entries.size())
        return;
    m_indexedList = entries;
    m_index.clear();
    m_index.reserve(entries.size());
    for (const KnowledgeEntity& entry : entries)
        m_index.append(
            {std::make_shared<const KnowledgeEntity>(entry), entry.subject().toLower(), entry.content().toLower()});
}

// ---- KnowledgeScreen ---------------------------------------------------------------------------------------

KnowledgeScreen::KnowledgeScreen(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_navigator(navigator)
    , m_tabs(std::make_unique<TabController>(this, 2, 0)) {
    setObjectName(QStringLiteral("knowledgeScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_menu =
        new IconButton(kKnowledgeMenuGlyph, 22, QSize(44, 44), QStringLiteral("More options"), [this] { openMenu(); });
    m_menu->setObjectName(QStringLiteral("knowledgeMenu"));
    PageHeader::Fields fields;
    fields.title = QStringLiteral("Knowledge base");
    fields.action = m_menu;
    fields.insets = QMargins(20, 12, 12, 8);
    m_header = new PageHeader(std::move(fields));
    column->addWidget(m_header);

    m_tabBar = new KnowledgeTabBar(m_tabs.get());
    auto* tabColumn = new KnowledgeColumn(m_tabBar, maxContentWidth);
    // Pins the wrapper to the bar's own fixed height, so the layout gives the remaining space to
    // the pages.
    tabColumn->setFixedHeight(m_tabBar->height());
    column->addWidget(tabColumn);

    m_pages = new QStackedWidget;
    // The pages are added in tab order, because the controller's index is used directly as the
    // page index: 0 for the entries, 1 for the review.
    m_whatIKnow = new KnowledgeWhatIKnowTab(container);
    m_pages->addWidget(m_whatIKnow);
    m_review = new KnowledgeReviewTab(container);
    m_pages->addWidget(m_review);
    column->addWidget(new KnowledgeColumn(m_pages, maxContentWidth), 1);

    // Reports changes only, which is enough at the start because the controller and the page stack
    // both begin at index 0.
    m_tabListener = m_tabs->addListener([self = QPointer<KnowledgeScreen>(this)] {
        if (self)
            self->m_pages->setCurrentIndex(self->m_tabs->index());
    });

    QPointer<KnowledgeScreen> self(this);
    // Fires during this call, so the badge is right from the start; the tab bar must already exist
    // by now. While there is no value, as in a first load or an error, the count is zero and the
    // badge is hidden.
    m_pending = container.listen(pendingPatchesProvider,
                                 [self](const AsyncValue<QList<KnowledgePatch>>& state) {
                                     if (self)
                                         self->m_tabBar->setBadgeCount(state.hasValue() ? state.value().size() : 0);
                                 },
                                 {.fireImmediately = true});
}

// Ends the provider subscription, then removes the tab listener while the controller is still
// usable, and disposes the controller last. The child widgets are deleted later, by the QWidget
// destructor, so the callbacks must be cut off here.
KnowledgeScreen::~KnowledgeScreen() {
    m_pending = Subscription();
    if (m_tabs) {
        m_tabs->removeListener(m_tabListener);
        m_tabs->dispose();
    }
}

int KnowledgeScreen::currentTab() const {
    return m_tabs->index();
}

void KnowledgeScreen::openMenu() {
    QPointer<KnowledgeScreen> self(this);
    // Anchors the menu at the lower left corner of its button, in screen coordinates.
    showContextMenuAt(m_menu, m_menu->mapToGlobal(QPoint(0, m_menu->height())),
                      {contextMenuItem(kClearAllGlyph, QStringLiteral("Clear All Memory"), QStringLiteral("clearAll"),
                                       std::nullopt, kKnowledgeRed)},
                      [self](std::optional<QString> value) {
                          // A menu closed without a choice gives an empty value, which equals no
                          // string and so does nothing.
                          if (self && value == QStringLiteral("clearAll"))
                              self->clearAll();
                      });
}

// The question comes first, and nothing runs on a no or a dismissal. The screen is checked again
// because it may have closed while the dialog was open.
void KnowledgeScreen::clearAll() {
    QPointer<KnowledgeScreen> self(this);
    askClearKnowledge(this, [self](bool yes) {
        if (!yes || !self)
            return;
        detach(runKnowledgeClearAll(QPointer<QWidget>(self.data()), knowledgeMutationsOf(self->m_container)),
               kKnowledgeScreenTag);
    });
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

// A const object at namespace scope has internal linkage by default; extern lets other source
// files use this one. The entry tab reads the clock once in its constructor, so a replacement has
// to be in place before the tab is created.
extern const Provider<const Clock*> knowledgeClockProvider =
    Provider<const Clock*>([](Ref&) { return &Clock::system(); }, {.name = "knowledgeClockProvider"});

} // namespace korvella
