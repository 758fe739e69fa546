/*
 * Builds the notification part of the settings screen as one column of switches, chip rows, a time
 * button and closing notes. Rows are snapshots: a rebuild reads the providers and creates the
 * widgets anew with the values it found. A tap changes no widget itself; it starts a coroutine on
 * the matching notifier, the changed state reaches the listeners set up in the constructor, and
 * they queue a rebuild. The chips and the time button are painted by hand and share one frame and
 * colour scheme. The column is rebuilt as a whole, so state that must survive a change belongs in
 * the providers.
 */
#include "features/notifications/notification_settings_section.h"

#include "core/async/detached.h"
#include "core/services/service_providers.h"
#include "core/state/provider_container.h"
#include "features/calendar/calendar_event_providers.h"
#include "features/notifications/notification_preferences.h"
#include "features/scheduling/time_picker_dialog.h"
#include "features/settings/settings_blocks.h"
#include "shared/components/accessibility/focus_ring.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/layout/wrap_layout.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/toast_channel.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/motion_settings.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>

namespace korvella {

namespace {

constexpr char32_t clockGlyph = 0xE556;
constexpr char32_t infoGlyph = 0xE33D;
// Shared by the chips and the time button, in their size hints as well as their painting, so both
// keep the same outline.
constexpr int chipHeight = 30;
constexpr int chipPadding = 12;
constexpr qreal chipRadius = 8;

const char* const sectionTag = "[SettingsScreen]";

QFont chipFont() {
    return TextStyle::make(13, 500).font();
}

// Outline, fill and label colours of a chip in its state.
struct ChipColours {
    QColor border;
    QColor fill;
    QColor label;
};

// Selection shows only while the control is enabled: a selected but disabled chip gets the plain
// border and the tertiary label, just like an unselected disabled one.
ChipColours chipColours(const QWidget* chip, bool selected, bool enabled) {
    const AppColors& colors = AppColors::of(chip);
    if (selected && enabled) {
        // A copy, because the border and the label use the same accent at full strength while the
        // fill is 12% opaque.
        QColor tint = accentColor;
        tint.setAlphaF(0.12);
        return {accentColor, tint, accentColor};
    }
    return {colors.borderStrong, Qt::transparent, enabled ? colors.textPrimary : colors.textTertiary};
}

void paintChipFrame(QPainter& painter, const QRectF& box, const ChipColours& colours) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colours.border, 1));
    painter.setBrush(colours.fill);
    // A 1 px pen is centred on its path, so the half-pixel inset keeps the stroke on whole pixels
    // inside the widget: a box from 0 to 30 is outlined from 0.5 to 29.5.
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), chipRadius, chipRadius);
}

// The locale is fixed, so the text does not follow the system's settings: 9 and 0 give "9:00 AM",
// 21 and 5 give "9:05 PM".
QString deadlineClockText(int hour, int minute) {
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(QTime(hour, minute), QStringLiteral("h:mm AP"));
}

// Values are minutes before the due time, 1440 being 24 * 60. A stored offset that is not listed
// here, say 45, has no chip, yet it stays in the list when another chip is tapped.
QList<ReminderChipOption> defaultOffsetOptions() {
    return {{0, QStringLiteral("At time")},
            {15, QStringLiteral("15m")},
            {30, QStringLiteral("30m")},
            {60, QStringLiteral("1h")},
            {1440, QStringLiteral("1 day")}};
}

// Values are days and must stay within the 0 to 7 that normalisedDays keeps. There are five
// options for at most four choices, so the limit in tapDeadlineDay can really be reached.
QList<ReminderChipOption> deadlineDayOptions() {
    return {{0, QStringLiteral("Day of")},
            {1, QStringLiteral("1 day before")},
            {2, QStringLiteral("2 days")},
            {3, QStringLiteral("3 days")},
            {7, QStringLiteral("1 week")}};
}

// Values are minutes before the start; unlike the two lists above, a single one of them is in
// force at a time.
QList<ReminderChipOption> eventOffsetOptions() {
    return {{0, QStringLiteral("At start")}, {5, QStringLiteral("5m")},   {10, QStringLiteral("10m")},
            {15, QStringLiteral("15m")},     {30, QStringLiteral("30m")}, {60, QStringLiteral("1h")}};
}

// Returns the row it was given, so a row can be named in the same expression that creates it.
QWidget* namedRow(QWidget* row, const char* name) {
    row->setObjectName(QString::fromLatin1(name));
    return row;
}

// The closing note: an information icon and the text, wrapping, in the secondary colour.
QWidget* sectionNote(const QString& text = QString::fromUtf8(NotificationSettingsSection::noteText)) {
    auto* note = new QWidget;
    auto* line = new QHBoxLayout(note);
    line->setContentsMargins(0, 4, 0, 12);
    line->setSpacing(8);
    // Aligned to the top so that the icon stays beside the first line when the text wraps; the
    // stretch of 1 gives the text the remaining width.
    line->addWidget(new SettingsIcon(infoGlyph, 16, SettingsText::Tone::secondary), 0, Qt::AlignTop);
    line->addWidget(new SettingsText(text, SettingsText::Role::subtitle, SettingsText::Tone::secondary), 1);
    return namedRow(note, "note");
}

// The default for m_timePicker. The answer arrives later, through the overlay's finished signal,
// and is empty when no time was chosen.
void openTimePicker(QWidget* context, int hour, int minute,
                    std::function<void(std::optional<std::pair<int, int>>)> answer) {
    Overlay* overlay = TimePickerDialog::show(context, TimeOfDay{hour, minute});
    // Without an overlay the answer is not called at all, so a caller must not wait for it.
    if (!overlay)
        return;
    // With `context` as the receiver the connection ends when that widget is destroyed, and the
    // answer is then not delivered.
    QObject::connect(overlay, &Overlay::finished, context,
                     [answer = std::move(answer)](const QVariant& result, bool dismissed) {
                         const std::optional<TimeOfDay> time = TimePickerDialog::chosenTime(result, dismissed);
                         // Turned into a plain pair, so the callback's signature does not depend
                         // on the picker's own time type.
                         answer(time ? std::optional<std::pair<int, int>>({time->hour, time->minute}) : std::nullopt);
                     });
}

} // namespace

// ---- ReminderChip

ReminderChip::ReminderChip(QString label, bool selected, bool enabled, std::function<void()> onTap, QWidget* parent)
    : PressableControl(std::move(onTap), parent)
    , m_label(std::move(label))
    , m_selected(selected)
    , m_enabled(enabled) {
    // The label is painted rather than held in a child widget, so assistive technology has to get
    // it from here.
    setAccessibleName(m_label);
    setFont(chipFont());
    // A disabled chip leaves the tab order and shows the ordinary arrow; its muted look comes from
    // chipColours.
    if (!m_enabled) {
        setCursor(Qt::ArrowCursor);
        setFocusPolicy(Qt::NoFocus);
    }
}

QSize ReminderChip::sizeHint() const {
    // Measured with the font set in the constructor, the same one paintEvent uses. A label 40 px
    // wide gives 64 by 30.
    return {QFontMetrics(font()).horizontalAdvance(m_label) + 2 * chipPadding, chipHeight};
}

void ReminderChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const ChipColours colours = chipColours(this, m_selected, m_enabled);
    paintChipFrame(painter, QRectF(rect()), colours);
    painter.setPen(colours.label);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, m_label);
    // Drawn last so that the ring lies on top of the frame and the label.
    if (keyboardFocus())
        paintFocusRing(painter, QRectF(rect()), chipRadius);
}

// ---- ReminderChipRow

ReminderChipRow::ReminderChipRow(const QString& title, const QString& subtitle,
                                 const QList<ReminderChipOption>& options, std::function<bool(qint64)> isSelected,
                                 std::function<void(qint64)> onTap, bool enabled, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 12, 0, 12);
    column->setSpacing(2);
    column->addWidget(new SettingsText(title, SettingsText::Role::rowTitle,
                                       enabled ? SettingsText::Tone::primary : SettingsText::Tone::muted));
    column->addWidget(new SettingsText(subtitle, SettingsText::Role::subtitle, SettingsText::Tone::secondary));
    column->addSpacing(8);
    auto* chips = new QWidget;
    auto* wrap = new WrapLayout(chips, 8);
    wrap->setContentsMargins(0, 0, 0, 0);
    // The predicate is asked once per option, here. A chip keeps that answer, so a changed
    // selection needs a new row.
    for (const ReminderChipOption& option : options) {
        // The handler is copied into each chip along with its option's value, because the
        // constructor's parameters and the loop variable are gone by the time of a tap.
        auto* chip = new ReminderChip(option.label, isSelected(option.value), enabled,
                                      [onTap, value = option.value] { onTap(value); });
        wrap->addWidget(chip);
        m_chips.append(chip);
    }
    column->addWidget(chips);
}

// Looks for the exact label in option order, so the first of two equal labels wins; null when
// there is none.
ReminderChip* ReminderChipRow::chip(const QString& label) const {
    for (ReminderChip* chip : m_chips) {
        if (chip->label() == label)
            return chip;
    }
    return nullptr;
}

// ---- ReminderTimeButton

ReminderTimeButton::ReminderTimeButton(bool enabled, int hour, int minute, std::function<void()> onTap, QWidget* parent)
    : PressableControl(std::move(onTap), parent)
    , m_enabled(enabled)
    , m_text(deadlineClockText(hour, minute)) {
    // Includes the time, for example "Deadline reminder time, 9:00 AM". The text was formatted in
    // the initialiser list and stays fixed; a new time comes with a new button.
    setAccessibleName(QStringLiteral("Deadline reminder time, ") + m_text);
    setFont(chipFont());
    if (!m_enabled) {
        setCursor(Qt::ArrowCursor);
        setFocusPolicy(Qt::NoFocus);
    }
}

QSize ReminderTimeButton::sizeHint() const {
    // The 16 is the icon and the 6 the gap after it, and both must match paintEvent. A text 50 px
    // wide gives 50 + 24 + 16 + 6 = 96.
    return {QFontMetrics(font()).horizontalAdvance(m_text) + 2 * chipPadding + 16 + 6, chipHeight};
}

void ReminderTimeButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The time button has no selected state, so it keeps the neutral colours even when enabled.
    const ChipColours colours = chipColours(this, false, m_enabled);
    paintChipFrame(painter, QRectF(rect()), colours);
    // Centred vertically: at a height of 30 the icon starts at 7.
    const QRectF icon(chipPadding, (height() - 16) / 2.0, 16, 16);
    IconPainter::paint(painter, icon, clockGlyph, 16, colours.label);
    painter.setPen(colours.label);
    painter.setFont(font());
    // The text starts at 12 + 16 + 6 = 34 and stops one padding short of the right edge. At the
    // hinted width of 96 that leaves 96 - 28 - 6 - 12 = 50, exactly the measured text.
    painter.drawText(QRectF(icon.right() + 6, 0, width() - icon.right() - 6 - chipPadding, height()),
                     Qt::AlignVCenter | Qt::AlignLeft, m_text);
    if (keyboardFocus())
        paintFocusRing(painter, QRectF(rect()), chipRadius);
}

// ---- NotificationSettingsSection

NotificationSettingsSection::NotificationSettingsSection(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_timePicker(&openTimePicker) {
    setObjectName(QStringLiteral("notificationSettings"));
    // The outer column holds just the content widget that rebuild creates; rows are not added to
    // it directly.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Generic because the watched providers carry different types. The new value is ignored, since
    // rebuild reads the current ones itself.
    const auto changed = [this](const auto&) { scheduleRebuild(); };
    // Each provider that rebuild reads is watched here. A new read there needs a watch here too,
    // or the rows go stale.
    m_watches.push_back(container.listen(taskReminderNotificationsProvider, changed));
    m_watches.push_back(container.listen(overdueTaskAlertsProvider, changed));
    m_watches.push_back(container.listen(completionSoundsProvider, changed));
    m_watches.push_back(container.listen(defaultReminderOffsetsProvider, changed));
    m_watches.push_back(container.listen(deadlineReminderSettingsProvider, changed));
    m_watches.push_back(container.listen(eventReminderNotificationsProvider, changed));
    m_watches.push_back(container.listen(eventReminderOffsetProvider, changed));
    m_watches.push_back(container.listen(googleCalendarConnectedProvider, changed));
    m_watches.push_back(container.listen(notificationServerMissingProvider, changed));
    // The first build runs directly, so the section has its rows as soon as it is constructed;
    // later ones go through scheduleRebuild.
    rebuild();
}

void NotificationSettingsSection::scheduleRebuild() {
    // Sets the flag and tests its old value in one step, so several changes before the timer fires
    // lead to one rebuild.
    if (std::exchange(m_rebuildPending, true))
        return;
    // After the frame: the tapped control must outlive its own handler.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the rebuild, so that a change reported while it runs can queue another
        // one.
        m_rebuildPending = false;
        rebuild();
    });
}

// Takes the values first, creates the rows from them, and swaps the finished column in at the end.
void NotificationSettingsSection::rebuild() {
    ProviderContainer& c = m_container;
    const bool taskReminders = c.read(taskReminderNotificationsProvider);
    const QList<qint64> offsets = c.read(defaultReminderOffsetsProvider);
    const DeadlineReminderSettings deadline = c.read(deadlineReminderSettingsProvider);
    const bool overdue = c.read(overdueTaskAlertsProvider);
    const bool sounds = c.read(completionSoundsProvider);
    const bool eventReminders = c.read(eventReminderNotificationsProvider);
    const qint64 eventOffset = c.read(eventReminderOffsetProvider);
    const AsyncValue<bool> connected = c.read(googleCalendarConnectedProvider);
    // While the connection is still loading, or has failed, it counts as not connected and the
    // event rows are left out.
    const bool calendar = !connected.hasError() && connected.valueOr(false);

    // The handlers hold this instead of a bare `this` and return early once the section is gone.
    QPointer<NotificationSettingsSection> self(this);
    QList<QWidget*> rows;
    rows << namedRow(
        new SettingsSwitchRow(QStringLiteral("Task reminders"), QStringLiteral("Notify before tasks are due."),
                              taskReminders,
                              [self](bool on) {
                                  if (!self)
                                      return;
                                  selectionFeedback();
                                  // The switch does not wait for the save. The notifier shows the
                                  // change at once and undoes it on a refusal, and either way the
                                  // rows follow through the listener.
                                  detach(self->m_container.read(taskReminderNotificationsProvider.notifier()).set(on),
                                         QString::fromLatin1(sectionTag));
                              }),
        "taskReminders");
    // Enabled by the task reminder switch above: turning that off mutes the chips but leaves the
    // stored offsets as they are.
    rows << namedRow(new ReminderChipRow(
                         QStringLiteral("Default reminders"), QStringLiteral("Pre-selected when you set a due time."),
                         defaultOffsetOptions(), [offsets](qint64 v) { return offsets.contains(v); },
                         [self](qint64 v) {
                             if (self)
                                 self->tapDefaultOffset(v);
                         },
                         taskReminders),
                     "defaultReminders");
    rows << namedRow(new SettingsSwitchRow(QStringLiteral("Deadline reminders"),
                                           QStringLiteral("Notify ahead of task deadlines."), deadline.enabled,
                                           [self, deadline](bool on) {
                                               if (!self)
                                                   return;
                                               selectionFeedback();
                                               // The notifier takes the complete settings as its
                                               // new state, while the body sent to the server names
                                               // just the member that changed.
                                               DeadlineReminderSettings next = deadline;
                                               next.enabled = on;
                                               detach(
                                                   self->m_container.read(deadlineReminderSettingsProvider.notifier())
                                                       .update(next, Json{{"notify_deadline_reminders", on}}),
                                                   QString::fromLatin1(sectionTag));
                                           }),
                     "deadlineReminders");
    const QList<qint64> days = deadline.daysBefore;
    rows << namedRow(new ReminderChipRow(
                         QStringLiteral("Deadline reminder days"),
                         QStringLiteral("Which days to notify, ahead of each deadline."), deadlineDayOptions(),
                         [days](qint64 v) { return days.contains(v); },
                         [self](qint64 v) {
                             if (self)
                                 self->tapDeadlineDay(v);
                         },
                         deadline.enabled),
                     "deadlineDays");
    // The button receives the time as text only; pickDeadlineTime reads the settings again when it
    // is tapped.
    rows << namedRow(new SettingsControlRow(QStringLiteral("Deadline reminder time"),
                                            QStringLiteral("When deadline reminders arrive."),
                                            new ReminderTimeButton(deadline.enabled, deadline.hour, deadline.minute,
                                                                   [self] {
                                                                       if (self)
                                                                           self->pickDeadlineTime();
                                                                   })),
                     "deadlineTime");
    rows << namedRow(new SettingsSwitchRow(
                         QStringLiteral("Overdue alerts"), QStringLiteral("Alert when tasks become overdue."), overdue,
                         [self](bool on) {
                             if (!self)
                                 return;
                             selectionFeedback();
                             detach(self->m_container.read(overdueTaskAlertsProvider.notifier()).set(on),
                                    QString::fromLatin1(sectionTag));
                         }),
                     "overdueAlerts");
    rows << namedRow(new SettingsSwitchRow(QStringLiteral("Completion sounds"),
                                           QStringLiteral("Play a sound when completing tasks."), sounds,
                                           [self](bool on) {
                                               if (!self)
                                                   return;
                                               selectionFeedback();
                                               detach(
                                                   self->m_container.read(completionSoundsProvider.notifier()).set(on),
                                                   QString::fromLatin1(sectionTag));
                                           }),
                     "completionSounds");
    // Without a connected calendar these two rows are not created; the stored event preferences
    // are not touched.
    if (calendar) {
        rows << namedRow(new SettingsSwitchRow(
                             QStringLiteral("Event reminders"), QStringLiteral("Notify before calendar events start."),
                             eventReminders,
                             [self](bool on) {
                                 if (!self)
                                     return;
                                 selectionFeedback();
                                 // Event preferences are kept on this device, hence save rather
                                 // than set; saving also re-runs the event reminder pass.
                                 detach(self->m_container.read(eventReminderNotificationsProvider.notifier()).save(on),
                                        QString::fromLatin1(sectionTag));
                             }),
                         "eventReminders");
        // A single choice: the test is equality, so a stored value that is not among the options
        // highlights no chip. Tapping the highlighted chip saves the same value again instead of
        // clearing it.
        rows << namedRow(new ReminderChipRow(
                             QStringLiteral("Remind me before"), QStringLiteral("How far ahead of an event to notify."),
                             eventOffsetOptions(), [eventOffset](qint64 v) { return v == eventOffset; },
                             [self](qint64 v) {
                                 if (!self)
                                     return;
                                 selectionFeedback();
                                 detach(self->m_container.read(eventReminderOffsetProvider.notifier()).save(v),
                                        QString::fromLatin1(sectionTag));
                             },
                             eventReminders),
                         "eventOffset");
    }

    auto* content = new QWidget(this);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // Dividers go between rows, not before the first or after the last: seven rows get six,
        // and nine rows, with the calendar, get eight.
        if (i > 0)
            column->addWidget(new SettingsDivider);
        column->addWidget(rows.at(i));
    }
    column->addSpacing(4);
    // Comes in addition to the standing note below, not in its place.
    if (c.read(notificationServerMissingProvider))
        column->addWidget(namedRow(sectionNote(QString::fromUtf8(noServerText)), "noServerNote"));
    column->addWidget(sectionNote());
    // Null on the first build. Hiding takes the old column out of the layout at once, so old and
    // new rows do not share the space until the deferred deletion has run.
    if (m_rows) {
        m_rows->hide();
        m_rows->deleteLater();
    }
    m_rows = content;
    layout()->addWidget(content);
}

// Toggles one offset and saves the whole list: with 15 and 60 stored, tapping 30 gives 15, 30, 60,
// and tapping 15 leaves 60. The list may become empty.
void NotificationSettingsSection::tapDefaultOffset(qint64 minutes) {
    selectionFeedback();
    // Read from the provider, not from the values captured at the last rebuild, so a second tap
    // before the next rebuild builds on the first.
    QList<qint64> offsets = m_container.read(defaultReminderOffsetsProvider);
    if (offsets.contains(minutes)) {
        offsets.removeAll(minutes);
    } else {
        offsets.append(minutes);
        // Keeps the stored order ascending whatever the order of the taps.
        std::sort(offsets.begin(), offsets.end());
    }
    detach(m_container.read(defaultReminderOffsetsProvider.notifier()).set(offsets), QString::fromLatin1(sectionTag));
}

void NotificationSettingsSection::tapDeadlineDay(qint64 days) {
    selectionFeedback();
    DeadlineReminderSettings settings = m_container.read(deadlineReminderSettingsProvider);
    QList<qint64> chosen = settings.daysBefore;
    // Tested before the limit, so a chosen day can still be removed when four are set.
    if (chosen.contains(days)) {
        chosen.removeAll(days);
    } else if (chosen.size() >= 4) {
        showToast(m_container, QStringLiteral("Choose up to 4 reminder days."), ToastTone::warning);
        return;
    } else {
        chosen.append(days);
    }
    // The notifier's state and the list sent below both come from this normalised form: with 1 and
    // 7 chosen, tapping 0 gives 0, 1, 7.
    settings.daysBefore = DeadlineReminderSettings::normalisedDays(chosen);
    // Created as an array so that removing the last day still sends a list, an empty one.
    Json list = Json::array();
    for (const qint64 day : settings.daysBefore)
        list.push_back(day);
    detach(m_container.read(deadlineReminderSettingsProvider.notifier())
               .update(settings, Json{{"deadline_reminder_days_before", list}}),
           QString::fromLatin1(sectionTag));
}

void NotificationSettingsSection::pickDeadlineTime() {
    // Used just to preset the picker; the answer does not build on this copy.
    const DeadlineReminderSettings current = m_container.read(deadlineReminderSettingsProvider);
    QPointer<NotificationSettingsSection> self(this);
    m_timePicker(this, current.hour, current.minute, [self](std::optional<std::pair<int, int>> picked) {
        // Closing the picker without a choice leaves the settings alone and gives no feedback.
        if (!self || !picked)
            return;
        selectionFeedback();
        // Read again because the settings may have changed while the picker was open; only the
        // hour and minute are replaced, so such a change to the switch or the days is kept.
        DeadlineReminderSettings settings = self->m_container.read(deadlineReminderSettingsProvider);
        std::tie(settings.hour, settings.minute) = *picked;
        // The time travels as text with seconds: 7 and 5 are sent as "07:05:00".
        detach(self->m_container.read(deadlineReminderSettingsProvider.notifier())
                   .update(settings, Json{{"deadline_reminder_time", settings.timeText().toStdString()}}),
               QString::fromLatin1(sectionTag));
    });
}

} // namespace korvella
