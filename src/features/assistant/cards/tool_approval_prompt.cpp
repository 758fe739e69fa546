/*
 * Asks whether a tool may run and reports the choice through a callback. The constructor builds
 * the widgets with empty texts and leaves filling them to apply, which setApproval runs again for
 * a changed approval. Pressing an answer changes nothing here by itself: the ring and the disabled
 * buttons follow when the owner passes in an approval marked as responded. The stored approval
 * thus decides the texts, what is visible and what can be pressed.
 */
#include "features/assistant/cards/tool_approval_prompt.h"

#include "core/json/json.h"
#include "features/assistant/cards/tool_call_texts.h"
#include "shared/components/accessibility/accessible_role.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/layout/wrap_row.h"
#include "shared/components/page_states/loading_spinner.h"
#include "shared/components/preview/entity_result_card_parts.h"
#include "shared/components/search/pressable_control.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/text_painting.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace korvella {

namespace {

constexpr char32_t kPromptPermissionGlyph = 0xE596; // shield
const QColor kPromptBorder{0xF4, 0xC8, 0xBB};       // pale terracotta

TextStyle promptQuestionStyle() {
    return TextStyle::make(14, 600);
}

// One compact answer: the filled "Allow", or a text button in its colour.
class PromptAnswerButton final : public PressableControl {
public:
    // Filled has a solid background and white text; the other two are bare text and differ only in
    // their ink.
    enum class Kind { filled, secondary, tertiary };
    PromptAnswerButton(QString label, Kind kind, std::function<void()> action)
        : PressableControl(std::move(action))
        , m_label(std::move(label))
        , m_kind(kind) {
        setAccessibleName(m_label);
        setAccessibleRole(this, QAccessible::Button);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    const QString& label() const { return m_label; }
    QSize sizeHint() const override {
        const QFontMetricsF metrics(style().font());
        // Rounded up so that the text is not clipped, plus 12 px on either side: an advance of
        // 35.2 gives 36 + 24 = 60. The Fixed size policy makes a layout keep to this size.
        return {int(std::ceil(metrics.horizontalAdvance(m_label))) + 2 * 12, 30};
    }

protected:
    bool takesPresses() const override { return isEnabled(); }
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::EnabledChange) {
            // The hand set in the constructor would otherwise stay on a disabled button.
            setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
            update();
        }
        PressableControl::changeEvent(event);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        const AppColors& colors = AppColors::of(this);
        // Set before anything is drawn, so that the background and the label fade together.
        if (!isEnabled())
            p.setOpacity(0.45);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QColor ink;
        if (m_kind == Kind::filled) {
            p.setPen(Qt::NoPen);
            // The filled answer darkens by 12 % on a press and has no hover look; the text answers
            // get a tint of 4 % on hover and 8 % on a press.
            p.setBrush(pressed() && isEnabled() ? blendColors(ResultCardColors::terracotta, Qt::black, 0.12)
                                                : ResultCardColors::terracotta);
            p.drawRoundedRect(box, 8, 8);
            ink = Qt::white;
        } else {
            ink = m_kind == Kind::secondary ? colors.textSecondary : colors.textTertiary;
            if (isEnabled() && (hovered() || pressed())) {
                p.setPen(Qt::NoPen);
                p.setBrush(withOpacity(colors.textPrimary, pressed() ? 0.08 : 0.04));
                p.drawRoundedRect(box, 8, 8);
            }
        }
        if (keyboardFocus()) {
            p.setPen(QPen(accentColor, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 7, 7);
        }
        p.setFont(style().font());
        p.setPen(ink);
        p.drawText(QRectF(rect()), Qt::AlignCenter, m_label);
    }

private:
    static TextStyle style() { return TextStyle::make(12, 600); }
    QString m_label;
    Kind m_kind;
};

// The question on one line, cut with an ellipsis.
class PromptQuestion final : public QWidget {
public:
    explicit PromptQuestion(QString text)
        : m_text(std::move(text)) {
        setAccessibleName(m_text);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    void setText(const QString& text) {
        m_text = text;
        setAccessibleName(text);
        update();
    }
    const QString& text() const { return m_text; }
    QSize sizeHint() const override {
        const QFontMetricsF metrics(promptQuestionStyle().font());
        return {int(std::ceil(metrics.horizontalAdvance(m_text))), int(std::ceil(metrics.height()))};
    }
    // A minimum width of 0 lets the layout squeeze the question below the width of its text, which
    // is when the ellipsis appears. The height stays that of one line.
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        paintOneLine(p, QRectF(rect()), promptQuestionStyle(), m_text, AppColors::of(this).textPrimary);
    }

private:
    QString m_text;
};

// The permission icon in the accent colour.
class PromptIcon final : public QWidget {
public:
    PromptIcon() {
        setFixedSize(18, 18);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        IconPainter::paint(p, QRectF(rect()), kPromptPermissionGlyph, 18, ResultCardColors::terracotta);
    }
};

} // namespace

ToolApprovalPrompt::ToolApprovalPrompt(const PendingToolApproval& approval, AnswerAction answer, QWidget* parent)
    : QWidget(parent)
    , m_approval(std::make_unique<PendingToolApproval>(approval))
    , m_answer(std::move(answer)) {
    setObjectName(QStringLiteral("toolApprovalPrompt"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(8);
    header->addWidget(new PromptIcon, 0, Qt::AlignVCenter);
    auto* question = new PromptQuestion(QString());
    // Stored as a plain QWidget because PromptQuestion is local to this file. The static_cast in
    // questionText and apply relies on nothing else being put here.
    m_question = question;
    header->addWidget(question, 1, Qt::AlignVCenter);
    m_ring = new LoadingSpinner(14, 2, ResultCardColors::terracotta);
    header->addWidget(m_ring, 0, Qt::AlignVCenter);
    column->addLayout(header);

    auto* summary = new ResultCardText(QString(), TextStyle::make(12, 400, 0, 1.4), 2,
                                       ChipColor::palette(&AppColors::textSecondary));
    m_summary = summary;
    auto* summaryRow = new QHBoxLayout;
    // 26 is the icon's 18 px plus the header's spacing of 8, so the summary starts right under the
    // question.
    summaryRow->setContentsMargins(26, 4, 0, 0);
    summaryRow->addWidget(summary);
    column->addLayout(summaryRow);
    column->addSpacing(10);

    struct Answer {
        const char* label;
        PromptAnswerButton::Kind kind;
        bool approved;
        const char* remember;
        const char* name;
    };
    // The order matters: the accessors in the header pick the buttons by index, from 0 for "Allow"
    // to 3 for "Always deny". A null remember becomes nullopt, so "Deny" reports false with no
    // remembered decision, and "Always deny" reports false with "always_deny".
    static const Answer answers[] = {
        {"Allow", PromptAnswerButton::Kind::filled, true, nullptr, "approvalAllow"},
        {"Always allow", PromptAnswerButton::Kind::secondary, true, "always_allow", "approvalAlwaysAllow"},
        {"Deny", PromptAnswerButton::Kind::secondary, false, nullptr, "approvalDeny"},
        {"Always deny", PromptAnswerButton::Kind::tertiary, false, "always_deny", "approvalAlwaysDeny"},
    };
    QList<QWidget*> buttons;
    for (int i = 0; i < 4; ++i) {
        const Answer& a = answers[i];
        auto* button =
            new PromptAnswerButton(QString::fromUtf8(a.label), a.kind, [this, approved = a.approved, a] {
                // Read through m_approval at the time of the press, so the same closure goes by
                // the newer state after setApproval.
                if (m_approval->responded() || !m_answer)
                    return;
                m_answer(approved, a.remember ? std::optional<QString>(QString::fromUtf8(a.remember)) : std::nullopt);
            });
        button->setObjectName(QString::fromUtf8(a.name));
        m_buttons[i] = button;
        buttons << button;
    }
    auto* row = new WrapRow(8, 4);
    for (QWidget* button : buttons)
        row->add(button);
    column->addWidget(row);
    // Comes last because apply uses the question, the summary, the ring and all four buttons.
    apply();
}

ToolApprovalPrompt::~ToolApprovalPrompt() = default;

// An equal approval is dropped without touching the widgets. A changed one is copied into the same
// object, so a reference obtained from approval() stays valid and shows the new state.
void ToolApprovalPrompt::setApproval(const PendingToolApproval& approval) {
    if (approval == *m_approval)
        return;
    *m_approval = approval;
    apply();
}

QString ToolApprovalPrompt::questionText() const {
    return static_cast<PromptQuestion*>(m_question)->text();
}

QString ToolApprovalPrompt::summaryText() const {
    // isVisibleTo asks whether the view would show once the prompt does, so the result is right
    // even before the prompt is on screen. showsProgress relies on the same.
    return static_cast<ResultCardText*>(m_summary)->isVisibleTo(this)
               ? static_cast<ResultCardText*>(m_summary)->text()
               : QString();
}

bool ToolApprovalPrompt::showsProgress() const {
    return m_ring->isVisibleTo(this);
}

void ToolApprovalPrompt::apply() {
    const PendingToolApproval& approval = *m_approval;
    static_cast<PromptQuestion*>(m_question)
        ->setText(QStringLiteral("Allow \"") + toolDisplayTitle(approval.name()) + QStringLiteral("\"?"));
    // Missing arguments and arguments that yield no summary both end as nullopt, which hides the
    // line below.
    const std::optional<QString> summary =
        approval.arguments() ? toolArgumentSummary(*approval.arguments()) : std::nullopt;
    // The summary view's text is fixed at construction, so a new one replaces it.
    auto* old = static_cast<ResultCardText*>(m_summary);
    // An unchanged summary keeps its widget. No summary compares as empty text, which matches the
    // empty view made in the constructor.
    if (old->text() != summary.value_or(QString())) {
        auto* next = new ResultCardText(summary.value_or(QString()), TextStyle::make(12, 400, 0, 1.4), 2,
                                        ChipColor::palette(&AppColors::textSecondary));
        old->parentWidget()->layout()->replaceWidget(old, next);
        delete old;
        m_summary = next;
    }
    // Has to follow the swap, since m_summary may point to a new widget by now.
    m_summary->setVisible(summary.has_value());
    m_ring->setVisible(approval.responded());
    // Works both ways: an approval put back as unanswered enables the answers again.
    for (QWidget* button : m_buttons)
        button->setEnabled(!approval.responded());
    setAccessibleName(questionText());
}

void ToolApprovalPrompt::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kPromptBorder, 1));
    p.setBrush(AppColors::of(this).background);
    // The half-pixel inset lets the 1 px border fall on whole pixels, so it stays sharp and inside
    // the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}

} // namespace korvella
