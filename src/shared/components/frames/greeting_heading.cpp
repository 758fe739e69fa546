#include "shared/components/frames/greeting_heading.h"

#include "shared/components/animation/animation_controller.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/motion_settings.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace korvella {

using namespace std::chrono_literals;

namespace {
TextStyle headingStyle() {
    TextStyle s;
    s.size = 24;
    s.weight = 600;
    s.height = 1.3;
    return s;
}
} // namespace

GreetingHeading::GreetingHeading(QString greeting, QString name, QWidget* parent)
    : QWidget(parent)
    , m_greeting(std::move(greeting))
    , m_name(std::move(name))
    , m_controller(new AnimationController(this, 800ms)) {
    setAccessibleName(m_greeting + QStringLiteral(", ") + m_name);
    connect(m_controller, &AnimationController::valueChanged, this, [this] { update(); });
    if (reduceMotionOf(this))
        m_controller->setValue(1.0);
    else
        m_controller->forward();
}

double GreetingHeading::fade() const {
    return Curves::easeOut()(m_controller->value());
}

QSize GreetingHeading::sizeHint() const {
    const QFontMetricsF metrics(headingStyle().font());
    return {int(std::ceil(metrics.horizontalAdvance(m_greeting + QStringLiteral(", ") + m_name))) + 2,
            int(std::ceil(headingStyle().lineHeight()))};
}

void GreetingHeading::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(fade());
    const QFont font = headingStyle().font();
    const QFontMetricsF metrics(font);
    p.setFont(font);
    const QString lead = m_greeting + QStringLiteral(", ");
    const double baseline = (headingStyle().lineHeight() - metrics.height()) / 2 + metrics.ascent();
    p.setPen(AppColors::of(this).textPrimary);
    p.drawText(QPointF(0, baseline), lead);
    p.setPen(accentColor);
    p.drawText(QPointF(metrics.horizontalAdvance(lead), baseline), m_name);
}

} // namespace korvella
