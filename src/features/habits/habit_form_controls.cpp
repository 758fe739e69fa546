/*
 * Builds, paints and wires the input controls of a habit form, from plain labels and a text field
 * to pickers, a stepper, a summary banner and a header. The pickers, segments and stepper do not
 * change their own choice on a tap: the tap goes out through a callback, and the owner hands the
 * new state back through a setter. Those setters update the accessible state, start any slide or
 * fade and request a repaint. Paint handlers look theme colours up afresh, so a repaint is enough
 * to follow a theme change.
 */
#include "features/habits/habit_form_controls.h"

#include "shared/components/accessibility/accessible_role.h"
#include "shared/components/accessibility/focus_ring.h"
#include "shared/components/animation/animation_controller.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/list/thin_scroll_bar.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/motion_settings.h"
#include "shared/utils/text_painting.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace korvella {

namespace {

constexpr char32_t kHabitCheckGlyph = 0xE156;
constexpr char32_t kHabitSummaryGlyph = 0xF0314;
constexpr char32_t kHabitMinusGlyph = 0xF00F1;
constexpr char32_t kHabitPlusGlyph = 0xF537;

// The colour of hints and of what cannot be pressed.
QColor habitHintColor(const QWidget* context) {
    return AppColors::of(context).textTertiary;
}

// The fill of the controls' boxes, one step off the sheet's surface.
QColor habitControlFill(const QWidget* context) {
    return AppColors::of(context).surfaceSunken;
}

// Shared by the label's sizeHint and paintEvent, so the text is measured in the font it is drawn
// in.
TextStyle habitSectionStyle() {
    return TextStyle::make(11, 700, 1.0);
}

// The selected label is the heavier one, which is why sizeHint measures with the selected style
// and leaves room for both.
TextStyle habitSegmentStyle(bool selected) {
    return TextStyle::make(13, selected ? 600 : 500);
}

// Jumps under reduced motion, else eases over the controller's duration.
void animateHabitControl(AnimationController* controller, const QWidget* view, double target) {
    // Both branches finish at the target, so callers need not care which one ran; only the frames
    // in between differ.
    if (reduceMotionOf(view))
        controller->setValue(target);
    else
        controller->animateTo(target);
}

// A row of fixed-size children that scrolls sideways when wider than its place.
QScrollArea* habitSideScroller(const QList<QWidget*>& items, int spacing, int itemHeight, QWidget* parent) {
    // Created without a parent: setWidget below hands it to the scroll area, which owns it from
    // then on.
    auto* strip = new QWidget;
    strip->setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    // The layout makes each item a child of the strip, so callers can build the items with no
    // parent of their own.
    for (QWidget* item : items)
        row->addWidget(item, 0, Qt::AlignVCenter);
    // Takes up leftover width when the place is wider than the row, so the items stay packed at
    // the left.
    row->addStretch(1);
    auto* area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    // The strip grows to the viewport's width but never below what its row needs; past that point
    // the area scrolls instead of squeezing the items.
    area->setWidgetResizable(true);
    // Must be installed before the fixed height is worked out below, since that calculation asks
    // the area's current bar for its height.
    area->setHorizontalScrollBar(new ThinScrollBar(Qt::Horizontal, area));
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->viewport()->setAutoFillBackground(false);
    area->setAutoFillBackground(false);
    // setWidget switches on the strip's background filling, so the call that switches it off has
    // to come after this one.
    area->setWidget(strip);
    // The scroll area fills its widget with the palette's window colour; the row shows the sheet's own.
    strip->setAutoFillBackground(false);
    // Room below the items for the sideways scroll bar, so it never covers them.
    area->setFixedHeight(itemHeight + area->horizontalScrollBar()->sizeHint().height() + 2);
    // Without a fixed height the resizable area would stretch the strip over the room kept for the
    // bar, and the items would be centred too low.
    strip->setFixedHeight(itemHeight);
    area->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return area;
}

// Index 0 is Monday while days are numbered from 1, so day 3 reads index 2, Wednesday.
const char* const kWeekdayNames[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
// Same order as the names above. T and S each stand for two days, so assistive technology is given
// the full name instead of the letter.
const char* const kWeekdayLetters[] = {"M", "T", "W", "T", "F", "S", "S"};

} // namespace

// ---- HabitSectionLabel -----------------------------------------------------------------------------------

HabitSectionLabel::HabitSectionLabel(QString text, QWidget* parent)
    : QWidget(parent)
    , m_text(std::move(text)) {
    // Keeps the casing the caller passed; only the painted and measured text is upper-cased.
    setAccessibleName(m_text);
    setAccessibleRole(this, QAccessible::StaticText);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// Measures the upper-cased text, since that is what gets painted. The width is rounded up with 2
// pixels to spare: 80.3 becomes 83.
QSize HabitSectionLabel::sizeHint() const {
    const QFontMetricsF metrics(habitSectionStyle().font());
    return {int(std::ceil(metrics.horizontalAdvance(m_text.toUpper()))) + 2, int(std::ceil(metrics.height()))};
}

void HabitSectionLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    paintOneLine(p, QRectF(rect()), habitSectionStyle(), m_text.toUpper(), AppColors::of(this).textSecondary);
}

// ---- HabitTextField --------------------------------------------------------------------------------------

HabitTextField::HabitTextField(QString hint, HabitKeyboard keyboard, bool autofocus, std::function<void()> onSubmit,
                               QWidget* parent)
    : QWidget(parent)
    , m_edit(new QLineEdit(this))
    , m_onSubmit(std::move(onSubmit))
    , m_autofocus(autofocus) {
    auto* box = new QHBoxLayout(this);
    // The side margins keep the text clear of the rounded corners that this widget paints around
    // the edit.
    box->setContentsMargins(14, 0, 14, 0);
    box->addWidget(m_edit);
    // The box and the focus outline come from this widget's paintEvent, so the edit's own frame
    // and the macOS focus ring are turned off.
    m_edit->setFrame(false);
    m_edit->setFont(TextStyle::make(15, 500).font());
    m_edit->setPlaceholderText(hint);
    m_edit->setAccessibleName(hint);
    m_edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    // This only advises the input method. No validator is set, so a hardware keyboard can still
    // enter letters, and whoever reads text() must cope with input that is not a number.
    if (keyboard == HabitKeyboard::decimal)
        m_edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // Focus events go to the edit, yet the outline that depends on them is painted by this widget,
    // so the edit has to be watched.
    m_edit->installEventFilter(this);
    connect(m_edit, &QLineEdit::returnPressed, this, [this] {
        if (m_onSubmit)
            m_onSubmit();
    });
    // Giving focus to this widget passes it on to the edit, so callers need not reach inside.
    setFocusProxy(m_edit);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(48);
    // Sets the colours for the first time; paintEvent repeats the call to catch later theme
    // changes.
    followTheme();
}

QString HabitTextField::text() const {
    return m_edit->text();
}

// Equal text is skipped because QLineEdit::setText moves the cursor to the end, which would
// disturb typing when an owner writes back the text it has just read.
void HabitTextField::setText(const QString& text) {
    if (m_edit->text() != text)
        m_edit->setText(text);
}

QString HabitTextField::hint() const {
    return m_edit->placeholderText();
}

// The hint doubles as the accessible name, so the two have to change together.
void HabitTextField::setHint(const QString& hint) {
    m_edit->setPlaceholderText(hint);
    m_edit->setAccessibleName(hint);
}

QSize HabitTextField::sizeHint() const {
    return {240, 48};
}

// Copies the theme's colours into the edit's palette. As it runs on each paint, it first compares
// the text and placeholder colours and leaves the palette alone when both already match.
void HabitTextField::followTheme() {
    const AppColors& colors = AppColors::of(this);
    QPalette palette = m_edit->palette();
    const QColor hint = habitHintColor(this);
    if (palette.color(QPalette::Text) == colors.textPrimary && palette.color(QPalette::PlaceholderText) == hint)
        return;
    // A transparent base lets the rounded fill painted by this widget show through behind the
    // text.
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, colors.textPrimary);
    palette.setColor(QPalette::PlaceholderText, hint);
    m_edit->setPalette(palette);
}

// Only observes: the base implementation does not consume the event, so the edit still handles its
// focus change as usual.
bool HabitTextField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    return QWidget::eventFilter(watched, event);
}

void HabitTextField::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_autofocus || m_focused)
        return;
    // Set once, so hiding and showing the field again does not pull the focus back. The timer uses
    // the edit as its context, so the call is dropped if the edit is destroyed first.
    m_focused = true;
    // After the frame that shows it, once the sheet has taken the focus.
    QTimer::singleShot(0, m_edit, [edit = m_edit] { edit->setFocus(Qt::OtherFocusReason); });
}

void HabitTextField::paintEvent(QPaintEvent*) {
    followTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset is half of the 1.5 pen, so the outline's outer edge meets the widget's edge and is
    // not clipped.
    const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    p.setBrush(habitControlFill(this));
    if (m_edit->hasFocus())
        p.setPen(QPen(accentColor, 1.5));
    else
        p.setPen(Qt::NoPen);
    p.drawRoundedRect(box, 12, 12);
}

// ---- HabitChoiceSegments ---------------------------------------------------------------------------------

HabitChoiceSegment::HabitChoiceSegment(HabitChoiceSegments* owner, HabitChoiceOption option)
    : PressableControl({}, owner)
    , m_owner(owner)
    , m_option(std::move(option)) {
    // Reports the option's value, not its position, and leaves the decision to the owner.
    setOnPressed([this] { m_owner->tap(m_option.value); });
    setAccessibleName(m_option.label);
    setAccessibleRole(this, QAccessible::Button);
    setCursor(Qt::PointingHandCursor);
}

// Changes the text alone; the value sent on a tap stays the one the segment was built with.
void HabitChoiceSegment::setLabel(const QString& label) {
    m_option.label = label;
    setAccessibleName(label);
    update();
}

// Asks the owner instead of storing a flag, so a segment cannot disagree with the owner's
// selection.
bool HabitChoiceSegment::isSelected() const {
    return m_owner->selected() == m_option.value;
}

// Draws only the hover tint, the label and the focus ring. The accent fill behind the selected
// label belongs to the parent, which paints first, so this widget must not cover it with a
// background.
void HabitChoiceSegment::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool selected = isSelected();
    const AppColors& colors = AppColors::of(this);
    if (hovered() && !selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(colors.textPrimary, 0.04));
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    }
    const TextStyle style = habitSegmentStyle(selected);
    // Leaves 6 pixels on each side; a label wider than the rest is cut with an ellipsis at its
    // right end.
    const QRectF box = QRectF(rect()).adjusted(6, 0, -6, 0);
    p.setFont(style.font());
    p.setPen(selected ? QColor(Qt::white) : colors.textSecondary);
    p.drawText(box, Qt::AlignCenter,
               QFontMetricsF(style.font()).elidedText(m_option.label, Qt::ElideRight, box.width()));
    if (keyboardFocus())
        paintFocusRing(p, QRectF(rect()), 8);
}

HabitChoiceSegments::HabitChoiceSegments(QList<HabitChoiceOption> options, QString selected,
                                         std::function<void(QString)> onSelect, QWidget* parent)
    : QWidget(parent)
    , m_selected(std::move(selected))
    , m_onSelect(std::move(onSelect))
    , m_slide(new AnimationController(this, std::chrono::milliseconds(160), std::nullopt, 1.0)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleRole(this, QAccessible::Grouping);
    // The sliding fill is drawn by this widget, so each animation step has to repaint it.
    connect(m_slide, &AnimationController::valueChanged, this, [this] { update(); });
    for (const HabitChoiceOption& option : options)
        m_segments << new HabitChoiceSegment(this, option);
    // Moved only now, because the loop above still reads the list.
    m_options = std::move(options);
    // An unknown selection gives -1, raised to 0 so that the slide has a real starting segment;
    // paintEvent draws no fill until the selection matches an option. With start and end equal,
    // nothing moves on first show.
    m_from = m_to = std::max(0, indexOf(m_selected));
    for (HabitChoiceSegment* segment : m_segments)
        setAccessibleChecked(segment, segment->isSelected());
}

// Returns -1 when no option has the value, and the first match if a value occurs twice.
int HabitChoiceSegments::indexOf(const QString& value) const {
    for (int i = 0; i < m_options.size(); ++i)
        if (m_options[i].value == value)
            return i;
    return -1;
}

// Relabels the existing segments by position and creates or removes none. The new list must
// therefore hold the same values in the same order as before, for instance after a change of unit
// or language in the labels.
void HabitChoiceSegments::setOptions(QList<HabitChoiceOption> options) {
    for (int i = 0; i < m_segments.size() && i < options.size(); ++i)
        m_segments[i]->setLabel(options[i].label);
    m_options = std::move(options);
    // Label widths feed sizeHint, so the layout has to ask for it again.
    updateGeometry();
}

void HabitChoiceSegments::setSelected(const QString& value) {
    if (value == m_selected)
        return;
    // Where the fill stands right now, read before the controller is reset. If a slide from 0 to 2
    // is interrupted halfway, this is 1.0, and the next slide starts there instead of jumping.
    const double shown = m_from + (m_to - m_from) * m_slide->value();
    // Must be set before the loop below, because the segments' isSelected reads it through the
    // owner.
    m_selected = value;
    const int index = indexOf(value);
    // An unknown value leaves the slide's ends as they were and paintEvent hides the fill; the
    // next known value slides from that old place.
    if (index >= 0) {
        m_from = shown;
        m_to = index;
        // At 0 the position formula yields m_from, so the fill is still drawn where it stood when
        // the new slide begins.
        m_slide->setValue(0);
        animateHabitControl(m_slide, this, 1.0);
    }
    // Both the old and the new segment change label style, so all are refreshed, not just the new
    // one.
    for (HabitChoiceSegment* segment : m_segments) {
        setAccessibleChecked(segment, segment->isSelected());
        segment->update();
    }
    update();
}

QStringList HabitChoiceSegments::labels() const {
    QStringList out;
    for (const HabitChoiceOption& option : m_options)
        out << option.label;
    return out;
}

// Gives null for an unknown value; QList::value also yields null if the index lies beyond the
// segments.
HabitChoiceSegment* HabitChoiceSegments::segment(const QString& value) const {
    const int index = indexOf(value);
    return index >= 0 ? m_segments.value(index) : nullptr;
}

// Also runs for a tap on the segment already selected; setSelected then returns early if the owner
// passes the same value back.
void HabitChoiceSegments::tap(const QString& value) {
    selectionFeedback();
    if (m_onSelect)
        m_onSelect(value);
}

// Segments share one width, so the widest label sets it. With a widest label of 50.2 and three
// options, 74.2 * 3 = 222.6 is rounded up to 223, and 8 for the two 4 pixel edges gives 231.
QSize HabitChoiceSegments::sizeHint() const {
    double widest = 0;
    const QFontMetricsF metrics(habitSegmentStyle(true).font());
    for (const HabitChoiceOption& option : m_options)
        widest = std::max(widest, metrics.horizontalAdvance(option.label));
    return {int(std::ceil((widest + 24) * std::max<qsizetype>(1, m_options.size()))) + 8, 42};
}

// Equal to the size hint, so a layout does not shrink the control to where labels would be cut.
QSize HabitChoiceSegments::minimumSizeHint() const {
    return sizeHint();
}

// Accepts a fractional index, which is how the fill is placed between two segments. At a width of
// 308 with three options each is 100 wide, so index 0 starts at 4 and index 0.5 at 54. The count
// is at least 1 to avoid dividing by zero.
QRectF HabitChoiceSegments::segmentRect(double index) const {
    const int count = std::max<int>(1, int(m_options.size()));
    const double w = (width() - 8.0) / count;
    return {4 + index * w, 4, w, height() - 8.0};
}

// toAlignedRect rounds outwards to whole pixels, so neighbours may overlap by a pixel but leave no
// dead gap between them.
void HabitChoiceSegments::placeSegments() {
    for (int i = 0; i < m_segments.size(); ++i)
        m_segments[i]->setGeometry(segmentRect(i).toAlignedRect());
}

void HabitChoiceSegments::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeSegments();
}

void HabitChoiceSegments::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    p.setPen(QPen(colors.border, 1));
    p.setBrush(habitControlFill(this));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    if (indexOf(m_selected) < 0)
        return;
    const double at = m_from + (m_to - m_from) * m_slide->value();
    p.setPen(Qt::NoPen);
    p.setBrush(accentColor);
    p.drawRoundedRect(segmentRect(at), 9, 9);
}

// ---- WeekdayPicker ---------------------------------------------------------------------------------------

WeekdayCircle::WeekdayCircle(int day, bool selected, std::function<void()> onTap, QWidget* parent)
    : PressableControl(std::move(onTap), parent)
    , m_day(day)
    , m_selected(selected)
    , m_fill(new AnimationController(this, std::chrono::milliseconds(140), std::nullopt, selected ? 1.0 : 0.0)) {
    setFixedSize(38, 38);
    // The clamp keeps the array index in range: day 0 would read as Monday and day 9 as Sunday.
    setAccessibleName(QString::fromLatin1(kWeekdayNames[std::clamp(day, 1, 7) - 1]));
    setAccessibleRole(this, QAccessible::Button);
    setAccessibleChecked(this, selected);
    setCursor(Qt::PointingHandCursor);
    connect(m_fill, &AnimationController::valueChanged, this, [this] { update(); });
}

void WeekdayCircle::setSelected(bool selected) {
    // The picker passes its whole set to every circle, so this return keeps unchanged days from
    // restarting their fade.
    if (selected == m_selected)
        return;
    m_selected = selected;
    setAccessibleChecked(this, selected);
    animateHabitControl(m_fill, this, selected ? 1.0 : 0.0);
    update();
}

void WeekdayCircle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    // One progress value drives fill, outline and letter colour, so they fade together. The
    // letter's weight follows m_selected and switches at once.
    const double t = m_fill->value();
    const QRectF circle = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    p.setBrush(blendColors(habitControlFill(this), accentColor, t));
    p.setPen(QPen(blendColors(colors.border, accentColor, t), 1.5));
    p.drawEllipse(circle);
    const TextStyle style = TextStyle::make(13, m_selected ? 700 : 500);
    p.setFont(style.font());
    p.setPen(blendColors(colors.textSecondary, QColor(Qt::white), t));
    p.drawText(QRectF(rect()), Qt::AlignCenter, QString::fromLatin1(kWeekdayLetters[std::clamp(m_day, 1, 7) - 1]));
    if (keyboardFocus())
        paintFocusRing(p, circle, circle.width() / 2);
}

WeekdayPicker::WeekdayPicker(std::set<int> selected, std::function<void(int)> onToggle, QWidget* parent)
    : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(38);
    // The seven handlers share one copy of the callback, which lives for as long as any circle
    // still holds its handler.
    auto toggle = std::make_shared<std::function<void(int)>>(std::move(onToggle));
    for (int day = 1; day <= 7; ++day)
        m_circles << new WeekdayCircle(
            day, selected.contains(day),
            [toggle, day] {
                selectionFeedback();
                if (*toggle)
                    (*toggle)(day);
            },
            this);
}

// Numbers outside 1 to 7 match no circle and are ignored.
void WeekdayPicker::setSelected(const std::set<int>& selected) {
    for (WeekdayCircle* circle : m_circles)
        circle->setSelected(selected.contains(circle->day()));
}

// Seven circles with gaps of 12: 266 + 72 = 338.
QSize WeekdayPicker::sizeHint() const {
    return {7 * 38 + 6 * 12, 38};
}

// The circles keep their size and only the gaps shrink, down to 4: 266 + 24 = 290.
QSize WeekdayPicker::minimumSizeHint() const {
    return {7 * 38 + 6 * 4, 38};
}

void WeekdayPicker::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Spread evenly: the first circle at the left edge, the last at the right.
    const double step = m_circles.size() > 1 ? (width() - 38.0) / double(m_circles.size() - 1) : 0;
    // At a width of 338 the step is 300 / 6 = 50, which puts the circles at 0, 50 and so on up to
    // 300. Rounding each product, not the step, keeps errors from adding up along the row.
    for (int i = 0; i < m_circles.size(); ++i)
        m_circles[i]->move(int(std::round(i * step)), 0);
}

// ---- RoundIconButton and HabitStepper --------------------------------------------------------------------

RoundIconButton::RoundIconButton(char32_t icon, QString accessibleName, std::function<void()> action, QWidget* parent)
    : PressableControl(std::move(action), parent)
    , m_icon(icon) {
    setFixedSize(38, 38);
    setAccessibleName(accessibleName);
    setAccessibleRole(this, QAccessible::Button);
    setCursor(Qt::PointingHandCursor);
}

void RoundIconButton::changeEvent(QEvent* event) {
    PressableControl::changeEvent(event);
    // The enabled state decides both the cursor and the icon's colour, so a change has to refresh
    // the two.
    if (event->type() == QEvent::EnabledChange) {
        setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
}

void RoundIconButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = habitControlFill(this);
    // A pressed button is usually hovered as well, so the press is tested first to let its
    // stronger tint win.
    if (isEnabled() && pressed())
        fill = blendColors(fill, colors.textPrimary, 0.08);
    else if (isEnabled() && hovered())
        fill = blendColors(fill, colors.textPrimary, 0.04);
    p.setBrush(fill);
    p.setPen(QPen(colors.border, 1));
    p.drawEllipse(circle);
    IconPainter::paint(p, QRectF(rect()), m_icon, 20, isEnabled() ? colors.textPrimary : habitHintColor(this));
    if (keyboardFocus())
        paintFocusRing(p, circle, circle.width() / 2);
}

HabitStepper::HabitStepper(QString label, int value, int maximum, std::function<void(int)> onChange, QWidget* parent)
    : QWidget(parent)
    , m_label(std::move(label))
    , m_value(value)
    , m_maximum(maximum)
    , m_onChange(std::move(onChange)) {
    // Both buttons are children of the stepper, so their handlers' captured this stays valid for
    // as long as they exist.
    m_minus = new RoundIconButton(
        kHabitMinusGlyph, QStringLiteral("Decrease"),
        [this] {
            selectionFeedback();
            // Repeats the lower limit that refresh enforces by disabling the button. The handler
            // only proposes the new number; m_value stays put until the owner calls setValue.
            if (m_onChange && m_value > 1)
                m_onChange(m_value - 1);
        },
        this);
    m_plus = new RoundIconButton(
        kHabitPlusGlyph, QStringLiteral("Increase"),
        [this] {
            selectionFeedback();
            // The upper limit: with a maximum of 7 and a value of 7, no change is reported.
            if (m_onChange && m_value < m_maximum)
                m_onChange(m_value + 1);
        },
        this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(38);
    // Has to come last, since it enables and places both buttons.
    refresh();
}

// Stores what it is given without clamping, so the caller must keep the value between 1 and the
// maximum. It does not call m_onChange, so it can be called from inside that callback without
// looping.
void HabitStepper::setValue(int value, int maximum, QString label) {
    m_value = value;
    m_maximum = maximum;
    m_label = std::move(label);
    refresh();
}

void HabitStepper::refresh() {
    m_minus->setEnabled(m_value > 1);
    m_plus->setEnabled(m_value < m_maximum);
    // The value gets room for two digits, so a change never moves the plus button.
    const double digits = QFontMetricsF(TextStyle::make(17, 700).font()).horizontalAdvance(QStringLiteral("00"));
    // If two digits measure 20.4, the value gets 21 + 20 = 41 pixels and the plus button sits at x
    // = 79, whether the value is 3 or 12.
    const int valueWidth = int(std::ceil(digits)) + 20;
    m_minus->move(0, 0);
    m_plus->move(38 + valueWidth, 0);
    // Joins number and label, so a value of 3 with the label "days" is announced as "3 days".
    setAccessibleName(QString::number(m_value) + QLatin1Char(' ') + m_label);
    update();
}

// Builds on the plus button's position, so refresh must have run first. After the button come a
// gap of 12, the label and 2 spare pixels.
QSize HabitStepper::sizeHint() const {
    const double label = QFontMetricsF(TextStyle::make(14, 500).font()).horizontalAdvance(m_label);
    return {m_plus->x() + 38 + 12 + int(std::ceil(label)) + 2, 38};
}

void HabitStepper::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const AppColors& colors = AppColors::of(this);
    // Exactly the space between the two buttons, so the number stays centred whatever its length.
    const QRectF valueBox(38, 0, m_plus->x() - 38, height());
    p.setFont(TextStyle::make(17, 700).font());
    p.setPen(colors.textPrimary);
    p.drawText(valueBox, Qt::AlignCenter, QString::number(m_value));
    const double left = m_plus->x() + 38 + 12;
    paintOneLine(p, QRectF(left, 0, width() - left, height()), TextStyle::make(14, 500), m_label, colors.textSecondary);
}

// ---- HabitAppearancePicker -------------------------------------------------------------------------------

HabitColorSwatch::HabitColorSwatch(QColor color, std::function<void()> onTap, QWidget* parent)
    : PressableControl(std::move(onTap), parent)
    , m_color(std::move(color)) {
    setFixedSize(28, 28);
    // A swatch has no other text, so the hex code serves as both its accessible name and its
    // tooltip.
    setAccessibleName(colorToHex(m_color));
    setAccessibleRole(this, QAccessible::Button);
    setAccessibleChecked(this, false);
    setToolTip(colorToHex(m_color));
    setCursor(Qt::PointingHandCursor);
}

void HabitColorSwatch::setSelected(bool selected) {
    if (selected == m_selected)
        return;
    m_selected = selected;
    setAccessibleChecked(this, selected);
    update();
}

void HabitColorSwatch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(rect());
    p.setPen(Qt::NoPen);
    p.setBrush(m_color);
    p.drawEllipse(circle);
    if (m_selected) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(AppColors::of(this).textPrimary, 2.5));
        // Inset by half of the 2.5 pen, so the selection ring stays inside the swatch's 28 pixels.
        p.drawEllipse(circle.adjusted(1.25, 1.25, -1.25, -1.25));
        IconPainter::paint(p, circle, kHabitCheckGlyph, 16, Qt::white);
    }
    if (keyboardFocus())
        paintFocusRing(p, circle, circle.width() / 2);
}

HabitIconTile::HabitIconTile(char32_t icon, std::function<void()> onTap, QWidget* parent)
    : PressableControl(std::move(onTap), parent)
    , m_icon(icon)
    , m_tint(accentColor) {
    setFixedSize(40, 40);
    // Icons carry no names here, so the code point in hex tells them apart: 0xE156 becomes "Icon
    // E156".
    setAccessibleName(QStringLiteral("Icon ") + QString::number(uint(icon), 16).toUpper());
    setAccessibleRole(this, QAccessible::Button);
    setAccessibleChecked(this, false);
    setCursor(Qt::PointingHandCursor);
}

void HabitIconTile::setLook(bool selected, QColor tint) {
    // The tint is compared too, because picking another colour must recolour the chosen icon even
    // though the selection itself is unchanged.
    if (selected == m_selected && tint == m_tint)
        return;
    m_selected = selected;
    m_tint = std::move(tint);
    setAccessibleChecked(this, selected);
    update();
}

void HabitIconTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    if (m_selected) {
        p.setBrush(withOpacity(m_tint, 0.16));
        p.setPen(QPen(m_tint, 1.5));
    } else {
        p.setBrush(hovered() ? blendColors(habitControlFill(this), colors.textPrimary, 0.04) : habitControlFill(this));
        p.setPen(QPen(colors.border, 1));
    }
    p.drawRoundedRect(box, 10, 10);
    IconPainter::paint(p, QRectF(rect()), m_icon, 20, m_selected ? m_tint : colors.textSecondary);
    if (keyboardFocus())
        paintFocusRing(p, box, 10);
}

HabitAppearancePicker::HabitAppearancePicker(std::optional<QColor> color, std::optional<char32_t> icon,
                                             std::function<void(QColor)> onColor, std::function<void(char32_t)> onIcon,
                                             QWidget* parent)
    : QWidget(parent) {
    // Each swatch's handler outlives this constructor, so the callback is held by a shared pointer
    // and not by reference; the icons' callback below works the same way.
    auto colorTap = std::make_shared<std::function<void(QColor)>>(std::move(onColor));
    auto iconTap = std::make_shared<std::function<void(char32_t)>>(std::move(onIcon));
    // A second list typed as plain widgets for the scroller; the typed member list is kept for
    // setChoice.
    QList<QWidget*> swatches;
    for (const QColor& c : habitColorPalette()) {
        auto* swatch = new HabitColorSwatch(c, [colorTap, c] {
            selectionFeedback();
            if (*colorTap)
                (*colorTap)(c);
        });
        m_swatches << swatch;
        swatches << swatch;
    }
    QList<QWidget*> icons;
    for (char32_t glyph : habitIconSet()) {
        auto* tile = new HabitIconTile(glyph, [iconTap, glyph] {
            selectionFeedback();
            if (*iconTap)
                (*iconTap)(glyph);
        });
        m_icons << tile;
        icons << tile;
    }
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(habitSideScroller(swatches, 10, 28, this));
    // Kept as a member so that showEvent can scroll it to the chosen icon.
    m_iconRow = habitSideScroller(icons, 8, 40, this);
    column->addWidget(m_iconRow);
    // Runs once both lists are filled, otherwise the initial choice would mark nothing.
    setChoice(color, icon);
}

void HabitAppearancePicker::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_revealed)
        return;
    // Done on the first show only, so showing the picker again keeps the place the user scrolled
    // to.
    m_revealed = true;
    // An edited habit's icon may sit far along the row: bring it into view once the row has its width.
    QTimer::singleShot(0, this, [this] {
        // The margin of 48 equals one tile plus one gap, 40 + 8, so the neighbour of the chosen
        // icon comes into view as well. With no icon selected the row stays where it is.
        for (HabitIconTile* tile : m_icons)
            if (tile->isSelected())
                m_iconRow->ensureWidgetVisible(tile, 48, 0);
    });
}

void HabitAppearancePicker::setChoice(std::optional<QColor> color, std::optional<char32_t> icon) {
    // Compares red, green and blue alone: QColor's own equality also looks at alpha and at how the
    // colour is stored, so the same shade could fail to match. No colour clears every swatch.
    for (HabitColorSwatch* swatch : m_swatches)
        swatch->setSelected(color && swatch->color().rgb() == color->rgb());
    // Without a chosen colour the selected icon is drawn in the accent colour.
    const QColor tint = color.value_or(accentColor);
    for (HabitIconTile* tile : m_icons)
        tile->setLook(icon && tile->icon() == *icon, tint);
}

// ---- HabitTemplateRow ------------------------------------------------------------------------------------

HabitTemplatePill::HabitTemplatePill(HabitTemplate habitTemplate, std::function<void()> onTap, QWidget* parent)
    : PressableControl(std::move(onTap), parent)
    , m_template(std::move(habitTemplate)) {
    // Depends on the template's name, which the initialiser list has already stored.
    setFixedSize(sizeHint());
    setAccessibleName(m_template.name);
    setAccessibleRole(this, QAccessible::Button);
    setCursor(Qt::PointingHandCursor);
}

// Left padding 12, icon 18, gap 6, the name, then 14 at the right. A name of 50.3 gives 100.3,
// rounded up to 101. paintEvent starts the name at 36 and reserves 12 at the right, so the name
// has about 2 pixels to spare.
QSize HabitTemplatePill::sizeHint() const {
    const double text = QFontMetricsF(TextStyle::make(13, 500).font()).horizontalAdvance(m_template.name);
    return {int(std::ceil(12 + 18 + 6 + text + 14)), 36};
}

void HabitTemplatePill::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setBrush(pressed()   ? withOpacity(colors.textPrimary, 0.08)
               : hovered() ? withOpacity(colors.textPrimary, 0.04)
                           : QColor(Qt::transparent));
    p.setPen(QPen(colors.border, 1));
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    IconPainter::paint(p, QRectF(12, 0, 18, height()), m_template.icon, 18, m_template.color);
    paintOneLine(p, QRectF(36, 0, width() - 36 - 12, height()), TextStyle::make(13, 500), m_template.name,
                 colors.textPrimary);
    if (keyboardFocus())
        paintFocusRing(p, box, box.height() / 2);
}

HabitTemplateRow::HabitTemplateRow(std::function<void(const HabitTemplate&)> onTap, QWidget* parent)
    : QWidget(parent) {
    auto tap = std::make_shared<std::function<void(const HabitTemplate&)>>(std::move(onTap));
    QList<QWidget*> items;
    for (const HabitTemplate& t : habitTemplates()) {
        // Captures its own copy of the template, so a later tap does not depend on the list being
        // looped over.
        auto* pill = new HabitTemplatePill(t, [tap, t] {
            selectionFeedback();
            if (*tap)
                (*tap)(t);
        });
        m_pills << pill;
        items << pill;
    }
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(habitSideScroller(items, 8, 36, this));
}

// ---- HabitSummaryBanner ----------------------------------------------------------------------------------

namespace {

// Used for both measuring and painting, so the text wraps the same way in each.
TextBlock habitSummaryBlock(const QString& text) {
    TextBlock block;
    block.style = TextStyle::make(13, 500, 0, 1.35);
    block.text = text;
    return block;
}

constexpr int kSummaryPadding = 14;
// The icon's 18 pixels plus a gap of 10 before the text.
constexpr int kSummaryIconRoom = 18 + 10;

} // namespace

HabitSummaryBanner::HabitSummaryBanner(QString text, QWidget* parent)
    : QWidget(parent)
    , m_text(std::move(text)) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Text wraps, so the right height depends on the width; this flag makes layouts call
    // heightForWidth.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(m_text);
    setAccessibleRole(this, QAccessible::StaticText);
}

void HabitSummaryBanner::setText(const QString& text) {
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    // New text may wrap to a different number of lines, so the layout must ask for the height
    // again.
    updateGeometry();
    update();
}

// At a width of 360 the text gets 360 - 28 - 28 = 304. Text 35 high makes the banner 35 + 24 = 59,
// and anything shorter than the icon's 18 gives 42. The floor of 40 keeps the measuring width
// positive in very narrow places.
int HabitSummaryBanner::heightForWidth(int width) const {
    const double textWidth = std::max(40, width - 2 * kSummaryPadding - kSummaryIconRoom);
    const double text = habitSummaryBlock(m_text).measure(textWidth).height();
    return int(std::ceil(std::max(18.0, text))) + 2 * 12;
}

QSize HabitSummaryBanner::sizeHint() const {
    return {360, heightForWidth(360)};
}

void HabitSummaryBanner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    p.setPen(Qt::NoPen);
    p.setBrush(habitControlFill(this));
    p.drawRoundedRect(QRectF(rect()), 12, 12);
    IconPainter::paint(p, QRectF(kSummaryPadding, 12, 18, 18), kHabitSummaryGlyph, 18, accentColor);
    const double left = kSummaryPadding + kSummaryIconRoom;
    const TextBlock block = habitSummaryBlock(m_text);
    const double textHeight = block.measure(width() - left - kSummaryPadding).height();
    // One line sits level with the icon; more start at the top.
    const double top = textHeight < 18 ? 12 + (18 - textHeight) / 2 : 12;
    block.paint(p, QRectF(left, top, width() - left - kSummaryPadding, height() - top), colors.textBody);
}

// ---- HabitEditorHeader -----------------------------------------------------------------------------------

namespace {

TextBlock habitHeaderBlock(const QString& text) {
    TextBlock block;
    block.style = TextStyle::make(20, 700, 0, 1.25);
    block.text = text;
    // Caps the header's height: however long the name, it takes at most two lines.
    block.maxLines = 2;
    return block;
}

constexpr int kHeaderCircle = 52;
constexpr int kHeaderGap = 14;

} // namespace

HabitEditorHeader::HabitEditorHeader(QString name, QColor color, char32_t icon, bool editing, QWidget* parent)
    : QWidget(parent)
    , m_name(std::move(name))
    , m_color(std::move(color))
    , m_icon(icon)
    , m_editing(editing) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleRole(this, QAccessible::StaticText);
    setAccessibleName(shownText());
}

void HabitEditorHeader::setLook(QString name, QColor color, char32_t icon) {
    if (name == m_name && color == m_color && icon == m_icon)
        return;
    // Compared before the move below overwrites the old name. Only text can alter the height; a
    // new colour or icon needs just a repaint.
    const bool text = name != m_name;
    m_name = std::move(name);
    m_color = std::move(color);
    m_icon = icon;
    setAccessibleName(shownText());
    if (text)
        updateGeometry();
    update();
}

// An empty name falls back to a title that depends on the mode. Measuring, painting and the
// accessible name all go through here, so they agree.
QString HabitEditorHeader::shownText() const {
    if (!m_name.isEmpty())
        return m_name;
    return m_editing ? QStringLiteral("Edit habit") : QStringLiteral("New habit");
}

// At a width of 360 the name gets 360 - 52 - 14 = 294. The circle sets the least height, so a
// short name yields 52 and only taller text makes the header grow.
int HabitEditorHeader::heightForWidth(int width) const {
    const double textWidth = std::max(40, width - kHeaderCircle - kHeaderGap);
    return std::max(kHeaderCircle, int(std::ceil(habitHeaderBlock(shownText()).measure(textWidth).height())));
}

QSize HabitEditorHeader::sizeHint() const {
    return {360, heightForWidth(360)};
}

void HabitEditorHeader::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    // Centred vertically: in a header 60 high the circle starts at y = 4.
    const QRectF circle(0, (height() - kHeaderCircle) / 2.0, kHeaderCircle, kHeaderCircle);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(m_color, 0.16));
    p.drawEllipse(circle);
    IconPainter::paint(p, circle, m_icon, 26, m_color);
    const double left = kHeaderCircle + kHeaderGap;
    const TextBlock block = habitHeaderBlock(shownText());
    // The text is measured so that it can be centred as well, which lines its middle up with the
    // circle's for one line or two.
    const double textHeight = block.measure(width() - left).height();
    block.paint(p, QRectF(left, (height() - textHeight) / 2.0, width() - left, textHeight),
                m_name.isEmpty() ? habitHintColor(this) : colors.textPrimary);
}

} // namespace korvella
