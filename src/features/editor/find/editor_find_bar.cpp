/*
 * Draws the find-and-replace bar and drives an EditorSearchService from it. Typing marks a search
 * as pending and restarts a debounce; the option toggles, stepping and replacing all go through
 * flushSearch, so the service works on what the field shows. The service's signals lead back to
 * refresh, which rebuilds the counter, its explanation and the state of the arrows. Closing takes
 * effect once: it drops a pending search, closes the service and then tells the host.
 */
#include "features/editor/find/editor_find_bar.h"

#include "features/editor/engine/editor_state.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/shadow/shadow_painter.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/components/theme/theme.h"
#include "shared/utils/color_utils.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

namespace korvella {

namespace {

constexpr char32_t kFindShowReplaceGlyph = 0xE246;
constexpr char32_t kFindHideReplaceGlyph = 0xE245;
constexpr char32_t kFindPreviousGlyph = 0xF57E;
constexpr char32_t kFindNextGlyph = 0xF575;
constexpr char32_t kFindCloseGlyph = 0xF647;
constexpr char32_t kFindReplaceGlyph = 0xF761;
constexpr char32_t kFindReplaceAllGlyph = 0xF6D2;
constexpr int kFindTooltipDelayMs = 400;

// A tooltip shown after the bar's own delay while the pointer stays.
QTimer* findTooltipTimer(QWidget* owner) {
    auto* timer = new QTimer(owner);
    timer->setSingleShot(true);
    timer->setInterval(kFindTooltipDelayMs);
    // The owner is both parent and connection context, so the timer and its callback end with the
    // button. The text is read when the timer fires, so a tooltip changed in the meantime, as
    // setReplaceShown does, appears with its new wording.
    QObject::connect(timer, &QTimer::timeout, owner, [owner] {
        if (owner->underMouse())
            QToolTip::showText(owner->mapToGlobal(QPoint(owner->width() / 2, owner->height())), owner->toolTip(),
                               owner);
    });
    return timer;
}

// Hover and tooltip events of the bar's small buttons; true when the event is taken.
bool findHandleHover(QWidget* owner, QTimer* tooltip, QEvent* event) {
    switch (event->type()) {
    case QEvent::ToolTip:
        // Taking Qt's own tooltip event keeps the default tooltip from appearing alongside the
        // delayed one.
        return true;
    case QEvent::Enter:
        tooltip->start();
        // Painting depends on underMouse(), so entering and leaving both need a repaint. Both
        // events still go on to the base class, hence the false at the end.
        owner->update();
        break;
    case QEvent::Leave:
        tooltip->stop();
        QToolTip::hideText();
        owner->update();
        break;
    default:
        break;
    }
    return false;
}

// Qt tells the main Enter key (Key_Return) from the keypad one (Key_Enter).
bool findIsEnter(const QKeyEvent* key) {
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

} // namespace

// ---- small controls ---------------------------------------------------------------------------------------

EditorFindIconButton::EditorFindIconButton(char32_t glyph, const QString& tooltip, QWidget* parent)
    : QAbstractButton(parent)
    , m_glyph(glyph)
    , m_tooltipDelay(findTooltipTimer(this)) {
    setFixedSize(26, 26);
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setCursor(Qt::PointingHandCursor);
    // A click doesn't take the focus, so the text field keeps the keys.
    setFocusPolicy(Qt::NoFocus);
}

bool EditorFindIconButton::event(QEvent* event) {
    if (findHandleHover(this, m_tooltipDelay, event))
        return true;
    return QAbstractButton::event(event);
}

void EditorFindIconButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    if (underMouse() && isEnabled()) {
        p.setPen(Qt::NoPen);
        p.setBrush(isDown() ? colors.borderStrong : colors.surfaceSunken);
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    IconPainter::paint(p, QRectF(rect()), m_glyph, 16,
                       isEnabled() ? colors.textTertiary : withOpacity(colors.textTertiary, 0.4));
}

EditorFindToggle::EditorFindToggle(const QString& label, const QString& tooltip, QWidget* parent)
    : QAbstractButton(parent)
    , m_tooltipDelay(findTooltipTimer(this)) {
    setText(label);
    setCheckable(true);
    setFixedSize(26, 26);
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

bool EditorFindToggle::event(QEvent* event) {
    if (findHandleHover(this, m_tooltipDelay, event))
        return true;
    return QAbstractButton::event(event);
}

void EditorFindToggle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    // Checked is tested first, so hovering doesn't hide the checked state.
    if (isChecked()) {
        p.setPen(Qt::NoPen);
        p.setBrush(colors.accentSoft);
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    } else if (underMouse()) {
        p.setPen(Qt::NoPen);
        p.setBrush(colors.surfaceSunken);
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    p.setFont(TextStyle::make(11, 700).font());
    p.setPen(isChecked() ? accentColor : colors.textTertiary);
    p.drawText(rect(), Qt::AlignCenter, text());
}

EditorFindField::EditorFindField(const QString& hint, QWidget* parent)
    : QLineEdit(parent) {
    setFrame(false);
    setPlaceholderText(hint);
    setAccessibleName(hint);
    setFixedSize(192, 28);
    setTextMargins(8, 0, 8, 0);
    // Turns off the focus ring macOS would draw around the field.
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setFont(TextStyle::make(13, 400).font());
}

// The inner block ends this painter before QLineEdit opens its own, as Qt allows one active
// painter on a widget at a time. The plate stays visible behind the text because applyLook makes
// the field's base colour transparent.
void EditorFindField::paintEvent(QPaintEvent* event) {
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::of(this).surfaceSunken);
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    QLineEdit::paintEvent(event);
}

// ---- EditorFindBar ----------------------------------------------------------------------------------------

EditorFindBar::EditorFindBar(EditorState& state, bool showReplace, std::function<void()> onDismiss,
                             TimerFactory& timers, const Clock& clock, QWidget* parent)
    : QWidget(parent)
    , m_service(std::make_unique<EditorSearchService>(state, clock))
    , m_onDismiss(std::move(onDismiss))
    , m_showReplace(showReplace)
    , m_replaceToggle(new EditorFindIconButton(kFindShowReplaceGlyph, QStringLiteral("Replace")))
    , m_find(new EditorFindField(QStringLiteral("Find")))
    , m_matchCase(new EditorFindToggle(QStringLiteral("Aa"), QStringLiteral("Match case")))
    , m_regex(new EditorFindToggle(QStringLiteral(".*"), QStringLiteral("Use regex")))
    , m_counter(new QLabel)
    , m_previous(new EditorFindIconButton(kFindPreviousGlyph, QStringLiteral("Previous match (Shift+Enter)")))
    , m_next(new EditorFindIconButton(kFindNextGlyph, QStringLiteral("Next match (Enter)")))
    , m_close(new EditorFindIconButton(kFindCloseGlyph, QStringLiteral("Close (Esc)")))
    , m_replaceRow(new QWidget)
    , m_replace(new EditorFindField(QStringLiteral("Replace with")))
    , m_replaceOne(new EditorFindIconButton(kFindReplaceGlyph, QStringLiteral("Replace")))
    , m_replaceAll(new EditorFindIconButton(kFindReplaceAllGlyph, QStringLiteral("Replace all")))
    , m_debounce(timers.createTimer([this] { flushSearch(); })) {
    setObjectName(QStringLiteral("editorFindBar"));
    setAccessibleName(QStringLiteral("Find and replace"));
    m_find->setObjectName(QStringLiteral("editorFindField"));
    m_replace->setObjectName(QStringLiteral("editorReplaceField"));
    m_counter->setObjectName(QStringLiteral("editorFindCounter"));
    // Keeps the buttons beside it from shifting while short counter texts change.
    m_counter->setMinimumWidth(64);
    m_counter->setAlignment(Qt::AlignCenter);

    auto* column = new QVBoxLayout(this);
    // The shadow is painted inside the widget, so its margin is added to the padding; paintEvent
    // insets the panel by the same kShadowMargin.
    column->setContentsMargins(kShadowMargin + 8, kShadowMargin + 6, kShadowMargin + 8, kShadowMargin + 6);
    column->setSpacing(6);
    // The controls were created without a parent; placing them through the layouts makes them
    // children of the bar or of the replace row, which then own them.
    auto* first = new QHBoxLayout;
    first->setContentsMargins(0, 0, 0, 0);
    first->setSpacing(4);
    first->addWidget(m_replaceToggle);
    first->addWidget(m_find);
    first->addWidget(m_matchCase);
    first->addWidget(m_regex);
    first->addSpacing(4);
    first->addWidget(m_counter);
    first->addSpacing(4);
    first->addWidget(m_previous);
    first->addWidget(m_next);
    first->addWidget(m_close);
    column->addLayout(first);
    auto* second = new QHBoxLayout(m_replaceRow);
    // 30 is the 26 of the toggle button plus the row spacing of 4, which puts the replace field
    // right under the find field.
    second->setContentsMargins(30, 0, 0, 0);
    second->setSpacing(4);
    second->addWidget(m_replace);
    second->addWidget(m_replaceOne);
    second->addWidget(m_replaceAll);
    second->addStretch();
    column->addWidget(m_replaceRow);

    connect(m_replaceToggle, &QAbstractButton::clicked, this, [this] { setReplaceShown(!m_showReplace); });
    connect(m_find, &QLineEdit::textChanged, this, [this] {
        // Set before refresh(), which then keeps the counter on the last finished search instead
        // of pairing old matches with the new text.
        m_searchPending = true;
        m_debounce->start(std::chrono::milliseconds(kSearchDebounceMs));
        refresh();
    });
    connect(m_find, &QLineEdit::returnPressed, this, [this] { navigate(false); });
    connect(m_matchCase, &QAbstractButton::toggled, this, [this](bool on) {
        m_service->setMatchCase(on);
        // The flag is raised by hand because flushSearch skips the search without it, and a toggle
        // doesn't change the field's text.
        m_searchPending = true;
        flushSearch();
    });
    connect(m_regex, &QAbstractButton::toggled, this, [this](bool on) {
        m_service->setRegex(on);
        m_searchPending = true;
        flushSearch();
    });
    connect(m_previous, &QAbstractButton::clicked, this, [this] { navigate(true); });
    connect(m_next, &QAbstractButton::clicked, this, [this] { navigate(false); });
    connect(m_close, &QAbstractButton::clicked, this, [this] { close(); });
    // Flushing first makes a replacement started within the debounce time act on the matches of
    // the current pattern, not of the previous one.
    auto replaceOne = [this] {
        flushSearch();
        m_service->replaceCurrent(m_replace->text());
    };
    connect(m_replace, &QLineEdit::returnPressed, this, replaceOne);
    connect(m_replaceOne, &QAbstractButton::clicked, this, replaceOne);
    connect(m_replaceAll, &QAbstractButton::clicked, this, [this] {
        flushSearch();
        m_service->replaceAll(m_replace->text());
    });
    connect(m_service.get(), &EditorSearchService::matchesChanged, this, [this] { refresh(); });
    connect(m_service.get(), &EditorSearchService::currentIndexChanged, this, [this] { refresh(); });
    m_find->installEventFilter(this);
    m_replace->installEventFilter(this);
    // Giving the bar the focus puts it in the find field.
    setFocusProxy(m_find);

    setReplaceShown(showReplace);
    applyLook();
    refresh();
    // The find field takes the keys once the bar is on screen.
    QTimer::singleShot(0, this, [this] {
        if (isVisible())
            m_find->setFocus(Qt::OtherFocusReason);
    });
}

EditorFindBar::~EditorFindBar() = default;

void EditorFindBar::setReplaceShown(bool shown) {
    m_showReplace = shown;
    m_replaceRow->setVisible(shown);
    m_replaceToggle->setGlyph(shown ? kFindHideReplaceGlyph : kFindShowReplaceGlyph);
    const QString tip = shown ? QStringLiteral("Hide replace") : QStringLiteral("Replace");
    m_replaceToggle->setToolTip(tip);
    m_replaceToggle->setAccessibleName(tip);
    // Showing or hiding the row changes the layout's size hint, and the bar has to resize itself
    // to follow it.
    adjustSize();
}

QString EditorFindBar::counterText() const {
    return m_counter->text();
}

// Runs the waiting search at once, and only once per change. With nothing pending it just stops
// the timer, so navigate and the replace actions can call it freely, and an Enter after the
// debounce only steps.
void EditorFindBar::flushSearch() {
    m_debounce->stop();
    if (!m_searchPending)
        return;
    m_searchPending = false;
    m_service->search(m_find->text());
    refresh();
}

void EditorFindBar::navigate(bool backward) {
    flushSearch();
    m_service->step(backward);
    // The find field gets the focus back after a delay, unless the bar has been destroyed, hidden
    // or closed by then.
    QPointer<EditorFindBar> self = this;
    QTimer::singleShot(kRefocusDelayMs, this, [self] {
        if (self && self->isVisible() && !self->m_closed)
            self->m_find->setFocus(Qt::OtherFocusReason);
    });
}

void EditorFindBar::close() {
    if (m_closed)
        return;
    // Set before the service and the callback run, so a nested close() returns at once. The
    // callback comes last, and no member is used here after it.
    m_closed = true;
    m_debounce->stop();
    m_searchPending = false;
    m_service->close();
    if (m_onDismiss)
        m_onDismiss();
}

void EditorFindBar::refresh() {
    // While the debounce holds a search, the counter still describes the last one.
    const QString basis = m_searchPending ? m_service->query() : m_find->text();
    const auto& matches = m_service->matches();
    m_counter->setText(
        m_find->text().isEmpty() ? QString() : findCounterText(basis, int(matches.size()), m_service->currentIndex()));
    QString why;
    // While a search is pending, the service's pattern error belongs to the previous pattern, so
    // it isn't shown. An invalid pattern takes precedence over an early stop.
    if (!m_searchPending && m_service->patternInvalid())
        why = QStringLiteral("Invalid pattern: %1").arg(m_service->patternError());
    else if (m_service->stoppedEarly())
        why = QStringLiteral("The search stopped early: the pattern takes too long on this note");
    m_counter->setToolTip(why);
    m_counter->setAccessibleDescription(why);
    const AppColors& colors = AppColors::of(this);
    QPalette palette = m_counter->palette();
    palette.setColor(QPalette::WindowText, why.isEmpty() ? colors.textSecondary : colors.danger);
    m_counter->setPalette(palette);
    m_previous->setEnabled(!matches.empty());
    m_next->setEnabled(!matches.empty());
}

// Plain Enter is left alone: in the find field it steps forward and in the replace field it
// replaces, both through returnPressed. Shift+Enter steps back from either field.
bool EditorFindBar::handleKey(QKeyEvent* event) {
    const bool escape = event->key() == Qt::Key_Escape;
    const bool shiftEnter = findIsEnter(event) && (event->modifiers() & Qt::ShiftModifier);
    if (!escape && !shiftEnter)
        return false;
    if (escape)
        close();
    else
        navigate(true);
    return true;
}

bool EditorFindBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_find && watched != m_replace)
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::ShortcutOverride) {
        // Esc and Shift+Enter belong to the bar while one of its fields has the keys.
        auto* key = static_cast<QKeyEvent*>(event);
        // Accepting the override tells Qt to deliver the key as an ordinary KeyPress instead of
        // triggering a shortcut; that press then reaches the branch below.
        if (key->key() == Qt::Key_Escape || (findIsEnter(key) && (key->modifiers() & Qt::ShiftModifier)))
            event->accept();
        return false;
    }
    if (event->type() == QEvent::KeyPress && handleKey(static_cast<QKeyEvent*>(event)))
        return true;
    return false;
}

// Catches keys that a child widget has ignored and passed up to the bar.
void EditorFindBar::keyPressEvent(QKeyEvent* event) {
    if (handleKey(event)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Colours are looked up through the widget, so they are fetched again when the theme or the parent
// changes and when the bar is shown. The event still goes to the base class.
bool EditorFindBar::event(QEvent* event) {
    if (event->type() == ThemeChangeEvent::type() || event->type() == QEvent::Show ||
        event->type() == QEvent::ParentChange)
        applyLook();
    return QWidget::event(event);
}

void EditorFindBar::applyLook() {
    const AppColors& colors = AppColors::of(this);
    for (QLineEdit* field : {static_cast<QLineEdit*>(m_find), static_cast<QLineEdit*>(m_replace)}) {
        QPalette palette = field->palette();
        palette.setColor(QPalette::Base, Qt::transparent);
        palette.setColor(QPalette::Text, colors.textPrimary);
        palette.setColor(QPalette::PlaceholderText, colors.textTertiary);
        palette.setColor(QPalette::Highlight, withOpacity(accentColor, 0.3));
        palette.setColor(QPalette::HighlightedText, colors.textPrimary);
        field->setPalette(palette);
    }
    m_counter->setFont(TextStyle::make(12, 400).font());
    // The counter's colour comes from the theme too, and refresh is where it is chosen.
    refresh();
    update();
}

void EditorFindBar::paintEvent(QPaintEvent*) {
    const AppColors& colors = AppColors::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF panel = QRectF(rect()).adjusted(kShadowMargin, kShadowMargin, -kShadowMargin, -kShadowMargin);
    ShadowPainter::paint(p, panel, 12, colors.cardShadow);
    p.setPen(QPen(colors.border, 1));
    p.setBrush(colors.surfaceRaised);
    // Half a pixel of inset centres the 1-pixel pen on a pixel row: a line at 0.5 covers 0 to 1,
    // so the border stays crisp and inside the panel.
    p.drawRoundedRect(panel.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

} // namespace korvella
