#include "shared/components/overlay/choice_dialog.h"

#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/search/pressable_control.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/text_painting.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPointer>

#include <cmath>
#include <memory>

namespace korvella {

namespace {

constexpr int kPadding = 24;
constexpr int kWidth = 380;
constexpr int kTitleHeight = 28;
constexpr int kButtonHeight = 36;

TextStyle titleStyle() {
    return TextStyle::make(20, 700);
}
TextStyle bodyStyle() {
    return TextStyle::make(14, 400, 0, 1.43);
}
QFont choiceDialogButtonFont() {
    return TextStyle::make(14, 600).font();
}

// A text button, or the filled main one: its label in its colour, a light fill while hovered or focused.
class ChoiceButton : public PressableControl {
public:
    ChoiceButton(DialogChoice choice, std::function<void()> onPressed, QWidget* parent)
        : PressableControl(std::move(onPressed), parent)
        , m_choice(std::move(choice)) {
        setAccessibleName(m_choice.label);
        setObjectName(m_choice.value);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setFixedSize(QFontMetrics(choiceDialogButtonFont()).horizontalAdvance(m_choice.label) + 28, kButtonHeight);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor color = m_choice.color.value_or(m_choice.filled ? accentColor : AppColors::of(this).textPrimary);
        const bool lit = hovered() || keyboardFocus() || pressed();
        p.setPen(Qt::NoPen);
        if (m_choice.filled) {
            p.setBrush(lit ? color.darker(pressed() ? 120 : 108) : color);
            p.drawRoundedRect(QRectF(rect()), 8, 8);
        } else if (lit) {
            p.setBrush(withOpacity(color, pressed() ? 0.14 : 0.08));
            p.drawRoundedRect(QRectF(rect()), 8, 8);
        }
        p.setPen(m_choice.filled ? QColor(Qt::white) : color);
        p.setFont(choiceDialogButtonFont());
        p.drawText(rect(), Qt::AlignCenter, m_choice.label);
    }

private:
    DialogChoice m_choice;
};

} // namespace

ChoiceDialog::ChoiceDialog(QString title, QString text, QList<DialogChoice> choices,
                           std::function<void(QString)> onChosen, QWidget* parent)
    : QWidget(parent)
    , m_title(std::move(title))
    , m_text(std::move(text))
    , m_choices(std::move(choices))
    , m_onChosen(std::move(onChosen)) {
    setAccessibleName(m_title);
    setAccessibleDescription(m_text);
    const QSize size = sizeHint();
    setFixedSize(size);
    // Made in order, the first (safe) answer is first in the focus chain.
    for (const DialogChoice& choice : m_choices) {
        auto* button = new ChoiceButton(
            choice, [this, value = choice.value] { choose(value); }, this);
        m_buttons.append(button);
    }
    int x = size.width() - kPadding + 12;
    const int y = size.height() - 16 - kButtonHeight;
    for (auto it = m_buttons.rbegin(); it != m_buttons.rend(); ++it) {
        x -= (*it)->width();
        (*it)->move(x, y);
        x -= 8;
    }
}

QStringList ChoiceDialog::labels() const {
    QStringList out;
    for (const DialogChoice& choice : m_choices)
        out << choice.label;
    return out;
}

void ChoiceDialog::choose(const QString& value) {
    if (m_onChosen)
        m_onChosen(value);
}

int ChoiceDialog::textHeight() const {
    TextBlock block{bodyStyle(), m_text};
    return int(std::ceil(block.measure(kWidth - 2 * kPadding).height()));
}

QSize ChoiceDialog::sizeHint() const {
    return {kWidth, kPadding + kTitleHeight + 10 + textHeight() + 20 + kButtonHeight + 16};
}

void ChoiceDialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const AppColors& colors = AppColors::of(this);
    const int textWidth = width() - 2 * kPadding;
    p.setPen(colors.textPrimary);
    p.setFont(titleStyle().font());
    p.drawText(QRect(kPadding, kPadding, textWidth, kTitleHeight), Qt::AlignLeft | Qt::AlignVCenter, m_title);
    TextBlock block{bodyStyle(), m_text};
    block.paint(p, QRectF(kPadding, kPadding + kTitleHeight + 10, textWidth, textHeight()), colors.textBody);
}

void askChoice(QWidget* context, QString title, QString text, QList<DialogChoice> choices,
               std::function<void(std::optional<QString>)> onAnswer) {
    if (!context)
        return;
    auto overlay = std::make_shared<QPointer<Overlay>>();
    auto* dialog =
        new ChoiceDialog(std::move(title), std::move(text), std::move(choices), [overlay](const QString& value) {
            if (*overlay && (*overlay)->isOpen())
                (*overlay)->close(value);
        });
    *overlay = OverlayHost::of(context)->showDialog(dialog);
    QObject::connect(*overlay, &Overlay::finished, context,
                     [onAnswer = std::move(onAnswer)](const QVariant& result, bool dismissed) {
                         if (!onAnswer)
                             return;
                         if (dismissed || result.toString().isEmpty())
                             onAnswer(std::nullopt);
                         else
                             onAnswer(result.toString());
                     });
}

} // namespace korvella
