/*
 * Shows a failure as a glyph, a message and, where it can be retried, a retry control, in a
 * centred column or a compact box. Changes of error, action, size or theme all pass through
 * relayout, which places the retry child and asks for a repaint. paintEvent then draws the glyph
 * and text itself. Both take their rectangles from geometryFor for the current width, so the child
 * and the painted parts line up as long as neither computes positions of its own.
 */
#include "shared/components/page_states/error_state_view.h"

#include "shared/components/icon/icon_painter.h"
#include "shared/components/page_states/retry_button.h"
#include "shared/components/search/icon_button.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/theme.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/text_painting.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace korvella {

namespace {

constexpr char32_t kDefaultGlyph = 0xE238;

// The theme's error roles: error, error container and the colour on it.
QColor errorColor() {
    return warningRed;
}
QColor errorContainer(const QWidget* w) {
    return Theme::of(w).brightness == Brightness::dark ? withOpacity(warningRed, 0.3) : QColor(0xF9, 0xE2, 0xDC);
}
QColor onErrorContainer() {
    return warningRed;
}

} // namespace

// Rectangles in widget coordinates for one width. The box is filled in only for the compact form,
// and retry stays empty when no retry control is offered.
struct ErrorStateView::Geometry {
    QRectF glyph;
    QRectF message;
    QRectF box; // compact form
    QRect retry;
    double height = 0;
};

ErrorStateView::ErrorStateView(const std::exception_ptr& error, std::function<void()> onRetry, bool compact,
                               QWidget* parent)
    : ErrorStateView(AppFailure::from(error), std::move(onRetry), compact, parent) {}

ErrorStateView::ErrorStateView(AppFailure error, std::function<void()> onRetry, bool compact, QWidget* parent)
    : QWidget(parent)
    , m_error(std::move(error))
    , m_onRetry(std::move(onRetry))
    , m_compact(compact)
    , m_retry(nullptr) {
    // Reads m_onRetry at the moment of the press, so an action replaced through setOnRetry takes
    // effect without rebuilding the button.
    auto retry = [this] {
        if (m_onRetry)
            m_onRetry();
    };
    if (compact) {
        auto* button = new IconButton(0xE514, 16, QSize(24, 24), tr("Retry"), retry, this);
        button->setColor(onErrorContainer());
        m_retry = button;
    } else {
        m_retry = new RetryButton(retry, this);
    }
    m_retry->setObjectName(QStringLiteral("retry"));
    setSizePolicy(QSizePolicy::Preferred, compact ? QSizePolicy::Preferred : QSizePolicy::Expanding);
    // Has to come after m_retry is created, because relayout and the full form's geometry
    // dereference it.
    relayout();
}

void ErrorStateView::setError(AppFailure error) {
    m_error = std::move(error);
    relayout();
}

void ErrorStateView::setOnRetry(std::function<void()> onRetry) {
    m_onRetry = std::move(onRetry);
    // Adding or clearing the action can show or hide the retry control, which moves the text, so a
    // repaint alone would not do.
    relayout();
}

// A "Try again" without an action would do nothing when pressed, so it is not offered at all.
bool ErrorStateView::showsRetry() const {
    return m_error.retryable() && bool(m_onRetry);
}

char32_t ErrorStateView::glyph() const {
    // The failure's kind picks the glyph only in the full form.
    if (m_compact)
        return kDefaultGlyph;
    switch (m_error.kind()) {
    case AppFailure::Kind::network:
        return 0xE6EB;
    case AppFailure::Kind::auth:
        return 0xE3B1;
    case AppFailure::Kind::notFound:
        return 0xE568;
    case AppFailure::Kind::server:
        return 0xE173;
    default:
        break;
    }
    return kDefaultGlyph;
}

ErrorStateView::Geometry ErrorStateView::geometryFor(double width) const {
    Geometry g;
    const Theme& theme = Theme::of(this);
    const bool retry = showsRetry();
    if (m_compact) {
        const double retryWidth = retry ? 8 + 24 : 0;
        // Takes off the side padding of 12 + 12, the glyph, its gap and the retry control: width
        // 360 with retry leaves 360 - 24 - 16 - 8 - 32 = 280. The floor of 1 keeps the wrapping
        // width positive in a very narrow widget.
        const double maxText = std::max(1.0, width - 24 - 16 - 8 - retryWidth);
        const TextBlock text{theme.text.bodySmall, m_error.message()};
        const QSizeF textSize = text.measure(maxText);
        // The tallest of glyph, text and retry control sets the row height, and each of them is
        // then centred in it.
        const double contentHeight = std::max({16.0, textSize.height(), retry ? 24.0 : 0.0});
        const double boxWidth = 12 + 16 + 8 + textSize.width() + retryWidth + 12;
        // The box hugs a short message: text 100 wide with retry gives 12 + 16 + 8 + 100 + 32 + 12
        // = 180, capped at the widget's width.
        g.box = QRectF(0, 0, std::min(width, boxWidth), contentHeight + 16);
        g.glyph = QRectF(12, 8 + (contentHeight - 16) / 2, 16, 16);
        g.message = QRectF(g.glyph.right() + 8, 8 + (contentHeight - textSize.height()) / 2, textSize.width(),
                           textSize.height());
        if (retry)
            g.retry =
                QRect(int(std::round(g.message.right() + 8)), int(std::round(8 + (contentHeight - 24) / 2)), 24, 24);
        g.height = g.box.height();
        return g;
    }
    const double inner = std::max(1.0, width - 48);
    const TextBlock text{theme.text.bodyLarge, m_error.message(), Qt::AlignHCenter};
    const QSizeF textSize = text.measure(inner);
    const QSize button = m_retry->sizeHint();
    const double column = 48 + 16 + textSize.height() + (retry ? 24 + button.height() : 0);
    // Centres the column but keeps at least 24 above it: a column of 150 starts at 125 in a height
    // of 400, and at 24 in a height of 160.
    const double top = std::max(24.0, (double(height()) - column) / 2);
    g.glyph = QRectF(width / 2 - 24, top, 48, 48);
    g.message = QRectF(24, g.glyph.bottom() + 16, inner, textSize.height());
    if (retry)
        g.retry = QRect(int(std::round(width / 2 - button.width() / 2.0)), int(std::round(g.message.bottom() + 24)),
                        button.width(), button.height());
    // Counts a margin of 24 above and below and leaves out the current height, so heightForWidth
    // gives the same answer whatever size the widget has now.
    g.height = column + 48;
    return g;
}

void ErrorStateView::relayout() {
    const Geometry g = geometryFor(width());
    m_retry->setVisible(showsRetry());
    if (showsRetry())
        m_retry->setGeometry(g.retry);
    setAccessibleName(m_error.message());
    // Tells the parent layout that the height needed for this width may have changed.
    updateGeometry();
    update();
}

QSize ErrorStateView::sizeHint() const {
    const int w = m_compact ? 360 : 400;
    return {w, heightForWidth(w)};
}

QSize ErrorStateView::minimumSizeHint() const {
    return {m_compact ? 80 : 120, m_compact ? 32 : 120};
}

int ErrorStateView::heightForWidth(int width) const {
    // Rounds up so that a fractional text height does not lose its last pixel row.
    return int(std::ceil(geometryFor(width).height));
}

void ErrorStateView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

bool ErrorStateView::event(QEvent* event) {
    // Text styles come from the theme, so a new theme can change the measured sizes as well as the
    // colours.
    if (event->type() == ThemeChangeEvent::type())
        relayout();
    return QWidget::event(event);
}

void ErrorStateView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme& theme = Theme::of(this);
    const Geometry g = geometryFor(width());
    if (m_compact) {
        p.setPen(Qt::NoPen);
        p.setBrush(errorContainer(this));
        p.drawRoundedRect(g.box, 8, 8);
        IconPainter::paint(p, g.glyph, glyph(), 16, onErrorContainer());
        TextBlock{theme.text.bodySmall, m_error.message()}.paint(p, g.message, onErrorContainer());
        return;
    }
    IconPainter::paint(p, g.glyph, glyph(), 48, errorColor());
    TextBlock{theme.text.bodyLarge, m_error.message(), Qt::AlignHCenter}.paint(p, g.message, theme.textColor);
}

} // namespace korvella
