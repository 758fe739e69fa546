#include "features/scheduling/schedule_controls.h"

#include "shared/components/accessibility/accessible_role.h"
#include "shared/components/accessibility/focus_ring.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace korvella {

namespace {

constexpr char32_t kScheduleControlsCloseGlyph = 0xE16A;
constexpr char32_t kDropDownGlyph = 0xE098;
constexpr char32_t kScheduleControlsCheckGlyph = 0xE156;

const TextStyle& optionStyle() {
    static const TextStyle s = TextStyle::make(12, 500);
    return s;
}

int textWidth(const TextStyle& style, const QString& text) {
    return int(std::ceil(QFontMetricsF(style.font()).horizontalAdvance(text)));
}

// One line of a drop-down's list.
class DropdownRow : public PressableControl {
public:
    DropdownRow(QString text, bool current, std::function<void()> onPressed, QWidget* parent)
        : PressableControl(std::move(onPressed), parent)
        , m_text(std::move(text))
        , m_current(current) {
        setAccessibleName(m_text);
        setFixedHeight(28);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppColors& colors = AppColors::of(this);
        const QRectF box = QRectF(rect()).adjusted(4, 1, -4, -1);
        if (m_current || hovered() || keyboardFocus()) {
            p.setPen(Qt::NoPen);
            p.setBrush(m_current ? withOpacity(accentColor, 0.12) : withOpacity(colors.textPrimary, 0.05));
            p.drawRoundedRect(box, 6, 6);
        }
        p.setFont(TextStyle::make(12, m_current ? 600 : 400).font());
        p.setPen(m_current ? accentColor : colors.textPrimary);
        p.drawText(box.adjusted(10, 0, -24, 0), Qt::AlignVCenter | Qt::AlignLeft, m_text);
        if (m_current)
            IconPainter::paint(p, QRectF(box.right() - 22, box.top(), 18, box.height()), kScheduleControlsCheckGlyph,
                               14, accentColor);
    }

private:
    QString m_text;
    bool m_current;
};

} // namespace

// ---- ScheduleOption -----------------------------------------------------------------------------------

ScheduleOption::ScheduleOption(QString label, std::function<void()> onPressed, QWidget* parent)
    : PressableControl(std::move(onPressed), parent)
    , m_label(std::move(label)) {
    setAccessibleName(m_label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ScheduleOption::setLabel(const QString& label) {
    if (label == m_label)
        return;
    m_label = label;
    updateGeometry();
    update();
}

void ScheduleOption::setHighlighted(bool on) {
    if (on == m_highlighted)
        return;
    m_highlighted = on;
    setAccessibleDescription(on ? QStringLiteral("selected") : QString());
    update();
}

QSize ScheduleOption::sizeHint() const {
    return {textWidth(optionStyle(), m_label) + 20, 28};
}

void ScheduleOption::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (m_highlighted) {
        p.setPen(QPen(accentColor, 1));
        p.setBrush(withOpacity(accentColor, 0.12));
    } else {
        p.setPen(QPen(colors.borderStrong, 1));
        p.setBrush(hovered() ? withOpacity(colors.textPrimary, 0.05) : QColor(Qt::transparent));
    }
    p.drawRoundedRect(box, 8, 8);
    if (keyboardFocus())
        paintFocusRing(p, QRectF(rect()), 8);
    p.setFont(optionStyle().withWeight(m_highlighted ? 600 : 500).font());
    p.setPen(m_highlighted ? accentColor : colors.textPrimary);
    p.drawText(rect(), Qt::AlignCenter, m_label);
}

// ---- ScheduleSwitch -----------------------------------------------------------------------------------

ScheduleSwitch::ScheduleSwitch(QString accessibleName, std::function<void(bool)> onToggled, QWidget* parent)
    : PressableControl({}, parent) {
    setAccessibleName(accessibleName);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setOnPressed([this, onToggled = std::move(onToggled)] {
        if (onToggled)
            onToggled(!m_on);
    });
}

void ScheduleSwitch::setOn(bool on) {
    if (on == m_on)
        return;
    m_on = on;
    setAccessibleDescription(on ? QStringLiteral("on") : QStringLiteral("off"));
    update();
}

void ScheduleSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal r = track.height() / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(m_on ? accentColor : colors.borderStrong);
    p.drawRoundedRect(track, r, r);
    const qreal d = track.height() - 4;
    const qreal x = m_on ? track.right() - 2 - d : track.left() + 2;
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(x, track.top() + 2, d, d));
    if (keyboardFocus())
        paintFocusRing(p, QRectF(rect()), r + 1);
}

// ---- ScheduleRadio ------------------------------------------------------------------------------------

ScheduleRadio::ScheduleRadio(QString label, std::function<void()> onPressed, QWidget* parent)
    : PressableControl(std::move(onPressed), parent)
    , m_label(std::move(label)) {
    setAccessibleName(m_label);
    setAccessibleRole(this, QAccessible::RadioButton);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ScheduleRadio::setMarked(bool on) {
    if (on == m_marked)
        return;
    m_marked = on;
    setAccessibleDescription(on ? QStringLiteral("selected") : QString());
    update();
}

QSize ScheduleRadio::sizeHint() const {
    return {24 + textWidth(optionStyle(), m_label) + 4, 28};
}

void ScheduleRadio::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const QRectF circle(2, height() / 2.0 - 8, 16, 16);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(m_marked ? accentColor : colors.textTertiary, 1.5));
    p.drawEllipse(circle.adjusted(0.75, 0.75, -0.75, -0.75));
    if (m_marked) {
        p.setPen(Qt::NoPen);
        p.setBrush(accentColor);
        p.drawEllipse(circle.adjusted(4, 4, -4, -4));
    }
    if (keyboardFocus())
        paintFocusRing(p, QRectF(rect()), 6);
    p.setFont(optionStyle().withWeight(m_marked ? 600 : 500).font());
    p.setPen(colors.textPrimary);
    p.drawText(QRectF(24, 0, width() - 24, height()), Qt::AlignVCenter | Qt::AlignLeft, m_label);
}

// ---- ValueDropdown ------------------------------------------------------------------------------------

ValueDropdown::ValueDropdown(QList<qint64> choices, QString accessibleName, std::function<void(qint64)> onPicked,
                             QWidget* parent)
    : PressableControl({}, parent)
    , m_choices(std::move(choices))
    , m_onPicked(std::move(onPicked)) {
    setAccessibleName(accessibleName);
    setAccessibleRole(this, QAccessible::ComboBox);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (!m_choices.isEmpty())
        m_value = m_choices.first();
    setOnPressed([this] { open(); });
}

void ValueDropdown::setValue(qint64 value) {
    if (value == m_value)
        return;
    m_value = value;
    setAccessibleDescription(text(value));
    updateGeometry();
    update();
}

void ValueDropdown::setLabeller(std::function<QString(qint64)> labeller) {
    m_labeller = std::move(labeller);
    updateGeometry();
    update();
}

void ValueDropdown::setDimmed(bool dimmed) {
    if (dimmed == m_dimmed)
        return;
    m_dimmed = dimmed;
    setEnabled(!dimmed);
    update();
}

QString ValueDropdown::text(qint64 value) const {
    return m_labeller ? m_labeller(value) : QString::number(value);
}

void ValueDropdown::open() {
    if (m_dimmed || m_list)
        return;
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("valueDropdownList"));
    list->setAccessibleName(accessibleName());
    auto* scroll = new QScrollArea(list);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto* rows = new QWidget;
    rows->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(0);
    QPointer<ValueDropdown> self(this);
    QWidget* current = nullptr;
    int widest = 0;
    for (qint64 v : m_choices) {
        auto* row = new DropdownRow(
            text(v), v == m_value,
            [self, v] {
                if (self)
                    self->pick(v);
            },
            rows);
        if (v == m_value)
            current = row;
        widest = std::max(widest, textWidth(optionStyle(), text(v)));
        column->addWidget(row);
    }
    scroll->setWidget(rows);
    auto* outer = new QVBoxLayout(list);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    const int width = std::max(this->width(), widest + 48);
    const int height = std::min(int(m_choices.size()) * 28 + 8, 220);
    list->setFixedSize(width, height);
    m_list = OverlayHost::of(this)->showPopup(list, this);
    if (current) {
        rows->adjustSize();
        scroll->ensureWidgetVisible(current, 0, height / 2 - 14);
    }
}

void ValueDropdown::pick(qint64 value) {
    if (m_list)
        m_list->close();
    m_list = nullptr;
    if (m_onPicked)
        m_onPicked(value);
}

QSize ValueDropdown::sizeHint() const {
    int widest = textWidth(optionStyle(), text(m_value));
    for (qint64 v : m_choices)
        widest = std::max(widest, textWidth(optionStyle(), text(v)));
    return {widest + 34, 28};
}

void ValueDropdown::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_dimmed)
        p.setOpacity(0.4);
    const AppColors& colors = AppColors::of(this);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(colors.borderStrong, 1));
    p.setBrush(hovered() && !m_dimmed ? withOpacity(colors.textPrimary, 0.05) : QColor(Qt::transparent));
    p.drawRoundedRect(box, 8, 8);
    if (keyboardFocus())
        paintFocusRing(p, QRectF(rect()), 8);
    p.setFont(optionStyle().font());
    p.setPen(colors.textPrimary);
    p.drawText(QRectF(10, 0, width() - 32, height()), Qt::AlignVCenter | Qt::AlignLeft, text(m_value));
    IconPainter::paint(p, QRectF(width() - 24, 0, 20, height()), kDropDownGlyph, 18, colors.textSecondary);
}

// ---- ScheduleGlyphButton ------------------------------------------------------------------------------

ScheduleGlyphButton::ScheduleGlyphButton(char32_t glyph, double iconSize, QSize box, QString name,
                                         std::function<void()> onPressed, QWidget* parent)
    : PressableControl(std::move(onPressed), parent)
    , m_glyph(glyph)
    , m_iconSize(iconSize) {
    setFixedSize(box);
    setAccessibleName(name);
    setToolTip(name);
}

void ScheduleGlyphButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    if (hovered() || pressed()) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(colors.textPrimary, 0.06));
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    IconPainter::paint(p, QRectF(rect()), m_glyph, m_iconSize, m_color.isValid() ? m_color : colors.textSecondary);
    if (keyboardFocus())
        paintFocusRing(p, QRectF(rect()), 8);
}

// ---- ScheduleHeading ----------------------------------------------------------------------------------

ScheduleHeading::ScheduleHeading(QString text, std::function<void()> onClear, QWidget* parent)
    : QWidget(parent)
    , m_text(std::move(text)) {
    setAccessibleName(m_text);
    setFixedHeight(22);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (onClear) {
        m_clear = new ScheduleGlyphButton(kScheduleControlsCloseGlyph, 14, QSize(22, 22),
                                          QStringLiteral("Clear ") + m_text.toLower(), std::move(onClear), this);
        m_clear->hide();
    }
}

void ScheduleHeading::setClearVisible(bool on) {
    if (m_clear)
        m_clear->setVisible(on);
}

bool ScheduleHeading::clearVisible() const {
    return m_clear && !m_clear->isHidden();
}

void ScheduleHeading::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_clear)
        m_clear->move(width() - m_clear->width(), 0);
}

void ScheduleHeading::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(TextStyle::make(11, 600, 0.6).font());
    p.setPen(AppColors::of(this).textSecondary);
    p.drawText(QRectF(0, 0, width() - 26, height()), Qt::AlignVCenter | Qt::AlignLeft, m_text);
}

// ---- ScheduleDivider ----------------------------------------------------------------------------------

ScheduleDivider::ScheduleDivider(QWidget* parent, double opacity)
    : QWidget(parent)
    , m_opacity(opacity) {
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ScheduleDivider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setOpacity(m_opacity);
    p.fillRect(rect(), AppColors::of(this).borderStrong);
}

// ---- ScheduleTextButton -------------------------------------------------------------------------------

ScheduleTextButton::ScheduleTextButton(QString label, QColor color, double size, std::function<void()> onPressed,
                                       QWidget* parent)
    : PressableControl(std::move(onPressed), parent)
    , m_label(std::move(label))
    , m_color(std::move(color))
    , m_size(size) {
    setAccessibleName(m_label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ScheduleTextButton::sizeHint() const {
    return {textWidth(TextStyle::make(m_size, 500), m_label) + 16, 26};
}

void ScheduleTextButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color = m_source ? m_source(this) : m_color;
    if (hovered() || pressed() || keyboardFocus()) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(color, 0.1));
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    p.setFont(TextStyle::make(m_size, 500).font());
    p.setPen(color);
    p.drawText(rect(), Qt::AlignCenter, m_label);
}

// ---- ScheduleLabel ------------------------------------------------------------------------------------

ScheduleLabel::ScheduleLabel(QString text, Tone tone, double size, int weight, QWidget* parent)
    : QWidget(parent)
    , m_text(std::move(text))
    , m_tone(tone)
    , m_size(size)
    , m_weight(weight) {
    setAccessibleName(m_text);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ScheduleLabel::setText(const QString& text) {
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(m_text);
    updateGeometry();
    update();
}

void ScheduleLabel::setWrapping(bool on) {
    m_wrap = on;
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(on);
    setSizePolicy(policy);
    updateGeometry();
}

void ScheduleLabel::setDimmed(bool on) {
    if (on == m_dimmed)
        return;
    m_dimmed = on;
    update();
}

QSize ScheduleLabel::sizeHint() const {
    const QFontMetricsF fm(TextStyle::make(m_size, m_weight).font());
    return {int(std::ceil(fm.horizontalAdvance(m_text))) + 1, int(std::ceil(fm.height())) + 2};
}

QSize ScheduleLabel::minimumSizeHint() const {
    return m_wrap ? QSize(0, sizeHint().height()) : sizeHint();
}

int ScheduleLabel::heightForWidth(int width) const {
    const QFontMetricsF fm(TextStyle::make(m_size, m_weight).font());
    const QRectF r = fm.boundingRect(QRectF(0, 0, std::max(width, 1), 10000), Qt::TextWordWrap, m_text);
    return int(std::ceil(r.height())) + 2;
}

void ScheduleLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const AppColors& colors = AppColors::of(this);
    if (m_dimmed)
        p.setOpacity(0.4);
    p.setFont(TextStyle::make(m_size, m_weight).font());
    p.setPen(m_tone == Tone::primary ? colors.textPrimary : colors.textSecondary);
    int flags = Qt::AlignVCenter | Qt::AlignLeft;
    if (m_wrap)
        flags |= Qt::TextWordWrap;
    p.drawText(QRectF(rect()), flags, m_text);
}

// ---- FlowRow ------------------------------------------------------------------------------------------

FlowRow::FlowRow(int spacing, QWidget* parent)
    : QWidget(parent)
    , m_spacing(spacing) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void FlowRow::add(QWidget* child) {
    child->setParent(this);
    m_items.append(child);
    updateGeometry();
}

void FlowRow::relayout() {
    arrange(width(), true);
    updateGeometry();
}

int FlowRow::arrange(int width, bool apply) {
    int x = 0;
    int y = 0;
    int line = 0;
    for (QWidget* w : m_items) {
        if (w->isHidden())
            continue;
        const QSize s = w->sizeHint();
        if (x > 0 && x + s.width() > width) {
            x = 0;
            y += line + m_spacing;
            line = 0;
        }
        if (apply)
            w->setGeometry(x, y, std::min(s.width(), width), s.height());
        x += s.width() + m_spacing;
        line = std::max(line, s.height());
    }
    return y + line;
}

int FlowRow::heightForWidth(int width) const {
    return const_cast<FlowRow*>(this)->arrange(width, false);
}

QSize FlowRow::sizeHint() const {
    int w = 0;
    for (QWidget* item : m_items) {
        if (!item->isHidden())
            w += item->sizeHint().width() + m_spacing;
    }
    const int width = std::max(w - m_spacing, 0);
    return {width, heightForWidth(width)};
}

QSize FlowRow::minimumSizeHint() const {
    return {0, 0};
}

void FlowRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange(width(), true);
}

bool FlowRow::event(QEvent* event) {
    if (event->type() == QEvent::LayoutRequest) {
        arrange(width(), true);
        updateGeometry();
    }
    return QWidget::event(event);
}

} // namespace korvella
