#include "features/statistics/activity_card.h"

#include "shared/components/icon/icon_painter.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"

#include <QFontMetricsF>
#include <QPainter>

namespace korvella {
namespace {

TextStyle activityValueStyle() {
    return TextStyle::make(22, 700);
}
TextStyle activityLabelStyle() {
    return TextStyle::make(11, 500);
}

} // namespace

ActivityStatItem::ActivityStatItem(QString label, QString value, char32_t glyph, QColor textColor,
                                   QColor secondaryColor, QWidget* parent)
    : QWidget(parent)
    , m_label(std::move(label))
    , m_value(std::move(value))
    , m_glyph(glyph)
    , m_text(std::move(textColor))
    , m_secondary(std::move(secondaryColor)) {
    setObjectName(QStringLiteral("activityStatItem"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(sizeHint().height());
    setAccessibleName(m_label + QStringLiteral(": ") + m_value);
}

void ActivityStatItem::setValue(const QString& value) {
    if (value == m_value)
        return;
    m_value = value;
    setAccessibleName(m_label + QStringLiteral(": ") + m_value);
    update();
}

void ActivityStatItem::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    IconPainter::paint(p, QRectF(box.center().x() - 11, 4, 22, 22), m_glyph, 22, accentColor);
    const double valueTop = 30;
    p.setFont(activityValueStyle().font());
    p.setPen(m_text);
    p.drawText(QRectF(0, valueTop, box.width(), activityValueStyle().lineHeight()), Qt::AlignCenter, m_value);
    p.setFont(activityLabelStyle().font());
    p.setPen(m_secondary);
    const QString label =
        QFontMetricsF(activityLabelStyle().font()).elidedText(m_label, Qt::ElideRight, box.width() - 4);
    p.drawText(
        QRectF(0, valueTop + activityValueStyle().lineHeight() + 2, box.width(), activityLabelStyle().lineHeight()),
        Qt::AlignCenter, label);
}

} // namespace korvella
