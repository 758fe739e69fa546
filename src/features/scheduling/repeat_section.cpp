#include "features/scheduling/repeat_section.h"

#include "core/time/clock.h"
#include "features/scheduling/schedule_controls.h"
#include "shared/components/accessibility/focus_ring.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/pickers/date_picker_dialog.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/motion_settings.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace korvella {

namespace {

constexpr char32_t kRepeatSectionCalendarGlyph = 0xEF11;
const char* const weekdayLetters[] = {"M", "T", "W", "T", "F", "S", "S"};
const char* const weekdayNames[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};

constexpr std::array<RecurrenceFrequency, 4> frequencies{RecurrenceFrequency::daily, RecurrenceFrequency::weekly,
                                                         RecurrenceFrequency::monthly, RecurrenceFrequency::yearly};

QString frequencyLabel(RecurrenceFrequency f) {
    switch (f) {
    case RecurrenceFrequency::daily:
        return QStringLiteral("Daily");
    case RecurrenceFrequency::weekly:
        return QStringLiteral("Weekly");
    case RecurrenceFrequency::monthly:
        return QStringLiteral("Monthly");
    case RecurrenceFrequency::yearly:
        return QStringLiteral("Yearly");
    }
    return {};
}

QList<qint64> range(qint64 from, qint64 to) {
    QList<qint64> out;
    for (qint64 v = from; v <= to; ++v)
        out << v;
    return out;
}

// One day circle: filled with the accent while its day is chosen.
class WeekdayCircle : public PressableControl {
public:
    WeekdayCircle(int day, std::function<void()> onPressed, QWidget* parent)
        : PressableControl(std::move(onPressed), parent)
        , m_day(day) {
        setAccessibleName(QString::fromLatin1(weekdayNames[day]));
        setFixedSize(30, 30);
    }
    void setFilled(bool on) {
        if (on == m_filled)
            return;
        m_filled = on;
        setAccessibleDescription(on ? QStringLiteral("selected") : QString());
        update();
    }
    bool filled() const { return m_filled; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppColors& colors = AppColors::of(this);
        const QRectF circle = QRectF(rect()).adjusted(1, 1, -1, -1);
        if (m_filled) {
            p.setPen(Qt::NoPen);
            p.setBrush(accentColor);
        } else {
            p.setPen(QPen(colors.borderStrong, 1));
            p.setBrush(hovered() ? withOpacity(colors.textPrimary, 0.05) : QColor(Qt::transparent));
        }
        p.drawEllipse(circle);
        if (keyboardFocus())
            paintFocusRing(p, QRectF(rect()), 15);
        p.setFont(TextStyle::make(11, 600).font());
        p.setPen(m_filled ? QColor(Qt::white) : colors.textPrimary);
        p.drawText(rect(), Qt::AlignCenter, QString::fromLatin1(weekdayLetters[m_day]));
    }

private:
    int m_day;
    bool m_filled = false;
};

// The end date button: its label and a calendar glyph; dimmed and inert unless "On" is chosen.
class EndDateButton : public PressableControl {
public:
    EndDateButton(std::function<void()> onPressed, QWidget* parent)
        : PressableControl(std::move(onPressed), parent) {
        setAccessibleName(QStringLiteral("End date"));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    void setLabel(const QString& label) {
        if (label == m_label)
            return;
        m_label = label;
        setAccessibleDescription(label);
        updateGeometry();
        update();
    }
    const QString& label() const { return m_label; }
    void setDimmed(bool on) {
        m_dimmed = on;
        update();
    }
    QSize sizeHint() const override {
        const QFontMetricsF fm(TextStyle::make(12, 500).font());
        return {int(std::ceil(fm.horizontalAdvance(m_label))) + 42, 28};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }
    void press() {
        if (!m_dimmed)
            activate();
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (m_dimmed) {
            event->accept();
            return;
        }
        PressableControl::mouseReleaseEvent(event);
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (m_dimmed) {
            QWidget::keyPressEvent(event);
            return;
        }
        PressableControl::keyPressEvent(event);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (m_dimmed)
            p.setOpacity(0.4);
        const AppColors& colors = AppColors::of(this);
        p.setPen(QPen(colors.borderStrong, 1));
        p.setBrush(hovered() && !m_dimmed ? withOpacity(colors.textPrimary, 0.05) : QColor(Qt::transparent));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        if (keyboardFocus())
            paintFocusRing(p, QRectF(rect()), 8);
        p.setFont(TextStyle::make(12, 500).font());
        p.setPen(colors.textPrimary);
        p.drawText(QRectF(10, 0, width() - 36, height()), Qt::AlignVCenter | Qt::AlignLeft, m_label);
        IconPainter::paint(p, QRectF(width() - 28, 0, 20, height()), kRepeatSectionCalendarGlyph, 15,
                           colors.textSecondary);
    }

private:
    QString m_label;
    bool m_dimmed = false;
};

QHBoxLayout* row(int spacing = 6) {
    auto* r = new QHBoxLayout;
    r->setContentsMargins(0, 0, 0, 0);
    r->setSpacing(spacing);
    return r;
}

} // namespace

RepeatFields RepeatFields::of(const ScheduleDialogState& s) {
    return {s.repeatEnabled, s.frequency,    s.interval, s.scheduleType,
            s.weekdays,      s.endCondition, s.endCount, s.endDate};
}

// ---- WeekdayCircles -----------------------------------------------------------------------------------

WeekdayCircles::WeekdayCircles(std::function<void(QList<qint64>)> onChanged, QWidget* parent)
    : QWidget(parent)
    , m_onChanged(std::move(onChanged)) {
    auto* r = new QHBoxLayout(this);
    r->setContentsMargins(0, 0, 0, 0);
    r->setSpacing(4);
    for (int day = 0; day < 7; ++day) {
        auto* circle = new WeekdayCircle(
            day, [this, day] { tap(day); }, this);
        m_circles[std::size_t(day)] = circle;
        r->addWidget(circle);
    }
    r->addStretch(1);
}

QList<qint64> WeekdayCircles::toggled(QList<qint64> days, int day) {
    if (days.contains(day))
        days.removeAll(day);
    else
        days.append(day);
    return days;
}

void WeekdayCircles::setWeekdays(const QList<qint64>& days) {
    m_days = days;
    for (int day = 0; day < 7; ++day)
        static_cast<WeekdayCircle*>(m_circles[std::size_t(day)])->setFilled(days.contains(day));
}

void WeekdayCircles::tap(int day) {
    selectionFeedback();
    if (m_onChanged)
        m_onChanged(toggled(m_days, day));
}

bool WeekdayCircles::isFilled(int day) const {
    return static_cast<WeekdayCircle*>(m_circles[std::size_t(day)])->filled();
}

// ---- RepeatEndsSection --------------------------------------------------------------------------------

RepeatEndsSection::RepeatEndsSection(const RepeatCallbacks& callbacks, const Clock& clock, QWidget* parent)
    : QWidget(parent)
    , m_callbacks(callbacks)
    , m_clock(clock) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(new ScheduleLabel(QStringLiteral("Ends"), ScheduleLabel::Tone::secondary, 12, 600, this));
    const auto pickCondition = [this](EndCondition c) {
        return [this, c] {
            selectionFeedback();
            if (m_callbacks.endConditionPicked)
                m_callbacks.endConditionPicked(c);
        };
    };
    m_never = new ScheduleRadio(QStringLiteral("Never"), pickCondition(EndCondition::never), this);
    column->addWidget(m_never);

    auto* afterRow = row();
    m_after = new ScheduleRadio(QStringLiteral("After"), pickCondition(EndCondition::afterCount), this);
    m_count = new ValueDropdown(range(1, 99), QStringLiteral("Occurrences"), [this](qint64 v) {
        if (m_callbacks.endCountPicked)
            m_callbacks.endCountPicked(v);
    });
    m_count->setParent(this);
    auto* times = new ScheduleLabel(QStringLiteral("times"), ScheduleLabel::Tone::primary, 12, 500, this);
    m_times = times;
    afterRow->addWidget(m_after);
    afterRow->addWidget(m_count);
    afterRow->addWidget(times);
    afterRow->addStretch(1);
    column->addLayout(afterRow);

    auto* onRow = row();
    m_on = new ScheduleRadio(QStringLiteral("On"), pickCondition(EndCondition::onDate), this);
    m_dateButton = new EndDateButton([this] { openDatePicker(); }, this);
    onRow->addWidget(m_on);
    onRow->addWidget(m_dateButton);
    onRow->addStretch(1);
    column->addLayout(onRow);
    setFields({});
}

void RepeatEndsSection::setFields(const RepeatFields& fields) {
    m_fields = fields;
    m_never->setMarked(fields.endCondition == EndCondition::never);
    m_after->setMarked(fields.endCondition == EndCondition::afterCount);
    m_on->setMarked(fields.endCondition == EndCondition::onDate);
    const bool after = fields.endCondition == EndCondition::afterCount;
    m_count->setValue(fields.endCount.value_or(10));
    m_count->setDimmed(!after);
    static_cast<ScheduleLabel*>(m_times)->setDimmed(!after);
    auto* button = static_cast<EndDateButton*>(m_dateButton);
    button->setLabel(dateLabel());
    button->setDimmed(fields.endCondition != EndCondition::onDate);
}

ScheduleRadio* RepeatEndsSection::radio(EndCondition condition) const {
    switch (condition) {
    case EndCondition::never:
        return m_never;
    case EndCondition::afterCount:
        return m_after;
    case EndCondition::onDate:
        return m_on;
    }
    return nullptr;
}

QString RepeatEndsSection::dateLabel() const {
    return recurrenceEndDateLabel(m_fields.endDate.value_or(defaultRecurrenceEndDate(m_clock)));
}

Overlay* RepeatEndsSection::openDatePicker() {
    if (m_fields.endCondition != EndCondition::onDate || m_picker)
        return nullptr;
    const DateTime now = m_clock.nowLocal();
    const Date initial = m_fields.endDate.value_or(defaultRecurrenceEndDate(m_clock)).date();
    DatePickerRequest request{QStringLiteral("End date"), initial, now.date(),
                              now.addSeconds(qint64(3650) * 86400).date()};
    m_picker = DatePickerDialog::show(this, std::move(request), m_clock);
    connect(m_picker, &Overlay::finished, this, [this](const QVariant& result, bool dismissed) {
        const std::optional<Date> day = DatePickerDialog::chosenDate(result, dismissed);
        if (day && m_callbacks.endDatePicked)
            m_callbacks.endDatePicked(*day);
    });
    return m_picker;
}

// ---- RecurrenceEditor ---------------------------------------------------------------------------------

RecurrenceEditor::RecurrenceEditor(const RepeatCallbacks& callbacks, const Clock& clock, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(10);

    auto* frequencyRow = row();
    for (std::size_t i = 0; i < frequencies.size(); ++i) {
        const RecurrenceFrequency f = frequencies[i];
        m_frequencies[i] = new ScheduleOption(
            frequencyLabel(f),
            [callbacks, f] {
                selectionFeedback();
                if (callbacks.frequencyPicked)
                    callbacks.frequencyPicked(f);
            },
            this);
        frequencyRow->addWidget(m_frequencies[i]);
    }
    frequencyRow->addStretch(1);
    column->addLayout(frequencyRow);

    auto* everyRow = row(8);
    everyRow->addWidget(new ScheduleLabel(QStringLiteral("Every"), ScheduleLabel::Tone::primary, 12, 500, this));
    m_interval = new ValueDropdown(range(1, 30), QStringLiteral("Interval"), [callbacks](qint64 v) {
        selectionFeedback();
        if (callbacks.intervalPicked)
            callbacks.intervalPicked(v);
    });
    m_interval->setParent(this);
    everyRow->addWidget(m_interval);
    m_unit = new ScheduleLabel(QStringLiteral("week"), ScheduleLabel::Tone::primary, 12, 500, this);
    everyRow->addWidget(m_unit);
    everyRow->addStretch(1);
    column->addLayout(everyRow);

    m_weekdayRow = new QWidget(this);
    auto* weekdayLine = new QHBoxLayout(m_weekdayRow);
    weekdayLine->setContentsMargins(0, 0, 0, 0);
    weekdayLine->setSpacing(8);
    weekdayLine->addWidget(new ScheduleLabel(QStringLiteral("On"), ScheduleLabel::Tone::primary, 12, 500, this));
    m_weekdays = new WeekdayCircles(callbacks.weekdaysChanged, m_weekdayRow);
    weekdayLine->addWidget(m_weekdays, 1);
    column->addWidget(m_weekdayRow);

    auto* typeRow = row(12);
    const auto pickType = [callbacks](RecurrenceScheduleType t) {
        return [callbacks, t] {
            selectionFeedback();
            if (callbacks.scheduleTypePicked)
                callbacks.scheduleTypePicked(t);
        };
    };
    m_fixed = new ScheduleRadio(QStringLiteral("Fixed"), pickType(RecurrenceScheduleType::fixed), this);
    m_relative =
        new ScheduleRadio(QStringLiteral("After completion"), pickType(RecurrenceScheduleType::relative), this);
    typeRow->addWidget(m_fixed);
    typeRow->addWidget(m_relative);
    typeRow->addStretch(1);
    column->addLayout(typeRow);

    m_ends = new RepeatEndsSection(callbacks, clock, this);
    column->addWidget(m_ends);
}

void RecurrenceEditor::setFields(const RepeatFields& fields) {
    for (std::size_t i = 0; i < frequencies.size(); ++i)
        m_frequencies[i]->setHighlighted(frequencies[i] == fields.frequency);
    m_interval->setValue(fields.interval);
    static_cast<ScheduleLabel*>(m_unit)->setText(recurrenceUnitLabel(fields.frequency, fields.interval));
    m_weekdayRow->setVisible(fields.frequency == RecurrenceFrequency::weekly);
    m_weekdays->setWeekdays(fields.weekdays);
    m_fixed->setMarked(fields.scheduleType == RecurrenceScheduleType::fixed);
    m_relative->setMarked(fields.scheduleType == RecurrenceScheduleType::relative);
    m_ends->setFields(fields);
}

ScheduleOption* RecurrenceEditor::frequencyOption(RecurrenceFrequency frequency) const {
    for (std::size_t i = 0; i < frequencies.size(); ++i) {
        if (frequencies[i] == frequency)
            return m_frequencies[i];
    }
    return nullptr;
}

QString RecurrenceEditor::unitLabel() const {
    return static_cast<ScheduleLabel*>(m_unit)->text();
}

bool RecurrenceEditor::showsWeekdays() const {
    return !m_weekdayRow->isHidden();
}

ScheduleRadio* RecurrenceEditor::scheduleTypeRadio(RecurrenceScheduleType type) const {
    return type == RecurrenceScheduleType::fixed ? m_fixed : m_relative;
}

// ---- RepeatSection ------------------------------------------------------------------------------------

RepeatSection::RepeatSection(RepeatCallbacks callbacks, const Clock& clock, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* heading = new QHBoxLayout;
    heading->setContentsMargins(0, 0, 0, 0);
    heading->addWidget(new ScheduleHeading(QStringLiteral("REPEAT"), {}, this), 1);
    m_switch = new ScheduleSwitch(QStringLiteral("Repeat"), [callbacks](bool on) {
        selectionFeedback();
        if (callbacks.switchChanged)
            callbacks.switchChanged(on);
    });
    m_switch->setParent(this);
    heading->addWidget(m_switch);
    column->addLayout(heading);
    m_editor = new RecurrenceEditor(callbacks, clock, this);
    m_editor->hide();
    column->addWidget(m_editor);
}

void RepeatSection::setFields(const RepeatFields& fields) {
    m_switch->setOn(fields.repeatEnabled);
    m_editor->setFields(fields);
    m_editor->setVisible(fields.repeatEnabled);
}

} // namespace korvella
