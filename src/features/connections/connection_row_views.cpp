/*
 * Builds the texts and paints the widgets for rows of connections: a chip naming the relationship,
 * two trigger buttons that open menus, a row for a link and a row for a backlink. Text helpers
 * turn a link or backlink into strings, which the rows store when constructed and later only
 * measure and paint. Menu choices travel as strings through one shared helper and end in owner
 * callbacks that return coroutines, run detached. Geometry is worked out by hand, so measuring,
 * resizing and painting must use the same offsets.
 */
#include "features/connections/connection_row_views.h"

#include "core/async/detached.h"
#include "shared/components/accessibility/accessible_role.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/menus/context_menu.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/entity_kinds.h"
#include "shared/utils/motion_settings.h"
#include "shared/utils/text_painting.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>

#include <cmath>

namespace korvella {

namespace {

constexpr char32_t kConnectionRowChevronGlyph = 0xE15F;   // chevron_right
constexpr char32_t kConnectionRowOverflowGlyph = 0xE402;  // more_horiz
constexpr char32_t kConnectionRowConfirmedGlyph = 0xE156; // check
constexpr char32_t kConnectionRowRemoveGlyph = 0xE614;    // link_off
constexpr char32_t kFeedbackGoodGlyph = 0xF440;           // thumb_up_off_alt
constexpr char32_t kFeedbackUnconfirmGlyph = 0xF696;      // remove_circle_outline
constexpr char32_t kFeedbackNotRelatedGlyph = 0xF43D;     // thumb_down_off_alt

TextStyle connectionChipStyle() {
    return TextStyle::make(11, 600);
}

// Opens a one-column menu of `entries` under `anchor`; `onChosen` gets the chosen value while `anchor` lives.
void openConnectionMenuBelow(QWidget* anchor, QList<ContextMenuEntry> entries,
                             std::function<void(const QString&)> onChosen) {
    // The menu's origin is the anchor's bottom-left corner in global coordinates; the y value is
    // the anchor's height, which lies just past its last pixel row.
    const QPoint below = anchor->mapToGlobal(QPoint(0, anchor->height()));
    // The callbacks passed in capture a raw `this` of the anchor, and the anchor can be destroyed
    // while the menu is open. The QPointer then turns null and the choice is dropped instead of
    // reaching a dead widget.
    QPointer<QWidget> guard = anchor;
    showContextMenuAt(anchor, below, std::move(entries),
                      [guard, onChosen = std::move(onChosen)](std::optional<QString> value) {
                          // An empty optional means no entry was chosen, so callers only see real
                          // values.
                          if (guard && value)
                              onChosen(*value);
                      });
}

} // namespace

QString possibleConnectionExplanation(const LinkedEntity& suggestion) {
    // Only a missing explanation falls back to the description, so this tests the optional and not
    // the text inside it.
    if (suggestion.explanation())
        return *suggestion.explanation();
    return relationshipPresentationFor(suggestion.linkType(), suggestion.relationType()).description;
}

QString backlinkExplanationText(const Backlink& backlink) {
    // A missing, an empty and a whitespace-only explanation all become an empty string here, so
    // the three share the fallback below.
    const QString trimmed = backlink.explanation().value_or(QString()).trimmed();
    if (!trimmed.isEmpty())
        return trimmed;
    return relationshipPresentationFor(backlink.linkType(), backlink.relationType()).description;
}

QString backlinkContextText(const Backlink& backlink) {
    // An empty result stands for "no context": the summary leaves out its context part, and the
    // row reserves no height for it.
    return backlink.snippet().value_or(QString()).trimmed();
}

// Joins the parts in the row's visual order, with ". " between them. With title "Plan", no series,
// label "Related", explanation "Same topic" and snippet "see plan", the result is "Plan. Related.
// Same topic. Context: see plan". An empty series or context adds neither text nor separator.
QString backlinkAccessibleSummary(const Backlink& backlink) {
    QString summary = backlink.title() + QStringLiteral(". ");
    const QString series = recurringSeriesText(backlink.stackCount());
    if (!series.isEmpty())
        summary += series + QStringLiteral(". ");
    summary += relationshipPresentationFor(backlink.linkType(), backlink.relationType()).label + QStringLiteral(". ") +
               backlinkExplanationText(backlink);
    const QString context = backlinkContextText(backlink);
    if (!context.isEmpty())
        summary += QStringLiteral(". Context: ") + context;
    return summary;
}

// Zero takes the plural too: "Structure, 0 connections".
QString structureHeaderLabel(int count) {
    return QStringLiteral("Structure, ") + QString::number(count) +
           (count == 1 ? QStringLiteral(" connection") : QStringLiteral(" connections"));
}

QString possiblyRelatedHeaderLabel(int count) {
    return QStringLiteral("Possibly related, ") + QString::number(count) +
           (count == 1 ? QStringLiteral(" possible connection") : QStringLiteral(" possible connections"));
}

QList<FeedbackMenuChoice> feedbackMenuChoices(bool confirmed) {
    // The first entry depends on the current state and the rejection always comes second. The
    // verdict in each entry is what ConnectionFeedbackMenu sends as the menu value, so the
    // verdicts within one list must differ.
    QList<FeedbackMenuChoice> choices;
    if (confirmed)
        choices.append({kFeedbackUnconfirmGlyph, QStringLiteral("Remove confirmation"), RelationshipVerdict::neutral});
    else
        choices.append({kFeedbackGoodGlyph, QStringLiteral("Good connection"), RelationshipVerdict::confirmed});
    choices.append({kFeedbackNotRelatedGlyph, QStringLiteral("Not related"), RelationshipVerdict::rejected});
    return choices;
}

// ---- RelationshipChip ----------------------------------------------------------------------------------

RelationshipChip::RelationshipChip(RelationshipPresentation presentation, QWidget* parent)
    : QWidget(parent)
    , m_presentation(std::move(presentation)) {
    setAccessibleName(m_presentation.label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Adds 6 before the icon, 12 for the icon, 4 between icon and label, the label itself and 7 after
// it, rounded up. A label 50.3 wide gives 79.3, so 80. The paint code and BacklinkSurface's own
// chip use the same figures; change them together.
QSize RelationshipChip::sizeHint() const {
    const double text = QFontMetricsF(connectionChipStyle().font()).horizontalAdvance(m_presentation.label);
    return {int(std::ceil(6 + 12 + 4 + text + 7)), 18};
}

void RelationshipChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(m_presentation.color, 0.12));
    p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    IconPainter::paint(p, QRectF(6, (height() - 12) / 2.0, 12, 12), m_presentation.icon, 12, colors.textSecondary);
    // The label starts at 22 (6 + 12 + 4) and stops 4 before the edge, although sizeHint reserved
    // 7, which leaves it some slack. At the hinted width the label fits; a row that squeezes the
    // chip makes this box smaller, down to zero.
    paintOneLine(p, QRectF(22, 0, std::max(0, width() - 26), height()), connectionChipStyle(), m_presentation.label,
                 colors.textSecondary);
}

// ---- ConnectionFeedbackMenu ----------------------------------------------------------------------------

ConnectionFeedbackMenu::ConnectionFeedbackMenu(bool confirmed, ConnectionFeedbackCallback onSelected, QWidget* parent)
    : PressableControl({}, parent)
    , m_confirmed(confirmed)
    , m_onSelected(std::move(onSelected)) {
    // The base class is constructed with an empty callback; the press handler is installed here.
    setOnPressed([this] { openMenu(); });
    const QString label =
        m_confirmed ? QStringLiteral("You confirmed this connection") : QStringLiteral("Connection feedback");
    setAccessibleRole(this, QAccessible::Button);
    setAccessibleName(label);
    setToolTip(label);
    // The trigger takes presses over 44 by 44 but paints a 32 by 32 box, hence the inset of 6 on
    // each side in paintEvent. Rows also read this width for their own geometry before any layout
    // has run.
    setFixedSize(44, 44);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void ConnectionFeedbackMenu::openMenu() {
    if (m_busy)
        return;
    QList<ContextMenuEntry> entries;
    for (const FeedbackMenuChoice& choice : choices())
        entries.append(contextMenuItem(choice.glyph, choice.label, relationshipVerdictName(choice.verdict)));
    // Menu entries carry strings, so the verdict goes out as its name and is found again by
    // comparing names. The choices depend only on m_confirmed, which is set in the constructor, so
    // the list searched here equals the one shown.
    openConnectionMenuBelow(this, std::move(entries), [this](const QString& value) {
        for (const FeedbackMenuChoice& choice : choices())
            if (relationshipVerdictName(choice.verdict) == value)
                choose(choice.verdict);
    });
}

void ConnectionFeedbackMenu::choose(RelationshipVerdict verdict) {
    // The check is repeated here because this method can be called directly, without going through
    // openMenu.
    if (m_busy || !m_onSelected)
        return;
    lightImpactFeedback();
    // Busy must be set before the coroutine starts. A QCoro task runs at once up to its first
    // suspension, so a callback that finishes without suspending clears the flag inside the detach
    // line; setting it afterwards would leave the trigger disabled for good.
    setBusy(true);
    detach(chooseRun(this, m_onSelected, verdict), QStringLiteral("ConnectionFeedbackMenu"));
}

// Static, with all its parameters by value, so that everything needed after the wait lives in the
// coroutine frame and not in the widget. The owner may delete the row while handling the verdict;
// the copied callback survives that, and `self` turns null.
QCoro::Task<> ConnectionFeedbackMenu::chooseRun(QPointer<ConnectionFeedbackMenu> self,
                                                ConnectionFeedbackCallback callback, RelationshipVerdict verdict) {
    // Holds the exception across the reset below, so that the trigger is released on failure as
    // well as on success. It stays null when the callback succeeds; otherwise the exception is
    // rethrown to the detached runner.
    std::exception_ptr failure;
    try {
        co_await callback(verdict);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self)
        self->setBusy(false);
    // The owner reports what went wrong; the menu is usable again either way.
    if (failure)
        std::rethrow_exception(failure);
}

// Keeps the flag and the widget's enabled state in step: takesPresses, openMenu and choose read
// the flag, while Qt itself withholds mouse and keyboard input from a disabled widget.
void ConnectionFeedbackMenu::setBusy(bool busy) {
    m_busy = busy;
    setEnabled(!busy);
    update();
}

void ConnectionFeedbackMenu::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const QRectF box(6, 6, 32, 32);
    p.setPen(Qt::NoPen);
    // The confirmed fill is permanent, and the hover or press fill is painted over it, so both
    // tints add up on a confirmed trigger. While busy only the confirmed fill remains.
    if (m_confirmed) {
        p.setBrush(withOpacity(colors.textPrimary, 0.06));
        p.drawRoundedRect(box, 8, 8);
    }
    if (!m_busy && (hovered() || pressed() || keyboardFocus())) {
        p.setBrush(withOpacity(colors.textPrimary, pressed() ? 0.1 : 0.05));
        p.drawRoundedRect(box, 8, 8);
    }
    const QColor ink = m_busy ? withOpacity(colors.textTertiary, 0.5) : colors.textTertiary;
    // Both icons are centred in the 44 square: (44 - 15) / 2 = 14.5 and (44 - 16) / 2 = 14.
    if (m_confirmed)
        IconPainter::paint(p, QRectF(14.5, 14.5, 15, 15), kConnectionRowConfirmedGlyph, 15, ink);
    else
        IconPainter::paint(p, QRectF(14, 14, 16, 16), kConnectionRowOverflowGlyph, 16, ink);
}

// ---- ConnectionActionsMenu -----------------------------------------------------------------------------

ConnectionActionsMenu::ConnectionActionsMenu(ConnectionRemoveCallback onRemove, QWidget* parent)
    : PressableControl({}, parent)
    , m_onRemove(std::move(onRemove)) {
    setOnPressed([this] { openMenu(); });
    setAccessibleRole(this, QAccessible::Button);
    setAccessibleName(QStringLiteral("Connection actions"));
    setToolTip(QStringLiteral("Connection actions"));
    setFixedSize(44, 44);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void ConnectionActionsMenu::openMenu() {
    // With a single entry the chosen value carries no information, so the handler ignores it; a
    // dismissed menu never gets this far.
    openConnectionMenuBelow(
        this,
        {contextMenuItem(kConnectionRowRemoveGlyph, QStringLiteral("Remove connection"), QStringLiteral("remove"))},
        [this](const QString&) { chooseRemove(); });
}

void ConnectionActionsMenu::chooseRemove() {
    if (m_onRemove)
        detach(m_onRemove(), QStringLiteral("ConnectionActionsMenu"));
}

void ConnectionActionsMenu::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    if (hovered() || pressed() || keyboardFocus()) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(colors.textPrimary, pressed() ? 0.1 : 0.05));
        p.drawRoundedRect(QRectF(6, 6, 32, 32), 8, 8);
    }
    IconPainter::paint(p, QRectF(14, 14, 16, 16), kConnectionRowOverflowGlyph, 16, colors.textFaint);
}

// ---- LinkedItemRow -------------------------------------------------------------------------------------

LinkedItemRow::LinkedItemRow(LinkedEntity link, std::function<void(const LinkedEntity&)> onOpen,
                             ConnectionRemoveCallback onRemove, ConnectionFeedbackCallback onFeedback, QWidget* parent)
    : PressableControl({}, parent)
    , m_link(std::move(link))
    , m_subtitle(linkRowSubtitle(m_link))
    , m_chip(new RelationshipChip(relationshipPresentationFor(m_link.linkType(), m_link.relationType()), this)) {
    // The subtitle and the chip were initialised from m_link, not from the `link` parameter, which
    // had already been moved from. This relies on m_link being declared before them in the class.
    setObjectName(QStringLiteral("linkedItemRow"));
    setOnPressed([this, onOpen = std::move(onOpen)] {
        if (onOpen)
            onOpen(m_link);
    });
    // Feedback takes precedence: when both callbacks are given, the remove callback is dropped.
    // With neither, both pointers stay null and paintEvent draws the chevron. A verdict other than
    // "confirmed", or none, gives the unconfirmed menu.
    if (onFeedback)
        m_feedback = new ConnectionFeedbackMenu(m_link.feedbackVerdict() == QStringLiteral("confirmed"),
                                                std::move(onFeedback), this);
    else if (onRemove)
        m_actions = new ConnectionActionsMenu(std::move(onRemove), this);
    setAccessibleRole(this, QAccessible::Button);
    setAccessibleName(m_link.title());
    setAccessibleDescription(m_subtitle);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

LinkedItemRow::Trailing LinkedItemRow::trailing() const {
    if (m_feedback)
        return Trailing::feedback;
    if (m_actions)
        return Trailing::actions;
    return Trailing::chevron;
}

QSize LinkedItemRow::sizeHint() const {
    // The second line is at least 18 high, the chip's height. With a title line of 20 and a small
    // line of 16 this is 20 + 2 + 18 = 40, plus 12 of padding, so 52; shorter content is raised to
    // 44, the height of the trailing trigger.
    const double text = connectionsTitleLine() + 2 + std::max(18.0, connectionsSmallLine());
    return {320, std::max(44, int(std::ceil(text)) + 12)};
}

// Places the child widgets; the title and subtitle are painted around them. The values of `top`,
// the left edge 24 and `right` are computed again in paintEvent and must match, or the chip drifts
// off the subtitle's line.
void LinkedItemRow::resizeEvent(QResizeEvent*) {
    QWidget* trailing = m_feedback ? static_cast<QWidget*>(m_feedback) : m_actions;
    if (trailing)
        trailing->move(width() - trailing->width(), (height() - trailing->height()) / 2);
    const double titleHeight = connectionsTitleLine();
    const double top = (height() - (titleHeight + 2 + 18)) / 2.0;
    const QSize chip = m_chip->sizeHint();
    const int textLeft = 8 + 8 + 8;
    // Text ends 4 before the trailing control, or 24 before the row's edge when a chevron is
    // painted. In a row 320 wide a trigger sits at 276, so `right` is 272 and the chip may take up
    // to 248; without a trigger they are 296 and 272.
    const int right = trailing ? trailing->x() - 4 : width() - 4 - 16 - 4;
    m_chip->setGeometry(textLeft, int(top + titleHeight + 2), std::min(chip.width(), std::max(0, right - textLeft)),
                        chip.height());
}

void LinkedItemRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    if (hovered() || pressed() || keyboardFocus()) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(colors.textPrimary, pressed() ? 0.07 : 0.035));
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    const double mid = height() / 2.0;
    p.setPen(Qt::NoPen);
    p.setBrush(entityKindColor(m_link.entityType()));
    p.drawEllipse(QRectF(8, mid - 4, 8, 8));
    QWidget* trailing = m_feedback ? static_cast<QWidget*>(m_feedback) : m_actions;
    const double textLeft = 24;
    const double right = trailing ? trailing->x() - 4 : width() - 4 - 16 - 4;
    const double titleHeight = connectionsTitleLine();
    const double top = (height() - (titleHeight + 2 + 18)) / 2.0;
    paintOneLine(p, QRectF(textLeft, top, std::max(0.0, right - textLeft), titleHeight), connectionsTitleStyle(),
                 m_link.title(), colors.textPrimary);
    // QRect::right() is the last pixel inside the rectangle, hence the + 1. A chip at 24 that is
    // 80 wide has right() 103, so the subtitle starts at 112. The chip's geometry comes from
    // resizeEvent, which Qt delivers before the widget is painted.
    const double subtitleLeft = m_chip->geometry().right() + 1 + 8;
    paintOneLine(p, QRectF(subtitleLeft, top + titleHeight + 2, std::max(0.0, right - subtitleLeft), 18),
                 connectionsSmallStyle(), m_subtitle, colors.textTertiary);
    if (!trailing) {
        const QRectF chevron(width() - 4 - 16, mid - 8, 16, 16);
        p.save();
        // Flips the glyph about its own centre, so it points the other way but stays at the right
        // edge; the rest of the row is not mirrored here.
        if (isRightToLeft()) {
            p.translate(chevron.center());
            p.scale(-1, 1);
            p.translate(-chevron.center());
        }
        IconPainter::paint(p, chevron, kConnectionRowChevronGlyph, 16, colors.textFaint);
        p.restore();
    }
}

// ---- BacklinkRow ---------------------------------------------------------------------------------------

namespace {

// Icon width plus the gap after it; the chevron column below is likewise 16 plus a gap of 4.
constexpr double kBacklinkIconColumn = 15 + 8;
constexpr double kBacklinkChevronColumn = 16 + 4;

// The tappable content of a backlink row, painted: icon, title, series, chip and explanation, context.
class BacklinkSurface : public PressableControl {
public:
    BacklinkSurface(const Backlink& backlink, bool chevron, std::function<void()> onOpen, QWidget* parent)
        : PressableControl(std::move(onOpen), parent)
        , m_backlink(backlink)
        , m_chevron(chevron)
        , m_presentation(relationshipPresentationFor(backlink.linkType(), backlink.relationType()))
        , m_series(recurringSeriesText(backlink.stackCount()))
        , m_explanation(backlinkExplanationText(backlink))
        , m_context(backlinkContextText(backlink)) {
        // Each text is measured once as a single line. These widths and the texts are set only in
        // this constructor, and the heights cached in m_measured depend on them, so code that
        // changed one later would also have to clear that cache.
        const QFontMetricsF small(connectionsSmallStyle().font());
        m_explanationAdvance = small.horizontalAdvance(m_explanation);
        m_contextAdvance = small.horizontalAdvance(m_context);
        // Same sum as RelationshipChip::sizeHint, without the rounding, because this chip is
        // painted and not a child widget. Taps on it therefore reach the surface like taps
        // anywhere else on it.
        m_chipWidth =
            6 + 12 + 4 + QFontMetricsF(connectionChipStyle().font()).horizontalAdvance(m_presentation.label) + 7;
        setObjectName(QStringLiteral("backlink:") + backlink.linkId());
        setAccessibleRole(this, QAccessible::Button);
        setAccessibleName(backlinkAccessibleSummary(backlink));
        setAccessibleDescription(QStringLiteral("Open linked item"));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }

    int heightFor(int width) const {
        // Layouts ask again and again for the same width; measuring the texts is what costs.
        if (const auto known = m_measured.constFind(width); known != m_measured.cend())
            return *known;
        // Rounded up so that no fraction of the last line is lost, and never below 44, the height
        // of the feedback trigger that may stand beside the surface.
        const int height = std::max(44, int(std::ceil(layOut(width).height)));
        m_measured.insert(width, height);
        return height;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppColors& colors = AppColors::of(this);
        if (hovered() || pressed() || keyboardFocus()) {
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(colors.textPrimary, pressed() ? 0.07 : 0.035));
            p.drawRoundedRect(QRectF(rect()), 8, 8);
        }
        // Uses the same layOut as heightFor, so painting follows the geometry the height was
        // computed from. The y steps below must mirror the order and gaps of its sum.
        const Layout l = layOut(width());
        // Centres content that is shorter than the widget: 38 of content in a height of 44 starts
        // at 3. When the widget is too short, content starts at the top and runs past the bottom.
        const double top = std::max(0.0, (height() - l.height) / 2.0);
        IconPainter::paint(p, QRectF(4, top + 6, 15, 15), entityKindIcon(m_backlink.sourceType()), 15,
                           entityKindColor(m_backlink.sourceType()));
        double y = top + 6;
        const double left = 4 + kBacklinkIconColumn;
        const double textWidth = l.textWidth;
        paintOneLine(p, QRectF(left, y, textWidth, connectionsTitleLine()), connectionsTitleStyle(), m_backlink.title(),
                     colors.textPrimary);
        y += connectionsTitleLine();
        if (!m_series.isEmpty()) {
            paintOneLine(p, QRectF(left, y, textWidth, connectionsSmallLine()), connectionsSmallStyle(), m_series,
                         colors.textTertiary);
            y += connectionsSmallLine();
        }
        y += 3;
        paintChip(p, QRectF(left, y, l.chipWidth, 18), colors);
        if (l.explanationBeside) {
            TextBlock{connectionsSmallStyle(), m_explanation, Qt::AlignLeft, 2}.paint(
                p, QRectF(left + l.chipWidth + 8, y + 1, textWidth - l.chipWidth - 8, l.explanationHeight),
                colors.textTertiary);
            // The chip and the explanation share this band, so the taller one decides: a one-line
            // explanation of 16 still takes 18, one of 32 takes 32.
            y += std::max(18.0, l.explanationHeight);
        } else {
            y += 18 + 2;
            TextBlock{connectionsSmallStyle(), m_explanation, Qt::AlignLeft, 2}.paint(
                p, QRectF(left, y, textWidth, l.explanationHeight), colors.textTertiary);
            y += l.explanationHeight;
        }
        if (!m_context.isEmpty()) {
            y += 3;
            TextBlock{connectionsSmallStyle(), m_context, Qt::AlignLeft, 2}.paint(
                p, QRectF(left, y, textWidth, l.contextHeight), colors.textSecondary);
        }
        if (m_chevron) {
            const QRectF chevron(width() - 4 - 16, height() / 2.0 - 8, 16, 16);
            p.save();
            if (isRightToLeft()) {
                p.translate(chevron.center());
                p.scale(-1, 1);
                p.translate(-chevron.center());
            }
            IconPainter::paint(p, chevron, kConnectionRowChevronGlyph, 16, colors.textFaint);
            p.restore();
        }
    }

private:
    // The measurements for one width, shared by heightFor and paintEvent. The height includes the
    // padding of 6 above and below but not the minimum of 44, which heightFor applies.
    struct Layout {
        double textWidth = 0;
        double chipWidth = 0;
        bool explanationBeside = true;
        double explanationHeight = 0;
        double contextHeight = 0;
        double height = 0;
    };

    // At most two lines: one while the whole text fits the width, else two (the second cut with "…"). Measured
    // from the text's advance, which is taken once, so a layout asking for many widths costs no text layout.
    static double upToTwoLines(double advance, double width) {
        const double line = connectionsSmallLine();
        return advance <= width ? line : 2 * line;
    }

    // With width 320 and a chevron, the text gets 320 - 4 - 23 - 20 = 273. A chip of 90 leaves 175
    // beside it, so an explanation 300 wide needs two lines, 32 with a small line of 16. With a
    // title line of 20 and no series or context the height is 6 + 20 + 3 + 32 + 6 = 67.
    Layout layOut(int width) const {
        Layout l;
        l.textWidth = std::max(1.0, width - 4 - kBacklinkIconColumn - (m_chevron ? kBacklinkChevronColumn : 4.0));
        l.chipWidth = std::min(l.textWidth, m_chipWidth);
        // The 8 is the gap after the chip. This goes negative when the chip fills the whole text
        // width, which also puts the explanation below: a text width of 150 with a chip of 90
        // leaves 52, under the limit of 80.
        const double besideWidth = l.textWidth - l.chipWidth - 8;
        // The chip and the explanation share a line while the explanation's first words fit beside the chip.
        l.explanationBeside = besideWidth >= 80;
        l.explanationHeight = upToTwoLines(m_explanationAdvance, l.explanationBeside ? besideWidth : l.textWidth);
        double h = 6 + connectionsTitleLine();
        if (!m_series.isEmpty())
            h += connectionsSmallLine();
        h += 3;
        h += l.explanationBeside ? std::max(18.0, l.explanationHeight) : 18 + 2 + l.explanationHeight;
        if (!m_context.isEmpty()) {
            l.contextHeight = upToTwoLines(m_contextAdvance, l.textWidth);
            h += 3 + l.contextHeight;
        }
        l.height = h + 6;
        return l;
    }

    // Repeats the look of RelationshipChip inside a box 18 high, hence the radius of 9 and the
    // icon inset of (18 - 12) / 2 = 3. The box may be narrower than the chip's natural width, and
    // the label then gets what is left.
    void paintChip(QPainter& p, const QRectF& box, const AppColors& colors) const {
        p.save();
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(m_presentation.color, 0.12));
        p.drawRoundedRect(box, 9, 9);
        IconPainter::paint(p, QRectF(box.left() + 6, box.top() + 3, 12, 12), m_presentation.icon, 12,
                           colors.textSecondary);
        paintOneLine(p, QRectF(box.left() + 22, box.top(), std::max(0.0, box.width() - 26), box.height()),
                     connectionChipStyle(), m_presentation.label, colors.textSecondary);
        p.restore();
    }

    Backlink m_backlink;
    bool m_chevron;
    RelationshipPresentation m_presentation;
    QString m_series;
    QString m_explanation;
    QString m_context;
    double m_explanationAdvance = 0;
    double m_contextAdvance = 0;
    double m_chipWidth = 0;
    // Mutable because heightFor is const and fills it while answering layout queries.
    mutable QHash<int, int> m_measured; // height by width
};

} // namespace

BacklinkRow::BacklinkRow(Backlink backlink, std::function<void()> onOpen, ConnectionFeedbackCallback onFeedback,
                         QWidget* parent)
    : QWidget(parent)
    , m_backlink(std::move(backlink)) {
    setObjectName(QStringLiteral("backlinkRow"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The surface must be created before onFeedback is moved into the menu below, since its
    // chevron depends on whether that callback is set. A row thus shows either the chevron or the
    // trigger, not both.
    m_surface = new BacklinkSurface(m_backlink, !onFeedback, std::move(onOpen), this);
    if (onFeedback)
        m_feedback = new ConnectionFeedbackMenu(m_backlink.feedbackVerdict() == QStringLiteral("confirmed"),
                                                std::move(onFeedback), this);
}

int BacklinkRow::heightForWidth(int width) const {
    // The trigger takes its fixed 44 off the width before the text is measured, so a row of 320
    // measures its surface at 276. resizeEvent makes the same split; if the two differed, text
    // would wrap differently from the height reserved.
    const int surfaceWidth = m_feedback ? width - m_feedback->width() : width;
    // The cast holds because the constructor is the only place that assigns m_surface, and it
    // creates a BacklinkSurface. The header can only name it as QWidget, since the class is local
    // to this source file.
    return static_cast<const BacklinkSurface*>(m_surface)->heightFor(std::max(1, surfaceWidth));
}

QSize BacklinkRow::sizeHint() const {
    // The height depends on the width, so the hint describes the current width and falls back to
    // 320 while the row has none.
    const int w = width() > 0 ? width() : 320;
    return {w, heightForWidth(w)};
}

void BacklinkRow::resizeEvent(QResizeEvent*) {
    const int surfaceWidth = m_feedback ? width() - m_feedback->width() : width();
    // The surface fills the full row height, so the whole area beside the trigger is tappable; its
    // paint code centres the content.
    m_surface->setGeometry(0, 0, std::max(0, surfaceWidth), height());
    if (m_feedback)
        m_feedback->move(width() - m_feedback->width(), (height() - m_feedback->height()) / 2);
}

} // namespace korvella
