/*
 * Runs the two-button rating of a memory, from the tap to the holder's asynchronous callbacks. A
 * tap starts a detached coroutine that disables both buttons, awaits the set or clear callback,
 * enables the buttons again and records a feature event; a negative rating first waits for a
 * reason from a bottom sheet. The selected button changes through setFeedback and not by the tap
 * itself, so the holder has to pass the new rating back. The coroutines are static and hold the
 * control by QPointer, because it may be destroyed while they wait.
 */
#include "features/memories/memory_feedback_control.h"

#include "core/async/detached.h"
#include "data/models/enum_traits.h"
#include "features/memories/memory_card_elements.h"
#include "features/memories/memory_card_texts.h"
#include "shared/components/accessibility/accessible_role.h"
#include "shared/components/frames/sheet_frame.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/feature_events.h"
#include "shared/utils/motion_settings.h"
#include "shared/utils/text_painting.h"

#include <QAccessible>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <qcoro/qcorosignal.h>

namespace korvella {

namespace {

constexpr char32_t kHelpfulSelectedGlyph = 0xF0232;    // thumb_up
constexpr char32_t kHelpfulGlyph = 0xF440;             // thumb_up_off_alt
constexpr char32_t kNotHelpfulSelectedGlyph = 0xF022F; // thumb_down
constexpr char32_t kNotHelpfulGlyph = 0xF43D;          // thumb_down_off_alt

const QString kFeedbackControlTag = QStringLiteral("[MemoryFeedbackControl]");

QString reasonWireName(MemoryFeedbackReason reason) {
    // The length is passed explicitly, so the wire text need not end in a null character.
    return QString::fromLatin1(toWire(reason).data(), qsizetype(toWire(reason).size()));
}

// The reverse of reasonWireName, found by comparing the wire name of each offered reason. An
// unknown or empty name gives nullopt, which runNegative treats like a dismissed sheet.
std::optional<MemoryFeedbackReason> reasonFromWireName(const QString& name) {
    for (MemoryFeedbackReason reason : memoryFeedbackReasonsInOrder())
        if (reasonWireName(reason) == name)
            return reason;
    return std::nullopt;
}

// One full-width row of the reason sheet.
class FeedbackReasonRow : public PressableControl {
public:
    FeedbackReasonRow(QString label, std::function<void()> onPressed, QWidget* parent = nullptr)
        : PressableControl(std::move(onPressed), parent)
        , m_label(std::move(label)) {
        // The label is painted rather than held by a child widget, so assistive technology needs
        // it as the accessible name.
        setAccessibleName(m_label);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    const QString& label() const { return m_label; }
    QSize sizeHint() const override { return {200, 48}; }
    QSize minimumSizeHint() const override { return {44, 44}; }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppColors& colors = AppColors::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (hovered() || pressed() || keyboardFocus()) {
            p.setPen(Qt::NoPen);
            // Pressed takes precedence over hover and focus, with twice their opacity.
            p.setBrush(withOpacity(colors.textPrimary, pressed() ? 0.08 : 0.04));
            p.drawRoundedRect(QRectF(rect()), 8, 8);
        }
        // The inset of 12 on each side matches the margins of the sheet's title row; change both
        // together.
        paintOneLine(p, QRectF(rect()).adjusted(12, 0, -12, 0), TextStyle::make(15, 400), m_label, colors.textPrimary);
    }

private:
    QString m_label;
};

} // namespace

// ---- FeedbackToggleButton ----------------------------------------------------------------------------------

FeedbackToggleButton::FeedbackToggleButton(Look look, std::function<void()> action, QWidget* parent)
    : PressableControl(std::move(action), parent)
    , m_look(std::move(look)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // setSelected returns early for the initial unselected state, so the first name and checked
    // state have to be set here.
    updateAccessibility();
}

void FeedbackToggleButton::setSelected(bool selected) {
    if (selected == m_selected)
        return;
    m_selected = selected;
    updateAccessibility();
    update();
}

// Both values derive from m_selected, so this has to run after the member has changed.
void FeedbackToggleButton::updateAccessibility() {
    setAccessibleName(spokenLabel());
    setAccessibleChecked(this, m_selected);
}

void FeedbackToggleButton::changeEvent(QEvent* event) {
    PressableControl::changeEvent(event);
    // setBusy toggles the enabled state during an action, and the cursor and dimmed glyph have to
    // follow it.
    if (event->type() == QEvent::EnabledChange) {
        setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
}

void FeedbackToggleButton::paintEvent(QPaintEvent*) {
    const AppColors& colors = AppColors::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The highlight keeps its size of 44 and stays centred if the widget is larger: in a 60 by 50
    // widget it starts at (8, 3).
    const QRectF box(QRectF(rect()).center() - QPointF(22, 22), QSizeF(44, 44));
    // The selected fill does not depend on the enabled state, so the current rating stays visible
    // while an action runs. The hover and focus fill needs an enabled button.
    if (m_selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(colors.textPrimary, 0.06));
        p.drawRoundedRect(box, 8, 8);
    } else if (isEnabled() && (hovered() || keyboardFocus())) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(colors.textPrimary, 0.03));
        p.drawRoundedRect(box, 8, 8);
    }
    QColor ink = m_selected ? colors.textPrimary : colors.textTertiary;
    if (!isEnabled())
        ink = withOpacity(ink, 0.5);
    IconPainter::paint(p, box, shownIcon(), 16, ink);
}

// ---- FeedbackReasonSheet -----------------------------------------------------------------------------------

FeedbackReasonSheet::FeedbackReasonSheet(std::function<void(MemoryFeedbackReason)> onChosen, QWidget* parent)
    : QWidget(parent)
    , m_onChosen(std::move(onChosen)) {
    setObjectName(QStringLiteral("feedbackReasonSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* title = new MemoryCardText(QStringLiteral("What wasn't right about this reflection?"),
                                     TextStyle::make(16, 600), 0, &AppColors::textPrimary);
    title->setAccessibleName(title->text());
    // The title starts where the rows' texts do.
    auto* titleRow = new QHBoxLayout();
    titleRow->setContentsMargins(12, 0, 12, 0);
    titleRow->addWidget(title);
    column->addLayout(titleRow);
    column->addSpacing(12);
    // Capturing this is sound because the layout makes the rows children of the sheet, so they are
    // destroyed with it.
    for (MemoryFeedbackReason reason : memoryFeedbackReasonsInOrder())
        column->addWidget(new FeedbackReasonRow(memoryFeedbackReasonLabel(reason), [this, reason] { choose(reason); }));
}

QStringList FeedbackReasonSheet::labels() const {
    QStringList out;
    for (MemoryFeedbackReason reason : memoryFeedbackReasonsInOrder())
        out << memoryFeedbackReasonLabel(reason);
    return out;
}

// Shared by the rows and outside callers. It only reports the reason; closing the overlay is up to
// the callback.
void FeedbackReasonSheet::choose(MemoryFeedbackReason reason) {
    selectionFeedback();
    if (m_onChosen)
        m_onChosen(reason);
}

Overlay* showFeedbackReasonSheet(QWidget* context) {
    if (!context)
        return nullptr;
    // The sheet's callback needs the overlay, which does not exist until the sheet has been built.
    // The shared holder starts empty and is filled once the overlay is returned; its QPointer
    // becomes null again when the overlay is destroyed.
    auto overlayRef = std::make_shared<QPointer<Overlay>>();
    auto* sheet = new FeedbackReasonSheet([overlayRef](MemoryFeedbackReason reason) {
        // A choice made after the overlay has closed or gone is ignored, so it cannot close it
        // with a second result.
        if (*overlayRef && (*overlayRef)->isOpen())
            (*overlayRef)->close(reasonWireName(reason));
    });
    Overlay* overlay = showAppBottomSheet(context, new SheetFrame(sheet));
    *overlayRef = overlay;
    return overlay;
}

// ---- MemoryFeedbackControl ---------------------------------------------------------------------------------

MemoryFeedbackControl::MemoryFeedbackControl(std::optional<MemoryFeedback> feedback, SetFeedback onSet,
                                             ClearFeedback onClear, QWidget* parent)
    : QWidget(parent)
    , m_feedback(std::move(feedback))
    , m_onSet(std::move(onSet))
    , m_onClear(std::move(onClear))
    , m_helpful(new FeedbackToggleButton({kHelpfulSelectedGlyph, kHelpfulGlyph,
                                          QStringLiteral("Helpful — tap to remove this rating"),
                                          QStringLiteral("Mark this reflection as helpful")},
                                         [this] { onHelpful(); }))
    , m_notHelpful(new FeedbackToggleButton({kNotHelpfulSelectedGlyph, kNotHelpfulGlyph,
                                             QStringLiteral("Not helpful — tap to remove this rating"),
                                             QStringLiteral("Mark this reflection as not helpful")},
                                            [this] { onNotHelpful(); })) {
    setObjectName(QStringLiteral("memoryFeedbackControl"));
    m_helpful->setObjectName(QStringLiteral("memoryHelpfulButton"));
    m_notHelpful->setObjectName(QStringLiteral("memoryNotHelpfulButton"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    row->addWidget(m_helpful);
    row->addWidget(m_notHelpful);
    row->addStretch(1);
    // The buttons start unselected, so the initial rating is applied here. The argument is a copy,
    // which makes passing the control's own member harmless.
    setFeedback(m_feedback);
}

// At most one button ends up selected, since both are compared with the same value. Without a
// rating, current() is empty and equals neither, so both are cleared.
void MemoryFeedbackControl::setFeedback(std::optional<MemoryFeedback> feedback) {
    m_feedback = std::move(feedback);
    m_helpful->setSelected(current() == MemoryFeedbackValue::positive);
    m_notHelpful->setSelected(current() == MemoryFeedbackValue::negative);
}

std::optional<MemoryFeedbackValue> MemoryFeedbackControl::current() const {
    if (!m_feedback)
        return std::nullopt;
    return m_feedback->value();
}

void MemoryFeedbackControl::setBusy(bool busy) {
    // The flag stops the tap handlers from starting a second run, while the disabled state blocks
    // taps and dims the buttons.
    m_busy = busy;
    m_helpful->setEnabled(!busy);
    m_notHelpful->setEnabled(!busy);
}

void MemoryFeedbackControl::onHelpful() {
    selectionFeedback();
    // The rating is read at the moment of the tap and handed on, and it decides between setting
    // and clearing.
    const bool wasPositive = current() == MemoryFeedbackValue::positive;
    if (m_busy)
        return;
    detach(runHelpful(QPointer<MemoryFeedbackControl>(this), wasPositive), kFeedbackControlTag);
}

void MemoryFeedbackControl::onNotHelpful() {
    selectionFeedback();
    if (m_busy)
        return;
    // Tapping the selected button clears the rating without opening the reason sheet.
    if (current() == MemoryFeedbackValue::negative)
        detach(runClear(QPointer<MemoryFeedbackControl>(this)), kFeedbackControlTag);
    else
        detach(runNegative(QPointer<MemoryFeedbackControl>(this)), kFeedbackControlTag);
}

QCoro::Task<> MemoryFeedbackControl::runHelpful(QPointer<MemoryFeedbackControl> self, bool wasPositive) {
    if (wasPositive) {
        // runClear handles the busy state and its own event, so nothing else may run here
        // afterwards.
        co_await runClear(self);
        co_return;
    }
    // A QCoro task runs at once up to its first suspension, so the control still exists here and
    // needs no check. After a co_await it does.
    self->setBusy(true);
    // The callback is copied into the coroutine's frame. If the control were destroyed during the
    // wait, its member would go too, along with any captures the running callback still uses.
    const SetFeedback onSet = self->m_onSet;
    try {
        if (onSet)
            co_await onSet(MemoryFeedbackValue::positive, std::nullopt);
    } catch (...) {
        // The buttons are enabled again before the exception is passed on; otherwise one failed
        // call would leave the control disabled. The event below is then skipped.
        if (self)
            self->setBusy(false);
        throw;
    }
    if (self)
        self->setBusy(false);
    // Sent once the callback has finished without an exception, even if the control is gone by
    // then.
    trackFeatureEvent(QStringLiteral("memory_feedback_given"), {{QStringLiteral("value"), QStringLiteral("positive")}});
}

// Used by both buttons, directly for a negative rating and through runHelpful for a positive one.
// It follows the same order: disable, copy the callback, await it, enable, record.
QCoro::Task<> MemoryFeedbackControl::runClear(QPointer<MemoryFeedbackControl> self) {
    self->setBusy(true);
    const ClearFeedback onClear = self->m_onClear;
    try {
        if (onClear)
            co_await onClear();
    } catch (...) {
        if (self)
            self->setBusy(false);
        throw;
    }
    if (self)
        self->setBusy(false);
    trackFeatureEvent(QStringLiteral("memory_feedback_cleared"));
}

QCoro::Task<> MemoryFeedbackControl::runNegative(QPointer<MemoryFeedbackControl> self) {
    // Set before the sheet opens, so the buttons stay disabled while the user picks a reason as
    // well as during the callback.
    self->setBusy(true);
    QPointer<Overlay> sheet = showFeedbackReasonSheet(self);
    self->m_reasonSheet = sheet;
    std::optional<MemoryFeedbackReason> reason;
    // Waiting on a sheet that has already finished would never resume, as its signal would not
    // come again. With no sheet at all, the reason stays empty and the run ends below.
    if (sheet && sheet->isOpen()) {
        const auto [result, dismissed] = co_await qCoro(sheet.data(), &Overlay::finished);
        // The result carries the wire name given to close(), which is turned back into the enum
        // value here.
        if (!dismissed)
            reason = reasonFromWireName(result.toString());
    }
    // The control may have been destroyed while the sheet was open; no rating is sent then.
    if (!self)
        co_return;
    self->m_reasonSheet = nullptr;
    // Without a reason nothing is sent and no event is recorded, so the earlier rating stays as it
    // was.
    if (!reason) {
        self->setBusy(false);
        co_return;
    }
    const SetFeedback onSet = self->m_onSet;
    try {
        if (onSet)
            co_await onSet(MemoryFeedbackValue::negative, reason);
    } catch (...) {
        if (self)
            self->setBusy(false);
        throw;
    }
    if (self)
        self->setBusy(false);
    // The reason can be dereferenced because an empty one has returned above.
    trackFeatureEvent(QStringLiteral("memory_feedback_given"), {{QStringLiteral("value"), QStringLiteral("negative")},
                                                                {QStringLiteral("reason"), reasonWireName(*reason)}});
}

} // namespace korvella
