/*
 * Lays out the head of a page, with title, subtitle and an extra widget on the left, progress or
 * actions on the right, and a thin line below. PageHeader creates its columns once in the
 * constructor, then positions them by hand in arrange(), which picks between side by side and
 * stacked. sizeHint() reads that choice, so arrange() has to run first whenever the width changes.
 * PlaceholderPage puts such a header on top of a page that is otherwise just background.
 */
#include "app/shell/page_header.h"

#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace korvella {

namespace {

QLabel* styledLabel(const QString& text, const TextStyle& style, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(style.font());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    // The color is set in the palette and again as a style sheet rule; where both apply, the rule
    // wins, so the two must be changed together.
    label->setStyleSheet(QStringLiteral("color: rgba(%1, %2, %3, %4);").arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alpha()));
    label->setWordWrap(true);
    return label;
}

} // namespace

PageProgress::PageProgress(int done, int total, QWidget* parent) : QWidget(parent), m_done(done), m_total(total) {
    setAccessibleName(QStringLiteral("%1 of %2").arg(done).arg(total));
}

// A total of 0 gives 0 instead of a division by zero, and the clamp keeps the bar inside its
// track: 3 of 4 gives 0.75, 7 of 5 gives 1.
double PageProgress::fraction(int done, int total) {
    if (total == 0) return 0;
    return std::clamp(static_cast<double>(done) / total, 0.0, 1.0);
}

QSize PageProgress::sizeHint() const {
    const QFontMetrics metrics(TextStyle::make(12.5, 600, 0, 1.2).font());
    // Text width, a gap of 10 and the track of 80; the font and these numbers must stay the same
    // as in paintEvent, or the track is cut off.
    return {metrics.horizontalAdvance(QStringLiteral("%1 of %2").arg(m_done).arg(m_total)) + 10 + 80, 16};
}

void PageProgress::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const QFont font = TextStyle::make(12.5, 600, 0, 1.2).font();
    const QString text = QStringLiteral("%1 of %2").arg(m_done).arg(m_total);
    p.setFont(font);
    p.setPen(colors.textBody);
    const int textWidth = QFontMetrics(font).horizontalAdvance(text);
    p.drawText(QRect(0, 0, textWidth, height()), Qt::AlignVCenter | Qt::AlignLeft, text);
    // Centered vertically: at the hinted height of 16 the track of 5 starts at 5.5. With 3 of 4
    // done, the filled part below is 0.75 * 80 = 60 wide.
    const QRectF track(textWidth + 10, (height() - 5) / 2.0, 80, 5);
    QColor trackColor = colors.textPrimary;
    trackColor.setAlphaF(0.08);
    p.setPen(Qt::NoPen);
    p.setBrush(trackColor);
    p.drawRoundedRect(track, 2.5, 2.5);
    const double filled = fraction(m_done, m_total) * 80;
    if (filled > 0) {
        p.setBrush(accentColor);
        p.drawRoundedRect(QRectF(track.x(), track.y(), filled, 5), 2.5, 2.5);
    }
}

PageHeader::PageHeader(Fields fields, QWidget* parent) : QWidget(parent), m_fields(std::move(fields)), m_left(new QWidget(this)) {
    const AppColors& colors = AppColors::of(parent);
    auto* left = new QVBoxLayout(m_left);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(0);
    auto* title = styledLabel(m_fields.title, TextStyle::make(28, 800, -0.7, 1.05), colors.textPrimary, m_left);
    title->setAccessibleName(m_fields.title);
    title->setObjectName(QStringLiteral("pageTitle"));
    left->addWidget(title);
    if (m_fields.subtitle) {
        left->addSpacing(4);
        left->addWidget(styledLabel(*m_fields.subtitle, TextStyle::make(13, 500, 0, 1.2), colors.textTertiary, m_left));
    }
    if (m_fields.extra) left->addWidget(m_fields.extra);

    if (hasRightSide()) {
        m_right = new QWidget(this);
        auto* right = new QVBoxLayout(m_right);
        right->setContentsMargins(0, 0, 0, 0);
        right->setSpacing(0);
        if (hasProgress()) {
            right->addSpacing(8);
            right->addWidget(new PageProgress(*m_fields.doneCount, *m_fields.totalCount, m_right), 0, Qt::AlignRight);
            // Progress takes the place of the action, which is hidden rather than put in the
            // layout; the second action is shown either way.
            if (m_fields.action) m_fields.action->hide();
        } else if (m_fields.action) {
            right->addSpacing(8);
            right->addWidget(m_fields.action, 0, Qt::AlignRight);
        }
        if (m_fields.secondAction) {
            right->addSpacing(2);
            right->addWidget(m_fields.secondAction, 0, Qt::AlignRight);
        }
    }
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    arrange();
}

// A total of 0 counts as no progress, so 0 of 0 leaves the place to the action while 0 of 5 shows
// the bar.
bool PageHeader::hasProgress() const {
    return m_fields.doneCount && m_fields.totalCount && *m_fields.totalCount >= 1;
}

bool PageHeader::hasRightSide() const { return hasProgress() || m_fields.action || m_fields.secondAction; }

QSize PageHeader::sizeHint() const {
    const QMargins& in = m_fields.insets;
    const int inner = std::max(0, width() - in.left() - in.right());
    // heightForWidth() is not positive for a widget whose height does not depend on its width; the
    // plain size hint stands in then.
    const int leftHeight = m_left->heightForWidth(inner) > 0 ? m_left->heightForWidth(inner) : m_left->sizeHint().height();
    const int rightHeight = m_right ? m_right->sizeHint().height() : 0;
    const int body = m_stacked ? leftHeight + rightHeight : std::max(leftHeight, rightHeight);
    // Below the body come a gap of 16 and the line of 1. With insets of 28 above and 0 below and a
    // body of 40, the height is 28 + 40 + 16 + 1 = 85.
    return {in.left() + in.right() + 200, in.top() + body + 16 + 1 + in.bottom()};
}

void PageHeader::arrange() {
    const QMargins& in = m_fields.insets;
    const int available = width() - in.left() - in.right();
    m_stacked = hasRightSide() && available < stackBelow;
    const int leftHeight = m_left->sizeHint().height();
    if (!m_right) {
        m_left->setGeometry(in.left(), in.top(), std::max(0, available), leftHeight);
    } else if (m_stacked) {
        m_left->setGeometry(in.left(), in.top(), std::max(0, available), leftHeight);
        const QSize r = m_right->sizeHint();
        // Stacked, the right column keeps its own width and sits at the right edge: with 300
        // available, a column of 120 starts 180 from the left inset.
        m_right->setGeometry(in.left() + std::max(0, available - r.width()), in.top() + leftHeight, r.width(), r.height());
    } else {
        const QSize r = m_right->sizeHint();
        // The right column takes its hinted width first and the left one gets the rest after a gap
        // of 12: of 700 available with 150 on the right, 538 remain.
        const int leftWidth = std::max(0, available - 12 - r.width());
        m_left->setGeometry(in.left(), in.top(), leftWidth, leftHeight);
        m_right->setGeometry(in.left() + leftWidth + 12, in.top(), r.width(), r.height());
    }
    updateGeometry();
}

void PageHeader::resizeEvent(QResizeEvent*) {
    arrange();
    // The height follows from the width and from m_stacked, which arrange() has just set. Fixing
    // it can cause another resize, but at the same width that yields the same height, so it
    // settles.
    setFixedHeight(sizeHint().height());
}

void PageHeader::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QMargins& in = m_fields.insets;
    p.fillRect(QRect(in.left(), height() - in.bottom() - 1, width() - in.left() - in.right(), 1), AppColors::of(this).border);
}

PlaceholderPage::PlaceholderPage(const QString& title, QWidget* parent) : QWidget(parent), m_title(title) {
    setObjectName(QStringLiteral("placeholderPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    PageHeader::Fields fields;
    fields.title = title;
    fields.insets = QMargins(32, 28, 32, 0);
    layout->addWidget(new PageHeader(std::move(fields), this));
    layout->addStretch(1);
}

void PlaceholderPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), AppColors::of(this).background);
}

} // namespace korvella
