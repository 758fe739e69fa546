/*
 * Builds two weather rows for the settings: one that shows, changes or clears the saved place, and
 * one that switches the unit on an animated two-part control. Neither row changes its own display
 * when tapped. A tap saves through the weather providers, the provider then notifies the row's
 * subscription, and that callback rebuilds the place row or slides the segments. The subscriptions
 * capture raw pointers to the widgets, so they have to end before those widgets do, and the
 * container has to outlive the rows.
 */
#include "features/weather/weather_settings.h"

#include "core/state/provider_container.h"
#include "features/settings/settings_blocks.h"
#include "features/weather/weather_location_picker.h"
#include "features/weather/weather_providers.h"
#include "shared/components/accessibility/accessible_role.h"
#include "shared/components/animation/animation_controller.h"
#include "shared/components/search/icon_button.h"
#include "shared/components/shadow/shadow_painter.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/motion_settings.h"
#include "shared/utils/text_painting.h"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace korvella {
namespace {

constexpr double kUnitTrackInset = 3;
constexpr double kUnitTrackRadius = 9;
constexpr double kUnitFillRadius = 7;
constexpr double kUnitSegmentWidth = 52;
constexpr int kUnitControlHeight = 34;

TextStyle unitLabelStyle() {
    return TextStyle::make(13, 600);
}

// The inverse of WeatherUnitSegments::unitAt: fahrenheit is segment 0 and celsius segment 1.
// Change both together, or a tap would select one unit and the fill would show the other.
int segmentOfUnit(WeatherUnit unit) {
    return unit == WeatherUnit::celsius ? 1 : 0;
}

// Measuring and painting both take their block from here, so the height given to the layout
// belongs to the same font, line height and line limit that are drawn.
TextBlock savedPlaceBlock(const QString& name) {
    TextBlock block;
    block.style = TextStyle::make(14, 500, 0, 1.35);
    block.text = name;
    block.maxLines = 2;
    return block;
}

// The saved place's name on at most two lines, cut with an ellipsis after that.
class WeatherPlaceName : public QWidget {
public:
    explicit WeatherPlaceName(QString name)
        : m_name(std::move(name)) {
        setObjectName(QStringLiteral("weatherPlaceName"));
        setAccessibleName(m_name);
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    const QString& name() const { return m_name; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        // The width is kept at 1 or more because a layout may ask before it has any room to give.
        // Rounding up keeps a fractional last line from being cut.
        return int(std::ceil(savedPlaceBlock(m_name).measure(std::max(1, width)).height()));
    }
    QSize sizeHint() const override {
        // A width of a million is in effect unlimited, so the hint is the name's natural size
        // without wrapping.
        const QSizeF natural = savedPlaceBlock(m_name).measure(1e6);
        return {int(std::ceil(natural.width())), int(std::ceil(natural.height()))};
    }
    QSize minimumSizeHint() const override { return {40, heightForWidth(40)}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        TextBlock block = savedPlaceBlock(m_name);
        if (isRightToLeft())
            block.alignment = Qt::AlignRight;
        block.paint(p, QRectF(rect()), AppColors::of(this).textPrimary);
    }

private:
    QString m_name;
};

} // namespace

// The controller starts at its end value with m_from equal to m_to, so the fill rests on the given
// unit and nothing slides when the control first appears.
WeatherUnitSegments::WeatherUnitSegments(WeatherUnit unit, std::function<void(WeatherUnit)> onSelect, QWidget* parent)
    : QWidget(parent)
    , m_unit(unit)
    , m_onSelect(std::move(onSelect))
    , m_motion(std::make_unique<AnimationController>(this, std::chrono::milliseconds(140), std::nullopt, 1.0))
    , m_from(segmentOfUnit(unit))
    , m_to(segmentOfUnit(unit)) {
    setObjectName(QStringLiteral("weatherUnitSegments"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("Units"));
    setAccessibleDescription(weatherUnitSuffix(unit));
    setAccessibleRole(this, QAccessible::PageTabList);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_motion.get(), &AnimationController::valueChanged, this, [this] { update(); });
}

// Defined here, where AnimationController is a complete type, since destroying m_motion has to
// delete it.
WeatherUnitSegments::~WeatherUnitSegments() = default;

WeatherUnit WeatherUnitSegments::unitAt(int segment) {
    return segment == 1 ? WeatherUnit::celsius : WeatherUnit::fahrenheit;
}

void WeatherUnitSegments::setUnit(WeatherUnit unit) {
    if (unit == m_unit)
        return;
    // The start is taken from where the fill is now, before m_to changes and the controller
    // restarts. If a slide from 0 to 1 is turned back at 0.6, the new one runs from 0.6 to 0
    // instead of jumping to 1 first.
    m_from = fillPosition();
    m_to = segmentOfUnit(unit);
    m_unit = unit;
    setAccessibleDescription(weatherUnitSuffix(unit));
    // With reduced motion, or while hidden, the fill goes straight to its end. The controller may
    // already rest at 1.0 then, so the update below doesn't rely on a value change to repaint.
    if (reduceMotionOf(this) || !isVisible())
        m_motion->setValue(1.0);
    else
        m_motion->forward(0.0);
    update();
}

// The position is in segments, not pixels: 0 lies on the first and 1 on the second. Sliding back
// from 1 to 0, a curve value of 0.25 gives 1 + (0 - 1) * 0.25 = 0.75.
double WeatherUnitSegments::fillPosition() const {
    static const Curve curve = Curves::easeOutCubic();
    return m_from + (m_to - m_from) * curve(m_motion->value());
}

// The room inside the inset is shared out equally. With two segments and a width of 110, each gets
// (110 - 6) / 2 = 52, so they start at 3 and 55.
QRectF WeatherUnitSegments::segmentRect(int segment) const {
    const double each = (width() - 2 * kUnitTrackInset) / segmentCount;
    return {kUnitTrackInset + segment * each, kUnitTrackInset, each, height() - 2 * kUnitTrackInset};
}

// Points on the inset around the segments give -1. QRectF::contains counts edges as inside, so a
// point exactly on the shared edge belongs to the first segment.
int WeatherUnitSegments::segmentAt(QPointF point) const {
    for (int segment = 0; segment < segmentCount; ++segment)
        if (segmentRect(segment).contains(point))
            return segment;
    return -1;
}

// m_unit is left alone here. The owner decides what the choice means and calls setUnit once it has
// taken effect.
void WeatherUnitSegments::tapSegment(int segment) {
    if (segment < 0 || segment >= segmentCount)
        return;
    selectionFeedback();
    if (m_onSelect)
        m_onSelect(unitAt(segment));
}

QSize WeatherUnitSegments::sizeHint() const {
    const QFontMetricsF metrics(unitLabelStyle().font());
    // The widest label sets the width of all segments, with 52 as the least. Labels of 20 need 44
    // and stay at 52, so the hint is 2 * 52 + 6 = 110 wide.
    double each = kUnitSegmentWidth;
    for (int segment = 0; segment < segmentCount; ++segment)
        each = std::max(each, metrics.horizontalAdvance(weatherUnitSuffix(unitAt(segment))) + 24);
    return {int(std::ceil(segmentCount * each + 2 * kUnitTrackInset)), kUnitControlHeight};
}

void WeatherUnitSegments::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const AppColors& colors = AppColors::of(this);
    // Half a pixel inwards puts the one-pixel border on whole pixels and keeps it inside the
    // widget.
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(m_keyboardFocus ? accentColor : colors.border, m_keyboardFocus ? 2 : 1));
    p.setBrush(colors.surfaceSunken);
    p.drawRoundedRect(track, kUnitTrackRadius, kUnitTrackRadius);

    const double at = fillPosition();
    QRectF fill = segmentRect(0);
    // The fill moves by a fraction of its own width: halfway, with segments of 52, it starts at 3
    // + 26 = 29.
    fill.translate(at * fill.width(), 0);
    ShadowPainter::paint(p, fill, kUnitFillRadius, colors.cardShadow);
    p.setPen(Qt::NoPen);
    p.setBrush(colors.surface);
    p.drawRoundedRect(fill, kUnitFillRadius, kUnitFillRadius);

    const QFont font = unitLabelStyle().font();
    p.setFont(font);
    for (int segment = 0; segment < segmentCount; ++segment) {
        // The labels fade along with the fill. At 0.25 the first label has a nearness of 0.75 and
        // the second 0.25; at rest they are 1 and 0.
        const double nearness = std::clamp(1.0 - std::abs(at - segment), 0.0, 1.0);
        p.setPen(blendColors(colors.textTertiary, colors.textPrimary, nearness));
        p.drawText(segmentRect(segment), Qt::AlignCenter, weatherUnitSuffix(unitAt(segment)));
    }
}

void WeatherUnitSegments::mousePressEvent(QMouseEvent* event) {
    // Another button stores -1, so it also ends a left press that was under way.
    m_pressedSegment = event->button() == Qt::LeftButton ? segmentAt(event->position()) : -1;
    event->accept();
}

void WeatherUnitSegments::mouseReleaseEvent(QMouseEvent* event) {
    // The pressed segment is reset before any check, so no release leaves an old press behind for
    // the next one.
    const int pressed = std::exchange(m_pressedSegment, -1);
    if (event->button() != Qt::LeftButton || pressed < 0)
        return;
    // A tap counts only where it began.
    if (segmentAt(event->position()) == pressed)
        tapSegment(pressed);
}

void WeatherUnitSegments::keyPressEvent(QKeyEvent* event) {
    // Keys start from the chosen unit, not from where the fill is during a slide. An arrow with
    // nowhere further to go taps the current segment again, as Space and Enter do.
    const int current = segmentOfUnit(m_unit);
    const bool rtl = isRightToLeft();
    switch (event->key()) {
    case Qt::Key_Left:
        tapSegment(rtl ? std::min(segmentCount - 1, current + 1) : std::max(0, current - 1));
        break;
    case Qt::Key_Right:
        tapSegment(rtl ? std::max(0, current - 1) : std::min(segmentCount - 1, current + 1));
        break;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        tapSegment(current);
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

void WeatherUnitSegments::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // The accent ring is for focus that came by Tab or Backtab. A click also gives focus, because
    // of the strong focus policy, but draws no ring.
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    update();
}

void WeatherUnitSegments::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    m_keyboardFocus = false;
    update();
}

WeatherLocationRow::WeatherLocationRow(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container) {
    setObjectName(QStringLiteral("weatherLocationRow"));
    auto* fill = new QHBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->setSpacing(4);
    const auto changed = [this](const auto&) { rebuild(); };
    // Both providers are needed: going from "not known yet" to "cleared" leaves the place at none,
    // and only the second provider's value changes.
    m_watches.push_back(container.listen(weatherLocationProvider, changed));
    m_watches.push_back(container.listen(weatherLocationSavedProvider, changed));
    rebuild();
}

WeatherLocationRow::~WeatherLocationRow() {
    // The listeners capture this, so they are ended before the rest of the row is taken apart.
    m_watches.clear();
}

void WeatherLocationRow::rebuild() {
    const std::optional<WeatherLocation> place = m_container.read(weatherLocationProvider);
    const State state = place                                            ? State::saved
                        : m_container.read(weatherLocationSavedProvider) ? State::cleared
                                                                         : State::unknown;
    // One save can change both providers and so call this twice. Without the check, the second
    // call would replace a search box in use along with the text typed in it. m_built lets the
    // first call through whatever the members start as.
    if (m_built && state == m_state && place == m_shown)
        return;
    m_built = true;
    m_state = state;
    m_shown = place;
    auto* line = static_cast<QHBoxLayout*>(layout());
    // takeAt hands over the layout item but not its widget, so both are dealt with here. The
    // widget is hidden now and deleted later because this can run inside its own click: "Clear
    // location" saves, the save notifies, and the listener gets here while the button's handler is
    // still on the stack.
    while (QLayoutItem* item = line->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    line->setContentsMargins(0, 0, 0, 0);
    if (place) {
        auto* content = new QWidget;
        // Clicks on the icon and the name have to fall through to the SettingsTapRow around them.
        content->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* inner = new QHBoxLayout(content);
        inner->setContentsMargins(4, 8, 4, 8);
        inner->setSpacing(12);
        inner->addWidget(new SettingsIcon(0xF2AC, 16, SettingsText::Tone::muted), 0, Qt::AlignVCenter);
        inner->addWidget(new WeatherPlaceName(place->displayName()), 1, Qt::AlignVCenter);
        auto* row = new SettingsTapRow(
            content, [this] { openPicker(); }, this);
        row->setObjectName(QStringLiteral("weatherLocationChange"));
        row->setAccessibleName(place->displayName());
        line->addWidget(row, 1);
        auto* clear = new IconButton(
            0xE16A, 18, QSize(32, 32), QStringLiteral("Clear location"), [this] { clearLocation(); }, this);
        clear->setObjectName(QStringLiteral("weatherLocationClear"));
        line->addWidget(clear, 0, Qt::AlignVCenter);
    } else {
        // No place (cleared, or not known yet): the search box itself, in the card.
        line->setContentsMargins(0, 4, 0, 10);
        // No callback is needed, as the field saves the chosen place itself; the listeners then
        // replace the field with the place.
        auto* field = new WeatherLocationSearchField(m_container, {}, this);
        field->setObjectName(QStringLiteral("weatherLocationSearch"));
        line->addWidget(field, 1);
    }
    updateGeometry();
}

void WeatherLocationRow::openPicker() {
    openWeatherLocationPicker(m_container, this);
}

// Nothing is redrawn directly: the saved value changes, and the listeners rebuild the row with the
// search box.
void WeatherLocationRow::clearLocation() {
    saveWeatherLocation(m_container, std::nullopt);
}

// The row is returned without a parent, so the caller has to put it into a layout or delete it.
QWidget* makeWeatherLocationSetting(ProviderContainer& container, RouteNavigator*) {
    return new WeatherLocationRow(container);
}

namespace {

// The "Units" row: its segments follow the saved unit; a tap on the chosen one only gives the feedback.
class WeatherUnitsRow : public SettingsControlRow {
public:
    WeatherUnitsRow(ProviderContainer& container, WeatherUnitSegments* segments)
        : SettingsControlRow(QStringLiteral("Units"), std::nullopt, segments) {
        setObjectName(QStringLiteral("weatherUnitsRow"));
        // The subscription is a member of this class and is therefore destroyed before the QWidget
        // base deletes its children, so the callback doesn't reach segments that are already gone.
        m_watch = container.listen(weatherUnitProvider, [segments](WeatherUnit unit) { segments->setUnit(unit); });
    }

private:
    Subscription m_watch;
};

} // namespace

QWidget* makeWeatherUnitsSetting(ProviderContainer& container, RouteNavigator*) {
    ProviderContainer* owner = &container;
    auto* segments = new WeatherUnitSegments(container.read(weatherUnitProvider), [owner](WeatherUnit unit) {
        // Compared with the saved unit, so tapping the current segment causes no write. The
        // segments move only when the save comes back through weatherUnitProvider.
        if (owner->read(weatherUnitProvider) != unit)
            saveWeatherUnit(*owner, unit);
    });
    return new WeatherUnitsRow(container, segments);
}

} // namespace korvella
