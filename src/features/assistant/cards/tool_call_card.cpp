/*
 * Draws one tool call as a rounded card and keeps it in step with the call's state. The
 * constructor and setCall store a ToolCallState and pass control to rebuild, which derives the
 * status, texts and body, gives them to the header and its badge, and replaces the failure section
 * or the foldable result body when needed. Animation controllers hold the changing values: each
 * change asks for a repaint, and the paint methods read the current value. A press on the header
 * comes back through toggleByUser, which flips the same open flag that rebuild reads.
 */
#include "features/assistant/cards/tool_call_card.h"

#include "core/json/json.h"
#include "features/assistant/cards/tool_call_texts.h"
#include "features/assistant/cards/tool_result_body.h"
#include "shared/components/accessibility/accessible_role.h"
#include "shared/components/animation/animation_controller.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/layout/fold_box.h"
#include "shared/components/page_states/loading_spinner.h"
#include "shared/components/preview/entity_result_card_parts.h"
#include "shared/components/search/pressable_control.h"
#include "shared/components/shadow/shadow_painter.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/motion_settings.h"
#include "shared/utils/text_painting.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace korvella {

namespace {

constexpr char32_t kCallFailureGlyph = 0xE238; // error_outline
constexpr char32_t kCallCheckGlyph = 0xE156;   // check
constexpr char32_t kCallChevronGlyph = 0xE246; // expand_more
constexpr char32_t kCallRetryGlyph = 0xE514;   // refresh
constexpr double kCallRadius = 14;
constexpr int kCallInset = 12;
// Added to kCallInset in the layout margins and taken off the rectangle in paintEvent. Both places
// have to use it, or the contents would shift against the drawn frame. Contents start 3 + 12 = 15
// units from the widget's edge.
constexpr int kCallGlowRoom = 3; // around the card, so the running glow shows

// The last control value lies above 1, so the curve runs past its end and settles back. The badge
// mark therefore grows slightly beyond full size before it rests at 1.
const CubicBezierCurve kCallPopCurve{0.175, 0.885, 0.32, 1.275};

// The running state leaves the switch instead of returning, so it takes the neutral tone at the
// end. That tone comes from the theme, which is why a widget has to be passed in.
QColor callBorderColor(ToolCallStatus status, const QWidget* context) {
    switch (status) {
    case ToolCallStatus::failed:
        return withOpacity(ResultCardColors::rust, 0.3);
    case ToolCallStatus::success:
        return withOpacity(ResultCardColors::sage, 0.3);
    case ToolCallStatus::running:
        break;
    }
    return withOpacity(AppColors::of(context).textPrimary, 0.08);
}

TextStyle callTitleStyle() {
    return TextStyle::make(14, 600);
}
TextStyle callLineStyle() {
    return TextStyle::make(12, 400);
}

// The failure text in a tinted box.
class CallFailureBox final : public QWidget {
public:
    explicit CallFailureBox(const QString& text)
        : m_text(new ResultCardText(text, TextStyle::make(12, 400, 0, 1.4), 0, ChipColor(ResultCardColors::rust))) {
        setObjectName(QStringLiteral("toolCallFailure"));
        setAccessibleName(text);
        auto* row = new QHBoxLayout(this);
        // The left margin keeps the text clear of the icon that paintEvent draws: 10 inset, 14
        // icon and 8 gap put the text at 32. Changing the icon's position or size means changing
        // this sum too.
        row->setContentsMargins(10 + 14 + 8, 8, 10, 8);
        // The text widget was made without a parent; adding it to this layout makes the box its
        // owner.
        row->addWidget(m_text);
    }
    QString text() const { return m_text->text(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor red = ResultCardColors::rust;
        p.setPen(QPen(withOpacity(red, 0.2), 1));
        p.setBrush(withOpacity(red, 0.08));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        const double lineHeight = 12 * 1.4;
        // Centres the icon on the first text line rather than on the whole box, so it stays at the
        // top when the text wraps. With a line height of 12 * 1.4 = 16.8, the icon's top is 8 +
        // 1.4 = 9.4. The 8 and the 1.4 repeat the layout margin and the text style from the
        // constructor.
        IconPainter::paint(p, QRectF(10, 8 + (lineHeight - 14) / 2, 14, 14), kCallFailureGlyph, 14,
                           resultCardInk(red, this));
    }

private:
    ResultCardText* m_text;
};

// The small outlined "Ask AI to retry" button.
class CallRetryButton final : public PressableControl {
public:
    explicit CallRetryButton(std::function<void()> action)
        : PressableControl(std::move(action)) {
        setObjectName(QStringLiteral("toolCallRetry"));
        setAccessibleName(label());
        setAccessibleRole(this, QAccessible::Button);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    static QString label() { return QStringLiteral("Ask AI to retry"); }
    QSize sizeHint() const override {
        const QFontMetricsF metrics(style().font());
        // The sum mirrors paintEvent: 10 inset, 14 icon, 6 gap, the label, 12 at the right. The
        // first three give the x of 30 at which the label is drawn. Rounding up keeps a fractional
        // label width from being cut off.
        return {int(std::ceil(10 + 14 + 6 + metrics.horizontalAdvance(label()) + 12)), 32};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        const QColor ink = resultCardInk(ResultCardColors::rust, this);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(withOpacity(ink, keyboardFocus() ? 0.8 : 0.3), keyboardFocus() ? 2 : 1));
        // Pressed takes precedence over hovered: a press fills at 0.12 whether or not the pointer
        // is over the button, and a plain hover fills at 0.06.
        p.setBrush(hovered() || pressed() ? withOpacity(ink, pressed() ? 0.12 : 0.06) : QColor(Qt::transparent));
        p.drawRoundedRect(box, 8, 8);
        const double mid = height() / 2.0;
        IconPainter::paint(p, QRectF(10, mid - 7, 14, 14), kCallRetryGlyph, 14, ink);
        const QFontMetricsF metrics(style().font());
        p.setFont(style().font());
        p.setPen(ink);
        // drawText takes the baseline, not the top of the text, so the ascent is added to the top
        // of a line box centred on the button.
        p.drawText(QPointF(30, mid - metrics.height() / 2 + metrics.ascent()), label());
    }

private:
    static TextStyle style() { return TextStyle::make(11, 500); }
};

// A one-unit line in the primary text colour at 6 %.
class CallSeparator final : public QWidget {
public:
    CallSeparator() {
        setFixedHeight(1);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), withOpacity(AppColors::of(this).textPrimary, 0.06));
    }
};

} // namespace

// ---- texts ----------------------------------------------------------------------------------------------------

std::optional<QString> failureText(const ToolCallState& call) {
    // An explicit error wins over whatever the result says, and is returned even when it is an
    // empty string.
    if (call.error())
        return *call.error();
    if (!toolCallIsFailure(call))
        return std::nullopt;
    // The result is dereferenced without a check, so this relies on toolCallIsFailure reporting a
    // failure without an error only when there is a result.
    const Json& result = *call.result();
    return ToolJson::text(result, "error").value_or(QStringLiteral("Operation failed"));
}

QString toolResultSummary(const ToolCallState& call) {
    const auto failure = toolCallIsFailure(call) ? failureText(call) : std::nullopt;
    // A result that is not a JSON object is passed on as null, which toolResultSummaryOf words as
    // "Done" when there is no failure text.
    const Json* result = call.result() && call.result()->is_object() ? &*call.result() : nullptr;
    return toolResultSummaryOf(result, failure);
}

// ---- the status badge -------------------------------------------------------------------------------------------

class ToolCallCard::StatusBadge final : public QWidget {
public:
    static constexpr int kSize = 36;
    explicit StatusBadge(ToolCallCard* card)
        : m_card(card)
        , m_pop(new AnimationController(this, std::chrono::milliseconds(200), std::nullopt, 1.0))
        , m_ring(new LoadingSpinner(16, 2, ResultCardColors::terracotta, this)) {
        setFixedSize(kSize, kSize);
        // Lets presses on the badge fall through to the header beneath it, so the whole row reacts
        // as one control.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        m_ring->move((kSize - 16) / 2, (kSize - 16) / 2);
        connect(m_pop, &AnimationController::valueChanged, this, [this] { update(); });
    }
    void setStatus(ToolCallStatus status, bool animate) {
        const bool changed = status != m_status;
        m_status = status;
        m_ring->setVisible(status == ToolCallStatus::running);
        // The success and failure marks grow in when they first appear.
        if (changed && status != ToolCallStatus::running) {
            // Restarting from 0 replays the growth even if an earlier one is still running.
            // Without animation the value jumps to the end, since a leftover value would freeze
            // the mark at a partial size.
            if (animate && !reduceMotionOf(this))
                m_pop->forward(0.0);
            else
                m_pop->setValue(1.0);
        }
        setAccessibleName(status == ToolCallStatus::failed    ? QStringLiteral("Failed")
                          : status == ToolCallStatus::success ? QStringLiteral("Done")
                                                              : QStringLiteral("Running"));
        update();
    }
    ToolCallStatus status() const { return m_status; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(0, 0, kSize, kSize);
        if (m_status == ToolCallStatus::running) {
            const double pulse = m_card->pulse();
            // The ring's opacity swings between 0.3 and 0.6 with the pulse; at a pulse of 0.5 it
            // is 0.3 + 0.15 = 0.45.
            p.setPen(QPen(withOpacity(ResultCardColors::terracotta, 0.3 + 0.3 * pulse), 2));
            p.setBrush(withOpacity(AppColors::of(this).textPrimary, 0.04));
            p.drawEllipse(box.adjusted(1, 1, -1, -1));
            return;
        }
        const bool failed = m_status == ToolCallStatus::failed;
        const QColor color = failed ? ResultCardColors::rust : ResultCardColors::sage;
        const double scale = std::max(0.0, kCallPopCurve(m_pop->value()));
        // Moving the origin to the centre, scaling, and moving back makes the mark grow from its
        // middle. Scaling alone would make it grow out of the top left corner.
        p.translate(box.center());
        p.scale(scale, scale);
        p.translate(-box.center());
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(color, failed ? 0.10 : 0.12));
        p.drawEllipse(box);
        IconPainter::paint(p, box, failed ? kCallFailureGlyph : kCallCheckGlyph, 18, resultCardInk(color, this));
    }

private:
    ToolCallCard* m_card;
    AnimationController* m_pop;
    LoadingSpinner* m_ring;
    ToolCallStatus m_status = ToolCallStatus::running;
};

// ---- the header -------------------------------------------------------------------------------------------------

class ToolCallCard::Header final : public PressableControl {
public:
    explicit Header(ToolCallCard* card)
        : PressableControl([card] { card->toggleByUser(); })
        , m_card(card)
        , m_badge(new StatusBadge(card))
        , m_fade(new AnimationController(this, std::chrono::milliseconds(kFadeMs), std::nullopt, 1.0))
        , m_chevron(new AnimationController(this, std::chrono::milliseconds(kFadeMs))) {
        setObjectName(QStringLiteral("toolCallHeader"));
        setAccessibleRole(this, QAccessible::Button);
        // The badge is created without a parent because its constructor takes only the card; this
        // hands it to the header for placement and ownership.
        m_badge->setParent(this);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        connect(m_fade, &AnimationController::valueChanged, this, [this] { update(); });
        connect(m_chevron, &AnimationController::valueChanged, this, [this] { update(); });
    }

    StatusBadge* badge() const { return m_badge; }
    const QString& title() const { return m_title; }
    const QString& line() const { return m_line; }

    void present(const QString& title, const QString& line, bool chevron, bool open, bool animate) {
        m_title = title;
        // The fade restarts only when the line differs, so a rebuild that leaves the text alone
        // causes no flicker. The old line has to be saved before it is overwritten, because
        // paintEvent draws both. On the first call the old line is empty, so the text appears at
        // once.
        if (line != m_line) {
            m_previousLine = m_line;
            m_line = line;
            if (animate && !m_previousLine.isEmpty() && !reduceMotionOf(this))
                m_fade->forward(0.0);
            else
                m_fade->setValue(1.0);
        }
        m_hasChevron = chevron;
        setCursor(chevron ? Qt::PointingHandCursor : Qt::ArrowCursor);
        // Without a body there is nothing to open, so the row also leaves the keyboard tab order.
        setFocusPolicy(chevron ? Qt::StrongFocus : Qt::NoFocus);
        setAccessibleName(m_title + QStringLiteral(", ") + m_line);
        turnChevron(open, animate);
        update();
    }
    void turnChevron(bool open, bool animate) {
        // A hidden header jumps straight to the end position, as nobody would see the turn.
        if (animate && isVisible() && !reduceMotionOf(this))
            m_chevron->animateTo(open ? 1.0 : 0.0);
        else
            m_chevron->setValue(open ? 1.0 : 0.0);
    }
    double chevronTurn() const { return Curves::easeInOut()(m_chevron->value()); }

    QSize sizeHint() const override { return {240, StatusBadge::kSize}; }
    // A minimum width of 0 lets the row shrink in a narrow chat; paintEvent then limits the text
    // room, which cannot go below 0.
    QSize minimumSizeHint() const override { return {0, StatusBadge::kSize}; }

protected:
    bool takesPresses() const override { return m_hasChevron; }
    void resizeEvent(QResizeEvent*) override { m_badge->move(0, (height() - StatusBadge::kSize) / 2); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        const AppColors& colors = AppColors::of(this);
        const double left = StatusBadge::kSize + 12;
        // Keeps 20 for the chevron and 8 for a gap when there is one. In a header 240 wide the
        // texts run from 36 + 12 = 48 to 212, which leaves 164.
        const double right = width() - (m_hasChevron ? 20 + 8 : 0);
        const double titleHeight = QFontMetricsF(callTitleStyle().font()).height();
        const double lineHeight = QFontMetricsF(callLineStyle().font()).height();
        const double top = (height() - titleHeight - 3 - lineHeight) / 2;
        const double room = std::max(0.0, right - left);
        paintOneLine(p, QRectF(left, top, room, titleHeight), callTitleStyle(), m_title, colors.textPrimary);
        const QRectF lineBox(left, top + titleHeight + 3, room, lineHeight);
        const double t = m_fade->value();
        // Cross-fade: the old line is drawn at 1 - t and the new one at t, in the same place. At t
        // = 0.25 the old line shows at 0.75 and the new one at 0.25. Once t reaches 1 the old line
        // is skipped.
        if (t < 1 && !m_previousLine.isEmpty()) {
            p.setOpacity(1 - t);
            paintOneLine(p, lineBox, callLineStyle(), m_previousLine, colors.textSecondary);
        }
        p.setOpacity(t);
        paintOneLine(p, lineBox, callLineStyle(), m_line, colors.textSecondary);
        p.setOpacity(1);
        if (m_hasChevron) {
            p.save();
            // The origin moves to the chevron's centre, 10 from the right edge, so the rotation
            // turns it on the spot. Closed is 0 degrees and open is 180.
            p.translate(width() - 10, height() / 2.0);
            p.rotate(180.0 * chevronTurn());
            IconPainter::paint(p, QRectF(-10, -10, 20, 20), kCallChevronGlyph, 20, colors.textSecondary);
            p.restore();
        }
        if (keyboardFocus()) {
            p.setPen(QPen(accentColor, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
        }
    }

private:
    ToolCallCard* m_card;
    StatusBadge* m_badge;
    AnimationController* m_fade;
    AnimationController* m_chevron;
    QString m_title;
    QString m_line;
    QString m_previousLine;
    bool m_hasChevron = false;
};

// ---- the card ---------------------------------------------------------------------------------------------------

ToolCallCard::ToolCallCard(PreviewContext context, const ToolCallState& call, std::function<void()> retry,
                           QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_call(std::make_unique<ToolCallState>(call))
    , m_retry(std::move(retry))
    , m_pulse(new AnimationController(this, std::chrono::milliseconds(kPulseMs)))
    , m_border(new AnimationController(this, std::chrono::milliseconds(kBorderMs), std::nullopt, 1.0)) {
    setObjectName(QStringLiteral("toolCallCard"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kCallGlowRoom + kCallInset, kCallGlowRoom + kCallInset, kCallGlowRoom + kCallInset,
                               kCallGlowRoom + kCallInset);
    column->setSpacing(0);
    m_header = new Header(this);
    column->addWidget(m_header);
    // The header has to exist before the pulse starts, because this handler uses it on every step.
    connect(m_pulse, &AnimationController::valueChanged, this, [this] {
        // Only the glow and the badge's ring follow the pulse.
        update();
        m_header->badge()->update();
    });
    connect(m_border, &AnimationController::valueChanged, this, [this] { update(); });

    // A call restored complete and successful starts closed.
    if (m_call->isComplete() && toolCallIsSuccess(*m_call))
        m_expanded = false;
    // Both ends start at the present status colour, so the first paint shows no transition.
    // rebuild then finds its target equal to m_borderTo and leaves the border alone.
    m_borderTo = callBorderColor(toolCallStatus(*m_call), this);
    m_borderFrom = m_borderTo;
    if (!m_call->isComplete() && !toolCallIsFailure(*m_call) && !reduceMotionOf(this))
        m_pulse->repeatReverse();
    // With no earlier state, rebuild sets everything directly instead of animating it.
    rebuild(nullptr);
}

ToolCallCard::~ToolCallCard() = default;

QWidget* ToolCallCard::header() const {
    return m_header;
}

bool ToolCallCard::isPulsing() const {
    return m_pulse->isAnimating();
}

double ToolCallCard::pulse() const {
    return Curves::easeInOut()(m_pulse->value());
}

QString ToolCallCard::titleText() const {
    return m_header->title();
}

QString ToolCallCard::lineText() const {
    return m_header->line();
}

void ToolCallCard::setCall(const ToolCallState& call, std::function<void()> retry) {
    // A copy, not a reference: the next assignment overwrites *m_call, and rebuild needs the old
    // result to tell whether the body is out of date.
    const ToolCallState previous = *m_call;
    // Two std::function objects cannot be compared, so only the presence of an action counts. A
    // different action behind the same button needs no rebuild, since the button looks up m_retry
    // when it is pressed.
    const bool retryChanged = bool(retry) != bool(m_retry);
    *m_call = call;
    m_retry = std::move(retry);
    if (call.isComplete() || toolCallIsFailure(call))
        m_pulse->stop();
    // Runs before rebuild, which builds the fold box in the state given by m_expanded. It applies
    // just to the step from unfinished to successful, so later updates of a finished call do not
    // close the card again.
    if (!m_userToggled && !previous.isComplete() && call.isComplete() && toolCallIsSuccess(call))
        m_expanded = false;
    if (previous == call && !retryChanged)
        return;
    rebuild(&previous);
}

void ToolCallCard::toggleByUser() {
    if (!m_hasBody)
        return;
    // From here on setCall leaves m_expanded alone, so the user's choice survives later updates.
    m_userToggled = true;
    m_expanded = !m_expanded;
    m_bodyBox->setOpen(m_expanded);
    m_header->turnChevron(m_expanded, true);
}

// Brings every part of the card in line with m_call. The layout order is header, failure section,
// body: the failure section goes in at index 1 and the body is appended. A null previous state
// means the first build, which does not animate.
void ToolCallCard::rebuild(const ToolCallState* previous) {
    const ToolCallState& call = *m_call;
    const bool failed = toolCallIsFailure(call);
    const ToolCallStatus status = toolCallStatus(call);
    const bool animate = previous != nullptr && isVisible();
    auto* column = static_cast<QVBoxLayout*>(layout());

    // Read before m_hasBody is replaced; the body step below needs to know whether one was already
    // there.
    const bool hadBody = m_hasBody;
    m_hasBody = call.isComplete() && toolCallIsSuccess(call) && call.result() && call.result()->is_object() &&
                hasToolResultBody(*call.result());
    const QString line = call.isComplete() ? toolResultSummary(call) : toolProgressText(call.name());
    m_header->badge()->setStatus(status, animate);
    m_header->present(toolDisplayTitle(call.name()), line, m_hasBody, m_hasBody && m_expanded, animate);

    // Border colour eases towards the new status.
    const QColor target = callBorderColor(status, this);
    if (target != m_borderTo) {
        const double t = Curves::easeOut()(m_border->value());
        // Starts from the colour now on screen, even if the last transition was cut short. At rest
        // t is 1, so this gives the old target; halfway it gives the blend. It has to use the same
        // easing as paintEvent and to run before m_borderTo changes, or the border would jump.
        m_borderFrom = blendColors(m_borderFrom, m_borderTo, t);
        m_borderTo = target;
        if (animate && !reduceMotionOf(this))
            m_border->forward(0.0);
        else
            m_border->setValue(1.0);
    }

    // The failure section, whatever the body's state.
    delete m_failureBox;
    m_failureBox = nullptr;
    m_retryButton = nullptr;
    if (failed) {
        auto* section = new QWidget;
        auto* lines = new QVBoxLayout(section);
        lines->setContentsMargins(0, 10, 0, 0);
        lines->setSpacing(8);
        lines->addWidget(new CallFailureBox(failureText(call).value_or(QStringLiteral("Operation failed"))));
        if (m_retry) {
            m_retryButton = new CallRetryButton([this] {
                if (m_retry)
                    m_retry();
            });
            lines->addWidget(m_retryButton, 0, Qt::AlignLeft);
        }
        m_failureBox = section;
        column->insertWidget(1, section);
        section->show();
    }

    // The body: built once a call has one; a failed call never shows it.
    const bool resultChanged = previous && previous->result() != call.result();
    // Rebuilds the body when it is new or its result differs. In other updates the existing widget
    // stays, which keeps its state, and just the fold follows m_expanded.
    if (m_hasBody && (!hadBody || resultChanged)) {
        delete m_bodyBox;
        auto* content = new QWidget;
        auto* lines = new QVBoxLayout(content);
        lines->setContentsMargins(0, 12, 0, 0);
        lines->setSpacing(12);
        m_separator = new CallSeparator;
        lines->addWidget(m_separator);
        m_body = new ToolResultBody(m_context, *call.result());
        lines->addWidget(m_body);
        m_bodyBox = new FoldBox(content, std::chrono::milliseconds(kFadeMs), Curves::easeOut(), m_expanded);
        column->addWidget(m_bodyBox);
        m_bodyBox->show();
    } else if (!m_hasBody && m_bodyBox) {
        // m_body and m_separator sit inside the box, so their pointers are cleared along with it;
        // body() would otherwise return a dangling pointer.
        delete m_bodyBox;
        m_bodyBox = nullptr;
        m_body = nullptr;
        m_separator = nullptr;
    } else if (m_bodyBox) {
        m_bodyBox->setOpen(m_expanded, animate);
    }
    if (m_bodyBox)
        m_header->turnChevron(m_expanded, animate);
    updateGeometry();
    update();
}

void ToolCallCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    // The extra half unit centres the one-unit outline on whole pixels, which keeps its straight
    // edges crisp.
    const QRectF card = QRectF(rect()).adjusted(kCallGlowRoom + 0.5, kCallGlowRoom + 0.5, -kCallGlowRoom - 0.5,
                                                -kCallGlowRoom - 0.5);
    const bool running = !m_call->isComplete() && !toolCallIsFailure(*m_call);
    if (running) {
        // The glow peaks at 0.15 opacity and vanishes at the low end of the pulse, where the
        // shadow is skipped. It is painted before the card, whose fill then covers the part inside
        // the frame.
        const double glow = 0.15 * pulse();
        if (glow > 0)
            ShadowPainter::paint(p, card, kCallRadius,
                                 {BoxShadow{withOpacity(ResultCardColors::terracotta, glow), {}, 12, 1}});
    }
    const double t = Curves::easeOut()(m_border->value());
    p.setPen(QPen(blendColors(m_borderFrom, m_borderTo, t), 1));
    p.setBrush(colors.surface);
    p.drawRoundedRect(card, kCallRadius, kCallRadius);
}

} // namespace korvella
