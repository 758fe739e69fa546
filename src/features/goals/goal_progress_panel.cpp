/*
 * Draws a goal's progress card and runs the dialog that records a new value. The panel keeps its
 * own copy of the goal; from it refresh() derives one fraction and one colour and hands them to
 * the headline, bar, percentage and button. A tap on the button starts a detached coroutine that
 * opens the dialog, waits for its overlay to finish, parses the typed value and sends it through
 * the goal mutations. That coroutine does not touch the panel's goal: a recorded value reaches the
 * card when its owner calls setGoal(). Widgets can disappear during a wait, so the coroutine looks
 * at the card again after each one.
 */
#include "features/goals/goal_progress_panel.h"

#include "core/async/cancelled_error.h"
#include "core/async/detached.h"
#include "core/state/provider_container.h"
#include "core/time/device_timezone.h"
#include "features/goals/goal_mutations.h"
#include "features/goals/goal_providers.h"
#include "features/quick_add/quick_add_modal_parts.h"
#include "shared/components/accessibility/accessible_role.h"
#include "shared/components/accessibility/focus_ring.h"
#include "shared/components/animation/animation_controller.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/menus/dialog_text_button.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/overlay/toast_channel.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/motion_settings.h"

#include <QCoroSignal>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace korvella {

namespace {

const QString kProgressPanelTag = QStringLiteral("[GoalProgressPanel]");
constexpr char32_t kPlusGlyph = 0xE047;
constexpr int kDialogPadding = 24;

TextStyle headlineFigureStyle() {
    return TextStyle::make(28, 700);
}
TextStyle headlineSuffixStyle() {
    return TextStyle::make(16, 600);
}
TextStyle headlineSecondaryStyle() {
    return TextStyle::make(14, 400);
}
TextStyle headlinePlainStyle() {
    return TextStyle::make(16, 400);
}
TextStyle updateButtonStyle() {
    return TextStyle::make(11, 600);
}

// Decides whether the panel offers its update button. The match is exact and case-sensitive, so a
// kind that is not one of these three hides the button.
bool goalKindTakesProgress(const QString& kind) {
    return kind == QLatin1String("currency") || kind == QLatin1String("numeric") || kind == QLatin1String("percentage");
}

// The progress bar: the fraction filled in the progress colour on a faint track.
class GoalProgressBar : public QWidget {
public:
    explicit GoalProgressBar(QWidget* parent)
        : QWidget(parent) {
        setFixedHeight(8);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // The fraction is kept as given, even outside 0 to 1; paintEvent() limits it when it draws.
    void set(double fraction, QColor color) {
        m_fraction = fraction;
        m_color = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(AppColors::of(this).textTertiary, 0.12));
        const QRectF track(rect());
        p.drawRoundedRect(track, 4, 4);
        // A goal past its target fills the track and no more: 1.3 on a 200 pixel track gives 200.
        // A zero or negative fraction leaves the bare track.
        const double filled = std::clamp(m_fraction, 0.0, 1.0) * track.width();
        if (filled <= 0)
            return;
        // The fill is at least 8 wide because its two corners of radius 4 need that much to stay
        // round. On a 200 pixel track a fraction of 0.01 gives 2, which is drawn as 8.
        p.setBrush(m_color);
        p.drawRoundedRect(QRectF(track.left(), track.top(), std::max(filled, 8.0), track.height()), 4, 4);
    }

private:
    double m_fraction = 0;
    QColor m_color;
};

} // namespace

// ---- GoalProgressHeadlineView ----------------------------------------------------------------------------

GoalProgressHeadlineView::GoalProgressHeadlineView(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("goalProgressHeadline"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The texts are painted rather than held in labels, so the accessible name has to be put together
// here from the same parts. The size hint depends on them too, hence updateGeometry() as well as a
// repaint.
void GoalProgressHeadlineView::setHeadline(GoalProgressHeadline headline) {
    m_headline = std::move(headline);
    QString name = m_headline.figure + m_headline.figureSuffix;
    if (!m_headline.secondary.isEmpty())
        name += QLatin1Char(' ') + m_headline.secondary;
    setAccessibleName(name);
    updateGeometry();
    update();
}

// Adds up the same advances paintEvent() walks through, with the gap of 6 before the second text;
// a change to a font or gap there belongs here too. Widths of 50, 10 and 40.2 make 106.2, which
// rounds up to 107 and becomes 109 with the spare 2 pixels. The height comes from the figure, the
// largest of the three fonts.
QSize GoalProgressHeadlineView::sizeHint() const {
    const QFontMetricsF figure(headlineFigureStyle().font());
    const QFontMetricsF secondary(headlineSecondaryStyle().font());
    const double width = figure.horizontalAdvance(m_headline.figure) +
                         QFontMetricsF(headlineSuffixStyle().font()).horizontalAdvance(m_headline.figureSuffix) + 6 +
                         secondary.horizontalAdvance(m_headline.secondary);
    return {int(std::ceil(width)) + 2, int(std::ceil(figure.height()))};
}

// A minimum width of zero lets a layout squeeze the headline below its text width. paintEvent()
// then shortens the second text, or the whole line of a plain headline.
QSize GoalProgressHeadlineView::minimumSizeHint() const {
    return {0, sizeHint().height()};
}

void GoalProgressHeadlineView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const AppColors& colors = AppColors::of(this);
    // A plain headline is a single text in the ordinary text colour. Its suffix, second text and
    // own colours are not drawn.
    if (m_headline.plain) {
        const QFont font = headlinePlainStyle().font();
        p.setFont(font);
        p.setPen(colors.textPrimary);
        p.drawText(QRectF(rect()), Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetricsF(font).elidedText(m_headline.figure, Qt::ElideRight, width()));
        return;
    }
    const QFont figureFont = headlineFigureStyle().font();
    const QFontMetricsF figure(figureFont);
    // Centres the figure's line box, then goes down by its ascent. At a height of 40 with a font
    // height of 34 and an ascent of 27 the baseline is 3 + 27 = 30. All three texts use it, so
    // their different sizes stand on one line.
    const double baseline = (height() - figure.height()) / 2 + figure.ascent();
    double x = 0;
    p.setFont(figureFont);
    p.setPen(m_headline.figureColor);
    p.drawText(QPointF(x, baseline), m_headline.figure);
    x += figure.horizontalAdvance(m_headline.figure);
    if (!m_headline.figureSuffix.isEmpty()) {
        const QFont suffixFont = headlineSuffixStyle().font();
        p.setFont(suffixFont);
        p.setPen(withOpacity(m_headline.figureColor, 0.7));
        p.drawText(QPointF(x, baseline), m_headline.figureSuffix);
        x += QFontMetricsF(suffixFont).horizontalAdvance(m_headline.figureSuffix);
    }
    if (m_headline.secondary.isEmpty())
        return;
    x += 6;
    const QFont secondaryFont = headlineSecondaryStyle().font();
    p.setFont(secondaryFont);
    p.setPen(m_headline.secondaryColor.value_or(colors.textSecondary));
    // The second text gets what is left of the width. The lower limit of zero covers a figure
    // wider than the widget: with a width of 100 and x at 120 the room would otherwise be -20.
    p.drawText(
        QPointF(x, baseline),
        QFontMetricsF(secondaryFont).elidedText(m_headline.secondary, Qt::ElideRight, std::max(0.0, width() - x)));
}

// ---- GoalProgressUpdateButton ----------------------------------------------------------------------------

GoalProgressUpdateButton::GoalProgressUpdateButton(QColor color, std::function<void()> onTap, QWidget* parent)
    : PressableControl(std::move(onTap), parent)
    , m_from(color)
    , m_to(color)
    , m_fade(new AnimationController(this, std::chrono::milliseconds(200), std::nullopt, 1.0)) {
    setObjectName(QStringLiteral("goalProgressUpdate"));
    setAccessibleName(QStringLiteral("Update progress"));
    setAccessibleRole(this, QAccessible::Button);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // color() depends on the animation's value, so each change of that value needs a repaint for
    // the fade to be seen.
    connect(m_fade, &AnimationController::valueChanged, this, [this] { update(); });
}

// Gives the colour as it stands now, between m_from at 0 and m_to at 1. During a fade this differs
// from the colour last passed to setColor().
QColor GoalProgressUpdateButton::color() const {
    return blendColors(m_from, m_to, m_fade->value());
}

// Compares with the colour being faded to, not the one on screen. The panel passes its colour on
// each refresh, and a repeated one must not restart a running fade.
void GoalProgressUpdateButton::setColor(QColor color) {
    if (color == m_to)
        return;
    // The panel creates the button with an invalid QColor(), which leaves nothing to fade from.
    if (!m_to.isValid()) {
        // The first colour shows at once; later ones fade.
        m_from = m_to = color;
        m_fade->setValue(1);
        update();
        return;
    }
    // Starts from the colour on screen, so a change in the middle of a fade carries on without a
    // jump. This has to come before m_to is overwritten, because color() blends from both ends.
    m_from = this->color();
    m_to = color;
    // With reduced motion the animation goes straight to its end value and the new colour shows at
    // once.
    if (reduceMotionOf(this))
        m_fade->setValue(1);
    else
        m_fade->forward(0);
    update();
}

// Left padding 10, icon 14, gap 4, the text and right padding 10. paintEvent() relies on the same
// figures: its icon starts at 10 and its text at 10 + 14 + 4 = 28.
QSize GoalProgressUpdateButton::sizeHint() const {
    const double text = QFontMetricsF(updateButtonStyle().font()).horizontalAdvance(QStringLiteral("Update"));
    return {int(std::ceil(10 + 14 + 4 + text + 10)), 28};
}

void GoalProgressUpdateButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = color();
    const QRectF box(rect());
    p.setPen(Qt::NoPen);
    // Pressed is tested before hovered, since a pointer holding the button down is normally over
    // it as well.
    p.setBrush(withOpacity(c, pressed() ? 0.18 : hovered() ? 0.14 : 0.1));
    p.drawRoundedRect(box, 6, 6);
    IconPainter::paint(p, QRectF(10, 0, 14, height()), kPlusGlyph, 14, c);
    p.setFont(updateButtonStyle().font());
    p.setPen(c);
    p.drawText(QRectF(28, 0, width() - 28, height()), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Update"));
    if (keyboardFocus())
        paintFocusRing(p, box, 6);
}

// ---- GoalProgressPanel -----------------------------------------------------------------------------------

GoalProgressPanel::GoalProgressPanel(ProviderContainer& container, Goal goal, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_goal(std::move(goal)) {
    setObjectName(QStringLiteral("goalProgressPanel"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 14);
    column->setSpacing(0);
    m_headline = new GoalProgressHeadlineView(this);
    column->addWidget(m_headline);
    column->addSpacing(12);
    auto* bar = new GoalProgressBar(this);
    m_bar = bar;
    column->addWidget(bar);
    column->addSpacing(8);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    m_percent = new QLabel(this);
    m_percent->setObjectName(QStringLiteral("goalProgressPercent"));
    m_percent->setFont(TextStyle::make(11, 400).font());
    QPalette palette = m_percent->palette();
    palette.setColor(QPalette::WindowText, AppColors::of(this).textSecondary);
    m_percent->setPalette(palette);
    row->addWidget(m_percent, 0, Qt::AlignVCenter);
    row->addStretch(1);
    // The goal is copied into the coroutine at the tap, so an open dialog keeps the goal it
    // started with even if setGoal() runs meanwhile. The button begins without a valid colour and
    // gets its first from refresh().
    m_update = new GoalProgressUpdateButton(
        QColor(), [this] { detach(updateGoalProgressFromDialog(m_container, this, m_goal), kProgressPanelTag); }, this);
    row->addWidget(m_update, 0, Qt::AlignVCenter);
    column->addLayout(row);
    // Has to come last, as refresh() writes to all four child widgets.
    refresh();
}

void GoalProgressPanel::setGoal(const Goal& goal) {
    m_goal = goal;
    refresh();
}

QString GoalProgressPanel::percentText() const {
    return m_percent->text();
}

// Runs from the constructor and setGoal(). A fraction that depends on the clock therefore stays as
// computed until the next setGoal().
void GoalProgressPanel::refresh() {
    const Clock& clock = *m_container.read(goalClockProvider);
    const TimezoneService& zone = *m_container.read(timezoneServiceProvider);
    m_fraction = progressFraction(m_goal, clock, zone);
    m_color = goalProgressColor(m_fraction);
    m_headline->setHeadline(goalProgressHeadline(m_goal, clock, zone));
    // m_bar is declared as a plain QWidget because the bar's class is local to this source file.
    // The constructor puts a GoalProgressBar there, which is what the cast relies on.
    static_cast<GoalProgressBar*>(m_bar)->set(m_fraction, m_color);
    m_percent->setText(progressPercentText(m_fraction));
    const bool updatable = goalKindTakesProgress(m_goal.goalType());
    m_update->setColor(m_color);
    m_update->setVisible(updatable);
    update();
}

void GoalProgressPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    p.setBrush(colors.surface);
    p.setPen(QPen(colors.border, 1));
    // A pen 1 pixel wide straddles its path, so the path moves in by half a pixel to keep the
    // border inside the widget. At a width of 100 it runs from 0.5 to 99.5 and the stroke covers 0
    // to 100.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

// ---- UpdateGoalProgressDialog ----------------------------------------------------------------------------

UpdateGoalProgressDialog::UpdateGoalProgressDialog(const Goal& goal,
                                                   std::function<void(std::optional<GoalProgressAnswer>)> answer,
                                                   QWidget* parent)
    : QWidget(parent)
    , m_answer(std::move(answer))
    , m_value(new QLineEdit(this))
    , m_note(new QLineEdit(this)) {
    setObjectName(QStringLiteral("updateGoalProgressDialog"));
    setAccessibleName(QStringLiteral("Update progress"));
    const AppColors& colors = AppColors::of(this);
    auto* column = new QVBoxLayout(this);
    // The extra 36 at the top is room for the title, which paintEvent() draws from 20 to 48; the
    // first caption starts at 60.
    column->setContentsMargins(kDialogPadding, kDialogPadding + 36, kDialogPadding, 16);
    column->setSpacing(0);

    const auto caption = [this, &colors](const QString& text) {
        auto* label = new QLabel(text, this);
        label->setFont(TextStyle::make(12, 500).font());
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, colors.textSecondary);
        label->setPalette(palette);
        return label;
    };
    column->addWidget(caption(QStringLiteral("New value")));
    column->addSpacing(4);
    m_value->setObjectName(QStringLiteral("goalProgressValue"));
    m_value->setAccessibleName(QStringLiteral("New value"));
    // This only suggests a keyboard to the input method. Other text can still be typed or pasted,
    // and readGoalProgressValue() deals with it after the dialog closes.
    m_value->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_value->setText(progressValueFieldText(goal.currentValue()));
    m_value->setMinimumHeight(36);
    // The unit is a child of the field itself, and the layout inside the field pushes it to the
    // right edge. It is not part of the field's text, so the answer never contains it.
    m_suffix = new QLabel(goal.unit().value_or(QString()), m_value);
    m_suffix->setFont(TextStyle::make(14, 400).font());
    QPalette suffixPalette = m_suffix->palette();
    suffixPalette.setColor(QPalette::WindowText, colors.textSecondary);
    m_suffix->setPalette(suffixPalette);
    auto* inside = new QHBoxLayout(m_value);
    inside->setContentsMargins(0, 0, 10, 0);
    inside->addStretch(1);
    inside->addWidget(m_suffix);
    m_suffix->setVisible(!m_suffix->text().isEmpty());
    // Keeps typed text from running under the unit. The 12 is the unit's right margin of 10 plus a
    // gap of 2, so a unit 20 wide reserves 32.
    if (!m_suffix->text().isEmpty())
        m_value->setTextMargins(0, 0, m_suffix->sizeHint().width() + 12, 0);
    column->addWidget(m_value);
    column->addSpacing(12);
    column->addWidget(caption(QStringLiteral("Note (optional)")));
    column->addSpacing(4);
    m_note->setObjectName(QStringLiteral("goalProgressNote"));
    m_note->setAccessibleName(QStringLiteral("Note (optional)"));
    m_note->setMinimumHeight(36);
    column->addWidget(m_note);
    column->addSpacing(20);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(8);
    buttons->addStretch(1);
    m_cancel = new DialogTextButton(
        QStringLiteral("Cancel"), std::nullopt,
        [this] {
            // Calling an empty std::function throws, so a dialog built without a callback ignores
            // its buttons.
            if (m_answer)
                m_answer(std::nullopt);
        },
        this);
    // Shared by the filled button and the Return key in both fields, so each way of confirming
    // sends the same answer.
    const auto confirm = [this] {
        if (m_answer)
            m_answer(GoalProgressAnswer{m_value->text(), m_note->text()});
    };
    m_confirm = new QuickAddSubmitButton(confirm, this);
    m_confirm->setObjectName(QStringLiteral("goalProgressConfirm"));
    m_confirm->setLabel(QStringLiteral("Update"));
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_confirm);
    column->addLayout(buttons);
    // Enter in either field confirms, as the filled button would.
    for (QLineEdit* field : {m_value, m_note})
        connect(field, &QLineEdit::returnPressed, this, confirm);
    // Giving focus to the dialog as a whole lands in the value field.
    setFocusProxy(m_value);
}

QString UpdateGoalProgressDialog::suffix() const {
    return m_suffix->text();
}

// The width is fixed; the height follows the layout, whose top margin already includes the title.
QSize UpdateGoalProgressDialog::sizeHint() const {
    return {360, layout()->sizeHint().height()};
}

void UpdateGoalProgressDialog::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show moves the focus. Hiding and showing the dialog again leaves it where the
    // user had it.
    if (m_focused)
        return;
    m_focused = true;
    QPointer<QLineEdit> value = m_value;
    // A zero timer puts the focus change off until control is back in the event loop, after this
    // show event. With the dialog as context, the call is dropped if the dialog is destroyed
    // first.
    QTimer::singleShot(0, this, [value] {
        if (value)
            value->setFocus(Qt::OtherFocusReason);
    });
}

void UpdateGoalProgressDialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(AppColors::of(this).textPrimary);
    p.setFont(TextStyle::make(18, 700).font());
    p.drawText(QRect(kDialogPadding, kDialogPadding - 4, width() - 2 * kDialogPadding, 28),
               Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Update progress"));
}

std::optional<double> readGoalProgressValue(const QString& text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    // "inf" and "nan" read as numbers, but no value a goal can hold.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// The goal is taken by value so that it lives in the coroutine's own frame across the waits. The
// container is held by plain pointer and must outlive the coroutine, which still uses it at the
// end.
QCoro::Task<> updateGoalProgressFromDialog(ProviderContainer& containerRef, QWidget* cardWidget, Goal goal) {
    QPointer<QWidget> card = cardWidget;
    ProviderContainer* container = &containerRef;
    OverlayHost* host = card ? OverlayHost::of(card) : nullptr;
    if (!host)
        co_return;
    // The dialog's callback is made before its overlay exists, so it gets a shared slot that is
    // filled once showDialog() returns. Shared ownership keeps both slots valid for whichever of
    // callback and coroutine lasts longer.
    auto overlay = std::make_shared<QPointer<Overlay>>();
    auto answer = std::make_shared<std::optional<GoalProgressAnswer>>();
    auto* dialog = new UpdateGoalProgressDialog(goal, [overlay, answer](std::optional<GoalProgressAnswer> given) {
        *answer = std::move(given);
        // The answer is stored before the close, because closing finishes the overlay and the
        // waiting coroutine then reads it.
        if (*overlay && (*overlay)->isOpen())
            (*overlay)->close();
    });
    QPointer<Overlay> shown = host->showDialog(dialog);
    *overlay = shown;
    if (!shown)
        co_return;
    // An overlay that has already closed will not emit finished again, and waiting for it would
    // never end.
    if (shown->isOpen())
        co_await qCoro(shown.data(), &Overlay::finished);
    // The answer is empty after "Cancel" and also when the overlay closed without either button.
    if (!card || !*answer)
        co_return;
    const std::optional<double> value = readGoalProgressValue((*answer)->value);
    // Text that is not a usable number ends here without a message, before any feedback or
    // request.
    if (!value)
        co_return;
    lightImpactFeedback();
    std::optional<QString> note;
    // An empty note is sent as none; one made of spaces goes out as typed.
    if (!(*answer)->note.isEmpty())
        note = (*answer)->note;
    // The shared pointer keeps the mutations object alive until the request has finished, even if
    // the provider lets go of it during the wait.
    auto mutations =
        std::static_pointer_cast<GoalMutations>(container->read(goalMutationsProvider.notifier()).shared_from_this());
    const QString goalId = goal.id();
    GoalProgressRequest request(GoalProgressRequest::Fields{.value = *value, .note = note});
    std::optional<Goal> updated;
    std::exception_ptr failure;
    // A cancellation leaves the coroutine with no toast. Any other exception is kept for later, so
    // that the card is checked before an error is shown over it.
    try {
        auto recording = mutations->updateProgress(goalId, std::move(request));
        updated = co_await recording;
    } catch (const CancelledError&) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    // Without the card there is neither a toast nor a reload of the log, whatever the outcome of
    // the request.
    if (!card)
        co_return;
    if (failure) {
        // The mutations put the goal back; the user learns the value did not stick.
        showMutationErrorToast(card, failure);
        co_return;
    }
    // None: the goal was not in the list and nothing was sent, so nothing was recorded.
    if (!updated)
        co_return;
    container->invalidate(goalProgressHistoryProvider(goalId));
    showToast(*container, QStringLiteral("Progress updated"));
}

} // namespace korvella
