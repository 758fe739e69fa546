/*
 * Keeps a one-line save status current and paints it. The setters store a state, rebuild the
 * cached text from it and then decide whether the refresh timer should run; layout and painting
 * read that cached text. Rebuilding must come before the timer decision, because it can show or
 * hide the widget and the timer depends on visibility.
 */
#include "features/editor/autosave_indicator.h"

#include "features/editor/engine/editor_autosaver.h"
#include "shared/components/theme/theme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <chrono>
#include <cmath>

namespace korvella {

using namespace std::chrono_literals;

// The clock is kept by reference and must outlive the widget. The timer is owned by the widget, so
// its callback's `this` does not outlive it by design of the member.
AutosaveIndicator::AutosaveIndicator(TimerFactory& timers, const Clock& clock, QWidget* parent)
    : QWidget(parent)
    , m_clock(clock)
    , m_refresh(timers.createTimer([this] { rebuild(); }, TimerMode::Repeating)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    rebuild();
}

AutosaveIndicator::~AutosaveIndicator() = default;

void AutosaveIndicator::setSaving(bool saving) {
    if (m_saving == saving)
        return;
    m_saving = saving;
    rebuild();
    updateRefresh();
}

void AutosaveIndicator::setLastSavedAt(std::optional<DateTime> savedAt) {
    if (m_savedAt == savedAt)
        return;
    m_savedAt = savedAt;
    rebuild();
    updateRefresh();
}

void AutosaveIndicator::setNotice(const QString& notice) {
    if (m_notice == notice)
        return;
    m_notice = notice;
    rebuild();
    updateRefresh();
}

// Saving wins over a notice, and a notice wins over the saved time. The age is computed from the
// clock at the moment of the call, so the result goes stale until the next rebuild.
QString AutosaveIndicator::currentText() const {
    if (!m_saving && !m_notice.isEmpty())
        return m_notice;
    return autosaveIndicatorText(m_saving, m_savedAt, m_clock.nowMicroseconds());
}

void AutosaveIndicator::setTextStyle(std::optional<TextStyle> style) {
    m_style = std::move(style);
    updateGeometry();
    update();
}

bool AutosaveIndicator::refreshRunning() const {
    return m_refresh->isActive();
}

TextStyle AutosaveIndicator::effectiveStyle() const {
    if (m_style)
        return *m_style;
    return Theme::of(this).text.bodySmall.withColor(Theme::of(this).colors.textSecondary);
}

void AutosaveIndicator::rebuild() {
    const QString text = currentText();
    // Compares character counts: when a digit goes from 3 to 4 the label is repainted without a
    // new layout pass.
    const bool sizeChanged = text.size() != m_text.size();
    m_text = text;
    setAccessibleName(m_text);
    // Inside a layout an empty label hides itself so that it takes no room (hiding also stops the refresh); a
    // top-level indicator leaves its window's visibility to its owner.
    if (!isWindow())
        setVisible(!m_text.isEmpty());
    if (sizeChanged)
        updateGeometry();
    update();
}

void AutosaveIndicator::updateRefresh() {
    if (isVisible() && !m_saving && m_savedAt && m_notice.isEmpty()) {
        // A running timer is left alone, so its 30 s rhythm carries on through repeated calls.
        if (!m_refresh->isActive())
            m_refresh->start(30s);
    } else {
        m_refresh->stop();
    }
}

QSize AutosaveIndicator::sizeHint() const {
    if (m_text.isEmpty())
        return {0, 0};
    const TextStyle style = effectiveStyle();
    const QFontMetricsF metrics(style.font());
    const double height = style.height > 0 ? style.lineHeight() : metrics.height();
    // Rounded up, plus one spare pixel: an advance of 80.2 gives a width of 82.
    return {int(std::ceil(metrics.horizontalAdvance(m_text))) + 1, int(std::ceil(height))};
}

QSize AutosaveIndicator::minimumSizeHint() const {
    // Narrower than its text it elides, so it may shrink to a few characters.
    const QSize full = sizeHint();
    return {std::min(full.width(), 24), full.height()};
}

void AutosaveIndicator::paintEvent(QPaintEvent*) {
    if (m_text.isEmpty())
        return;
    const TextStyle style = effectiveStyle();
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QFont font = style.font();
    p.setFont(font);
    // A style without a valid colour takes the theme's text colour.
    p.setPen(style.color.isValid() ? style.color : Theme::of(this).textColor);
    const QString shown = QFontMetricsF(font).elidedText(m_text, Qt::ElideRight, width());
    p.drawText(rect(), int(Qt::AlignLeft | Qt::AlignVCenter) | Qt::TextSingleLine, shown);
}

// Sets the text directly, since rebuild could change the visibility in the middle of being shown.
void AutosaveIndicator::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Shown again after a while: the age has moved on.
    m_text = currentText();
    updateRefresh();
}

void AutosaveIndicator::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_refresh->stop();
}

// The base class still receives the event in both cases.
bool AutosaveIndicator::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange && !isWindow() && m_text.isEmpty()) {
        // Made before it had a parent: put into a layout now, it still takes no room.
        hide();
    } else if (event->type() == ThemeChangeEvent::type()) {
        updateGeometry();
        update();
    }
    return QWidget::event(event);
}

} // namespace korvella
