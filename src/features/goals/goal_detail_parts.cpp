/*
 * Painted widgets that make up the goal page: pressable areas, chips, bars, text lines, boxes and
 * text fields that grow with their text. A setter stores the new state and asks for a repaint, and
 * the paint code then reads that state and the theme colours afresh. The text field differs, as it
 * also copies colours into its palette and must refresh them when the theme changes or it is
 * shown. Where the size depends on the text, the measuring code and the painting code use the same
 * fonts and paddings, so the two have to change together.
 */
#include "features/goals/goal_detail_parts.h"

#include "shared/components/accessibility/accessible_role.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/theme.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/text_painting.h"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace korvella {

namespace {

constexpr char32_t kGoalChipChevron = 0xE246;
// Shared by the live document and the measuring document in heightForWidth(); if the two margins
// differed, the field would get a height that does not fit its text.
constexpr double kGoalFieldPadding = 12;

} // namespace

QColor goalMutedColor(const AppColors& colors) {
    return colors.textFaint;
}

// ---- painted buttons -----------------------------------------------------------------------------

GoalPaintedButton::GoalPaintedButton(QString accessibleLabel, int height, Painter paint,
                                     std::function<void()> onPressed, QWidget* parent)
    : PressableControl(std::move(onPressed), parent)
    , m_paint(std::move(paint)) {
    setAccessibleName(accessibleLabel);
    setAccessibleRole(this, QAccessible::Button);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // A height of 0 leaves the height open. GoalChip relies on this, as it fixes its own size in
    // setChip().
    if (height > 0)
        setFixedHeight(height);
}

void GoalPaintedButton::setPainter(Painter paint) {
    m_paint = std::move(paint);
    update();
}

void GoalPaintedButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Hover and keyboard focus arrive as one flag, so a painter that marks hover marks the focus
    // as well. Without a painter nothing is drawn.
    if (m_paint)
        m_paint(p, QRectF(rect()), hovered() || keyboardFocus(), pressed());
}

// ---- chips ---------------------------------------------------------------------------------------

GoalChip::GoalChip(std::function<void()> onPressed, QWidget* parent)
    : GoalPaintedButton(QString(), 0, {}, std::move(onPressed), parent) {
    // The painter reads the label, icon and tint through `this` at paint time, so setChip() has no
    // need to install a new one.
    setPainter([this](QPainter& p, const QRectF& box, bool hovered, bool) {
        const AppColors& colors = AppColors::of(this);
        // Half a pixel in on all sides puts the 1 px border on whole pixels and keeps it inside
        // the widget.
        const QRectF frame = box.adjusted(0.5, 0.5, -0.5, -0.5);
        QColor fill = m_tint ? withOpacity(*m_tint, 0.10) : QColor(Qt::transparent);
        if (hovered)
            fill = m_tint ? withOpacity(*m_tint, 0.16) : withOpacity(colors.textSecondary, 0.06);
        const QColor text = textColor(hovered);
        p.setBrush(fill);
        p.setPen(QPen(m_tint ? withOpacity(*m_tint, 0.30) : colors.border, 1));
        p.drawRoundedRect(frame, 6, 6);
        // The steps of x must add up to the width in sizeHint(). With an icon and a label 40 wide,
        // the label starts at 12 + 17 = 29, the chevron at 29 + 40 + 4 = 73 and ends at 85; the
        // closing 12 gives 97, the same as the hint.
        double x = 12;
        if (m_icon) {
            IconPainter::paint(p, QRectF(x, (box.height() - 13) / 2, 13, 13), *m_icon, 13, text);
            x += 13 + 4;
        }
        const TextStyle style = TextStyle::make(11, 600);
        const double labelWidth = QFontMetricsF(style.font()).horizontalAdvance(m_label);
        paintOneLine(p, QRectF(x, 0, labelWidth + 1, box.height()), style, m_label, text);
        x += labelWidth + 4;
        const QColor chevron = m_tint ? withOpacity(*m_tint, 0.6) : goalMutedColor(colors);
        IconPainter::paint(p, QRectF(x, (box.height() - 12) / 2, 12, 12), kGoalChipChevron, 12, chevron);
    });
}

// The 0.16 and 0.10 here repeat the fill opacities of the painter. If one side changes alone, the
// contrast is worked out against a ground that is not the one drawn. A chip without a tint takes
// the secondary text colour as it is.
QColor GoalChip::textColor(bool hovered) const {
    const AppColors& colors = AppColors::of(this);
    if (!m_tint)
        return colors.textSecondary;
    // The tint over the page, as drawn: the slate of "Active" is too dark to read on the dark page as it is.
    const QColor ground = blendColors(colors.background, withOpacity(*m_tint, 1.0), hovered ? 0.16 : 0.10);
    return readableOn(*m_tint, ground);
}

// The label and the icon must be stored before setFixedSize(), because sizeHint() measures them.
// The object name follows the label, so it changes whenever the chip shows something else.
void GoalChip::setChip(QString label, std::optional<char32_t> icon, std::optional<QColor> tint) {
    m_label = std::move(label);
    m_icon = icon;
    m_tint = tint;
    setAccessibleName(m_label);
    setObjectName(m_label);
    setFixedSize(sizeHint());
    update();
}

QSize GoalChip::sizeHint() const {
    const double labelWidth = QFontMetricsF(TextStyle::make(11, 600).font()).horizontalAdvance(m_label);
    const double width = 12 + (m_icon ? 17 : 0) + labelWidth + 4 + 12 + 12;
    // The text line counts for at least 15 px, so a chip is never lower than 8 + 15 + 8 = 31.
    const double height = 8 + std::max(15.0, TextStyle::make(11, 600).lineHeight()) + 8;
    return {int(std::ceil(width)), int(std::ceil(height))};
}

// ---- bars ----------------------------------------------------------------------------------------

GoalSectionBar::GoalSectionBar(double trackOpacity, QWidget* parent)
    : QWidget(parent)
    , m_trackOpacity(trackOpacity) {
    setFixedHeight(6);
}

void GoalSectionBar::setValue(double value) {
    m_value = value;
    update();
}

// A value of exactly 1 is already full and green, which agrees with the clamp in paintEvent().
QColor GoalSectionBar::barColor() const {
    return m_value >= 1 ? kGoalDetailGreen : kGoalDetailAccent;
}

void GoalSectionBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(goalMutedColor(AppColors::of(this)), m_trackOpacity));
    p.drawRoundedRect(QRectF(rect()), 4, 4);
    // The stored value may lie outside 0 to 1 and is limited here. In a bar 200 px wide, 1.4 fills
    // 200, 0.25 fills 50, and -0.2 gives 0 and leaves the bare track.
    const double filled = std::clamp(m_value, 0.0, 1.0) * width();
    if (filled <= 0)
        return;
    // The fill is clipped to the track's shape, since a fill a few pixels wide has tighter corners
    // of its own and would stick out of the track's rounded end.
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 4, 4);
    p.setClipPath(clip);
    p.setBrush(barColor());
    p.drawRoundedRect(QRectF(0, 0, filled, height()), 4, 4);
}

// ---- text lines ----------------------------------------------------------------------------------

GoalTextLine::GoalTextLine(QString text, TextStyle style, std::function<QColor(const AppColors&)> color,
                           QWidget* parent, bool wraps)
    : QWidget(parent)
    , m_text(std::move(text))
    , m_style(style)
    , m_color(std::move(color))
    , m_wraps(wraps) {
    setAccessibleName(m_text);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The size policy and hasHeightForWidth() both follow `wraps`, so a layout asks for a height
    // by width just for lines that can wrap.
    policy.setHeightForWidth(wraps);
    setSizePolicy(policy);
}

void GoalTextLine::setText(QString text) {
    if (text == m_text)
        return;
    m_text = std::move(text);
    setAccessibleName(m_text);
    updateGeometry();
    update();
}

// Striking out changes neither the width nor the height that is measured, so a repaint is enough
// and the layout is left alone.
void GoalTextLine::setStrikeOut(bool on) {
    m_strike = on;
    update();
}

int GoalTextLine::heightForWidth(int width) const {
    if (!m_wraps)
        return sizeHint().height();
    TextBlock block{m_style, m_text};
    return int(std::ceil(block.measure(std::max(1, width)).height()));
}

QSize GoalTextLine::sizeHint() const {
    const QFontMetricsF metrics(m_style.font());
    // The extra pixel keeps the line from coming out a fraction too narrow for its own text.
    return {int(std::ceil(metrics.horizontalAdvance(m_text))) + 1, int(std::ceil(m_style.lineHeight()))};
}

// The minimum width of 0 lets a layout squeeze the line below the length of its text. A wrapping
// line reports the height for its present width, so this hint changes as the widget is resized.
QSize GoalTextLine::minimumSizeHint() const {
    return {0, m_wraps ? heightForWidth(std::max(1, width())) : sizeHint().height()};
}

void GoalTextLine::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The colour is asked for at each paint, so it follows the theme. The function is called
    // without a check and must not be empty.
    const QColor color = m_color(AppColors::of(this));
    if (m_wraps) {
        TextBlock block{m_style, m_text};
        block.strikeOut = m_strike;
        block.paint(p, QRectF(rect()), color);
        return;
    }
    paintOneLine(p, QRectF(rect()), m_style, m_text, color, m_strike);
}

// ---- boxes ---------------------------------------------------------------------------------------

namespace {

class GoalBoxDivider : public QWidget {
public:
    explicit GoalBoxDivider(QWidget* parent)
        : QWidget(parent) {
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // In a box 300 wide the line runs from 16 to 284. Below 32 px the width stops at 0 instead
        // of turning negative.
        p.fillRect(QRectF(16, 0, std::max(0, width() - 32), 1), AppColors::of(this).border);
    }
};

} // namespace

GoalSectionBox::GoalSectionBox(QWidget* parent)
    : QWidget(parent)
    , m_column(new QVBoxLayout(this)) {
    // One pixel on each side keeps the rows off the border that paintEvent() draws.
    m_column->setContentsMargins(1, 1, 1, 1);
    m_column->setSpacing(0);
}

void GoalSectionBox::addDivider() {
    // The divider goes to the end of the column, so it has to be added after the row above it and
    // before the row below.
    auto* divider = new GoalBoxDivider(this);
    divider->setObjectName(QStringLiteral("goalBoxDivider"));
    m_column->addWidget(divider);
}

void GoalSectionBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    p.setBrush(colors.surface);
    p.setPen(QPen(colors.border, 1));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

// ---- text fields ---------------------------------------------------------------------------------

GoalInlineTextField::GoalInlineTextField(TextStyle style, QString hint, int minLines, std::optional<int> maxLength,
                                         bool enterCommits, QWidget* parent)
    : QTextEdit(parent)
    , m_style(style)
    , m_minLines(minLines)
    , m_maxLength(maxLength)
    , m_enterCommits(enterCommits) {
    // Pasted formatting is dropped, so toPlainText() holds all there is to save and the measured
    // height matches what is shown.
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setPlaceholderText(hint);
    setTabChangesFocus(true);
    document()->setDocumentMargin(kGoalFieldPadding);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    applyLook();
    // Over the limit, the text is cut at its end and the cursor is put back, but no further than
    // the cut. With a limit of 5 and the cursor at 7 in "abcdefg", "abcde" stays and the cursor
    // lands at 5.
    connect(this, &QTextEdit::textChanged, this, [this] {
        if (m_maxLength && toPlainText().size() > *m_maxLength) {
            QTextCursor cursor = textCursor();
            const int position = std::min(cursor.position(), *m_maxLength);
            // setPlainText() emits textChanged itself; unblocked, it would run this handler again
            // from within.
            const QSignalBlocker block(this);
            setPlainText(toPlainText().left(*m_maxLength));
            cursor = textCursor();
            cursor.setPosition(position);
            setTextCursor(cursor);
        }
        const int height = heightForWidth(width());
        // The layout is told just when the height differs from the last one reported.
        // resizeEvent() shares m_lastHeight for the same purpose.
        if (height != m_lastHeight) {
            m_lastHeight = height;
            updateGeometry();
        }
    });
}

// Runs in the constructor and again from event(), so it must be harmless to repeat. The base
// colour is transparent because paintEvent() draws the box beneath the text and an opaque base
// would cover it.
void GoalInlineTextField::applyLook() {
    QFont font = m_style.font();
    setFont(font);
    document()->setDefaultFont(font);
    const AppColors& colors = AppColors::of(this);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, colors.textPrimary);
    palette.setColor(QPalette::PlaceholderText, goalMutedColor(colors));
    setPalette(palette);
    viewport()->setAutoFillBackground(false);
}

bool GoalInlineTextField::event(QEvent* event) {
    // Colours made before the field sat under the window's theme follow it now.
    if (event->type() == ThemeChangeEvent::type() || event->type() == QEvent::Show)
        applyLook();
    return QTextEdit::event(event);
}

void GoalInlineTextField::setText(const QString& text) {
    setPlainText(text);
}

// Measures in a document of its own, so asking for the height at some width does not lay out the
// visible text again. Empty text is measured as one space, and the result does not drop below
// m_minLines lines: 2 lines at a spacing of 20 give 2 * 20 + 2 * 12 = 64.
int GoalInlineTextField::heightForWidth(int width) const {
    QTextDocument measure;
    measure.setDefaultFont(m_style.font());
    measure.setDocumentMargin(kGoalFieldPadding);
    measure.setPlainText(toPlainText().isEmpty() ? QStringLiteral(" ") : toPlainText());
    measure.setTextWidth(std::max(1, width));
    const double minimum = m_minLines * QFontMetricsF(m_style.font()).lineSpacing() + 2 * kGoalFieldPadding;
    return int(std::ceil(std::max(measure.size().height(), minimum)));
}

QSize GoalInlineTextField::sizeHint() const {
    // Before the field has a width, 200 stands in for it so that a height can be given at all.
    return {200, heightForWidth(width() > 0 ? width() : 200)};
}

QSize GoalInlineTextField::minimumSizeHint() const {
    return {40, heightForWidth(width() > 0 ? width() : 200)};
}

void GoalInlineTextField::keyPressEvent(QKeyEvent* event) {
    // The key is handled before QTextEdit sees it, so no line break gets into the text. Modifiers
    // are not looked at, so Shift+Enter commits too.
    if (m_enterCommits && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        event->accept();
        if (onCommit)
            onCommit();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void GoalInlineTextField::focusOutEvent(QFocusEvent* event) {
    QTextEdit::focusOutEvent(event);
    // The border colour depends on the focus and is painted on the viewport, so that is what has
    // to be repainted.
    viewport()->update();
    // A tap beside the field saves it; a focus lost any other way (a closing page, a window change) does not.
    if (event->reason() == Qt::MouseFocusReason && onCommit)
        onCommit();
}

void GoalInlineTextField::focusInEvent(QFocusEvent* event) {
    QTextEdit::focusInEvent(event);
    viewport()->update();
}

void GoalInlineTextField::paintEvent(QPaintEvent* event) {
    {
        // The inner scope ends this painter before QTextEdit opens its own on the same viewport;
        // Qt allows one active painter per device.
        QPainter p(viewport());
        p.setRenderHint(QPainter::Antialiasing);
        const AppColors& colors = AppColors::of(this);
        p.setBrush(colors.surface);
        p.setPen(QPen(hasFocus() ? colors.borderStrong : colors.border, 1));
        p.drawRoundedRect(QRectF(viewport()->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
    QTextEdit::paintEvent(event);
}

void GoalInlineTextField::resizeEvent(QResizeEvent* event) {
    QTextEdit::resizeEvent(event);
    // A new width can wrap the text differently. The comparison also ends the cycle in which a new
    // height causes another resize, as that one finds the height unchanged.
    const int height = heightForWidth(width());
    if (height != m_lastHeight) {
        m_lastHeight = height;
        updateGeometry();
    }
}

} // namespace korvella
