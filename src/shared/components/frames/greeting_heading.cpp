/*
 * Paints the greeting and the name in one style and two colours, with an opacity taken from a
 * controller started at construction. A single line is drawn straight from font metrics; wrapped
 * text goes through QTextLayout. Counting lines, measuring the height and painting all share
 * layOutGreeting and the same least width, so the height asked for fits the lines that are
 * painted.
 */
#include "shared/components/frames/greeting_heading.h"

#include "shared/components/animation/animation_controller.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/motion_settings.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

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

// Lays the paragraph out in lines of the heading's line height, the name in the accent colour.
void layOutGreeting(QTextLayout& layout, const QString& greeting, const QString& name, double width,
                    const QColor& text) {
    layout.setText(greeting + QStringLiteral(", ") + name);
    layout.setFont(headingStyle().font());
    QTextCharFormat plain;
    plain.setForeground(text);
    QTextCharFormat accent;
    accent.setForeground(accentColor);
    // The 2 covers the comma and space: after "Good morning", 12 characters, the name and its
    // accent colour start at 14.
    const int cut = int(greeting.size()) + 2;
    layout.setFormats({{0, cut, plain}, {cut, int(name.size()), accent}});
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    const double lineHeight = headingStyle().lineHeight();
    double y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width comes first, because it decides which words the line holds and so its height.
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y + (lineHeight - line.height()) / 2));
        y += lineHeight;
    }
    layout.endLayout();
}

// Below this a wrapped heading would break inside words.
constexpr int kNarrowestWrapWidth = 40;
} // namespace

GreetingHeading::GreetingHeading(QString greeting, QString name, QWidget* parent)
    : QWidget(parent)
    , m_greeting(std::move(greeting))
    , m_name(std::move(name))
    , m_controller(new AnimationController(this, 800ms)) {
    setAccessibleName(m_greeting + QStringLiteral(", ") + m_name);
    connect(m_controller, &AnimationController::valueChanged, this, [this] { update(); });
    // With reduced motion the value goes straight to the end, so the heading is opaque from its
    // first paint.
    if (reduceMotionOf(this))
        m_controller->setValue(1.0);
    else
        m_controller->forward();
}

double GreetingHeading::fade() const {
    return Curves::easeOut()(m_controller->value());
}

void GreetingHeading::setWordWrap(bool on) {
    if (on == m_wordWrap)
        return;
    m_wordWrap = on;
    // sizePolicy() returns a copy, so the changed policy has to be set again; it is kept in step
    // with hasHeightForWidth().
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(on);
    setSizePolicy(policy);
    // The parent layout must ask for the size again, since the height now follows another rule.
    updateGeometry();
    update();
}

int GreetingHeading::lineCount() const {
    if (!m_wordWrap)
        return 1;
    QTextLayout layout;
    // The colour has no effect on line breaks, so any will do for measuring.
    layOutGreeting(layout, m_greeting, m_name, std::max(kNarrowestWrapWidth, width()), Qt::black);
    return layout.lineCount();
}

int GreetingHeading::heightForWidth(int width) const {
    if (!m_wordWrap)
        return sizeHint().height();
    QTextLayout layout;
    layOutGreeting(layout, m_greeting, m_name, std::max(kNarrowestWrapWidth, width), Qt::black);
    // Rounded up so the last line is not cut: two lines of 31.2 make 62.4 and get 63.
    return int(std::ceil(layout.lineCount() * headingStyle().lineHeight()));
}

QSize GreetingHeading::sizeHint() const {
    if (m_wordWrap) {
        // Once it has a width, the hint keeps that width and gives the matching height; 320 serves
        // until then.
        const int w = width() > 0 ? width() : 320;
        return {w, heightForWidth(w)};
    }
    const QFontMetricsF metrics(headingStyle().font());
    return {int(std::ceil(metrics.horizontalAdvance(m_greeting + QStringLiteral(", ") + m_name))) + 2,
            int(std::ceil(headingStyle().lineHeight()))};
}

void GreetingHeading::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(fade());
    if (m_wordWrap) {
        QTextLayout layout;
        layOutGreeting(layout, m_greeting, m_name, std::max(kNarrowestWrapWidth, width()),
                       AppColors::of(this).textPrimary);
        layout.draw(&p, QPointF(0, 0));
        return;
    }
    const QFont font = headingStyle().font();
    const QFontMetricsF metrics(font);
    p.setFont(font);
    const QString lead = m_greeting + QStringLiteral(", ");
    // drawText() at a point takes the baseline, so the ascent is added to the top of the
    // vertically centred text.
    const double baseline = (headingStyle().lineHeight() - metrics.height()) / 2 + metrics.ascent();
    p.setPen(AppColors::of(this).textPrimary);
    p.drawText(QPointF(0, baseline), lead);
    p.setPen(accentColor);
    // The name starts where the lead ends, its comma and space included.
    p.drawText(QPointF(metrics.horizontalAdvance(lead), baseline), m_name);
}

} // namespace korvella
