/*
 * Shows the panel in which a task's date, time, duration, reminders and repeat rule are edited,
 * and opens it as an anchored popover or a bottom sheet. Controls keep no schedule of their own: a
 * press calls a method of m_state, the reports it returns go through apply() to the caller's
 * callback, and refresh() then sets the widgets from the state. The "Clear" and close buttons are
 * the exceptions, as they end the dialog instead. Sections depend on each other: time needs a
 * date, while duration and reminder toggles need a time. The build methods fill lists that
 * refresh() reads by index, so they must run before it.
 */
#include "features/scheduling/schedule_dialog.h"

#include "core/state/provider_container.h"
#include "core/time/clock.h"
#include "core/time/device_timezone.h"
#include "features/scheduling/repeat_section.h"
#include "features/scheduling/schedule_controls.h"
#include "features/scheduling/schedule_popover_placement.h"
#include "features/scheduling/time_picker_dialog.h"
#include "features/tasks/task_providers.h"
#include "features/tasks/task_reminder_planner.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/overlay/popover_frame.h"
#include "shared/components/pickers/month_date_picker.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/motion_settings.h"

#include <QCoroSignal>
#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <memory>

namespace korvella {

namespace {

constexpr char32_t kScheduleGlyph = 0xE556;
constexpr char32_t kScheduleDialogCloseGlyph = 0xE16A;
constexpr char32_t kReminderGlyph = 0xF0027;
// Shared by the header and the body, so their contents start and end on the same vertical lines.
constexpr int panelPadding = 16;
// The barrier behind the popover: black at 15 %.
const QColor popoverBarrier(0, 0, 0, 38);

// One reminder pill. The offset is in minutes, as "1h" is 60 and "1 day" is 24 * 60 = 1440; the
// same number is handed to toggleReminder() and looked up in the state's reminderOffsets.
struct ReminderToggle {
    const char* label;
    qint64 offset;
};
// Table order is pill order: refresh() pairs entry i with m_reminderOptions[i] and loops to a
// literal 5, so a new entry needs that bound changed too.
constexpr ReminderToggle reminderToggles[] = {{"At time", 0}, {"15m", 15}, {"30m", 30}, {"1h", 60}, {"1 day", 1440}};

// One fixed time pill. The preset is what a press hands to the state and what refresh() compares
// to decide the highlight.
struct TimeOption {
    const char* label;
    TimePreset preset;
};
// These take indices 0 to 3 of m_timeOptions, and the "Custom" pill is appended after them at
// index 4. Adding an entry here shifts "Custom", so the literal 4s in refresh() must move with it.
constexpr TimeOption timeOptions[] = {{"All day", TimePreset::none},
                                      {"9 AM", TimePreset::morning},
                                      {"Noon", TimePreset::noon},
                                      {"5 PM", TimePreset::evening}};

// One fixed duration pill, matched by preset in the same way as the time pills.
struct DurationOption {
    const char* label;
    DurationPreset preset;
};
// Indices 0 to 4 of m_durationOptions; "Custom" follows at 5, a position refresh() also has as a
// literal.
constexpr DurationOption durationOptions[] = {{"None", DurationPreset::none},
                                              {"15m", DurationPreset::fifteenMin},
                                              {"30m", DurationPreset::thirtyMin},
                                              {"1h", DurationPreset::oneHour},
                                              {"2h", DurationPreset::twoHours}};

// An icon beside a title, both painted from the theme; the icon in the accent or, when `muted`, secondary.
class TitleMark : public QWidget {
public:
    TitleMark(char32_t glyph, QString text, double size, int weight, bool accentIcon, QWidget* parent)
        : QWidget(parent)
        , m_glyph(glyph)
        , m_text(std::move(text))
        , m_size(size)
        , m_weight(weight)
        , m_accentIcon(accentIcon) {
        setAccessibleName(m_text);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // The height follows the text size and is cut to whole pixels: size 16 gives 25, size 13
        // gives 20.
        setFixedHeight(int(size * 1.6));
    }
    void setAccentIcon(bool on) {
        if (on == m_accentIcon)
            return;
        m_accentIcon = on;
        update();
    }
    bool accentIcon() const { return m_accentIcon; }
    QSize sizeHint() const override {
        const QFontMetricsF fm(TextStyle::make(m_size, m_weight).font());
        // Adds up the same parts paintEvent() lays out: at size 16 the icon takes 18 and the gap
        // 8, so the text starts at 26, which is the 16 + 8 + 2 here. Change both together.
        return {int(m_size + 8 + fm.horizontalAdvance(m_text)) + 2, height()};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Colours are looked up at paint time instead of being stored, so a repaint picks up the
        // current theme.
        const AppColors& colors = AppColors::of(this);
        const double icon = m_size + 2;
        IconPainter::paint(p, QRectF(0, 0, icon, height()), m_glyph, icon,
                           m_accentIcon ? accentColor : colors.textSecondary);
        p.setFont(TextStyle::make(m_size, m_weight).font());
        p.setPen(colors.textPrimary);
        p.drawText(QRectF(icon + 8, 0, width() - icon - 8, height()), Qt::AlignVCenter | Qt::AlignLeft, m_text);
    }

private:
    char32_t m_glyph;
    QString m_text;
    double m_size;
    int m_weight;
    bool m_accentIcon;
};

// The popover's card content: the panel, whose header stays put while its body scrolls once the overlay cuts the
// card to the window.
class SchedulePopover : public QWidget {
public:
    // Adding the dialog to the layout makes it a child of this widget, so it is destroyed along
    // with the popover and m_dialog needs no guard.
    SchedulePopover(ScheduleDialog* dialog, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_dialog(dialog) {
        setObjectName(QStringLiteral("schedulePopover"));
        setAccessibleName(QStringLiteral("Schedule"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(dialog);
        // Lets eventFilter() see the layout requests that reach the dialog itself.
        dialog->installEventFilter(this);
        setFixedWidth(schedulePanelWidth);
    }
    // The preferred height is the full panel at its fixed width. The minimum below is only the
    // dialog's own minimum, which lets the overlay make the card lower and leave the body to
    // scroll.
    QSize sizeHint() const override { return {schedulePanelWidth, m_dialog->heightForWidth(schedulePanelWidth)}; }
    QSize minimumSizeHint() const override { return {schedulePanelWidth, m_dialog->minimumSizeHint().height()}; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The panel grew or shrank (a section appeared): ask the overlay to place the card again.
        if (watched == m_dialog && event->type() == QEvent::LayoutRequest)
            updateGeometry();
        // The event is only observed: the base returns false, so the dialog still handles its
        // layout request.
        return QWidget::eventFilter(watched, event);
    }

private:
    ScheduleDialog* m_dialog;
};

// Stacks the children from top to bottom in a new widget. The layout reparents them to that block,
// whatever parent they were built with, so hiding the block hides the whole section, as refresh()
// does for time and duration.
QWidget* blockOf(QWidget* parent, std::initializer_list<QWidget*> children, int spacing) {
    auto* block = new QWidget(parent);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    for (QWidget* child : children)
        column->addWidget(child);
    return block;
}

} // namespace

// Reads the values once. The default reminder offsets are those in force at this moment, so a
// later change of the settings does not reach a dialog that is already open.
ScheduleDialogEnvironment ScheduleDialogEnvironment::of(ProviderContainer& container) {
    ScheduleDialogEnvironment env;
    env.clock = container.read(taskClockProvider);
    env.zone = container.read(timezoneServiceProvider);
    env.defaultReminderOffsets = container.read(taskReminderSettingsProvider).defaultOffsets;
    return env;
}

// Clock and zone must not be null, since both are dereferenced here; openScheduleDialog() checks
// them first. Members are initialised in declaration order, so m_state has to stay declared before
// m_env: load() reads from `environment`, which the next initialiser moves away.
ScheduleDialog::ScheduleDialog(const ScheduleDialogRequest& inputs, ScheduleDialogEnvironment environment,
                               ScheduleChanged onChanged, std::function<void()> onClose, QWidget* parent)
    : PopoverFrame(parent)
    , m_state(ScheduleDialogState::load(inputs, *environment.zone, environment.defaultReminderOffsets))
    , m_env(std::move(environment))
    , m_onChanged(std::move(onChanged))
    , m_onClose(std::move(onClose)) {
    setObjectName(QStringLiteral("scheduleDialog"));
    setAccessibleName(QStringLiteral("Schedule"));
    QSizePolicy policy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    // The flow rows wrap, so the panel's height depends on the width it is given.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The header (title, "Clear", close) stays put; everything under it scrolls in a window too low for it.
    auto* header = buildHeader();
    // These margins belong to the widget and add to those of its row layout, which buildHeader()
    // sets to 0.
    header->setContentsMargins(panelPadding, 12, panelPadding, 6);
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(panelPadding, 6, panelPadding, panelPadding);
    column->setSpacing(12);
    column->addWidget(buildDateSection());
    column->addWidget(new ScheduleDivider(this));
    column->addWidget(buildReminderSection());
    column->addWidget(new ScheduleDivider(this));

    // Connects the repeat section to the state: its callbacks take the same route through apply()
    // as the pills above, so the caller hears of repeat changes in the same way.
    RepeatCallbacks callbacks;
    callbacks.switchChanged = [this](bool on) { apply(m_state.setRepeatEnabled(on)); };
    callbacks.frequencyPicked = [this](RecurrenceFrequency f) { apply(m_state.pickFrequency(f)); };
    callbacks.intervalPicked = [this](qint64 v) { apply(m_state.pickInterval(v)); };
    callbacks.scheduleTypePicked = [this](RecurrenceScheduleType t) { apply(m_state.pickScheduleType(t)); };
    callbacks.weekdaysChanged = [this](QList<qint64> days) { apply(m_state.setWeekdays(std::move(days))); };
    callbacks.endConditionPicked = [this](EndCondition c) { apply(m_state.pickEndCondition(c, *m_env.clock)); };
    callbacks.endCountPicked = [this](qint64 v) { apply(m_state.pickEndCount(v)); };
    callbacks.endDatePicked = [this](Date day) { apply(m_state.pickEndDate(day)); };
    m_repeat = new RepeatSection(std::move(callbacks), *m_env.clock, this);
    column->addWidget(m_repeat);
    // Takes up spare height at the bottom, so that the sections keep their own heights when the
    // body is taller than they need.
    column->addStretch(1);
    setHeader(header);
    setBody(body);
    setFixedWidth(schedulePanelWidth);
    // Has to come last, because it touches widgets of all sections, including m_clear and
    // m_repeat, which must exist by then.
    refresh();
}

QWidget* ScheduleDialog::buildHeader() {
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(new TitleMark(kScheduleGlyph, QStringLiteral("Schedule"), 16, 600, true, header));
    row->addStretch(1);
    // "Clear" does not go through apply(): it reports the fixed cleared result and asks to close,
    // leaving m_state as it was and the panel without a refresh.
    m_clear = new ScheduleTextButton(
        QStringLiteral("Clear"), QColor(), 12,
        [this] {
            selectionFeedback();
            if (m_onChanged)
                m_onChanged(ScheduleDialogState::clearedResult());
            if (m_onClose)
                m_onClose();
        },
        header);
    // The button was given an empty QColor, so this source is what supplies its colour, taken from
    // the theme of the widget being painted.
    m_clear->setColorSource([](const QWidget* w) { return AppColors::of(w).danger; });
    row->addWidget(m_clear);
    m_close = new ScheduleGlyphButton(
        kScheduleDialogCloseGlyph, 20, QSize(32, 32), QStringLiteral("Close"),
        [this] {
            if (m_onClose)
                m_onClose();
        },
        header);
    row->addWidget(m_close);
    return header;
}

// Builds the date pills, calendar, time block and duration block. Blocks are created whether or
// not they apply yet; refresh() decides which are shown.
QWidget* ScheduleDialog::buildDateSection() {
    auto* quick = new FlowRow(6, this);
    const std::pair<const char*, QuickDate> quickDates[] = {
        {"Today", QuickDate::today}, {"Tomorrow", QuickDate::tomorrow}, {"Weekend", QuickDate::weekend}};
    for (const auto& [label, kind] : quickDates) {
        // A named copy, because C++17 does not let a lambda capture a structured binding, and the
        // lambda outlives the local table.
        const QuickDate which = kind;
        auto* option = new ScheduleOption(QString::fromLatin1(label), [this, which] {
            selectionFeedback();
            apply(m_state.pickQuickDate(which, *m_env.clock));
        });
        // Appended in the order today, tomorrow, weekend, which the `kinds` array in refresh()
        // repeats.
        m_quickDates << option;
        quick->add(option);
    }
    // Kept out of m_quickDates because it is never highlighted: refresh() shows it while a date is
    // set and hides it otherwise.
    m_noDate = new ScheduleOption(QStringLiteral("No date"), [this] {
        selectionFeedback();
        apply(m_state.pickNoDate());
    });
    quick->add(m_noDate);
    m_flows << quick;

    m_calendar = new MonthDatePicker(
        m_state.date,
        [this](Date day) {
            selectionFeedback();
            apply(m_state.pickDay(day));
        },
        *m_env.clock, this);

    m_timeHeading = new ScheduleHeading(
        QStringLiteral("TIME"),
        [this] {
            selectionFeedback();
            apply(m_state.clearTime());
        },
        this);
    auto* times = new FlowRow(6, this);
    for (const TimeOption& t : timeOptions) {
        const TimePreset preset = t.preset;
        auto* option = new ScheduleOption(QString::fromLatin1(t.label), [this, preset] {
            selectionFeedback();
            apply(m_state.pickTimePreset(preset, m_env.defaultReminderOffsets));
        });
        m_timeOptions << option;
        times->add(option);
    }
    // Unlike the presets, this press changes nothing yet. The state is updated only once the
    // picker has returned a time.
    auto* customTime = new ScheduleOption(QStringLiteral("Custom"), [this] {
        selectionFeedback();
        openTimePicker();
    });
    // The time and duration rows both have a "Custom" pill. A separate accessible name lets
    // option() tell them apart, and it stays the same when refresh() puts another label on the
    // pill.
    customTime->setAccessibleName(QStringLiteral("Custom time"));
    m_timeOptions << customTime;
    times->add(customTime);
    m_flows << times;
    m_timeBlock = blockOf(this, {m_timeHeading, times}, 6);

    m_durationHeading = new ScheduleHeading(
        QStringLiteral("DURATION"),
        [this] {
            selectionFeedback();
            apply(m_state.clearDuration());
        },
        this);
    auto* durations = new FlowRow(6, this);
    for (const DurationOption& d : durationOptions) {
        const DurationPreset preset = d.preset;
        auto* option = new ScheduleOption(QString::fromLatin1(d.label), [this, preset] {
            selectionFeedback();
            apply(m_state.pickDurationPreset(preset));
        });
        m_durationOptions << option;
        durations->add(option);
    }
    // No picker opens here: the state itself answers the press, and refresh() then shows the label
    // it gives.
    auto* customDuration = new ScheduleOption(QStringLiteral("Custom"), [this] {
        selectionFeedback();
        apply(m_state.pickCustomDuration());
    });
    customDuration->setAccessibleName(QStringLiteral("Custom duration"));
    m_durationOptions << customDuration;
    durations->add(customDuration);
    m_flows << durations;
    m_durationBlock = blockOf(this, {m_durationHeading, durations}, 6);

    return blockOf(this, {quick, m_calendar, m_timeBlock, m_durationBlock}, 10);
}

QWidget* ScheduleDialog::buildReminderSection() {
    auto* heading = new TitleMark(kReminderGlyph, QStringLiteral("Reminders"), 13, 600, false, this);
    // refresh() casts this pointer back to TitleMark without a check, so nothing else may be
    // stored in it.
    m_reminderIcon = heading;
    m_reminderHint = new ScheduleLabel(QStringLiteral("Set a time to enable reminders"), ScheduleLabel::Tone::secondary,
                                       12, 400, this);
    m_reminderHint->setWrapping(true);
    auto* toggles = new FlowRow(6, this);
    for (const ReminderToggle& r : reminderToggles) {
        const qint64 offset = r.offset;
        auto* option = new ScheduleOption(QString::fromLatin1(r.label), [this, offset] {
            selectionFeedback();
            apply(m_state.toggleReminder(offset));
        });
        // "15m", "30m" and "1h" are also duration labels, so the prefix gives the reminder pills
        // names of their own: "Reminder 15m" finds just this one.
        option->setAccessibleName(QStringLiteral("Reminder ") + QString::fromLatin1(r.label));
        m_reminderOptions << option;
        toggles->add(option);
    }
    m_reminderToggles = toggles;
    m_flows << toggles;
    // Starts empty; refresh() fills in the text and shows the line only when there is something to
    // say.
    m_reminderLine = new ScheduleLabel(QString(), ScheduleLabel::Tone::secondary, 12, 500, this);
    m_reminderLine->setWrapping(true);
    return blockOf(this, {heading, m_reminderHint, toggles, m_reminderLine}, 8);
}

// Sends the reports in order, then updates the widgets. The state has already changed by the time
// this runs, so even an empty list ends in a refresh. A callback may close and destroy the dialog,
// hence the guarded pointer: once it is null, neither the remaining reports nor refresh() may
// touch a member.
void ScheduleDialog::apply(const ScheduleDialogState::Reports& reports) {
    QPointer<ScheduleDialog> self(this);
    for (const ScheduleResult& r : reports) {
        if (m_onChanged)
            m_onChanged(r);
        if (!self)
            return;
    }
    refresh();
}

void ScheduleDialog::openTimePicker() {
    // One picker at a time; a finished one may linger until its deferred deletion.
    if (m_timePicker && m_timePicker->isOpen())
        return;
    // Without a time set, the picker starts at 9:00.
    m_timePicker = TimePickerDialog::show(this, m_state.time.value_or(TimeOfDay{9, 0}));
    // With `this` as the context, the connection ends when the dialog is destroyed, so a picker
    // that outlives it cannot call into it. If chosenTime() yields nothing, the state stays as it
    // is and nothing is reported.
    connect(m_timePicker, &Overlay::finished, this, [this](const QVariant& result, bool dismissed) {
        if (const std::optional<TimeOfDay> t = TimePickerDialog::chosenTime(result, dismissed))
            apply(m_state.pickCustomTime(*t, m_env.defaultReminderOffsets));
    });
}

// Copies the state to the widgets, never the other way, so it can be run again at no harm. With a
// date but no time, for instance, the time block and the reminder hint are shown, while the
// duration block and the reminder toggles are hidden.
void ScheduleDialog::refresh() {
    const Clock& clock = *m_env.clock;
    const ScheduleDialogState& s = m_state;
    m_clear->setVisible(s.showsClear());
    const QuickDate kinds[] = {QuickDate::today, QuickDate::tomorrow, QuickDate::weekend};
    for (int i = 0; i < 3; ++i)
        m_quickDates[i]->setHighlighted(s.isQuickDateHighlighted(kinds[i], clock));
    m_noDate->setVisible(s.date.has_value());
    m_calendar->setSelectedDate(s.date);

    m_timeBlock->setVisible(s.date.has_value());
    m_timeHeading->setClearVisible(s.time.has_value());
    for (int i = 0; i < 4; ++i)
        m_timeOptions[i]->setHighlighted(s.timePreset == timeOptions[i].preset);
    // Index 4 is the "Custom" pill, appended after the four presets; its label comes from the
    // state.
    m_timeOptions[4]->setLabel(s.customTimeLabel());
    m_timeOptions[4]->setHighlighted(s.timePreset == TimePreset::custom);

    m_durationBlock->setVisible(s.time.has_value());
    m_durationHeading->setClearVisible(s.durationMinutes.has_value());
    for (int i = 0; i < 5; ++i)
        m_durationOptions[i]->setHighlighted(s.durationPreset == durationOptions[i].preset);
    m_durationOptions[5]->setLabel(s.customDurationLabel());
    m_durationOptions[5]->setHighlighted(s.durationPreset == DurationPreset::custom);

    // Offsets count only together with a time; without one the icon stays in the secondary colour
    // even if the list is not empty.
    static_cast<TitleMark*>(m_reminderIcon)->setAccentIcon(s.time && !s.reminderOffsets.isEmpty());
    m_reminderHint->setVisible(!s.time);
    m_reminderToggles->setVisible(s.time.has_value());
    // An offset that has no pill, such as 10, highlights nothing here but still counts for the
    // icon above.
    for (int i = 0; i < 5; ++i)
        m_reminderOptions[i]->setHighlighted(s.reminderOffsets.contains(reminderToggles[i].offset));
    const QString line = s.reminderLine();
    m_reminderLine->setText(line);
    m_reminderLine->setVisible(s.time && !s.reminderOffsets.isEmpty() && !line.isEmpty());

    m_repeat->setFields(RepeatFields::of(s));
    // Must follow the visibility and label changes above, because a FlowRow places its children
    // itself and would otherwise keep the old positions, such as a gap left by "No date". The cast
    // is unchecked, so m_flows may hold nothing but FlowRows.
    for (QWidget* flow : m_flows)
        static_cast<FlowRow*>(flow)->relayout();
    updateGeometry();
}

// Finds a pill at any depth by accessible name or current label, and returns null if none matches.
// Pills in a hidden block are skipped. A label shared by two visible pills, such as "15m" once a
// time is set, gives the first one found, so use the accessible name to be exact.
ScheduleOption* ScheduleDialog::option(const QString& label) const {
    for (ScheduleOption* o : findChildren<ScheduleOption*>()) {
        if ((o->accessibleName() == label || o->label() == label) && o->isVisibleTo(this))
            return o;
    }
    return nullptr;
}

bool ScheduleDialog::showsTime() const {
    // Asks for the block's own hidden flag, not isVisible(), which would be false for as long as
    // the dialog itself is not on screen.
    return !m_timeBlock->isHidden();
}

bool ScheduleDialog::showsDuration() const {
    return !m_durationBlock->isHidden();
}

bool ScheduleDialog::showsReminderToggles() const {
    return !m_reminderToggles->isHidden();
}

QString ScheduleDialog::reminderHint() const {
    return m_reminderHint->isHidden() ? QString() : m_reminderHint->text();
}

QString ScheduleDialog::reminderLine() const {
    // Gives an empty string while the line is hidden, so a caller sees only text that the panel
    // presents.
    return m_reminderLine->isHidden() ? QString() : m_reminderLine->text();
}

// Returns null without opening anything if the context, clock or zone is missing. The result is
// also held only weakly inside, so the caller should not count on the overlay outliving its
// closing.
Overlay* openScheduleDialog(QWidget* context, const ScheduleDialogRequest& request,
                            ScheduleDialogEnvironment environment, ScheduleChanged onChanged) {
    if (!context || !environment.clock || !environment.zone)
        return nullptr;
    OverlayHost* host = OverlayHost::of(context);
    // The close callback is needed to build the dialog, before an overlay exists. Both share this
    // holder, which is filled in once the overlay is shown; it turns null when the overlay is
    // destroyed, and closing then does nothing.
    auto overlay = std::make_shared<QPointer<Overlay>>();
    auto close = [overlay] {
        if (*overlay && (*overlay)->isOpen())
            (*overlay)->dismiss();
    };
    auto* dialog = new ScheduleDialog(request, std::move(environment), std::move(onChanged), close);
    auto* popover = new SchedulePopover(dialog);
    // A compact window gets a bottom sheet, for which the request's anchor is not used.
    if (isCompactWidth(host->window())) {
        OverlayOptions options;
        options.maxWidth = schedulePanelWidth;
        *overlay = host->showBottomSheet(popover, options);
        return *overlay;
    }
    OverlayOptions options = OverlayHost::popupDefaults();
    options.barrierColor = popoverBarrier;
    // Copied out because the placement function is stored in the options and may run after
    // `request`, a reference, has gone.
    const QRect anchor = request.anchor;
    options.place = [anchor](QSize preferred, QRect bounds) {
        return placeSchedulePopover(bounds.size(), anchor).frameFor(preferred.height(), bounds.size());
    };
    *overlay = host->showPopup(popover, anchor.topLeft(), options);
    return *overlay;
}

// Opens the dialog and completes when its overlay finishes. It returns no result, since changes
// have already reached onChanged while the dialog was open.
QCoro::Task<> runScheduleDialog(QWidget* context, ScheduleDialogRequest request, ScheduleDialogEnvironment environment,
                                ScheduleChanged onChanged) {
    QPointer<Overlay> overlay = openScheduleDialog(context, request, std::move(environment), std::move(onChanged));
    // An overlay that is no longer open may have sent finished already, and waiting for it would
    // then have nothing to resume it.
    if (!overlay || !overlay->isOpen())
        co_return;
    co_await qCoro(overlay.data(), &Overlay::finished);
}

} // namespace korvella
