/*
 * Asks for one number in a modal card and gives it to a callback. openLogAmountDialog builds the
 * card, shows it in an overlay and calls back when the overlay finishes. Within the card, Enter
 * and "Log" go through confirm, which parses the text, and "Cancel" goes through cancel. Both use
 * up the same one-shot callback, so the card answers once. The answer travels in shared state
 * beside the overlay, and stays empty when the overlay ends in another way.
 */
#include "features/habits/log_amount_dialog.h"

#include "shared/components/menus/dialog_text_button.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/search/pressable_control.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace korvella {

namespace {

constexpr int kLogAmountPadding = 24;
constexpr int kLogAmountFieldHeight = 44;

// The dialog's filled main button.
class LogAmountFilledButton : public PressableControl {
public:
    LogAmountFilledButton(QString label, std::function<void()> onPressed, QWidget* parent)
        : PressableControl(std::move(onPressed), parent)
        , m_label(std::move(label)) {
        setObjectName(m_label);
        setAccessibleName(m_label);
        const QFont font = TextStyle::make(14, 600).font();
        // The label's width is rounded up so it is not cut, with 16 px on either side: a label
        // 24.2 px wide gives a button of 57 px.
        setFixedSize(int(std::ceil(QFontMetricsF(font).horizontalAdvance(m_label))) + 32, 36);
        setCursor(Qt::PointingHandCursor);
    }
    void press() { activate(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The order matters: a pressed button is usually hovered too, so pressed has to be asked
        // first.
        p.setBrush(pressed() ? accentColor.darker(115) : hovered() ? accentColor.lighter(108) : accentColor);
        p.drawRoundedRect(QRectF(rect()), 8, 8);
        p.setPen(Qt::white);
        p.setFont(TextStyle::make(14, 600).font());
        p.drawText(rect(), Qt::AlignCenter, m_label);
    }

private:
    QString m_label;
};

// One line of the dialog's text in a colour of the theme, read when painting so the card follows the window.
class LogAmountText : public QWidget {
public:
    // Takes a pointer to a member of AppColors instead of a colour, which lets each paint look up
    // the current theme's value.
    LogAmountText(QString text, TextStyle style, QColor AppColors::*slot, QWidget* parent)
        : QWidget(parent)
        , m_text(std::move(text))
        , m_style(style)
        , m_slot(slot) {
        setAccessibleName(m_text);
        const QFontMetricsF metrics(m_style.font());
        // Rounding up plus 2 px leaves room for glyphs that reach past their advance. A text 61.3
        // px wide asks for 64. The height is the larger of the font's own and the style's line
        // height, so neither is clipped.
        setMinimumSize(int(std::ceil(metrics.horizontalAdvance(m_text))) + 2,
                       int(std::ceil(std::max<qreal>(metrics.height(), m_style.lineHeight()))));
    }
    QSize sizeHint() const override { return minimumSize(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setFont(m_style.font());
        p.setPen(AppColors::of(this).*m_slot);
        p.drawText(rect(), Qt::AlignVCenter | (isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft), m_text);
    }

private:
    QString m_text;
    TextStyle m_style;
    QColor AppColors::*m_slot;
};

} // namespace

QString logAmountDialogTitle(const Habit& habit) {
    const QString unit = habit.unit().value_or(QString()).trimmed();
    // A unit of only spaces counts as none: "ml" gives "Log ml", while "  " gives "Log amount".
    return unit.isEmpty() ? QStringLiteral("Log amount") : QStringLiteral("Log ") + unit;
}

std::optional<double> parseLogAmount(const QString& text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

LogAmountDialog::LogAmountDialog(const Habit& habit, std::function<void(std::optional<double>)> onDone, QWidget* parent)
    : QWidget(parent)
    , m_title(logAmountDialogTitle(habit))
    , m_onDone(std::move(onDone))
    , m_field(new QLineEdit(this)) {
    setObjectName(QStringLiteral("logAmountDialog"));
    setAccessibleName(m_title);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kLogAmountPadding, kLogAmountPadding, kLogAmountPadding, 16);
    column->setSpacing(0);
    column->addWidget(new LogAmountText(m_title, TextStyle::make(18, 600), &AppColors::textPrimary, this));
    column->addSpacing(16);
    column->addWidget(
        new LogAmountText(QStringLiteral("Amount"), TextStyle::make(12, 500, 0.5), &AppColors::textSecondary, this));
    column->addSpacing(6);

    auto* fieldRow = new QHBoxLayout;
    fieldRow->setContentsMargins(0, 0, 0, 0);
    fieldRow->setSpacing(8);
    m_field->setObjectName(QStringLiteral("Amount"));
    m_field->setAccessibleName(QStringLiteral("Amount"));
    m_field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_field->setFixedHeight(kLogAmountFieldHeight);
    connect(m_field, &QLineEdit::returnPressed, this, [this] { confirm(); });
    fieldRow->addWidget(m_field, 1);
    // The same trimming as in the title, so the suffix appears exactly when the title names a
    // unit.
    const QString unit = habit.unit().value_or(QString()).trimmed();
    if (!unit.isEmpty()) {
        auto* suffix = new LogAmountText(unit, TextStyle::make(14, 500), &AppColors::textSecondary, this);
        suffix->setObjectName(QStringLiteral("logAmountUnit"));
        fieldRow->addWidget(suffix);
    }
    column->addLayout(fieldRow);
    column->addSpacing(24);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(8);
    buttons->addStretch(1);
    m_cancel = new DialogTextButton(
        QStringLiteral("Cancel"), std::nullopt, [this] { cancel(); }, this);
    m_cancel->setObjectName(QStringLiteral("Cancel"));
    m_cancel->setFixedHeight(36);
    buttons->addWidget(m_cancel);
    m_log = new LogAmountFilledButton(
        QStringLiteral("Log"), [this] { confirm(); }, this);
    buttons->addWidget(m_log);
    column->addLayout(buttons);

    setFixedWidth(width);
    // The height is fixed from the layout's hint, so the layout must first take in all rows added
    // above. A row added after this point would not be counted in the card's height.
    column->activate();
    setFixedHeight(column->sizeHint().height());
    m_field->setFocus();
}

// Text that is not a number gives an empty amount, which the callback cannot tell from a cancel.
void LogAmountDialog::confirm() {
    // The member is emptied before the call, so a second Enter or press finds nothing to run. The
    // local copy also keeps the callable alive while it closes the card.
    if (auto done = std::exchange(m_onDone, nullptr))
        done(parseLogAmount(m_field->text()));
}

void LogAmountDialog::cancel() {
    if (auto done = std::exchange(m_onDone, nullptr))
        done(std::nullopt);
}

void LogAmountDialog::showEvent(QShowEvent* event) {
    // The field is the timer's context, so nothing runs if the card is destroyed before the next
    // turn.
    QWidget::showEvent(event);
    // The overlay hands the focus to the card; the field takes it once the card is up.
    QTimer::singleShot(0, m_field, [field = m_field] { field->setFocus(Qt::OtherFocusReason); });
}

// Without an anchor it returns at once and `done` is not called. Otherwise `done` gets the amount,
// or an empty value when nothing was logged.
void openLogAmountDialog(QWidget* anchor, const Habit& habit, std::function<void(std::optional<double>)> done) {
    if (!anchor)
        return;
    // The card needs its callback before showDialog has returned an overlay, so the callback holds
    // a shared slot that is filled afterwards. The QPointer inside becomes null when the overlay
    // is deleted.
    auto overlay = std::make_shared<QPointer<Overlay>>();
    auto answer = std::make_shared<std::optional<double>>();
    auto* dialog = new LogAmountDialog(habit, [overlay, answer](std::optional<double> amount) {
        // An answer that comes when the overlay is closed or gone is dropped, so it cannot change
        // the result.
        if (!*overlay || !(*overlay)->isOpen())
            return;
        *answer = amount;
        // The answer is stored before this point because closing may emit `finished` straight
        // away, and its handler reads the stored value. Typing 2.5 stores 2.5 and closes; typing
        // "abc" stores nothing and dismisses.
        if (amount)
            (*overlay)->close(QVariant(*amount));
        else
            (*overlay)->dismiss();
    });
    *overlay = OverlayHost::of(anchor)->showDialog(dialog);
    // The handler reads the shared answer and ignores the signal's own arguments, so a dismissal
    // from outside the card also ends in an empty value. With the anchor as context, `done` is not
    // called once the anchor is gone.
    QObject::connect(*overlay, &Overlay::finished, anchor, [answer, done = std::move(done)](const QVariant&, bool) {
        if (done)
            done(*answer);
    });
}

} // namespace korvella
