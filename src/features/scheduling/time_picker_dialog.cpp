#include "features/scheduling/time_picker_dialog.h"

#include "features/scheduling/schedule_controls.h"
#include "shared/components/menus/dialog_text_button.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>

namespace korvella {

namespace {

constexpr int timePickerDialogPadding = 20;
constexpr int timePickerDialogTitleHeight = 26;

QList<qint64> hours() {
    QList<qint64> out;
    for (qint64 h = 1; h <= 12; ++h)
        out << h;
    return out;
}

QList<qint64> minutes() {
    QList<qint64> out;
    for (qint64 m = 0; m < 60; ++m)
        out << m;
    return out;
}

} // namespace

TimePickerDialog::TimePickerDialog(TimeOfDay initial, std::function<void(std::optional<TimeOfDay>)> onAnswer,
                                   QWidget* parent)
    : QWidget(parent)
    , m_time(initial)
    , m_onAnswer(std::move(onAnswer)) {
    setObjectName(QStringLiteral("timePickerDialog"));
    setAccessibleName(QStringLiteral("Select time"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(timePickerDialogPadding, timePickerDialogPadding + timePickerDialogTitleHeight + 12,
                               timePickerDialogPadding - 8, 12);
    column->setSpacing(16);

    auto* fields = new QHBoxLayout;
    fields->setSpacing(8);
    m_hour = new ValueDropdown(hours(), QStringLiteral("Hour"), [this](qint64 h) {
        const bool pm = m_time.hour >= 12;
        setTime({int(h % 12) + (pm ? 12 : 0), m_time.minute});
    });
    m_minute = new ValueDropdown(minutes(), QStringLiteral("Minute"), [this](qint64 m) {
        setTime({m_time.hour, int(m)});
    });
    m_minute->setLabeller([](qint64 m) { return QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0')); });
    m_am = new ScheduleOption(QStringLiteral("AM"), [this] { setTime({m_time.hour % 12, m_time.minute}); });
    m_pm = new ScheduleOption(QStringLiteral("PM"), [this] { setTime({m_time.hour % 12 + 12, m_time.minute}); });
    fields->addWidget(m_hour);
    fields->addWidget(new ScheduleLabel(QStringLiteral(":"), ScheduleLabel::Tone::primary, 14, 600));
    fields->addWidget(m_minute);
    fields->addSpacing(8);
    fields->addWidget(m_am);
    fields->addWidget(m_pm);
    fields->addStretch(1);
    column->addLayout(fields);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    auto* cancelButton = new DialogTextButton(QStringLiteral("Cancel"), std::nullopt, [this] { cancel(); });
    auto* okButton = new DialogTextButton(QStringLiteral("OK"), accentColor, [this] { confirm(); });
    buttons->addWidget(cancelButton);
    buttons->addWidget(okButton);
    column->addLayout(buttons);
    setFixedWidth(300);
    refresh();
}

void TimePickerDialog::setTime(TimeOfDay time) {
    m_time = time;
    refresh();
}

void TimePickerDialog::refresh() {
    const int twelve = m_time.hour % 12 == 0 ? 12 : m_time.hour % 12;
    m_hour->setValue(twelve);
    m_minute->setValue(m_time.minute);
    m_am->setHighlighted(m_time.hour < 12);
    m_pm->setHighlighted(m_time.hour >= 12);
}

void TimePickerDialog::confirm() {
    if (m_onAnswer)
        m_onAnswer(m_time);
}

void TimePickerDialog::cancel() {
    if (m_onAnswer)
        m_onAnswer(std::nullopt);
}

void TimePickerDialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(AppColors::of(this).textPrimary);
    p.setFont(TextStyle::make(18, 700).font());
    p.drawText(QRect(timePickerDialogPadding, timePickerDialogPadding, width() - 2 * timePickerDialogPadding,
                     timePickerDialogTitleHeight),
               Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Select time"));
}

Overlay* TimePickerDialog::show(QWidget* context, TimeOfDay initial) {
    auto overlay = std::make_shared<QPointer<Overlay>>();
    auto* dialog = new TimePickerDialog(initial, [overlay](std::optional<TimeOfDay> time) {
        if (!*overlay || !(*overlay)->isOpen())
            return;
        if (time)
            (*overlay)->close(QVariant::fromValue(time->hour * 60 + time->minute));
        else
            (*overlay)->dismiss();
    });
    *overlay = OverlayHost::of(context)->showDialog(dialog);
    return *overlay;
}

std::optional<TimeOfDay> TimePickerDialog::chosenTime(const QVariant& result, bool dismissed) {
    if (dismissed || !result.isValid())
        return std::nullopt;
    const int minutes = result.toInt();
    return TimeOfDay{minutes / 60, minutes % 60};
}

} // namespace korvella
