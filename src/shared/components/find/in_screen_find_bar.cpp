/*
 * Lays out the find field, its status and three buttons, and turns typing, clicks and keys into
 * the host's callbacks. Text goes both ways: an edit is written to the controller and then
 * reported, and a change in the controller is copied back into the field. The bar counts nothing
 * itself; the host passes the count and index to setMatches, which updates the status and enables
 * the step buttons. Keys in the field come through eventFilter and those the buttons leave through
 * keyPressEvent, and both ask handleKey.
 */
#include "shared/components/find/in_screen_find_bar.h"

#include "shared/components/accessibility/focus_ring.h"
#include "shared/components/find/in_screen_find.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/icon/icon_view.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/components/theme/theme.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/focus_node.h"
#include "shared/utils/text_controller.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>
#include <QToolTip>

namespace korvella {

namespace {

constexpr char32_t kFindBarSearchGlyph = 0xE567;
constexpr char32_t kFindBarPreviousGlyph = 0xE356;
constexpr char32_t kFindBarNextGlyph = 0xE353;
constexpr char32_t kFindBarCloseGlyph = 0xE16A;

} // namespace

// ---- FindBarIconButton ------------------------------------------------------------------------------------

FindBarIconButton::FindBarIconButton(char32_t glyph, QString tooltip, QString accessibleName,
                                     std::function<void()> onPressed, QWidget* parent)
    : PressableControl(std::move(onPressed), parent)
    , m_glyph(glyph)
    , m_tooltipDelay(new QTimer(this)) {
    setFixedSize(28, 28);
    setToolTip(tooltip);
    setAccessibleName(accessibleName);
    setCursor(Qt::PointingHandCursor);
    // Single shot, so each entry of the pointer shows the tooltip at most once.
    m_tooltipDelay->setSingleShot(true);
    m_tooltipDelay->setInterval(kTooltipDelayMs);
    connect(m_tooltipDelay, &QTimer::timeout, this, [this] {
        // Checked when the timer fires, as the pointer may be elsewhere by then. The text is
        // anchored at the middle of the bottom edge, (14, 28) in a 28-pixel button.
        if (underMouse())
            QToolTip::showText(mapToGlobal(QPoint(width() / 2, height())), toolTip(), this);
    });
}

// Returning true here keeps QWidget from showing toolTip() by itself; the text stays set because
// the timer reads it.
bool FindBarIconButton::event(QEvent* event) {
    // The tooltip keeps its own delay rather than the platform's.
    if (event->type() == QEvent::ToolTip)
        return true;
    return PressableControl::event(event);
}

void FindBarIconButton::enterEvent(QEnterEvent* event) {
    PressableControl::enterEvent(event);
    m_tooltipDelay->start();
    update();
}

void FindBarIconButton::leaveEvent(QEvent* event) {
    PressableControl::leaveEvent(event);
    // Stopping the timer cancels a tooltip still waiting, and hideText takes down one already
    // shown.
    m_tooltipDelay->stop();
    QToolTip::hideText();
    update();
}

void FindBarIconButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const QRectF box(rect());
    // A disabled button gets no highlight, and a press wins over hover with the stronger 0.1 fill.
    if (isEnabled() && (hovered() || pressed())) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(colors.textPrimary, pressed() ? 0.1 : 0.06));
        p.drawRoundedRect(box, 8, 8);
    }
    const QColor color = isEnabled() ? colors.textSecondary : withOpacity(colors.textSecondary, 0.4);
    IconPainter::paint(p, box, m_glyph, 18, color);
    if (keyboardFocus())
        paintFocusRing(p, box, 8);
}

// ---- InScreenFindBar --------------------------------------------------------------------------------------

InScreenFindBar::InScreenFindBar(TextController* controller, FocusNode* focusNode, Callbacks callbacks, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_focusNode(focusNode)
    , m_callbacks(std::move(callbacks))
    , m_icon(new IconView(kFindBarSearchGlyph, 16))
    , m_field(new QLineEdit)
    , m_status(new QLabel)
    , m_previous(new FindBarIconButton(kFindBarPreviousGlyph, QStringLiteral("Previous (Shift+Enter)"),
                                       QStringLiteral("Previous match"),
                                       [this] {
                                           // The button lambdas look up m_callbacks at the time of
                                           // the click, and an unset callback makes the click do
                                           // nothing.
                                           if (m_callbacks.onPrevious)
                                               m_callbacks.onPrevious();
                                       }))
    , m_next(new FindBarIconButton(kFindBarNextGlyph, QStringLiteral("Next (Enter)"), QStringLiteral("Next match"),
                                   [this] {
                                       if (m_callbacks.onNext)
                                           m_callbacks.onNext();
                                   }))
    , m_close(new FindBarIconButton(kFindBarCloseGlyph, QStringLiteral("Close (Esc)"), QStringLiteral("Close find"),
                                    [this] {
                                        if (m_callbacks.onClose)
                                            m_callbacks.onClose();
                                    })) {
    setObjectName(QStringLiteral("inScreenFindBar"));
    setAccessibleName(QStringLiteral("Find in this list"));
    m_field->setObjectName(QStringLiteral("findField"));
    m_field->setFrame(false);
    m_field->setTextMargins(0, 0, 0, 0);
    m_field->setContentsMargins(0, 0, 0, 0);
    m_field->setPlaceholderText(QStringLiteral("Find in this list…"));
    m_field->setAccessibleName(QStringLiteral("Find in this list"));
    m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; }"));
    // Lets the bar see the field's keys before QLineEdit acts on them.
    m_field->installEventFilter(this);
    m_status->setObjectName(QStringLiteral("findStatus"));

    // Outer margin 16 at the sides and 8 below; inside the box 12 at the sides and 6 above and below.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16 + 12, 6, 16 + 12, 8 + 6);
    row->setSpacing(0);
    // The child widgets were made without a parent. Adding them to the layout installed on this
    // bar makes the bar their parent, and so their owner.
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    row->addSpacing(8);
    // The only stretch in the row, so the field takes the spare width and the others keep their
    // own.
    row->addWidget(m_field, 1, Qt::AlignVCenter);
    row->addSpacing(8);
    row->addWidget(m_status, 0, Qt::AlignVCenter);
    row->addWidget(m_previous, 0, Qt::AlignVCenter);
    row->addWidget(m_next, 0, Qt::AlignVCenter);
    row->addWidget(m_close, 0, Qt::AlignVCenter);

    // textEdited fires for the user's edits but not for setText, so text copied in from the
    // controller is not reported as a new query.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (m_controller)
            m_controller->setText(text);
        // Runs before the host hears of the edit, so it still uses the previous count; a cleared
        // field hides the status at once. The host's next setMatches corrects the numbers.
        refreshStatus();
        if (m_callbacks.onQueryChanged)
            m_callbacks.onQueryChanged(text);
    });
    // Enter reaches the field and moves on; Shift+Enter never gets here (handleKey takes it).
    connect(m_field, &QLineEdit::returnPressed, this, [this] {
        if (m_callbacks.onNext)
            m_callbacks.onNext();
    });
    if (m_controller)
        connect(m_controller, &TextController::changed, this, [this] { syncFromController(); });
    if (m_focusNode)
        m_focusNode->attach(m_field);
    // Has to come after the layout is filled: refreshStatus may show m_status, and showing a label
    // without a parent would open it as a window of its own.
    syncFromController();
    applyLook();
    // Both step buttons start disabled until the host reports matches.
    setMatches(0, 0);
}

// The node is held in a QPointer, so one destroyed earlier reads as null here. m_field is still
// alive, because children are deleted later, in the QWidget destructor.
InScreenFindBar::~InScreenFindBar() {
    if (m_focusNode)
        m_focusNode->detach(m_field);
}

void InScreenFindBar::setMatches(int matchCount, int currentMatchIndex) {
    m_matchCount = matchCount;
    m_currentMatchIndex = currentMatchIndex;
    m_previous->setEnabled(matchCount > 0);
    m_next->setEnabled(matchCount > 0);
    refreshStatus();
}

QString InScreenFindBar::statusText() const {
    return m_status->text();
}

void InScreenFindBar::refreshStatus() {
    m_status->setText(findBarStatusText(m_field->text(), m_matchCount, m_currentMatchIndex));
    // A hidden label takes no room in the layout, so the field gets its width.
    m_status->setVisible(!m_status->text().isEmpty());
}

void InScreenFindBar::syncFromController() {
    const QString text = m_controller ? m_controller->text() : QString();
    // Setting the text moves the cursor to the end and clears the undo history, so text that
    // already matches is left alone. This also ends the round trip when the field's own edit comes
    // back from the controller.
    if (m_field->text() != text)
        m_field->setText(text);
    refreshStatus();
}

// Plain Enter returns false and goes on to the field, whose returnPressed signal leads to onNext.
// Key_Enter is the keypad's key and counts like Key_Return.
bool InScreenFindBar::handleKey(QKeyEvent* event) {
    const int key = event->key();
    const bool escape = key == Qt::Key_Escape;
    const bool shiftEnter = (key == Qt::Key_Return || key == Qt::Key_Enter) && (event->modifiers() & Qt::ShiftModifier);
    if (!escape && !shiftEnter)
        return false;
    // A held key acts once; its repeats are taken too, so they never reach the field as plain presses.
    if (event->isAutoRepeat())
        return true;
    if (escape) {
        if (m_callbacks.onClose)
            m_callbacks.onClose();
    } else if (m_callbacks.onPrevious) {
        m_callbacks.onPrevious();
    }
    // Taken even when the callback is unset, so the key does not travel further.
    return true;
}

bool InScreenFindBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_field)
        return QWidget::eventFilter(watched, event);
    // Qt sends this before it tries shortcuts; accepting it makes the key arrive as an ordinary
    // KeyPress, which the branch below handles. Returning false still lets the field see the
    // event.
    if (event->type() == QEvent::ShortcutOverride) {
        // Esc and Shift+Enter belong to the bar while its field has the focus, whatever the window binds them to.
        auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (key->key() == Qt::Key_Escape || (enter && (key->modifiers() & Qt::ShiftModifier)))
            event->accept();
        return false;
    }
    // Returning true hides the key from the field. Otherwise Shift+Enter would also fire
    // returnPressed and step forward after stepping back.
    if (event->type() == QEvent::KeyPress && handleKey(static_cast<QKeyEvent*>(event)))
        return true;
    return false;
}

void InScreenFindBar::keyPressEvent(QKeyEvent* event) {
    // Keys the buttons leave: the bar's own chords, wherever the focus is inside it.
    if (handleKey(event)) {
        // Accepting stops the key from going on to the bar's parent.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool InScreenFindBar::event(QEvent* event) {
    // The palette is the one of the theme above the bar's place.
    if (event->type() == ThemeChangeEvent::type() || event->type() == QEvent::Show ||
        event->type() == QEvent::ParentChange)
        applyLook();
    return QWidget::event(event);
}

void InScreenFindBar::applyLook() {
    const AppColors& colors = AppColors::of(this);
    m_icon->setColor(colors.textSecondary);
    m_field->setFont(TextStyle::make(14, 400).font());
    QPalette field = m_field->palette();
    // A transparent base lets the box painted by the bar show behind the text.
    field.setColor(QPalette::Base, Qt::transparent);
    field.setColor(QPalette::Text, colors.textPrimary);
    field.setColor(QPalette::PlaceholderText, colors.textSecondary);
    m_field->setPalette(field);
    m_status->setFont(TextStyle::make(12, 400).font());
    QPalette status = m_status->palette();
    status.setColor(QPalette::WindowText, colors.textSecondary);
    m_status->setPalette(status);
    // The border and surface colours are read in paintEvent, so a new theme needs a repaint as
    // well.
    update();
}

void InScreenFindBar::paintEvent(QPaintEvent*) {
    const AppColors& colors = AppColors::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Leaves out the same 16 at the sides and 8 below that the layout margins include, plus half a
    // pixel for a sharp border. On a bar 400 wide the box runs from 16.5 to 383.5. Changing either
    // place alone would shift the content against its box.
    const QRectF box = QRectF(rect()).adjusted(16.5, 0.5, -16.5, -8.5);
    p.setPen(QPen(colors.border, 1));
    p.setBrush(colors.surface);
    p.drawRoundedRect(box, 12, 12);
}

} // namespace korvella
