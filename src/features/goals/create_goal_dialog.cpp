/*
 * Builds the form that creates a goal, shows it in an overlay and hands the created goal back to
 * the coroutine that opened it. Typed text stays in the input widgets, while the chosen kind, the
 * deadline, the target error and the submitting flag are members of the dialog; a change to one of
 * these is followed by refresh(), which pushes the state out to chips, fields and button.
 * Submitting starts a detached coroutine that copies the form, turns it into a request and awaits
 * the create. The dialog can go away during that wait, so the coroutine holds it by QPointer and
 * checks it before touching it again.
 */
#include "features/goals/create_goal_dialog.h"

#include "core/async/cancelled_error.h"
#include "core/async/detached.h"
#include "core/state/provider_container.h"
#include "core/time/device_timezone.h"
#include "features/goals/goal_mutations.h"
#include "features/goals/goal_progress.h"
#include "features/goals/goal_providers.h"
#include "features/notes/add_note_dialog.h"
#include "shared/components/accessibility/accessible_role.h"
#include "shared/components/accessibility/focus_ring.h"
#include "shared/components/animation/animation_controller.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/layout/wrap_row.h"
#include "shared/components/menus/dialog_text_button.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/overlay/toast_channel.h"
#include "shared/components/pickers/date_picker_dialog.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/date_labels.h"
#include "shared/utils/motion_settings.h"

#include <QCoroSignal>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace korvella {

namespace {

const QString kCreateGoalTag = QStringLiteral("[CreateGoalDialog]");
constexpr char32_t kGoalTagGlyph = 0xF07B;
constexpr char32_t kCreateGoalDeadlineGlyph = 0xE23E;
// The description grows with its text up to this height; longer text scrolls inside the field,
// without a scroll bar.
constexpr int kDescriptionMaxLines = 8;
// Days from today to the date the picker starts on while no deadline has been picked.
constexpr int kDeadlineFirstOffer = 30;
// Days from today to the last date the picker offers. It is ten times 365, so leap days put it a
// little short of the same calendar day ten years on.
constexpr int kDeadlineLastDay = 3650;

// The weight differs between the two states, so the label's width does too; sizeHint() has to
// measure the wider one.
TextStyle goalChipStyle(bool chosen) {
    return TextStyle::make(11, chosen ? 600 : 500);
}

TextStyle goalSubmitStyle() {
    return TextStyle::make(14, 600);
}

// Makes a text edit look like plain text on the form: no frame, no scroll bars, a transparent
// base. It sets the font and the document margin that goalInputHeight() reads, so it has to run
// before a height is computed.
void styleGoalTextInput(QPlainTextEdit* input, const TextStyle& style) {
    const AppColors& colors = AppColors::of(input);
    input->setFont(style.font());
    input->setFrameShape(QFrame::NoFrame);
    input->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    input->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab moves on to the next control instead of typing a tab character into the goal's text.
    input->setTabChangesFocus(true);
    input->document()->setDocumentMargin(2);
    QPalette palette = input->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, colors.textPrimary);
    palette.setColor(QPalette::PlaceholderText, withOpacity(colors.textSecondary, 0.6));
    input->setPalette(palette);
}

// Height that shows the given number of text lines: the line spacing, the document margin above
// and below, and 4 pixels to spare. With a margin of 2 and a spacing of 19.5, three lines give
// 58.5 + 4 + 4 = 66.5, cut to 66.
int goalInputHeight(const QPlainTextEdit* input, int lines) {
    return lines * QFontMetricsF(input->font()).lineSpacing() + int(2 * input->document()->documentMargin()) + 4;
}

// Counts lines as they are wrapped on screen, not paragraphs: three paragraphs of which one wraps
// onto a second line count as 4. A block that has no layout yet, or one with no lines in it,
// counts as one, so the result is at least 1.
int goalInputLines(const QPlainTextEdit* input) {
    int lines = 0;
    for (QTextBlock block = input->document()->begin(); block.isValid(); block = block.next())
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    return std::max(1, lines);
}

// The slot is a pointer to a colour member of AppColors, so the caller names the colour and the
// label looks it up in the theme of its parent. The colour is read once, when the label is made.
QLabel* goalFormLabel(const QString& text, const TextStyle& style, QColor AppColors::*slot, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(style.font());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, AppColors::of(parent).*slot);
    label->setPalette(palette);
    return label;
}

// A hairline across the form.
class CreateGoalDivider : public QWidget {
public:
    explicit CreateGoalDivider(QWidget* parent)
        : QWidget(parent) {
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), AppColors::of(this).border); }
};

// The "Goal" mark in the footer.
class CreateGoalKindTag : public QWidget {
public:
    explicit CreateGoalKindTag(QWidget* parent)
        : QWidget(parent) {
        setAccessibleName(QStringLiteral("Goal"));
        setFixedSize(sizeHint());
    }
    QSize sizeHint() const override {
        const double text = QFontMetricsF(TextStyle::make(11, 500).font()).horizontalAdvance(QStringLiteral("Goal"));
        // Icon 14, gap 4, then the text, rounded up, with 2 pixels to spare so the label is not
        // clipped. A text of 23.4 gives 42 + 2 = 44, and paintEvent() starts the text at 18, which
        // leaves it 26.
        return {int(std::ceil(14 + 4 + text)) + 2, 24};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor ink = AppColors::of(this).textSecondary;
        IconPainter::paint(p, QRectF(0, 0, 14, height()), kGoalTagGlyph, 14, ink);
        p.setFont(TextStyle::make(11, 500).font());
        p.setPen(ink);
        p.drawText(QRectF(18, 0, width() - 18, height()), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Goal"));
    }
};

// Today in the user's zone, from the goal clock.
Date createGoalToday(ProviderContainer& container) {
    return goalToday(*container.read(goalClockProvider), *container.read(timezoneServiceProvider));
}

} // namespace

// ---- GoalTypeChip ----------------------------------------------------------------------------------------

GoalTypeChip::GoalTypeChip(const GoalTypeOption& option, bool chosen, std::function<void()> onTap, QWidget* parent)
    : PressableControl(std::move(onTap), parent)
    , m_kind(option.kind)
    , m_icon(option.icon)
    , m_label(option.label)
    , m_chosen(chosen)
    , m_tint(new AnimationController(this, std::chrono::milliseconds(200), std::nullopt, chosen ? 1.0 : 0.0)) {
    setObjectName(QStringLiteral("goalTypeChip_") + m_kind);
    setAccessibleName(m_label + QStringLiteral(" goal type"));
    setAccessibleRole(this, QAccessible::Button);
    setAccessibleChecked(this, chosen);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The tint runs from 0 (not chosen) to 1 (chosen) and starts at its end value, so a chip that
    // is made chosen does not animate in. Each step has to ask for a repaint, because the colours
    // are worked out in paintEvent().
    connect(m_tint, &AnimationController::valueChanged, this, [this] { update(); });
}

// The dialog's refresh() calls this on every chip, even for a single typed letter. Chips whose
// state is unchanged return at once, so the tint animation is started only by a real change.
void GoalTypeChip::setChosen(bool chosen) {
    if (chosen == m_chosen)
        return;
    m_chosen = chosen;
    setAccessibleChecked(this, chosen);
    // With reduced motion the tint jumps to its end value instead of running there.
    if (reduceMotionOf(this))
        m_tint->setValue(chosen ? 1 : 0);
    else
        m_tint->animateTo(chosen ? 1 : 0);
    updateGeometry();
    update();
}

QSize GoalTypeChip::sizeHint() const {
    // Measured in the heavier weight, so choosing a chip never moves its neighbours.
    const double text = QFontMetricsF(goalChipStyle(true).font()).horizontalAdvance(m_label);
    // Left padding 10, icon 16, gap 6, text, right padding 10. A text of 50.3 gives 92.3, rounded
    // up to 93. These numbers have to agree with the offsets in paintEvent(), where the icon
    // starts at 10 and the text at 10 + 16 + 6 = 32.
    return {int(std::ceil(10 + 16 + 6 + text + 10)), 30};
}

void GoalTypeChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const double t = m_tint->value();
    // The inset is half of the thickest border, 1.5 at full tint. The pen is centred on the path,
    // so the border then just reaches the widget's edge and is not cut off.
    const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    const QColor fill = blendColors(colors.surfaceSunken, withOpacity(accentColor, 0.12), t);
    const QColor border = blendColors(colors.border, withOpacity(accentColor, 0.4), t);
    const QColor ink = blendColors(colors.textSecondary, accentColor, t);
    p.setBrush(fill);
    p.setPen(QPen(border, 1.0 + 0.5 * t));
    p.drawRoundedRect(box, 4, 4);
    if (hovered() && !m_chosen) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(colors.textPrimary, 0.04));
        p.drawRoundedRect(box, 4, 4);
    }
    IconPainter::paint(p, QRectF(10, 0, 16, height()), m_icon, 16, ink);
    // The weight switches at once with the chosen state, while the colours blend over the
    // animation.
    p.setFont(goalChipStyle(m_chosen).font());
    p.setPen(ink);
    p.drawText(QRectF(32, 0, width() - 32 - 8, height()), Qt::AlignVCenter | Qt::AlignLeft, m_label);
    if (keyboardFocus())
        paintFocusRing(p, box, 4);
}

// ---- GoalTargetFields ------------------------------------------------------------------------------------

GoalTargetFields::GoalTargetFields(QWidget* parent)
    : QWidget(parent)
    , m_target(new QLineEdit(this))
    , m_unit(new QLineEdit(this)) {
    setObjectName(QStringLiteral("goalTargetFields"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new CreateGoalDivider(this));
    column->addSpacing(12);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    auto* targetColumn = new QVBoxLayout;
    targetColumn->setContentsMargins(0, 0, 0, 0);
    targetColumn->setSpacing(4);
    targetColumn->addWidget(
        goalFormLabel(QStringLiteral("Target value"), TextStyle::make(12, 500), &AppColors::textSecondary, this));
    m_target->setObjectName(QStringLiteral("goalTargetValue"));
    m_target->setAccessibleName(QStringLiteral("Target value"));
    m_target->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_target->setMinimumHeight(36);
    targetColumn->addWidget(m_target);
    row->addLayout(targetColumn, 1);

    m_unit->setObjectName(QStringLiteral("goalUnit"));
    m_unit->setAccessibleName(QStringLiteral("Unit"));
    m_unit->setFixedWidth(120);
    m_unit->setMinimumHeight(36);
    // The unit has no caption above it, so it is aligned to the bottom to sit level with the
    // target input rather than with that input's caption.
    row->addWidget(m_unit, 0, Qt::AlignBottom);
    column->addLayout(row);

    m_error = goalFormLabel(QString(), TextStyle::make(12, 400), &AppColors::textSecondary, this);
    m_error->setObjectName(QStringLiteral("goalTargetError"));
    // goalFormLabel() takes only theme members as colours, and the red is a separate constant, so
    // it is put over the label's first colour here.
    QPalette palette = m_error->palette();
    palette.setColor(QPalette::WindowText, warningRed);
    m_error->setPalette(palette);
    m_error->setWordWrap(true);
    // An explicit hide keeps the empty label from appearing together with its parent, and it is
    // also the state that error() reads as "no error".
    m_error->hide();
    column->addSpacing(4);
    column->addWidget(m_error);
    setKind(QStringLiteral("currency"));
}

// Changes only the placeholders, so a typed value and unit survive a switch between the two kinds.
// Any kind other than "currency" gets the numeric hints.
void GoalTargetFields::setKind(const QString& kind) {
    const bool money = kind == QLatin1String("currency");
    m_target->setPlaceholderText(money ? QStringLiteral("100000") : QStringLiteral("100"));
    m_unit->setPlaceholderText(money ? QStringLiteral("USD") : QStringLiteral("e.g. posts, miles, books"));
}

void GoalTargetFields::setError(const std::optional<QString>& error) {
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());
}

std::optional<QString> GoalTargetFields::error() const {
    // isHidden() looks at the label's own flag, whereas isVisible() would also be false while a
    // parent is not shown. An error that has been set is therefore reported even before the form
    // is on screen.
    if (m_error->isHidden())
        return std::nullopt;
    return m_error->text();
}

// ---- GoalDeadlineRow -------------------------------------------------------------------------------------

GoalDeadlineRow::GoalDeadlineRow(std::function<void()> onTap, QWidget* parent)
    : PressableControl(std::move(onTap), parent) {
    setObjectName(QStringLiteral("goalDeadlineRow"));
    setAccessibleRole(this, QAccessible::Button);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setDate(std::nullopt);
}

// The date is stored first because text(), which supplies the accessible name, reads it. No date
// brings back the prompt.
void GoalDeadlineRow::setDate(std::optional<Date> date) {
    m_date = date;
    setAccessibleName(m_date ? QStringLiteral("Target date: ") + text() : QStringLiteral("Pick target date"));
    update();
}

QString GoalDeadlineRow::text() const {
    if (!m_date)
        return QStringLiteral("Pick target date");
    // The formatter works on a DateTime, so the plain day is passed as its local midnight.
    return formatShortDate(DateTime::localMidnight(*m_date));
}

QSize GoalDeadlineRow::sizeHint() const {
    return {240, 40};
}

void GoalDeadlineRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const QRectF box(rect());
    if (pressed() || hovered()) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(colors.textPrimary, pressed() ? 0.08 : 0.04));
        p.drawRoundedRect(box, 6, 6);
    }
    IconPainter::paint(p, QRectF(4, 0, 18, height()), kCreateGoalDeadlineGlyph, 18,
                       m_date ? accentColor : colors.textTertiary);
    p.setFont(TextStyle::make(14, 400).font());
    p.setPen(m_date ? colors.textPrimary : colors.textSecondary);
    p.drawText(QRectF(34, 0, width() - 34 - 4, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    if (keyboardFocus())
        paintFocusRing(p, box, 6);
}

// ---- CreateGoalSubmitButton ------------------------------------------------------------------------------

CreateGoalSubmitButton::CreateGoalSubmitButton(std::function<void()> onTap, QWidget* parent)
    : PressableControl(std::move(onTap), parent)
    , m_spin(new AnimationController(this, std::chrono::milliseconds(900))) {
    setObjectName(QStringLiteral("createGoalSubmit"));
    setAccessibleName(QStringLiteral("Create goal"));
    setAccessibleRole(this, QAccessible::Button);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_spin, &AnimationController::valueChanged, this, [this] { update(); });
}

// refresh() calls this each time it runs, so an unchanged state returns early and does not restart
// the spinner. With reduced motion the ring stands still but is still drawn, since painting goes
// by the flag and not by the animation.
void CreateGoalSubmitButton::setSubmitting(bool submitting) {
    if (submitting == m_submitting)
        return;
    m_submitting = submitting;
    setAccessibleName(submitting ? QStringLiteral("Creating goal") : QStringLiteral("Create goal"));
    if (submitting && !reduceMotionOf(this))
        m_spin->repeat();
    else
        m_spin->stop();
    update();
}

QSize CreateGoalSubmitButton::sizeHint() const {
    // Measured from the fixed label, whatever the state, so the button keeps its width when the
    // ring takes the text's place.
    const double text = QFontMetricsF(goalSubmitStyle().font()).horizontalAdvance(QStringLiteral("Create goal"));
    return {int(std::ceil(text + 32)), 36};
}

void CreateGoalSubmitButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const QRectF box(rect());
    // While the create runs the button stays in the accent behind its ring, though it takes no press.
    const bool lit = isEnabled() || m_submitting;
    QColor fill = lit ? accentColor : withOpacity(colors.textPrimary, 0.05);
    if (isEnabled() && pressed())
        fill = fill.darker(110);
    else if (isEnabled() && hovered())
        fill = fill.lighter(106);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(box, 8, 8);
    if (m_submitting) {
        const double d = 16;
        const QRectF ring(box.center().x() - d / 2, box.center().y() - d / 2, d, d);
        p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise. The negated start
        // makes the ring turn clockwise: a value of 0.25 gives -1440, a quarter turn. The span of
        // 270 * 16 leaves a quarter of the circle open.
        p.drawArc(ring, int(-m_spin->value() * 360 * 16), 270 * 16);
    } else {
        p.setFont(goalSubmitStyle().font());
        p.setPen(lit ? QColor(Qt::white) : withOpacity(colors.textPrimary, 0.5));
        p.drawText(box, Qt::AlignCenter, QStringLiteral("Create goal"));
    }
    if (keyboardFocus())
        paintFocusRing(p, box, 8);
}

// ---- CreateGoalDialog ------------------------------------------------------------------------------------

CreateGoalDialog::CreateGoalDialog(ProviderContainer& container, std::optional<QString> parentGoalId,
                                   std::function<void(std::optional<Goal>)> close, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_parentGoalId(std::move(parentGoalId))
    , m_close(std::move(close)) {
    setObjectName(QStringLiteral("createGoalDialog"));
    setAccessibleName(QStringLiteral("Create goal"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 14);
    column->setSpacing(0);

    m_description = new QPlainTextEdit(this);
    m_title = new AddNoteTitleField([this] { m_description->setFocus(Qt::TabFocusReason); }, this);
    m_title->setObjectName(QStringLiteral("goalTitle"));
    m_title->setAccessibleName(QStringLiteral("Goal title"));
    m_title->setPlaceholderText(QStringLiteral("What do you want to achieve?"));
    styleGoalTextInput(m_title, TextStyle::make(16, 600));
    // Computed after the styling above, because the height depends on the font and margin set
    // there.
    m_title->setFixedHeight(goalInputHeight(m_title, 1));
    connect(m_title, &QPlainTextEdit::textChanged, this, [this] { refresh(); });
    column->addWidget(m_title);
    column->addSpacing(4);

    m_description->setObjectName(QStringLiteral("goalDescription"));
    m_description->setAccessibleName(QStringLiteral("Description"));
    m_description->setPlaceholderText(QStringLiteral("Description (optional)"));
    styleGoalTextInput(m_description, TextStyle::make(14, 400));
    m_description->setFixedHeight(goalInputHeight(m_description, 1));
    connect(m_description, &QPlainTextEdit::textChanged, this, [this] { fitDescription(); });
    column->addWidget(m_description);
    column->addSpacing(12);
    column->addWidget(new CreateGoalDivider(this));
    column->addSpacing(12);

    auto* header =
        goalFormLabel(QStringLiteral("GOAL TYPE"), TextStyle::make(11, 700, 0.8), &AppColors::textSecondary, this);
    column->addWidget(header);
    column->addSpacing(8);
    auto* chips = new WrapRow(6, 6, this);
    for (const GoalTypeOption& option : goalTypeOptions()) {
        // The tap handler outlives this pass of the loop, so it captures its own copy of the kind
        // instead of a reference to the option.
        const QString kind = option.kind;
        auto* chip = new GoalTypeChip(
            option, kind == m_kind, [this, kind] { chooseKind(kind); }, chips);
        m_chips << chip;
        chips->add(chip);
    }
    column->addWidget(chips);
    column->addSpacing(8);
    m_hint = goalFormLabel(QString(), TextStyle::make(12, 400), &AppColors::textSecondary, this);
    QFont italic = m_hint->font();
    italic.setItalic(true);
    m_hint->setFont(italic);
    m_hint->setObjectName(QStringLiteral("goalTypeHint"));
    column->addWidget(m_hint);

    m_targetFields = new GoalTargetFields(this);
    // Editing the target takes back the error about it, then refresh() works out anew whether the
    // form can be submitted. The unit has no such connection; form() reads it when needed.
    connect(m_targetFields->targetField(), &QLineEdit::textChanged, this, [this] {
        setTargetError(std::nullopt);
        refresh();
    });
    column->addSpacing(12);
    column->addWidget(m_targetFields);

    // The divider and the row share this parent so that they show and hide as one. refresh()
    // reaches it through the row's parentWidget(), so the row has to stay a direct child.
    auto* deadlineSection = new QWidget(this);
    deadlineSection->setObjectName(QStringLiteral("goalDeadlineSection"));
    auto* deadlineColumn = new QVBoxLayout(deadlineSection);
    deadlineColumn->setContentsMargins(0, 0, 0, 0);
    deadlineColumn->setSpacing(8);
    deadlineColumn->addWidget(new CreateGoalDivider(deadlineSection));
    m_deadlineRow = new GoalDeadlineRow([this] { pickDeadline(); }, deadlineSection);
    deadlineColumn->addWidget(m_deadlineRow);
    column->addWidget(deadlineSection);

    column->addSpacing(12);
    column->addWidget(new CreateGoalDivider(this));
    column->addSpacing(12);
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(0, 0, 0, 0);
    footer->setSpacing(0);
    footer->addWidget(new CreateGoalKindTag(this), 0, Qt::AlignVCenter);
    footer->addStretch(1);
    m_cancel = new DialogTextButton(
        QStringLiteral("Cancel"), std::nullopt, [this] { cancel(); }, this);
    m_submit = new CreateGoalSubmitButton([this] { submit(); }, this);
    footer->addWidget(m_cancel);
    footer->addSpacing(8);
    footer->addWidget(m_submit);
    column->addLayout(footer);
    // The description is made before the title (the title's Enter moves into it), so without this Tab would skip it.
    QWidget::setTabOrder(m_title, m_description);
    setFocusProxy(m_title);
    // This comes last because refresh() uses the chips, hint, target fields, deadline row and
    // submit button, whose pointers are not set before they are built above. It also puts the form
    // into its starting state for the default kind.
    refresh();
}

CreateGoalDialog::~CreateGoalDialog() = default;

// Returns null when no chip has this kind.
GoalTypeChip* CreateGoalDialog::chip(const QString& kind) const {
    for (GoalTypeChip* chip : m_chips)
        if (chip->kind() == kind)
            return chip;
    return nullptr;
}

void CreateGoalDialog::chooseKind(const QString& kind) {
    if (kind == m_kind)
        return;
    // What was typed in the hidden fields stays there for a switch back.
    m_kind = kind;
    refresh();
}

// Reads the widgets as they are now. Target and unit are copied whatever the kind, but the
// deadline only for a deadline goal: a day picked before switching to another kind stays in the
// dialog and is left out of the form.
CreateGoalForm CreateGoalDialog::form() const {
    CreateGoalForm form;
    form.title = m_title->text();
    form.description = m_description->toPlainText();
    form.kind = m_kind;
    form.target = m_targetFields->targetField()->text();
    form.unit = m_targetFields->unitField()->text();
    if (m_kind == QLatin1String("deadline"))
        form.deadline = m_deadline;
    form.parentGoalId = m_parentGoalId;
    return form;
}

bool CreateGoalDialog::canSubmit() const {
    return canSubmitGoalForm(form(), m_submitting);
}

// Brings every control in line with the dialog's members. Running it again without a change does
// no harm, so callers need not work out which part is affected. Code that changes the kind, the
// deadline or the submitting flag has to call it afterwards.
void CreateGoalDialog::refresh() {
    for (GoalTypeChip* chip : m_chips)
        chip->setChosen(chip->kind() == m_kind);
    m_hint->setText(goalTypeOption(m_kind).hint);
    const bool target = goalKindTakesTarget(m_kind);
    if (target)
        m_targetFields->setKind(m_kind);
    m_targetFields->setVisible(target);
    m_targetFields->setError(m_targetError);
    m_deadlineRow->parentWidget()->setVisible(m_kind == QLatin1String("deadline"));
    m_deadlineRow->setDate(m_deadline);
    m_submit->setEnabled(canSubmit());
    m_submit->setSubmitting(m_submitting);
    // Showing or hiding a section changes the height the form needs, so the layout around it is
    // told to ask again.
    updateGeometry();
}

void CreateGoalDialog::setSubmitting(bool submitting) {
    m_submitting = submitting;
    refresh();
}

// Kept in a member as well as shown, because refresh() sets the label from that member and would
// otherwise wipe the message.
void CreateGoalDialog::setTargetError(std::optional<QString> error) {
    m_targetError = std::move(error);
    m_targetFields->setError(m_targetError);
}

void CreateGoalDialog::fitDescription() {
    // Twelve wrapped lines are held at 8, and an empty description keeps the height of one line.
    const int lines = std::clamp(goalInputLines(m_description), 1, kDescriptionMaxLines);
    const int h = goalInputHeight(m_description, lines);
    if (m_description->height() != h) {
        m_description->setFixedHeight(h);
        updateGeometry();
    }
}

void CreateGoalDialog::cancel() {
    // Set before the callback, so that a create still running finds the dialog closed when it
    // resumes and ends without a toast or a second answer.
    m_closed = true;
    if (m_close)
        m_close(std::nullopt);
}

Overlay* CreateGoalDialog::pickDeadline() {
    const Date today = createGoalToday(m_container);
    // The picker opens on the day picked earlier, or 30 days from today when there is none.
    DatePickerRequest request{QStringLiteral("Target date"), m_deadline.value_or(today.addDays(kDeadlineFirstOffer)),
                              today, today.addDays(kDeadlineLastDay)};
    Overlay* overlay = DatePickerDialog::show(this, std::move(request), *m_container.read(goalClockProvider));
    if (!overlay)
        return nullptr;
    // With the dialog as context, the connection ends with it if it is destroyed while the picker
    // is open. A dismissed picker yields no date, so the earlier deadline stays.
    connect(overlay, &Overlay::finished, this, [this](const QVariant& result, bool dismissed) {
        if (const std::optional<Date> day = DatePickerDialog::chosenDate(result, dismissed)) {
            m_deadline = day;
            refresh();
        }
    });
    return overlay;
}

// Runs one create from the press to its outcome. A QCoro task starts at once, so the part before
// the first co_await runs inside submit(), while the dialog surely exists; after that await the
// pointer has to be checked again.
QCoro::Task<> runCreateGoalSubmit(QPointer<CreateGoalDialog> dialog) {
    const CreateGoalForm form = dialog->form();
    if (form.title.trimmed().isEmpty() || dialog->m_submitting)
        co_return;
    // Set before anything is sent, so a second press during the wait is turned away by the checks
    // here and in submit().
    dialog->setSubmitting(true);
    lightImpactFeedback();
    ProviderContainer& container = dialog->m_container;
    std::optional<CreateGoalRequest> request = createGoalRequestOf(form, container.read(goalClockProvider)->nowUtc());
    if (!request) {
        // The form stays open with its text. The error is stored in the dialog, so it outlasts the
        // refresh() that setSubmitting() runs next.
        dialog->setTargetError(QStringLiteral("Enter a target value"));
        dialog->setSubmitting(false);
        co_return;
    }
    // The mutations live as long as the container; the dialog may go while the create runs.
    auto mutations =
        std::static_pointer_cast<GoalMutations>(container.read(goalMutationsProvider.notifier()).shared_from_this());
    std::optional<Goal> created;
    std::exception_ptr failure;
    try {
        auto creating = mutations->createGoal(std::move(*request), dialog->m_createAttempt);
        created = co_await creating;
    } catch (const CancelledError&) {
        throw;
    } catch (...) {
        // The failure is kept rather than handled here, so that the check for a closed dialog
        // below comes first for success and failure alike.
        failure = std::current_exception();
    }
    // Closed meanwhile: the create completed, unseen.
    if (!dialog || !dialog->isShown())
        co_return;
    // A failure shows a toast and leaves the form filled in for another try. A created goal closes
    // the dialog. With neither, the button is just released by the last step.
    if (failure) {
        showMutationErrorToast(dialog, failure);
    } else if (created) {
        // Marked closed before the callback, so that the check after it leaves the button alone
        // even if the dialog object still exists.
        dialog->m_closed = true;
        if (dialog->m_close)
            dialog->m_close(created);
    }
    // The callback or the toast may have led to the dialog's end, so the pointer is tested once
    // more. Only a form that is still open gets its button back.
    if (dialog && dialog->isShown())
        dialog->setSubmitting(false);
}

void CreateGoalDialog::submit() {
    // A title of spaces alone counts as empty.
    if (m_submitting || m_title->text().trimmed().isEmpty())
        return;
    detach(runCreateGoalSubmit(QPointer<CreateGoalDialog>(this)), kCreateGoalTag);
}

QSize CreateGoalDialog::sizeHint() const {
    // The width is fixed and the height follows from it, since chips and text can wrap at that
    // width.
    return {maxWidth, layout()->heightForWidth(maxWidth)};
}

void CreateGoalDialog::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show moves the focus; showing the dialog again leaves it where the user had
    // it.
    if (m_focused)
        return;
    m_focused = true;
    // After the first frame the title takes the keyboard focus.
    QPointer<AddNoteTitleField> title = m_title;
    QTimer::singleShot(0, this, [title] {
        if (title)
            title->setFocus(Qt::OtherFocusReason);
    });
}

QCoro::Task<std::optional<Goal>> showCreateGoalDialog(ProviderContainer& container, QWidget* context,
                                                      std::optional<QString> parentGoalId) {
    // Without a context or an overlay host there is nowhere to show the form, and the caller gets
    // the same empty answer as after a cancel.
    OverlayHost* host = context ? OverlayHost::of(context) : nullptr;
    if (!host)
        co_return std::nullopt;
    // The close callback is needed to build the dialog, but the overlay exists only once the
    // dialog is shown. The shared pointer lets the callback hold a slot that is filled in
    // afterwards; the answer is shared the same way, to be read after the overlay has finished.
    auto overlay = std::make_shared<QPointer<Overlay>>();
    auto answer = std::make_shared<std::optional<Goal>>();
    auto* dialog =
        new CreateGoalDialog(container, std::move(parentGoalId), [overlay, answer](std::optional<Goal> goal) {
            *answer = std::move(goal);
            // Closes only an overlay that is still there and open, so a create that ends after a
            // dismissal does not close it twice.
            if (*overlay && (*overlay)->isOpen())
                (*overlay)->close();
        });
    QPointer<CreateGoalDialog> guard = dialog;
    QPointer<Overlay> shown = host->showDialog(dialog);
    *overlay = shown;
    if (!shown)
        co_return std::nullopt;
    // This covers every way the overlay can finish, including a dismissal that never reaches
    // cancel(). A create still running then sees the dialog as closed.
    QObject::connect(shown, &Overlay::finished, dialog, [guard] {
        if (guard)
            guard->markClosed();
    });
    // An overlay that is no longer open may already have sent its signal, and waiting for it then
    // could last forever.
    if (shown->isOpen())
        co_await qCoro(shown.data(), &Overlay::finished);
    // Still empty unless the close callback delivered a goal, so cancelling and dismissing look
    // the same to the caller.
    co_return *answer;
}

} // namespace korvella
