/*
 * Covers the whole window with one overlay's barrier and holds its content in a card. The
 * constructor adopts the content and calls relayout(), which computes m_frame by overlay kind;
 * painting, the outside-press test and the mask all rely on that rectangle, so whatever changes
 * the size, anchor or sheet fraction has to go through relayout() again. Escape and presses on the
 * barrier end in Overlay::dismiss(), which hides this layer and schedules its deletion. Tab is
 * kept among the content's widgets.
 */
#include "shared/components/overlay/overlay_layer.h"

#include "shared/components/accessibility/accessible_role.h"
#include "shared/components/overlay/overlay_placement.h"
#include "shared/components/shadow/shadow_painter.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/theme_metrics.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace korvella {

namespace {

constexpr int dialogMargin = 24;

// Visibility is asked relative to the root, so the answer does not depend on whether the window
// itself is shown yet. The root counts as a candidate too.
bool takesTabFocus(const QWidget* w, const QWidget* root) {
    return w && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(root) &&
           (w == root || root->isAncestorOf(w));
}

// The width is capped before the height is asked for, since wrapped content grows taller when
// narrowed: a hint 500 wide with 352 allowed is measured by heightForWidth(352). The height cap
// comes last. A widget without hints or a minimum size ends up as 1 by 1 rather than empty.
QSize preferredSize(QWidget* content, int maxWidth, int maxHeight) {
    QSize s = content->sizeHint().expandedTo(content->minimumSizeHint()).expandedTo(content->minimumSize());
    s.setWidth(std::min({s.width(), maxWidth, content->maximumWidth()}));
    if (content->hasHeightForWidth())
        s.setHeight(content->heightForWidth(s.width()));
    s.setHeight(std::min({s.height(), maxHeight, content->maximumHeight()}));
    return s.expandedTo(QSize(1, 1));
}

} // namespace

OverlayLayer::OverlayLayer(Overlay* overlay, QWidget* window, QWidget* content, const OverlayOptions& options,
                           QRect anchor)
    : QWidget(window)
    , m_overlay(overlay)
    , m_content(content)
    , m_options(options)
    , m_anchor(anchor) {
    // The layer must be able to hold the focus itself, as focusContent() falls back to it when the
    // content has nothing to focus.
    setFocusPolicy(options.takesFocus ? Qt::StrongFocus : Qt::NoFocus);
    setAttribute(Qt::WA_NoSystemBackground);
    // Transparent is a valid colour, so a popup that asks for no barrier keeps it; just an unset
    // colour is replaced.
    if (!m_options.barrierColor.isValid())
        m_options.barrierColor = tokens::barrierColor();
    setAccessibleRole(this, overlay->kind() == OverlayKind::popup ? QAccessible::Pane : QAccessible::Dialog);
    QString name = content->accessibleName();
    if (name.isEmpty())
        name = content->windowTitle();
    setAccessibleName(name);
    if (m_options.sheetHeights)
        m_sheetFraction =
            std::clamp(m_options.sheetHeights->initial, m_options.sheetHeights->min, m_options.sheetHeights->max);
    // Changing the parent hides a widget, so the content has to be shown again explicitly.
    content->setParent(this);
    content->show();
    relayout();
}

void OverlayLayer::relayout() {
    QWidget* window = parentWidget();
    if (!window || !m_content)
        return;
    // The layer starts at the window's origin, so m_frame is valid in window coordinates as well,
    // the ones the anchor is given in.
    setGeometry(window->rect());
    const QRect bounds = rect();
    switch (m_overlay ? m_overlay->kind() : OverlayKind::dialog) {
    case OverlayKind::dialog: {
        const QSize s = preferredSize(m_content, bounds.width() - 2 * dialogMargin, bounds.height() - 2 * dialogMargin);
        // QRect::center() rounds down for even sizes, which the + 1 makes up for: in a 400 by 300
        // window the centre is (199, 149), so a 200 by 100 card starts at (100, 100) and leaves
        // 100 on every side.
        m_frame = QRect(QPoint(bounds.center().x() - s.width() / 2 + 1, bounds.center().y() - s.height() / 2 + 1), s);
        break;
    }
    case OverlayKind::bottomSheet: {
        int w = bounds.width();
        if (m_options.maxWidth > 0)
            w = std::min(w, m_options.maxWidth);
        QSize s = preferredSize(m_content, w, bounds.height());
        s.setWidth(w);
        // With heights given, the fraction decides: 0.55 of an 800 high window is 440. Otherwise
        // the height is measured again at w, because the sheet is stretched to that width while
        // preferredSize() may have measured a narrower one.
        if (m_options.sheetHeights)
            s.setHeight(std::clamp(qRound(bounds.height() * m_sheetFraction), 1, bounds.height()));
        else if (m_content->hasHeightForWidth())
            s.setHeight(std::min(m_content->heightForWidth(w), bounds.height()));
        m_frame = QRect(QPoint((bounds.width() - w) / 2, bounds.height() - s.height()), s);
        break;
    }
    case OverlayKind::popup: {
        // Whatever rule placed it, a popup never reaches past the window: its own rule keeps a margin, and a
        // caller's rule is held inside the window's edges.
        if (m_options.place) {
            m_frame = keepInsideBounds(
                m_options.place(preferredSize(m_content, bounds.width(), bounds.height()), bounds), bounds, 0);
            break;
        }
        // Measured for the room inside the rule's margins, so a content whose height follows its width is asked
        // for the width it gets.
        const QRect room = keepInsideBounds(bounds, bounds, m_options.rule.margin);
        m_frame =
            placeAnchoredPopup(preferredSize(m_content, room.width(), room.height()), m_anchor, bounds, m_options.rule);
        break;
    }
    }
    m_content->setGeometry(m_frame);
    // Only the card takes presses; everything beside it belongs to the window below.
    if (m_options.passesClicksOutside)
        setMask(QRegion(m_frame));
    update();
}

void OverlayLayer::setSheetFraction(double fraction) {
    if (!m_options.sheetHeights)
        return;
    // Clamped before the comparison, so dragging on past a limit costs no further layout.
    fraction = std::clamp(fraction, m_options.sheetHeights->min, m_options.sheetHeights->max);
    if (qFuzzyCompare(fraction, m_sheetFraction))
        return;
    m_sheetFraction = fraction;
    relayout();
}

void OverlayLayer::setAnchor(const QRect& anchor) {
    if (anchor == m_anchor)
        return;
    m_anchor = anchor;
    relayout();
}

void OverlayLayer::focusContent() {
    if (!m_content)
        return;
    QWidget* w = m_content;
    // The focus chain is a ring through the whole window, so widgets outside the content turn up
    // too and takesTabFocus() skips them. The walk ends when it is back at the content.
    do {
        if (takesTabFocus(w, m_content)) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
        w = w->nextInFocusChain();
    } while (w && w != m_content);
    setFocus(Qt::OtherFocusReason); // nothing focusable inside: keep Escape working
}

void OverlayLayer::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (m_options.barrierColor.alpha() > 0)
        p.fillRect(rect(), m_options.barrierColor);
    if (!m_options.decorated || !m_overlay)
        return;
    const AppColors& colors = AppColors::of(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF f = m_frame;
    switch (m_overlay->kind()) {
    case OverlayKind::dialog:
        ShadowPainter::paint(p, f, tokens::radius.card, colors.cardShadow);
        p.setBrush(colors.surface);
        p.drawRoundedRect(f, tokens::radius.card, tokens::radius.card);
        break;
    case OverlayKind::popup:
        ShadowPainter::paint(p, f, tokens::radius.lg, colors.cardShadow);
        p.setBrush(colors.surfaceRaised);
        p.drawRoundedRect(f, tokens::radius.lg, tokens::radius.lg);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(colors.border, 1));
        // Insetting by half a pixel centres the 1 wide pen inside the edge, so the border stays
        // within the card.
        p.drawRoundedRect(f.adjusted(0.5, 0.5, -0.5, -0.5), tokens::radius.lg, tokens::radius.lg);
        break;
    case OverlayKind::bottomSheet: {
        // Rounded top corners, square bottom.
        const qreal r = tokens::radius.card;
        QPainterPath path;
        // The rounded rectangle and the lower-half rectangle overlap. The default odd-even rule
        // would leave that overlap unfilled.
        path.setFillRule(Qt::WindingFill);
        path.addRoundedRect(f, r, r);
        path.addRect(f.adjusted(0, f.height() / 2, 0, 0));
        p.setBrush(colors.surface);
        p.drawPath(path);
        break;
    }
    }
}

void OverlayLayer::mousePressEvent(QMouseEvent* event) {
    // Every press that reaches the layer is swallowed: nothing behind an overlay takes clicks.
    event->accept();
    // A press on the card's own empty area ends here and does not close the overlay.
    if (m_frame.contains(event->position().toPoint()))
        return;
    if (m_options.barrierDismissible && m_overlay)
        m_overlay->dismiss();
}

void OverlayLayer::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // Accepted even when Escape may not close this overlay, so the key does not travel on to
        // the window behind.
        event->accept();
        if (m_options.escapeDismissible && m_overlay)
            m_overlay->dismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool OverlayLayer::event(QEvent* event) {
    // The content asked for a new size (its hint changed): place the card again.
    if (event->type() == QEvent::LayoutRequest)
        relayout();
    return QWidget::event(event);
}

bool OverlayLayer::focusNextPrevChild(bool next) {
    // Tab cycles inside the overlay; it never reaches the page behind it.
    if (!m_content)
        return true;
    QWidget* start = focusWidget();
    // When the layer itself or something outside holds the focus, the search starts from the
    // content.
    if (!start || !isAncestorOf(start))
        start = m_content;
    QWidget* w = start;
    // The start is tested last, after a full round, so a sole focusable widget keeps the focus.
    // True is returned even when nothing was found, which tells Qt the Tab is dealt with.
    do {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        if (takesTabFocus(w, m_content)) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    } while (w && w != start);
    return true;
}

} // namespace korvella
