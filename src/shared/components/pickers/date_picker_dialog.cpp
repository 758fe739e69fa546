#include "shared/components/pickers/date_picker_dialog.h"

#include "shared/components/menus/dialog_text_button.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/pickers/month_date_picker.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"

#include <QPainter>
#include <QPointer>

#include <memory>

namespace korvella {

namespace {

constexpr int padding = 20;
constexpr int dialogWidth = 320;
constexpr int titleHeight = 26;
constexpr int pickerTop = padding + titleHeight + 12;
constexpr int datePickerDialogButtonHeight = 36;

} // namespace

DatePickerDialog::DatePickerDialog(DatePickerRequest request, const Clock& clock,
                                   std::function<void(std::optional<Date>)> onAnswer, QWidget* parent)
    : QWidget(parent)
    , m_title(std::move(request.title))
    , m_picker(nullptr)
    , m_onAnswer(std::move(onAnswer)) {
    setObjectName(QStringLiteral("datePickerDialog"));
    setAccessibleName(m_title);
    m_picker = new MonthDatePicker(
        request.initialDate, [this](Date day) { m_picker->setSelectedDate(day); }, clock, this);
    m_picker->setBounds(request.firstDate, request.lastDate);
    auto answer = [this](bool ok) {
        if (m_onAnswer)
            m_onAnswer(ok ? m_picker->selectedDate() : std::nullopt);
    };
    auto* cancel = new DialogTextButton(
        QStringLiteral("Cancel"), std::nullopt, [answer] { answer(false); }, this);
    cancel->setObjectName(QStringLiteral("datePickerCancel"));
    auto* confirm = new DialogTextButton(
        QStringLiteral("OK"), accentColor, [answer] { answer(true); }, this);
    confirm->setObjectName(QStringLiteral("datePickerConfirm"));

    // Room for six week rows, so the buttons stay put while the user steps through the months.
    m_picker->setGeometry(padding, pickerTop, dialogWidth - 2 * padding, MonthDatePicker::tallestHeight());
    const int buttonsTop = pickerTop + MonthDatePicker::tallestHeight() + 12;
    confirm->move(dialogWidth - padding + 12 - confirm->width(), buttonsTop);
    cancel->move(confirm->x() - 8 - cancel->width(), buttonsTop);
    setFixedSize(dialogWidth, buttonsTop + datePickerDialogButtonHeight + 12);
}

QSize DatePickerDialog::sizeHint() const {
    return size();
}

void DatePickerDialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(AppColors::of(this).textPrimary);
    p.setFont(TextStyle::make(18, 700).font());
    p.drawText(QRect(padding, padding, width() - 2 * padding, titleHeight), Qt::AlignLeft | Qt::AlignVCenter, m_title);
}

Overlay* DatePickerDialog::show(QWidget* context, DatePickerRequest request, const Clock& clock) {
    auto overlay = std::make_shared<QPointer<Overlay>>();
    auto* dialog = new DatePickerDialog(std::move(request), clock, [overlay](std::optional<Date> day) {
        if (!*overlay || !(*overlay)->isOpen())
            return;
        if (day)
            (*overlay)->close(QVariant::fromValue<qint64>(day->daysSinceEpoch()));
        else
            (*overlay)->dismiss();
    });
    *overlay = OverlayHost::of(context)->showDialog(dialog);
    return *overlay;
}

std::optional<Date> DatePickerDialog::chosenDate(const QVariant& result, bool dismissed) {
    if (dismissed || !result.isValid())
        return std::nullopt;
    return Date::fromDaysSinceEpoch(result.toLongLong());
}

} // namespace korvella
