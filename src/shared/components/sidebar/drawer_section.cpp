/*
 * Lays out a titled group of drawer rows and paints the filter rows that can go in it. The section
 * draws its title itself, in a strip that the layout's top margin keeps free, so the margin and
 * the painting share the same constants and text style. A filter row leaves its tap handling to
 * PressableControl and paints from the hover, press and focus state it reads there.
 */
#include "shared/components/sidebar/drawer_section.h"

#include "shared/components/accessibility/focus_ring.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/text_painting.h"

#include <QPainter>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <cmath>

namespace korvella {

namespace {

TextStyle drawerSectionTitleStyle() {
    return TextStyle::make(10.5, 700, 1.47, 1.2);
}

constexpr int kDrawerSectionTop = 12;
constexpr int kDrawerSectionBottom = 4;
constexpr int kDrawerSectionSide = 16;

int drawerSectionTitleHeight() {
    // Rounded up because layout margins are whole pixels; rounding down could let the first row
    // cover the bottom of the title.
    return kDrawerSectionTop + int(std::ceil(drawerSectionTitleStyle().lineHeight())) + kDrawerSectionBottom;
}

} // namespace

DrawerSection::DrawerSection(QString title, QList<QWidget*> rows, QWidget* parent)
    : QWidget(parent)
    , m_title(std::move(title))
    , m_column(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("drawerSection"));
    setAccessibleName(m_title);
    m_column->setContentsMargins(0, drawerSectionTitleHeight(), 0, 0);
    m_column->setSpacing(0);
    for (QWidget* row : rows)
        addRow(row);
}

void DrawerSection::addRow(QWidget* row) {
    // The layout makes the section the row's parent, so the section owns the row from here on.
    // Rows appear in the order they were added.
    m_column->addWidget(row);
    m_rows.append(row);
}

void DrawerSection::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const TextStyle style = drawerSectionTitleStyle();
    // A section narrower than both side margins, 32 in all, gets an empty title line instead of a
    // negative width.
    const QRectF line(kDrawerSectionSide, kDrawerSectionTop, std::max(0, width() - 2 * kDrawerSectionSide),
                      style.lineHeight());
    paintOneLine(p, line, style, shownTitle(), AppColors::of(this).textTertiary);
}

DrawerFilterRow::DrawerFilterRow(PinnedFilter filter, std::function<void()> onTap, QWidget* parent)
    : PressableControl(std::move(onTap), parent)
    , m_filter(std::move(filter)) {
    setObjectName(QStringLiteral("drawerFilterRow"));
    setAccessibleName(m_filter.name());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The width stretches with the drawer while the height stays equal to the one in sizeHint.
    setFixedHeight(44);
}

QColor DrawerFilterRow::dotColor(const PinnedFilter& filter) {
    static const QRegularExpression form(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    const std::optional<QString>& text = filter.color();
    // The pattern is checked first, so the hex conversion below sees six valid digits: "#3366CC"
    // becomes 0xFF3366CC. A short form such as "#36C" falls back to the accent.
    if (!text || !form.match(*text).hasMatch())
        return accentColor;
    return QColor::fromRgb(text->mid(1).toUInt(nullptr, 16) | 0xFF000000u);
}

void DrawerFilterRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    // The drawer's rows put a 20-wide icon 12 inside an 8-inset box; the dot sits centred in that column, so the
    // names line up with the other rows' labels.
    const QRectF box = QRectF(rect()).adjusted(8, 2, -8, -2);
    if (hovered() || pressed()) {
        p.setPen(Qt::NoPen);
        p.setBrush(colors.surface);
        p.drawRoundedRect(box, 8, 8);
    }
    const QPointF dot(box.left() + 12 + 10, box.center().y());
    p.setPen(Qt::NoPen);
    p.setBrush(dotColor(m_filter));
    p.drawEllipse(dot, 4.0, 4.0);
    // In a row 240 wide the box starts at 8, the dot's centre is at 30 and the name starts at 52.
    // It may run to 220, which is 12 before the box ends.
    const double left = dot.x() + 10 + 12;
    paintOneLine(p, QRectF(left, box.top(), std::max(0.0, box.right() - 12 - left), box.height()),
                 TextStyle::make(13.5, 500), m_filter.name(), colors.textPrimary);
    if (keyboardFocus())
        paintFocusRing(p, box, 8);
}

} // namespace korvella
