#include "shared/components/sections/collapsible_section_header.h"

#include "shared/components/accessibility/accessible_role.h"
#include "shared/components/animation/animation_controller.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/motion_settings.h"
#include "shared/utils/text_painting.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace korvella {

namespace {
constexpr char32_t kChevron = 0xE353;
const TextStyle kTitleStyle = TextStyle::make(11, 700, 1.76, 1.2);
const TextStyle kCountStyle = TextStyle::make(11.5, 600, 0, 1.2);
const TextStyle kDayTitleStyle = TextStyle::make(17, 700, -0.255, 1.2);
const TextStyle kDaySubtitleStyle = TextStyle::make(13, 500, 0, 1.2);
const TextStyle kDayCountStyle = TextStyle::make(12, 600, 0, 1.33);

double rowHeightOf(const CollapsibleSectionHeader::Fields& f) {
    double h = kTitleStyle.lineHeight();
    if (f.showChevron)
        h = std::max(h, 14.0);
    if (f.icon)
        h = std::max(h, 16.0);
    if (f.trailing)
        h = std::max<double>(h, f.trailing->sizeHint().height());
    return std::ceil(h);
}
} // namespace

CollapsibleSectionHeader::CollapsibleSectionHeader(Fields fields, QWidget* parent)
    : QWidget(parent)
    , m_turn(new AnimationController(this, std::chrono::milliseconds(200))) {
    connect(m_turn, &AnimationController::valueChanged, this, [this] { update(); });
    setFields(std::move(fields));
}

void CollapsibleSectionHeader::setFields(Fields fields) {
    const bool wasCollapsed = m_fields.collapsed;
    const bool first = m_fields.title.isNull() && !m_trailing;
    if (m_trailing && m_trailing != fields.trailing)
        m_trailing->hide();
    m_fields = std::move(fields);
    m_trailing = m_fields.trailing;
    if (m_trailing) {
        m_trailing->setParent(this);
        m_trailing->show();
    }
    const double target = m_fields.collapsed ? 1.0 : 0.0;
    if (first || wasCollapsed == m_fields.collapsed || reduceMotionOf(this))
        m_turn->setValue(target);
    else
        m_turn->animateTo(target);
    setFocusPolicy(m_fields.onToggle ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(m_fields.onToggle ? Qt::PointingHandCursor : Qt::ArrowCursor);
    applyAccessibility();
    placeTrailing();
    updateGeometry();
    update();
}

double CollapsibleSectionHeader::chevronTurn() const {
    return m_turn->value();
}

void CollapsibleSectionHeader::applyAccessibility() {
    if (m_fields.onToggle) {
        setAccessibleRole(this, QAccessible::Button);
        setAccessibleName((m_fields.collapsed ? QStringLiteral("Expand ") : QStringLiteral("Collapse ")) +
                          m_fields.title + QStringLiteral(" section"));
    } else {
        setAccessibleRole(this, QAccessible::StaticText);
        setAccessibleName(m_fields.title);
    }
}

QSize CollapsibleSectionHeader::sizeHint() const {
    const QMargins& m = m_fields.insets;
    return {m.left() + m.right() + 120, m.top() + int(rowHeightOf(m_fields)) + m.bottom()};
}

QSize CollapsibleSectionHeader::minimumSizeHint() const {
    return {0, sizeHint().height()};
}

void CollapsibleSectionHeader::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeTrailing();
}

void CollapsibleSectionHeader::placeTrailing() {
    if (!m_trailing)
        return;
    const QRect inner = rect().marginsRemoved(m_fields.insets);
    const QSize s = m_trailing->sizeHint();
    m_trailing->setGeometry(inner.right() + 1 - s.width(), inner.top() + (inner.height() - s.height()) / 2, s.width(),
                            s.height());
}

void CollapsibleSectionHeader::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const QColor c = m_fields.danger ? colors.danger : colors.textTertiary;
    const QRectF inner = QRectF(rect()).marginsRemoved(m_fields.insets);
    const double midY = inner.center().y();
    double x = inner.left();
    if (m_fields.showChevron) {
        p.save();
        const QPointF centre(x + 7, midY);
        p.translate(centre);
        p.rotate(-90.0 * m_turn->value());
        IconPainter::paint(p, QRectF(-7, -7, 14, 14), kChevron, 14, c);
        p.restore();
        x += 14 + 4;
    }
    if (m_fields.danger) {
        p.setPen(Qt::NoPen);
        p.setBrush(accentColor);
        p.drawEllipse(QRectF(x, midY - 3.5, 7, 7));
        x += 7 + 8;
    }
    if (m_fields.icon) {
        IconPainter::paint(p, QRectF(x, midY - 8, 16, 16), *m_fields.icon, 16, c);
        x += 16 + 8;
    }
    const QFont titleFont = kTitleStyle.font();
    const QFontMetricsF fm(titleFont);
    const double trailingWidth = m_trailing ? m_trailing->sizeHint().width() : 0;
    const double textRoom = std::max(0.0, inner.right() - trailingWidth - x - 20);
    const QString title = fm.elidedText(displayTitle(), Qt::ElideRight, textRoom);
    p.setFont(titleFont);
    p.setPen(c);
    const double baseline = midY + (fm.ascent() - fm.descent()) / 2;
    p.drawText(QPointF(x, baseline), title);
    x += fm.horizontalAdvance(title);
    if (m_fields.count && *m_fields.count > 0) {
        x += 8;
        const QFont countFont = kCountStyle.font();
        const QString text = QString::number(*m_fields.count);
        p.setPen(colors.textTertiary);
        drawTabularFigures(p, QPointF(x, baseline), countFont, text);
        x += tabularFiguresWidth(countFont, text);
    }
    const double ruleStart = x + 10;
    const double ruleEnd = inner.right() - trailingWidth - (m_trailing ? 10 : 0);
    if (ruleEnd > ruleStart) {
        p.setPen(Qt::NoPen);
        p.setBrush(colors.border);
        p.drawRect(QRectF(ruleStart, std::round(midY), ruleEnd - ruleStart, 1));
    }
}

void CollapsibleSectionHeader::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && m_fields.onToggle && rect().contains(event->position().toPoint())) {
        event->accept();
        const auto toggle = m_fields.onToggle;
        toggle();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void CollapsibleSectionHeader::keyPressEvent(QKeyEvent* event) {
    if (m_fields.onToggle &&
        (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        event->accept();
        const auto toggle = m_fields.onToggle;
        toggle();
        return;
    }
    QWidget::keyPressEvent(event);
}

DayHeader::DayHeader(Fields fields, QWidget* parent)
    : QWidget(parent) {
    setFields(std::move(fields));
}

void DayHeader::setFields(Fields fields) {
    if (m_child && m_child != fields.child)
        m_child->hide();
    m_fields = std::move(fields);
    m_child = m_fields.child;
    if (m_child) {
        m_child->setParent(this);
        m_child->show();
    }
    setAccessibleName(m_fields.title + QStringLiteral(", ") + m_fields.subtitle);
    placeChild();
    updateGeometry();
    update();
}

int DayHeader::lineHeight() const {
    return int(std::ceil(std::max(kDayTitleStyle.lineHeight(), kDayCountStyle.lineHeight())));
}

int DayHeader::heightForWidth(int width) const {
    const QMargins& m = m_fields.insets;
    int h = m.top() + lineHeight() + m.bottom();
    if (m_child) {
        const int inner = std::max(0, width - m.left() - m.right());
        h += m_child->hasHeightForWidth() ? m_child->heightForWidth(inner) : m_child->sizeHint().height();
    }
    return h;
}

QSize DayHeader::sizeHint() const {
    return {240, heightForWidth(240)};
}

void DayHeader::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeChild();
}

void DayHeader::placeChild() {
    if (!m_child)
        return;
    const QMargins& m = m_fields.insets;
    const int inner = std::max(0, width() - m.left() - m.right());
    const int h = m_child->hasHeightForWidth() ? m_child->heightForWidth(inner) : m_child->sizeHint().height();
    m_child->setGeometry(m.left(), m.top() + lineHeight(), inner, h);
}

void DayHeader::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const QMargins& m = m_fields.insets;
    const QRectF line(m.left(), m.top(), width() - m.left() - m.right(), lineHeight());
    const QFont titleFont = kDayTitleStyle.font();
    const QFontMetricsF tm(titleFont);
    const double baseline = line.top() + (line.height() + tm.ascent() - tm.descent()) / 2;
    QString countText;
    double countWidth = 0;
    const QFont countFont = kDayCountStyle.font();
    if (m_fields.count > 0) {
        countText = QString::number(m_fields.count);
        countWidth = tabularFiguresWidth(countFont, countText);
    }
    const double room = std::max(0.0, line.width() - countWidth - 8);
    const QString title = tm.elidedText(m_fields.title, Qt::ElideRight, room);
    p.setFont(titleFont);
    p.setPen(colors.textPrimary);
    p.drawText(QPointF(line.left(), baseline), title);
    const double afterTitle = line.left() + tm.horizontalAdvance(title) + 8;
    const QFont subFont = kDaySubtitleStyle.font();
    const QFontMetricsF sm(subFont);
    const double subRoom = line.right() - countWidth - 8 - afterTitle;
    if (subRoom > 0) {
        p.setFont(subFont);
        p.setPen(colors.textTertiary);
        p.drawText(QPointF(afterTitle, baseline), sm.elidedText(m_fields.subtitle, Qt::ElideRight, subRoom));
    }
    if (!countText.isEmpty()) {
        p.setPen(colors.textTertiary);
        drawTabularFigures(p, QPointF(line.right() - countWidth, baseline), countFont, countText);
    }
}

} // namespace korvella
