/*
 * Lays out a page header by hand: an optional top bar, the title column, and a right column for
 * progress or actions. arrangementFor() is the single source of the geometry; heightForWidth()
 * takes its height from it, and arrange() applies its rectangles and fixes the header's height.
 * arrange() runs again when the header or its window resizes and when the title column's layout
 * asks for it. Progress is painted by a small widget of its own, and the placeholder page is just
 * such a header over an empty background.
 */
#include "shared/components/frames/page_header.h"

#include "shared/components/frames/compact_top_bar.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/components/theme/theme.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace korvella {

namespace {

void setLabelColor(QLabel* label, const QColor& color) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    // A style sheet colour wins over the palette, so both are set to the same value.
    label->setStyleSheet(QStringLiteral("color: rgba(%1, %2, %3, %4);")
                             .arg(color.red())
                             .arg(color.green())
                             .arg(color.blue())
                             .arg(color.alpha()));
}

QLabel* styledLabel(const QString& text, const TextStyle& style, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(style.font());
    setLabelColor(label, color);
    // Wrapping makes the label's height depend on its width, which heightAt() takes into account.
    label->setWordWrap(true);
    return label;
}

// A column with wrapping text is measured at the width it will get; its plain size hint could be
// too low for a narrow column.
int heightAt(QWidget* widget, int width) {
    if (widget->layout() && widget->layout()->hasHeightForWidth())
        return widget->layout()->totalHeightForWidth(width);
    return widget->sizeHint().height();
}

} // namespace

PageProgress::PageProgress(int done, int total, QWidget* parent)
    : QWidget(parent)
    , m_done(done)
    , m_total(total) {
    setAccessibleName(QStringLiteral("%1 of %2").arg(done).arg(total));
}

double PageProgress::fraction(int done, int total) {
    // Avoids dividing by zero; an empty total counts as no progress.
    if (total == 0)
        return 0;
    // The clamp keeps the bar inside its track: 3 of 8 gives 0.375, and 5 of 4 gives 1.
    return std::clamp(static_cast<double>(done) / total, 0.0, 1.0);
}

QSize PageProgress::sizeHint() const {
    const QFontMetrics metrics(TextStyle::make(12.5, 600, 0, 1.2).font());
    // Text, a gap of 10 and a track of 80; the font and these numbers must match paintEvent.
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
    const QRectF track(textWidth + 10, (height() - 5) / 2.0, 80, 5);
    QColor trackColor = colors.textPrimary;
    trackColor.setAlphaF(0.08);
    p.setPen(Qt::NoPen);
    p.setBrush(trackColor);
    p.drawRoundedRect(track, 2.5, 2.5);
    // 3 of 8 fills 0.375 × 80 = 30 pixels of the track.
    const double filled = fraction(m_done, m_total) * 80;
    if (filled > 0) {
        p.setBrush(accentColor);
        p.drawRoundedRect(QRectF(track.x(), track.y(), filled, 5), 2.5, 2.5);
    }
}

PageHeader::PageHeader(Fields fields, QWidget* parent)
    : QWidget(parent)
    , m_fields(std::move(fields))
    , m_topBar(new CompactTopBar(this))
    , m_left(new QWidget(this)) {
    const AppColors& colors = AppColors::of(parent);
    auto* left = new QVBoxLayout(m_left);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(0);
    auto* title = styledLabel(m_fields.title, TextStyle::make(28, 800, -0.7, 1.05), colors.textPrimary, m_left);
    title->setAccessibleName(m_fields.title);
    title->setObjectName(QStringLiteral("pageTitle"));
    m_title = title;
    left->addWidget(title);
    if (m_fields.subtitle) {
        left->addSpacing(4);
        auto* subtitle = styledLabel(*m_fields.subtitle, TextStyle::make(13, 500, 0, 1.2), colors.textTertiary, m_left);
        subtitle->setObjectName(QStringLiteral("pageSubtitle"));
        m_subtitle = subtitle;
        left->addWidget(subtitle);
    }
    if (m_fields.extra)
        left->addWidget(m_fields.extra);

    // The right column exists only when it has something to hold, and the layout code tests
    // m_right for null.
    if (hasRightSide()) {
        m_right = new QWidget(this);
        m_right->setObjectName(QStringLiteral("pageHeaderRight"));
        auto* right = new QVBoxLayout(m_right);
        right->setContentsMargins(0, 0, 0, 0);
        right->setSpacing(0);
        // Progress and the first action share one place, and progress wins; the second action goes
        // below either.
        if (hasProgress()) {
            right->addSpacing(8);
            right->addWidget(new PageProgress(*m_fields.doneCount, *m_fields.totalCount, m_right), 0, Qt::AlignRight);
        } else if (m_fields.action) {
            right->addSpacing(8);
            right->addWidget(m_fields.action, 0, Qt::AlignRight);
        }
        if (m_fields.secondAction) {
            right->addSpacing(2);
            right->addWidget(m_fields.secondAction, 0, Qt::AlignRight);
        }
    }
    // A header with progress never shows its first action; it still owns it.
    if (hasProgress() && m_fields.action) {
        m_fields.action->setParent(this);
        m_fields.action->hide();
    }
    // A parent layout must not stretch the header, whose height arrange() sets.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The left column is placed by hand: an extra that shows or hides later (a chip once its data comes)
    // asks its layout again, and the header must grow with it rather than squeeze the title.
    m_left->installEventFilter(this);
    // Comes last, since it measures both columns with their contents in place.
    arrange();
}

bool PageHeader::hasProgress() const {
    // A total of 0 counts as no progress, so the first action is shown instead.
    return m_fields.doneCount && m_fields.totalCount && *m_fields.totalCount >= 1;
}

bool PageHeader::hasRightSide() const {
    return hasProgress() || m_fields.action || m_fields.secondAction;
}

bool PageHeader::showsTopBar() const {
    // Measures the window, not the header, which can be much narrower, for example beside a
    // sidebar.
    const QWidget* top = window();
    return top->width() < compactBelow;
}

// Computes without moving any widget, so a layout can try any width. The top bar is the exception
// to the argument: it depends on the window's present width.
PageHeader::Arrangement PageHeader::arrangementFor(int width) const {
    const QMargins& in = m_fields.insets;
    const int available = std::max(0, width - in.left() - in.right());
    Arrangement a;
    int y = in.top();
    if (showsTopBar()) {
        // Left as a null rectangle when the bar is not shown, which arrange() reads as hidden.
        a.topBar = QRect(in.left(), y, available, m_topBar->sizeHint().height());
        y += a.topBar.height();
    }
    a.stacked = hasRightSide() && available < stackBelow;
    const QSize r = m_right ? m_right->sizeHint() : QSize();
    if (!m_right) {
        a.left = QRect(in.left(), y, available, heightAt(m_left, available));
        y += a.left.height();
    } else if (a.stacked) {
        // Stacked, the title column has the full width to itself, so it is measured at that width.
        a.left = QRect(in.left(), y, available, heightAt(m_left, available));
        // The right column sits under the title, against the right edge.
        a.right = QRect(in.left() + std::max(0, available - r.width()), a.left.bottom() + 1, r.width(), r.height());
        // QRect::bottom() is the last row inside, so one is added: a column at 28 with height 40
        // ends at 67, and the next free row is 68.
        y = a.right.bottom() + 1;
    } else {
        // The right column keeps its hinted width and the title gets the rest after a gap of 12:
        // 600 available and 140 on the right leave 448.
        const int leftWidth = std::max(0, available - 12 - r.width());
        a.left = QRect(in.left(), y, leftWidth, heightAt(m_left, leftWidth));
        a.right = QRect(in.left() + leftWidth + 12, y, r.width(), r.height());
        // The taller of the two columns sets the height.
        y += std::max(a.left.height(), r.height());
    }
    // 16 pixels of space, 1 for the line, then the bottom inset; paintEvent finds the line by
    // counting up from the bottom in the same way.
    a.height = y + 16 + 1 + in.bottom();
    return a;
}

int PageHeader::heightForWidth(int width) const {
    return arrangementFor(width).height;
}

QSize PageHeader::sizeHint() const {
    const QMargins& in = m_fields.insets;
    // Before the first sizing the height is worked out for the same width that the hint asks for.
    const int width = this->width() > 0 ? this->width() : in.left() + in.right() + 200;
    return {in.left() + in.right() + 200, heightForWidth(width)};
}

void PageHeader::arrange() {
    const Arrangement a = arrangementFor(width());
    m_stacked = a.stacked;
    m_topBar->setVisible(!a.topBar.isNull());
    if (!a.topBar.isNull())
        m_topBar->setGeometry(a.topBar);
    m_left->setGeometry(a.left);
    if (m_right)
        m_right->setGeometry(a.right);
    // Setting the height can resize the header and bring control back here; the second pass finds
    // the same height, so the check ends the loop.
    if (height() != a.height)
        setFixedHeight(a.height);
    updateGeometry();
}

void PageHeader::resizeEvent(QResizeEvent*) {
    arrange();
}

void PageHeader::applyColors() {
    // Built before it joins a themed window, the header takes its colours again once it is in one.
    const AppColors& colors = AppColors::of(this);
    setLabelColor(m_title, colors.textPrimary);
    if (m_subtitle)
        setLabelColor(m_subtitle, colors.textTertiary);
}

bool PageHeader::event(QEvent* event) {
    if (event->type() == ThemeChangeEvent::type())
        applyColors();
    return QWidget::event(event);
}

void PageHeader::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    applyColors();
    // The top bar follows the window's width, which can cross 600 without this header changing width.
    if (m_window == window())
        return;
    // The header has moved to another window, so the filter moves with it and the old window no
    // longer triggers arrange().
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window();
    // A header that is its own window already learns of its size through resizeEvent.
    if (m_window != this)
        m_window->installEventFilter(this);
    // The new window may lie on the other side of the compact width, so the top bar is decided
    // again.
    arrange();
}

bool PageHeader::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window && event->type() == QEvent::Resize)
        arrange();
    else if (watched == m_left && event->type() == QEvent::LayoutRequest)
        arrange();
    // The events are only observed and still reach the widget they were sent to.
    return QWidget::eventFilter(watched, event);
}

void PageHeader::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QMargins& in = m_fields.insets;
    p.fillRect(QRect(in.left(), height() - in.bottom() - 1, width() - in.left() - in.right(), 1),
               AppColors::of(this).border);
}

PlaceholderPage::PlaceholderPage(const QString& title, QWidget* parent)
    : QWidget(parent)
    , m_title(title) {
    setObjectName(QStringLiteral("placeholderPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    PageHeader::Fields fields;
    fields.title = title;
    // With no bottom inset the header's line lies on its last row of pixels.
    fields.insets = QMargins(32, 28, 32, 0);
    layout->addWidget(new PageHeader(std::move(fields), this));
    // Takes up the remaining height, which keeps the header at the top.
    layout->addStretch(1);
}

void PlaceholderPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), AppColors::of(this).background);
}

} // namespace korvella
