/*
 * Shows the tool calls of one reply as cards and puts a foldable header over them once there are
 * two or more. The constructor and setSteps store the steps and call rebuild, which reuses,
 * creates or deletes cards and switches between the single and the grouped layout. The free
 * functions derive the group's status and label from the steps alone, and the header shows what
 * present hands it. Header and list are created and dropped together, so code that finds a header
 * can rely on the list.
 */
#include "features/assistant/cards/agent_steps_summary.h"

#include "features/assistant/cards/tool_call_card.h"
#include "features/assistant/cards/tool_call_texts.h"
#include "shared/components/accessibility/accessible_role.h"
#include "shared/components/animation/animation_controller.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/layout/fold_box.h"
#include "shared/components/page_states/loading_spinner.h"
#include "shared/components/preview/entity_result_card_parts.h"
#include "shared/components/search/pressable_control.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/motion_settings.h"
#include "shared/utils/text_painting.h"

#include <QPainter>
#include <QVBoxLayout>

namespace korvella {

namespace {

constexpr char32_t kStepsFailureGlyph = 0xE238; // error_outline
constexpr char32_t kStepsCheckGlyph = 0xE156;   // check
constexpr char32_t kStepsChevronGlyph = 0xE246; // expand_more
constexpr int kStepsHeaderHeight = 48;

} // namespace

int countFailedToolCalls(const QList<ToolCallState>& steps) {
    return int(std::count_if(steps.begin(), steps.end(), [](const ToolCallState& s) { return toolCallIsFailure(s); }));
}

// A failure outranks a running step, so a group with both reads as failed while work still goes
// on. An empty list counts as success.
ToolCallStatus stepsGroupStatus(const QList<ToolCallState>& steps) {
    if (countFailedToolCalls(steps) > 0)
        return ToolCallStatus::failed;
    const bool running = std::any_of(steps.begin(), steps.end(), [](const ToolCallState& s) {
        return !s.isComplete() && !toolCallIsFailure(s);
    });
    return running ? ToolCallStatus::running : ToolCallStatus::success;
}

QString stepsLabel(const QList<ToolCallState>& steps) {
    const QString count = QString::number(steps.size());
    const int failed = countFailedToolCalls(steps);
    switch (stepsGroupStatus(steps)) {
    case ToolCallStatus::failed:
        if (failed == steps.size())
            return count + QStringLiteral(" steps failed");
        return count + QStringLiteral(" steps · ") + QString::number(failed) + QStringLiteral(" failed");
    case ToolCallStatus::success:
        return QStringLiteral("Worked through ") + count + QStringLiteral(" steps");
    case ToolCallStatus::running:
        break;
    }
    // Only the running case gets here. Each match overwrites the title, so the last step still
    // running names the label. The number is the count of all steps: with two done and a third
    // running, the label ends in "(step 3)".
    QString title;
    for (const ToolCallState& step : steps) {
        if (!step.isComplete() && !toolCallIsFailure(step))
            title = toolDisplayTitle(step.name());
    }
    return title + QStringLiteral("… (step ") + count + QStringLiteral(")");
}

// The header over the cards: the group's mark, the label and the chevron; a tap anywhere flips the list.
class AgentStepsSummary::Header final : public PressableControl {
public:
    // The press handler keeps a raw pointer to the summary; the header becomes its child, so it
    // does not outlive it.
    explicit Header(AgentStepsSummary* summary)
        : PressableControl([summary] { summary->toggleByUser(); })
        , m_ring(new LoadingSpinner(18, 2, ResultCardColors::terracotta, this))
        , m_chevron(new AnimationController(this, std::chrono::milliseconds(200))) {
        setObjectName(QStringLiteral("agentStepsHeader"));
        setAccessibleRole(this, QAccessible::Button);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(kStepsHeaderHeight);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        connect(m_chevron, &AnimationController::valueChanged, this, [this] { update(); });
    }
    // The chevron jumps to its end position when the header is not visible yet, as on the first
    // build, or when reduced motion is on; otherwise it turns there from where it stands.
    void present(ToolCallStatus status, const QString& label, bool open, bool animate) {
        m_status = status;
        m_label = label;
        m_ring->setVisible(status == ToolCallStatus::running);
        setAccessibleName(label);
        if (animate && isVisible() && !reduceMotionOf(this))
            m_chevron->animateTo(open ? 1.0 : 0.0);
        else
            m_chevron->setValue(open ? 1.0 : 0.0);
        update();
    }
    const QString& label() const { return m_label; }

protected:
    // The 18 px ring is centred in the 22 px mark box that starts at x = 14: (22 - 18) / 2 gives
    // the extra 2.
    void resizeEvent(QResizeEvent*) override { m_ring->move(14 + 2, (height() - 18) / 2); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        const AppColors& colors = AppColors::of(this);
        QColor border = withOpacity(colors.textPrimary, 0.08);
        if (m_status == ToolCallStatus::failed)
            border = withOpacity(ResultCardColors::rust, 0.3);
        else if (m_status == ToolCallStatus::success)
            border = withOpacity(ResultCardColors::sage, 0.3);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(border, 1));
        p.setBrush(colors.surface);
        p.drawRoundedRect(box, 14, 14);
        const QRectF mark(14, (height() - 22) / 2.0, 22, 22);
        if (m_status == ToolCallStatus::failed)
            IconPainter::paint(p, mark, kStepsFailureGlyph, 20, resultCardInk(ResultCardColors::rust, this));
        else if (m_status == ToolCallStatus::success)
            IconPainter::paint(p, mark, kStepsCheckGlyph, 20, resultCardInk(ResultCardColors::sage, this));
        // The label starts at 48 (14 + 22 + 12) and ends 42 px before the right edge, which leaves
        // room for the chevron's 20 px, its 14 px margin and an 8 px gap. At a width of 300 that
        // is 210 px; the max below keeps a very narrow header from asking for a negative width.
        const double left = mark.right() + 12;
        const double right = width() - 14 - 20 - 8;
        paintOneLine(p, QRectF(left, 0, std::max(0.0, right - left), height()), TextStyle::make(14, 600), m_label,
                     colors.textPrimary);
        p.save();
        // The origin moves to the chevron's centre so that it turns in place: 0 leaves the glyph
        // as drawn for a closed list, 1 turns it by 180 degrees for an open one.
        p.translate(width() - 14 - 10, height() / 2.0);
        p.rotate(180.0 * Curves::easeInOut()(m_chevron->value()));
        IconPainter::paint(p, QRectF(-10, -10, 20, 20), kStepsChevronGlyph, 20, colors.textSecondary);
        p.restore();
        if (keyboardFocus()) {
            p.setPen(QPen(accentColor, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 13, 13);
        }
    }

private:
    LoadingSpinner* m_ring;
    AnimationController* m_chevron;
    ToolCallStatus m_status = ToolCallStatus::running;
    QString m_label;
};

AgentStepsSummary::AgentStepsSummary(PreviewContext context, const QList<ToolCallState>& steps, RetryProvider retry,
                                     QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_steps(steps)
    , m_retry(std::move(retry)) {
    setObjectName(QStringLiteral("agentStepsSummary"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // A reply with a failed step opens with its cards shown.
    m_expanded = countFailedToolCalls(m_steps) > 0;
    rebuild();
}

AgentStepsSummary::~AgentStepsSummary() = default;

QWidget* AgentStepsSummary::header() const {
    return m_header;
}

QString AgentStepsSummary::labelText() const {
    return m_header ? m_header->label() : QString();
}

// Leaving out retry replaces an earlier provider with an empty one, so a caller that wants retries
// has to pass it with each update.
void AgentStepsSummary::setSteps(const QList<ToolCallState>& steps, RetryProvider retry) {
    m_steps = steps;
    m_retry = std::move(retry);
    // A failure opens the list until the user has tapped it; it never closes by itself.
    if (!m_userToggled && !m_expanded && countFailedToolCalls(m_steps) > 0)
        m_expanded = true;
    rebuild();
}

// Folds the list and refreshes the header without touching the cards. With a single card there is
// nothing to fold, and the flags stay as they are.
void AgentStepsSummary::toggleByUser() {
    if (!m_header)
        return;
    m_userToggled = true;
    m_expanded = !m_expanded;
    m_list->setOpen(m_expanded);
    m_header->present(stepsGroupStatus(m_steps), stepsLabel(m_steps), m_expanded, true);
}

void AgentStepsSummary::rebuild() {
    auto* column = static_cast<QVBoxLayout*>(layout());
    const auto retryFor = [this](const ToolCallState& step) {
        return m_retry ? m_retry(step) : std::function<void()>();
    };
    const bool grouped = m_steps.size() >= 2;
    // The cards are kept by call id, so a card keeps its own open state and animations across updates.
    QList<ToolCallCard*> cards;
    for (const ToolCallState& step : m_steps) {
        ToolCallCard* card = nullptr;
        for (ToolCallCard* existing : m_cards) {
            if (existing->call().id() == step.id()) {
                card = existing;
                break;
            }
        }
        if (card)
            card->setCall(step, retryFor(step));
        else
            card = new ToolCallCard(m_context, step, retryFor(step));
        cards << card;
    }
    // Cards whose call is no longer among the steps go now, while m_cards still names the old set.
    for (ToolCallCard* old : m_cards) {
        if (!cards.contains(old))
            delete old;
    }
    m_cards = cards;

    if (!grouped) {
        // The card moves out of the list before the list goes.
        if (!m_cards.isEmpty() && column->indexOf(m_cards.first()) < 0) {
            column->addWidget(m_cards.first());
            m_cards.first()->show();
        }
        delete m_list;
        m_list = nullptr;
        m_listContent = nullptr;
        delete m_header;
        m_header = nullptr;
        return;
    }
    // Built when the steps first reach two and reused by later updates, so the fold and the
    // chevron keep their positions. The list is created with m_expanded and therefore starts out
    // open or closed without a transition.
    if (!m_header) {
        m_header = new Header(this);
        column->insertWidget(0, m_header);
        m_listContent = new QWidget;
        auto* list = new QVBoxLayout(m_listContent);
        list->setContentsMargins(0, 8, 0, 0);
        list->setSpacing(8);
        m_list = new FoldBox(m_listContent, std::chrono::milliseconds(200), Curves::easeOut(), m_expanded);
        column->addWidget(m_list);
        m_header->show();
        m_list->show();
    }
    auto* list = static_cast<QVBoxLayout*>(m_listContent->layout());
    // Puts the cards in step order and moves only those out of place: with a and b laid out and c
    // new, a and b stay and c is inserted at 2. A card that stood alone in the column has index -1
    // here, so it moves into the list.
    for (int i = 0; i < m_cards.size(); ++i) {
        if (list->indexOf(m_cards[i]) != i) {
            list->removeWidget(m_cards[i]);
            list->insertWidget(i, m_cards[i]);
        }
        m_cards[i]->setVisible(true);
    }
    m_list->setOpen(m_expanded);
    m_header->present(stepsGroupStatus(m_steps), stepsLabel(m_steps), m_expanded, true);
}

} // namespace korvella
