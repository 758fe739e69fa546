/*
 * Shows the bottom sheet in which a habit is created or edited, and saves it. Edits build a
 * changed copy of the form state and pass it to setState, which stores it and refreshes the
 * controls from it, so m_state is what the save reads. submit detaches a coroutine that validates
 * the state, sends the create or update, and then closes the sheet with the saved habit or shows
 * the failure and leaves the form open. openHabitEditor puts the sheet in an overlay and reports
 * the result to its caller once that overlay finishes.
 */
#include "features/habits/habit_editor.h"

#include "core/async/cancelled_error.h"
#include "core/async/detached.h"
#include "core/network/app_failure.h"
#include "core/state/provider_container.h"
#include "features/habits/habit_display.h"
#include "features/habits/habit_form_controls.h"
#include "features/habits/habit_mutations.h"
#include "features/habits/habit_providers.h"
#include "shared/components/accessibility/accessible_role.h"
#include "shared/components/accessibility/focus_ring.h"
#include "shared/components/animation/animation_controller.h"
#include "shared/components/list/thin_scroll_bar.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/overlay/toast_channel.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/motion_settings.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

namespace korvella {

namespace {

const QString kHabitEditorTag = QStringLiteral("[HabitEditor]");
// Shown in place of the caught failure when a save ends in a conflict; a refresh of the habits
// starts at the same time.
const QString kHabitConflictText =
    QStringLiteral("This habit changed on another device \u2014 refreshed. Review and save again.");
constexpr int kSheetCorner = 20;
constexpr int kSheetHandleTop = 10;
// Grip offset, grip height and the gap below it: 10 + 4 + 6 = 20, the top margin that keeps the
// form clear of the grip.
constexpr int kSheetHandleRoom = kSheetHandleTop + 4 + 6;
// The window's strip above the sheet: the sheet never covers the whole window, its column scrolls instead.
constexpr int kSheetTopGap = 48;
// The share of the window the sheet takes at least, so that most forms never grow it as their rows change.
constexpr double kSheetLeastShare = 0.85;

QList<HabitChoiceOption> habitGoalOptions() {
    return {{QStringLiteral("build"), QStringLiteral("Build")},
            {QStringLiteral("quit"), QStringLiteral("Quit / limit")}};
}

// Only the labels depend on the goal. The values stay the same, so the chosen type survives a
// switch between build and quit.
QList<HabitChoiceOption> habitTypeOptions(bool quit) {
    return {{QStringLiteral("boolean"), quit ? QStringLiteral("Avoid") : QStringLiteral("Yes / No")},
            {QStringLiteral("measurable"), quit ? QStringLiteral("Limit") : QStringLiteral("Amount")}};
}

// These values are stored as the state's mode, and refresh compares against them to pick the group
// to show; a renamed value must change there too. "daily" has no group of its own.
QList<HabitChoiceOption> habitScheduleOptions() {
    return {{QStringLiteral("daily"), QStringLiteral("Daily")},
            {QStringLiteral("weekdays"), QStringLiteral("Days")},
            {QStringLiteral("times"), QStringLiteral("Times")},
            {QStringLiteral("every"), QStringLiteral("Every")}};
}

// A column of its own for a group the form shows or hides whole.
QWidget* habitEditorGroup(QWidget* parent, QVBoxLayout** column) {
    // The parent owns the group, but the caller still has to add it to a layout. The 12 px above
    // the content is the group's own margin, so it goes away when the group is hidden.
    auto* group = new QWidget(parent);
    *column = new QVBoxLayout(group);
    (*column)->setContentsMargins(0, 12, 0, 0);
    (*column)->setSpacing(10);
    return group;
}

// The 36 × 4 grip at the top of the sheet.
void paintHabitSheetHandle(QPainter& p, const QWidget* sheet) {
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::of(sheet).border);
    p.drawRoundedRect(QRectF((sheet->width() - 36) / 2.0, kSheetHandleTop, 36, 4), 2, 2);
}

} // namespace

// ---- HabitEditorSubmitButton -----------------------------------------------------------------------------

HabitEditorSubmitButton::HabitEditorSubmitButton(QString label, std::function<void()> onTap, QWidget* parent)
    : PressableControl(std::move(onTap), parent)
    , m_label(std::move(label))
    , m_spin(new AnimationController(this, std::chrono::milliseconds(900))) {
    setObjectName(QStringLiteral("habitEditorSubmit"));
    setAccessibleName(m_label);
    setAccessibleRole(this, QAccessible::Button);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(50);
    // A step of the animation only asks for a repaint; paintEvent reads the current angle from the
    // controller.
    connect(m_spin, &AnimationController::valueChanged, this, [this] { update(); });
}

// Disabling the button keeps it from being pressed again during a save. With reduced motion the
// ring is still drawn, but it does not turn.
void HabitEditorSubmitButton::setSaving(bool saving) {
    if (saving == m_saving)
        return;
    m_saving = saving;
    setEnabled(!saving);
    if (saving && !reduceMotionOf(this))
        m_spin->repeat();
    else
        m_spin->stop();
    update();
}

void HabitEditorSubmitButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    QColor fill = accentColor;
    if (!m_saving && pressed())
        fill = fill.darker(110);
    else if (!m_saving && hovered())
        fill = fill.lighter(106);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(box, 14, 14);
    if (m_saving) {
        const double d = 18;
        const QRectF ring(box.center().x() - d / 2, box.center().y() - d / 2, d, d);
        p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise. The minus sign makes
        // the ring turn clockwise: a value of 0.25 starts it at -1440, a quarter turn on. The span
        // of 270 degrees leaves the gap that makes the turning visible.
        p.drawArc(ring, int(-m_spin->value() * 360 * 16), 270 * 16);
    } else {
        p.setFont(TextStyle::make(15, 700).font());
        p.setPen(Qt::white);
        p.drawText(box, Qt::AlignCenter, m_label);
    }
    if (keyboardFocus())
        paintFocusRing(p, box, 14);
}

// ---- HabitEditorSheet ------------------------------------------------------------------------------------

HabitEditorSheet::HabitEditorSheet(ProviderContainer& container, std::optional<Habit> habit,
                                   std::function<void(std::optional<Habit>)> close, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_habit(std::move(habit))
    , m_close(std::move(close))
    , m_state(m_habit ? editorStateForHabit(*m_habit) : HabitEditorState()) {
    setObjectName(QStringLiteral("habitEditorSheet"));
    setAccessibleName(isEditing() ? QStringLiteral("Edit habit") : QStringLiteral("New habit"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, kSheetHandleRoom, 0, 0);
    outer->setSpacing(0);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBar(new ThinScrollBar(Qt::Vertical, m_scroll));
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setAutoFillBackground(false);
    outer->addWidget(m_scroll);

    // Has no parent until setWidget below hands it to the scroll area, which then owns it.
    m_column = new QWidget;
    m_column->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(m_column);
    column->setContentsMargins(20, 6, 20, 24);
    column->setSpacing(0);
    // Captures by reference, which holds because it is called only while the constructor runs.
    auto section = [&](const QString& title) {
        column->addSpacing(20);
        column->addWidget(new HabitSectionLabel(title, m_column));
        column->addSpacing(8);
    };

    // Gives the controls their first values. The callbacks capture the sheet instead and read
    // m_state when they run, so an edit builds on the latest state and not on the one from
    // construction.
    const HabitEditorState& s = m_state;
    m_header = new HabitEditorHeader(s.name.trimmed(), s.color.value_or(kHabitAccentColor),
                                     s.icon.value_or(kDefaultHabitIcon), isEditing(), m_column);
    column->addWidget(m_header);

    // Templates are offered for a new habit only; when editing, plain space takes the row's place
    // under the header.
    if (!isEditing()) {
        section(QStringLiteral("Start from a template"));
        m_templates = new HabitTemplateRow([this](const HabitTemplate& t) { applyTemplate(t); }, m_column);
        column->addWidget(m_templates);
        column->addSpacing(8);
    } else {
        column->addSpacing(20);
    }

    m_name = new HabitTextField(
        QStringLiteral("e.g. Meditate, Drink water"), HabitKeyboard::text, !isEditing(), [this] { submit(); },
        m_column);
    m_name->lineEdit()->setObjectName(QStringLiteral("habitName"));
    m_name->setText(s.name);
    // textEdited reports typing but not setText, so refresh can write the text back into the field
    // without setting off another edit. The target and unit fields rely on the same.
    connect(m_name->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        HabitEditorState next = m_state;
        next.name = text;
        setState(std::move(next));
    });
    column->addWidget(m_name);

    section(QStringLiteral("Appearance"));
    m_appearance = new HabitAppearancePicker(
        s.color, s.icon,
        [this](QColor color) {
            HabitEditorState next = m_state;
            next.color = color;
            setState(std::move(next));
        },
        [this](char32_t icon) {
            HabitEditorState next = m_state;
            next.icon = icon;
            setState(std::move(next));
        },
        m_column);
    column->addWidget(m_appearance);

    section(QStringLiteral("Goal"));
    m_goal = new HabitChoiceSegments(
        habitGoalOptions(), s.quit ? QStringLiteral("quit") : QStringLiteral("build"),
        [this](const QString& value) {
            HabitEditorState next = m_state;
            // Only the flag changes here; refresh then rewords the type options and the target's
            // hint to suit it.
            next.quit = value == QLatin1String("quit");
            setState(std::move(next));
        },
        m_column);
    column->addWidget(m_goal);

    section(QStringLiteral("Type"));
    m_type = new HabitChoiceSegments(
        habitTypeOptions(s.quit), s.measurable ? QStringLiteral("measurable") : QStringLiteral("boolean"),
        [this](const QString& value) {
            HabitEditorState next = m_state;
            next.measurable = value == QLatin1String("measurable");
            setState(std::move(next));
        },
        m_column);
    column->addWidget(m_type);

    // Hidden, not removed, for a yes/no habit. Switching the type leaves target and unit in the
    // state, so they are back when the user returns to an amount.
    m_amountRow = new QWidget(m_column);
    auto* amount = new QHBoxLayout(m_amountRow);
    amount->setContentsMargins(0, 10, 0, 0);
    amount->setSpacing(10);
    m_target = new HabitTextField(
        QString(), HabitKeyboard::decimal, false, [this] { submit(); }, m_amountRow);
    m_target->lineEdit()->setObjectName(QStringLiteral("habitTarget"));
    m_target->setText(s.target);
    connect(m_target->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        HabitEditorState next = m_state;
        next.target = text;
        setState(std::move(next));
    });
    m_unit = new HabitTextField(
        QStringLiteral("Unit (glasses)"), HabitKeyboard::text, false, [this] { submit(); }, m_amountRow);
    m_unit->lineEdit()->setObjectName(QStringLiteral("habitUnit"));
    m_unit->setText(s.unit);
    connect(m_unit->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        HabitEditorState next = m_state;
        next.unit = text;
        setState(std::move(next));
    });
    amount->addWidget(m_target, 1);
    amount->addWidget(m_unit, 1);
    column->addWidget(m_amountRow);

    section(QStringLiteral("Schedule"));
    m_schedule = new HabitChoiceSegments(
        habitScheduleOptions(), s.mode,
        [this](const QString& value) {
            HabitEditorState next = m_state;
            // The settings of the other modes stay in the state, so trying another schedule and
            // coming back loses nothing.
            next.mode = value;
            setState(std::move(next));
        },
        m_column);
    column->addWidget(m_schedule);

    QVBoxLayout* days = nullptr;
    m_weekdayGroup = habitEditorGroup(m_column, &days);
    m_weekdays = new WeekdayPicker(
        s.weekdays, [this](int day) { setState(withWeekdayToggled(m_state, day)); }, m_weekdayGroup);
    days->addWidget(m_weekdays);
    column->addWidget(m_weekdayGroup);

    QVBoxLayout* times = nullptr;
    m_timesGroup = habitEditorGroup(m_column, &times);
    m_timesPeriod = new HabitChoiceSegments(
        {{QStringLiteral("week"), QStringLiteral("Per week")}, {QStringLiteral("month"), QStringLiteral("Per month")}},
        s.timesPeriod,
        [this](const QString& value) {
            HabitEditorState next = m_state;
            next.timesPeriod = value;
            setState(std::move(next));
        },
        m_timesGroup);
    times->addWidget(m_timesPeriod);
    // Built without its text, which depends on the chosen period and is supplied by refresh.
    m_timesStepper = new HabitStepper(
        QString(), s.timesCount, kHabitTimesCountMax, [this](int count) { setState(withTimesCount(m_state, count)); },
        m_timesGroup);
    times->addWidget(m_timesStepper);
    QVBoxLayout* counting = nullptr;
    // Nested in the times group, so it disappears with it; within that group it is shown or hidden
    // by a rule of its own.
    m_countingGroup = habitEditorGroup(m_timesGroup, &counting);
    counting->setSpacing(8);
    counting->addWidget(new HabitSectionLabel(QStringLiteral("Counting"), m_countingGroup));
    m_counting = new HabitChoiceSegments(
        {{QStringLiteral("separate"), QStringLiteral("Separate days")},
         {QStringLiteral("multi"), QStringLiteral("Same day OK")}},
        s.allowMultiple ? QStringLiteral("multi") : QStringLiteral("separate"),
        [this](const QString& value) {
            HabitEditorState next = m_state;
            next.allowMultiple = value == QLatin1String("multi");
            setState(std::move(next));
        },
        m_countingGroup);
    counting->addWidget(m_counting);
    times->addWidget(m_countingGroup);
    column->addWidget(m_timesGroup);

    QVBoxLayout* every = nullptr;
    m_everyGroup = habitEditorGroup(m_column, &every);
    m_intervalStepper = new HabitStepper(
        QString(), s.everyN, kHabitIntervalMax, [this](int days) { setState(withEveryN(m_state, days)); },
        m_everyGroup);
    every->addWidget(m_intervalStepper);
    m_intervalKind = new HabitChoiceSegments(
        {{QStringLiteral("fixed"), QStringLiteral("On schedule")},
         {QStringLiteral("after"), QStringLiteral("After completion")}},
        s.afterCompletion ? QStringLiteral("after") : QStringLiteral("fixed"),
        [this](const QString& value) {
            HabitEditorState next = m_state;
            next.afterCompletion = value == QLatin1String("after");
            setState(std::move(next));
        },
        m_everyGroup);
    every->addWidget(m_intervalKind);
    column->addWidget(m_everyGroup);

    column->addSpacing(20);
    m_summary = new HabitSummaryBanner(habitEditorSummary(s), m_column);
    column->addWidget(m_summary);
    column->addSpacing(20);
    m_submit = new HabitEditorSubmitButton(
        isEditing() ? QStringLiteral("Save changes") : QStringLiteral("Create habit"), [this] { submit(); }, m_column);
    column->addWidget(m_submit);
    // Takes up the spare height when the sheet is taller than its form, which keeps the rows
    // together at the top.
    column->addStretch(1);

    m_scroll->setWidget(m_column);
    // The scroll area fills its widget with the palette's window colour; the form shows the sheet's surface.
    m_column->setAutoFillBackground(false);
    // Sets what the construction above left open: which groups are visible, the target's hint and
    // the stepper texts. It uses nearly every control, so it has to come after all of them are
    // created.
    refresh();
}

HabitEditorSheet::~HabitEditorSheet() = default;

// Goes through setState like a typed edit, so all the controls follow in a single refresh.
void HabitEditorSheet::applyTemplate(const HabitTemplate& habitTemplate) {
    setState(applyHabitTemplate(m_state, habitTemplate));
}

// An equal state ends here: choosing the option that is already selected refreshes nothing, and a
// control that reports back the value refresh gave it cannot start a loop.
void HabitEditorSheet::setState(HabitEditorState state) {
    if (state == m_state)
        return;
    m_state = std::move(state);
    refresh();
}

// Writes the whole state into the controls, whichever field changed, because one field can affect
// several of them: quit alone touches the goal, the type labels and the target's hint. A new field
// needs its line here, or its control will not follow a template.
void HabitEditorSheet::refresh() {
    const HabitEditorState& s = m_state;
    m_header->setLook(s.name.trimmed(), s.color.value_or(kHabitAccentColor), s.icon.value_or(kDefaultHabitIcon));
    m_name->setText(s.name);
    m_target->setText(s.target);
    m_unit->setText(s.unit);
    m_appearance->setChoice(s.color, s.icon);
    m_goal->setSelected(s.quit ? QStringLiteral("quit") : QStringLiteral("build"));
    m_type->setOptions(habitTypeOptions(s.quit));
    m_type->setSelected(s.measurable ? QStringLiteral("measurable") : QStringLiteral("boolean"));
    m_amountRow->setVisible(s.measurable);
    m_target->setHint(s.quit ? QStringLiteral("Limit (e.g. 5)") : QStringLiteral("Target (e.g. 8)"));
    m_schedule->setSelected(s.mode);
    m_weekdayGroup->setVisible(s.mode == QLatin1String("weekdays"));
    m_weekdays->setSelected(s.weekdays);
    m_timesGroup->setVisible(s.mode == QLatin1String("times"));
    m_timesPeriod->setSelected(s.timesPeriod);
    m_timesStepper->setVisible(habitEditorShowsTimesStepper(s));
    // Reads "times per week" or "times per month"; the period's value is used as the word itself.
    m_timesStepper->setValue(s.timesCount, kHabitTimesCountMax, QStringLiteral("times per ") + s.timesPeriod);
    m_countingGroup->setVisible(habitEditorShowsCounting(s));
    m_counting->setSelected(s.allowMultiple ? QStringLiteral("multi") : QStringLiteral("separate"));
    m_everyGroup->setVisible(s.mode == QLatin1String("every"));
    m_intervalStepper->setValue(s.everyN, kHabitIntervalMax,
                                s.everyN == 1 ? QStringLiteral("day") : QStringLiteral("days"));
    m_intervalKind->setSelected(s.afterCompletion ? QStringLiteral("after") : QStringLiteral("fixed"));
    m_summary->setText(habitEditorSummary(s));
    // Saving is part of the state, so a refresh caused by any other edit leaves the button's ring
    // as it is.
    m_submit->setSaving(s.saving);
    // The rows shown may need another height now, so the layout has to ask heightForWidth again.
    updateGeometry();
}

void HabitEditorSheet::setSaving(bool saving) {
    HabitEditorState next = m_state;
    next.saving = saving;
    setState(std::move(next));
}

// For one width the sheet grows but does not shrink when rows disappear, so it does not jump while
// the user tries options. In a layer 1000 high it starts at 850: a form needing 700 gets 850, one
// needing 900 gets 900, back at 700 it keeps 900, and one needing 1200 stops at 952 and scrolls.
int HabitEditorSheet::heightForWidth(int width) const {
    const int needed = kSheetHandleRoom + m_column->layout()->totalHeightForWidth(width);
    // Until it is in its layer (the window's size) the sheet measures its form alone.
    const QWidget* layer = parentWidget();
    if (!layer)
        return needed;
    // In a very low window the difference can fall below the grip's room or even below zero; the
    // sheet then keeps the 20 px of the grip.
    const int room = std::max(kSheetHandleRoom, layer->height() - kSheetTopGap);
    // Another width wraps the form differently, so the height held for the old one no longer
    // counts and starts again from the least share.
    if (width != m_heldWidth) {
        m_heldWidth = width;
        m_heldHeight = int(layer->height() * kSheetLeastShare);
    }
    m_heldHeight = std::min(room, std::max(m_heldHeight, needed));
    return m_heldHeight;
}

QSize HabitEditorSheet::sizeHint() const {
    return {maxWidth, heightForWidth(maxWidth)};
}

void HabitEditorSheet::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The sheet's own surface: rounded top corners, square bottom.
    const QRectF f(rect());
    QPainterPath path;
    // The two shapes overlap in the lower half. Winding fill joins them, where the default
    // odd-even rule would leave the overlap unpainted.
    path.setFillRule(Qt::WindingFill);
    path.addRoundedRect(f, kSheetCorner, kSheetCorner);
    // Covers the lower half with a plain rectangle and so squares off the two bottom corners.
    path.addRect(f.adjusted(0, f.height() / 2, 0, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::of(this).surface);
    p.drawPath(path);
    paintHabitSheetHandle(p, this);
}

// A free coroutine that takes the sheet as a QPointer by value: the pointer lives in the
// coroutine's frame and turns null if the sheet is deleted during the wait. After the co_await the
// sheet must be tested again before it is used.
QCoro::Task<> runHabitEditorSave(QPointer<HabitEditorSheet> sheet) {
    if (!sheet || sheet->m_state.saving)
        co_return;
    ProviderContainer& container = sheet->m_container;
    // A form with a problem sends nothing: the user gets the message as a warning and the sheet
    // stays open.
    if (const std::optional<QString> problem = validateHabitEditor(sheet->m_state)) {
        showToast(container, *problem, ToastTone::warning);
        co_return;
    }
    // Set before the first co_await, so a second submit made while the request is under way finds
    // the flag and stops.
    sheet->setSaving(true);
    selectionFeedback();
    // The mutations live as long as the container; the sheet may go while the save runs.
    auto mutations =
        std::static_pointer_cast<HabitMutations>(container.read(habitMutationsProvider.notifier()).shared_from_this());
    std::optional<Habit> saved;
    // Kept for later instead of being handled in the catch, so that success and failure both pass
    // the check for a closed sheet first.
    std::exception_ptr failure;
    try {
        // A copy in the coroutine's frame, so the habit outlasts the sheet if that goes during the
        // update. Its presence also decides between update and create.
        if (const std::optional<Habit> habit = sheet->m_habit) {
            UpdateHabitRequest request = updateRequestFromEditor(sheet->m_state, *habit);
            auto updating = mutations->update(habit->id(), std::move(request));
            saved = co_await updating;
        } else {
            CreateHabitRequest request = createRequestFromEditor(sheet->m_state);
            auto creating = mutations->create(std::move(request), sheet->m_createAttempt);
            saved = co_await creating;
        }
    } catch (const CancelledError&) {
        // Cancellation is not a failed save, so it leaves before any toast or close.
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    // Closed meanwhile: the save completed, unseen.
    if (!sheet || !sheet->isShown())
        co_return;
    if (!failure) {
        // Set before the callback, so that submit refuses another save while the overlay is
        // closing.
        sheet->m_closed = true;
        if (sheet->m_close)
            sheet->m_close(saved);
        co_return;
    }
    // Frees the button again. The fields keep what the user entered, so the save can be tried once
    // more.
    sheet->setSaving(false);
    if (AppFailure::from(failure).kind() == AppFailure::Kind::conflict) {
        auto habits =
            std::static_pointer_cast<HabitsNotifier>(container.read(habitsProvider.notifier()).shared_from_this());
        // Detached, so the toast below does not wait for the refresh.
        detach(habits->refresh(), kHabitEditorTag);
        // A new failure is built just to carry the editor's own wording through the usual error
        // toast.
        showMutationErrorToast(sheet, std::make_exception_ptr(ConflictFailure(kHabitConflictText, std::nullopt)));
    } else {
        showMutationErrorToast(sheet, failure);
    }
}

// The name, target and unit fields call this as well as the button, so disabling the button alone
// would not stop a second save.
void HabitEditorSheet::submit() {
    if (m_state.saving || m_closed)
        return;
    detach(runHabitEditorSave(QPointer<HabitEditorSheet>(this)), kHabitEditorTag);
}

// When the sheet cannot be shown, done is called with no habit before this returns. Otherwise it
// is called when the overlay finishes, with the saved habit, or with none if the sheet was
// dismissed.
void openHabitEditor(ProviderContainer& container, QWidget* anchor, std::optional<Habit> habit,
                     std::function<void(std::optional<Habit>)> done) {
    // Shared, because the early exits below and the finished handler both need the callback, and
    // the handler runs after this function has returned.
    auto finish = std::make_shared<std::function<void(std::optional<Habit>)>>(std::move(done));
    OverlayHost* host = anchor ? OverlayHost::of(anchor) : nullptr;
    if (!host) {
        if (*finish)
            (*finish)(std::nullopt);
        return;
    }
    // The sheet needs its close callback before its overlay exists. The callback therefore holds
    // this shared slot, which is filled once showBottomSheet has returned the overlay.
    auto overlayRef = std::make_shared<QPointer<Overlay>>();
    // Stays empty unless a save closes the sheet, which is how a dismissal comes to report no
    // habit.
    auto answer = std::make_shared<std::optional<Habit>>();
    auto* sheet = new HabitEditorSheet(container, std::move(habit), [overlayRef, answer](std::optional<Habit> saved) {
        *answer = std::move(saved);
        if (*overlayRef && (*overlayRef)->isOpen())
            (*overlayRef)->close();
    });
    OverlayOptions options;
    options.maxWidth = HabitEditorSheet::maxWidth;
    // The sheet draws its own surface with its larger corners.
    options.decorated = false;
    Overlay* overlay = host->showBottomSheet(sheet, options);
    if (!overlay) {
        if (*finish)
            (*finish)(std::nullopt);
        return;
    }
    *overlayRef = overlay;
    // The sheet may be gone by the time the overlay reports that it has finished.
    QPointer<HabitEditorSheet> guard = sheet;
    QObject::connect(overlay, &Overlay::finished, overlay, [guard, answer, finish](const QVariant&, bool) {
        if (guard)
            guard->markClosed();
        // Moved out and cleared before the call, so a second finished signal, even one raised from
        // within the callback, finds nothing left to run.
        std::function<void(std::optional<Habit>)> once = std::move(*finish);
        *finish = {};
        if (once)
            once(*answer);
    });
}

} // namespace korvella
