/*
 * Turns the update controller's state into what the window shows: nothing, a card at the bottom,
 * or a screen that blocks the rest. UpdateOverlay listens to the controller and, for a received
 * state, deletes the widget it showed, then builds, places and raises a new one. Texts and
 * progress are set in the widgets' constructors and not updated later, so a change means a new
 * widget. Button presses go back to the controller. Two event filters help: the overlay's on the
 * window for geometry and stacking, the forced screen's on the application for keys.
 */
#include "features/updates/update_overlay.h"

#include "core/async/detached.h"
#include "core/state/provider_container.h"
#include "features/updates/update_providers.h"
#include "shared/components/icon/icon_view.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/overlay/toast_layer.h"
#include "shared/components/release_notes/release_notes_view.h"
#include "shared/components/shadow/shadow_painter.h"
#include "shared/components/text/wrapped_label.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace korvella {
namespace {

constexpr char32_t kForcedUpdateGlyph = 0xE201; // download
constexpr int kBannerRadius = 16;
constexpr int kBannerNotesHeight = 320;
constexpr int kForcedNotesHeight = 280;
constexpr int kForcedMaxWidth = 420;

// The slot is a pointer to a member of AppColors, so the caller picks the colour by name. It is
// read once, from the theme of `context`, which does not become the parent: the label has none
// until a layout takes it.
WrappedLabel* updateText(const QString& text, const TextStyle& style, QColor AppColors::*slot, QWidget* context) {
    auto* label = new WrappedLabel(text);
    label->setFont(style.font());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, AppColors::of(context).*slot);
    label->setPalette(palette);
    return label;
}

// updateNow() is asynchronous and a click handler cannot await it, so its task goes to detach with
// a tag. The banner and the forced screen share this path.
void runUpdateNow(ProviderContainer& container) {
    detach(container.read(updateControllerProvider.notifier()).updateNow(), QStringLiteral("[UpdateController]"));
}

} // namespace

QString updateProgressText(const QString& label, std::optional<double> progress) {
    if (!progress)
        return label + QStringLiteral("…");
    // Clamped before scaling, so 1.2 reads 100%. Rounding is to the nearest whole: 0.426 gives
    // 43%, and 0.996 already gives 100%.
    const int percent = static_cast<int>(std::lround(std::clamp(*progress, 0.0, 1.0) * 100.0));
    return label + QStringLiteral("… ") + QString::number(percent) + QStringLiteral("%");
}

// Depends on its arguments alone. Downloading returns from inside the switch, without "Later" or
// notes; the available and readyToInstall phases break out to the common tail.
std::optional<UpdateBannerContent> updateBannerContent(const UpdateState& state, UpdateMechanism mechanism) {
    UpdateBannerContent content;
    const bool store = mechanism == UpdateMechanism::storeRedirect;
    switch (state.phase) {
    case UpdatePhase::idle:
    case UpdatePhase::forced:
        return std::nullopt;
    case UpdatePhase::downloading:
        content.body = QStringLiteral("Downloading update");
        content.showsProgress = true;
        return content;
    case UpdatePhase::available:
        content.title = state.info ? QStringLiteral("Update to ") + state.info->latestVersion()
                                   : QStringLiteral("Update available");
        // A message in the state replaces the stock sentence. The mechanism matters only in this
        // phase: it picks the stock sentence and the button's label.
        content.body = state.message ? *state.message
                       : store       ? QStringLiteral("A new version of Korvella is available on the App Store.")
                                     : QStringLiteral("A new version of Korvella is ready to install.");
        content.primaryLabel = store ? QStringLiteral("Open App Store") : QStringLiteral("Update now");
        break;
    case UpdatePhase::readyToInstall:
        content.title = state.info
                            ? QStringLiteral("Update to ") + state.info->latestVersion() + QStringLiteral(" ready")
                            : QStringLiteral("Update ready");
        content.body = state.message ? *state.message : QStringLiteral("Restart Korvella to finish updating.");
        content.primaryLabel = QStringLiteral("Restart now");
        break;
    }
    content.showsLater = true;
    // Notes of blanks alone, such as two spaces and a newline, become empty here and the banner
    // then leaves them out.
    if (state.info && state.info->notes())
        content.notes = state.info->notes()->trimmed();
    return content;
}

UpdateButton::UpdateButton(QString label, bool primary, std::function<void()> onPressed, QWidget* parent)
    : PressableControl(std::move(onPressed), parent)
    , m_label(std::move(label))
    , m_primary(primary) {
    // The text is painted by hand, so assistive tools get it from here. `label` was moved from
    // above; only m_label still holds it.
    setAccessibleName(m_label);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The font must be the one paintEvent uses, or the label no longer fits. The 28 leaves 14 on
// either side of the centred text: a label 60 wide gives a button of 88 by 34.
QSize UpdateButton::sizeHint() const {
    const QFontMetrics metrics(TextStyle::make(13, 600).font());
    return {metrics.horizontalAdvance(m_label) + 28, 34};
}

void UpdateButton::paintEvent(QPaintEvent*) {
    const AppColors& colors = AppColors::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Keyboard focus lights the button just as the pointer does; no other mark of focus is painted
    // here.
    const bool lit = underMouse() || hasFocus();
    if (m_primary) {
        QColor fill = colors.textPrimary;
        if (lit)
            fill.setAlphaF(0.85);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(box, 10, 10);
        painter.setPen(colors.background);
    } else {
        if (lit) {
            QColor hover = colors.textPrimary;
            hover.setAlphaF(0.08);
            painter.setPen(Qt::NoPen);
            painter.setBrush(hover);
            painter.drawRoundedRect(box, 10, 10);
        }
        painter.setPen(colors.textSecondary);
    }
    painter.setFont(TextStyle::make(13, 600).font());
    painter.drawText(rect(), Qt::AlignCenter, m_label);
}

// The bar: a share of the track, or a segment that runs back and forth without a value.
class UpdateProgressLine::Bar final : public QWidget {
public:
    explicit Bar(std::optional<double> progress)
        : m_progress(progress) {
        setFixedHeight(6);
        if (!m_progress) {
            auto* timer = new QTimer(this);
            // A step of 0.02 each 16 ms makes one run last 50 steps, about 0.8 s. The phase then
            // wraps to 0 and the segment starts again from the left.
            connect(timer, &QTimer::timeout, this, [this] {
                m_phase = std::fmod(m_phase + 0.02, 1.0);
                update();
            });
            timer->start(16);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppColors& colors = AppColors::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors.border);
        const QRectF track(rect());
        painter.drawRoundedRect(track, 3, 3);
        painter.setBrush(accentColor);
        if (m_progress) {
            const double share = std::clamp(*m_progress, 0.0, 1.0);
            // Zero draws nothing. A small share is widened to 6, the bar's height, so that the
            // rounded ends still form a full dot: 1% of a 400 track would be 4 and is drawn as 6.
            if (share > 0)
                painter.drawRoundedRect(QRectF(0, 0, std::max(6.0, track.width() * share), track.height()), 3, 3);
            return;
        }
        const double width = track.width() * 0.3;
        // Runs from just outside the left end to just past the right one. With a track of 400 the
        // segment is 120 wide: phase 0 puts it at -120, 0.5 at 140, and near 1 it approaches 400.
        const double x = (track.width() + width) * m_phase - width;
        painter.setClipRect(track);
        painter.drawRoundedRect(QRectF(x, 0, width, track.height()), 3, 3);
    }

private:
    std::optional<double> m_progress;
    double m_phase = 0;
};

UpdateProgressLine::UpdateProgressLine(const QString& label, std::optional<double> progress, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("updateProgressLine"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* text =
        updateText(updateProgressText(label, progress), TextStyle::make(13, 600), &AppColors::textPrimary, this);
    text->setObjectName(QStringLiteral("updateProgressText"));
    m_text = text;
    column->addWidget(text);
    auto* bar = new Bar(progress);
    // The bar paints no text of its own, so it carries the same wording for assistive tools.
    bar->setAccessibleName(updateProgressText(label, progress));
    column->addWidget(bar);
}

QString UpdateProgressLine::text() const {
    // m_text is declared as a plain QWidget; the cast holds because the constructor stores the
    // text label there and nothing else sets it.
    return static_cast<QLabel*>(m_text)->text();
}

// Builds the card top to bottom from updateBannerContent. In the idle and forced phases there is
// no content and the card stays empty; while downloading it holds the progress line alone.
UpdateBanner::UpdateBanner(ProviderContainer& container, const UpdateState& state, UpdateMechanism mechanism,
                           QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("updateBanner"));
    setAttribute(Qt::WA_StyledBackground, false);
    const std::optional<UpdateBannerContent> content = updateBannerContent(state, mechanism);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(8);
    if (!content)
        return;
    // The title is empty while downloading, so the body names the card then.
    setAccessibleName(content->title.isEmpty() ? content->body : content->title);
    if (content->showsProgress) {
        column->addWidget(new UpdateProgressLine(content->body, state.progress));
        return;
    }
    auto* title = updateText(content->title, TextStyle::make(15, 700), &AppColors::textPrimary, this);
    title->setObjectName(QStringLiteral("updateBannerTitle"));
    column->addWidget(title);
    auto* body = updateText(content->body, TextStyle::make(13, 400), &AppColors::textSecondary, this);
    body->setObjectName(QStringLiteral("updateBannerBody"));
    column->addWidget(body);
    // Made before the notes block because that block adds "What's new" as the row's first button.
    // The row itself joins the column last, below the notes.
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    if (!content->notes.isEmpty()) {
        auto* divider = new QWidget();
        divider->setObjectName(QStringLiteral("updateBannerDivider"));
        divider->setFixedHeight(1);
        divider->setAutoFillBackground(true);
        QPalette palette = divider->palette();
        palette.setColor(QPalette::Window, AppColors::of(this).border);
        divider->setPalette(palette);
        column->addWidget(divider);
        auto* notes = new ReleaseNotesView(content->notes, kBannerNotesHeight);
        notes->setObjectName(QStringLiteral("updateBannerNotes"));
        column->addWidget(notes);
        // Copies for the click handler: `content` and `state` belong to this constructor call and
        // may be gone when the button is pressed.
        const QString notesText = content->notes;
        const std::optional<QString> version =
            state.info ? std::optional<QString>(state.info->latestVersion()) : std::nullopt;
        auto* whatsNew = new UpdateButton(QStringLiteral("What's new"), false, [this, notesText, version] {
            showWhatsNewSheet(this, notesText, std::nullopt, version);
        });
        whatsNew->setObjectName(QStringLiteral("updateWhatsNewButton"));
        buttons->addWidget(whatsNew);
    }
    buttons->addStretch(1);
    // The handlers keep this bare pointer, so the container has to outlive the banner.
    ProviderContainer* owner = &container;
    auto* later = new UpdateButton(QStringLiteral("Later"), false,
                                   [owner] { owner->read(updateControllerProvider.notifier()).dismiss(); });
    later->setObjectName(QStringLiteral("updateLaterButton"));
    buttons->addWidget(later);
    // Fixed at construction, so the button acts on the phase its label was made for, either
    // restarting or starting the update.
    const bool ready = state.phase == UpdatePhase::readyToInstall;
    auto* primary = new UpdateButton(content->primaryLabel, true, [owner, ready] {
        if (ready)
            owner->read(updateControllerProvider.notifier()).restartNow();
        else
            runUpdateNow(*owner);
    });
    primary->setObjectName(QStringLiteral("updatePrimaryButton"));
    buttons->addWidget(primary);
    column->addLayout(buttons);
}

void UpdateBanner::paintEvent(QPaintEvent*) {
    const AppColors& colors = AppColors::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel so the 1 wide border, centred on the path, covers whole pixels at the
    // edge instead of being cut in half.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(card, kBannerRadius, kBannerRadius);
    painter.fillPath(path, colors.surface);
    painter.setPen(QPen(colors.border, 1));
    painter.drawPath(path);
}

ForcedUpdateScreen::ForcedUpdateScreen(ProviderContainer& container, const UpdateState& state,
                                       UpdateMechanism mechanism, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("forcedUpdateScreen"));
    setAccessibleName(QStringLiteral("Update required"));
    // Takes every click and key, so nothing behind it can be used.
    setAttribute(Qt::WA_NoMousePropagation);
    setFocusPolicy(Qt::StrongFocus);
    // Must be read before showEvent moves the focus to the button. It is held in a QPointer, so a
    // widget deleted in the meantime reads as null in the destructor.
    m_returnFocus = QApplication::focusWidget();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(32, 32, 32, 32);
    outer->addStretch(1);
    auto* content = new QWidget();
    m_content = content;
    content->setFixedWidth(kForcedMaxWidth);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    auto* icon = new IconView(kForcedUpdateGlyph, 40);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto* title =
        updateText(QStringLiteral("Update required"), TextStyle::make(24, 700), &AppColors::textPrimary, this);
    title->setObjectName(QStringLiteral("forcedUpdateTitle"));
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    auto* body = updateText(
        QStringLiteral("This version of Korvella is no longer supported. Update to the latest version to keep going."),
        TextStyle::make(14, 400), &AppColors::textSecondary, this);
    body->setObjectName(QStringLiteral("forcedUpdateBody"));
    body->setAlignment(Qt::AlignHCenter);
    column->addWidget(body);
    // Blanks count as notes here, unlike in the banner.
    if (state.info && state.info->notes() && !state.info->notes()->isEmpty()) {
        auto* notes = new ReleaseNotesView(*state.info->notes(), kForcedNotesHeight);
        notes->setObjectName(QStringLiteral("forcedUpdateNotes"));
        column->addWidget(notes);
    }
    ProviderContainer* owner = &container;
    // The mechanism changes only the label; in both cases the press runs updateNow().
    auto* primary = new UpdateButton(mechanism == UpdateMechanism::storeRedirect ? QStringLiteral("Open App Store")
                                                                                 : QStringLiteral("Update now"),
                                     true, [owner] { runUpdateNow(*owner); });
    primary->setObjectName(QStringLiteral("forcedUpdateButton"));
    m_primary = primary;
    column->addWidget(primary, 0, Qt::AlignHCenter);
    // Centred by stretches, not by an alignment: an aligned item takes its size hint's height, which is measured
    // at another width than the one the wrapped texts and the notes get.
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    row->addWidget(content);
    row->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(1);
}

ForcedUpdateScreen::~ForcedUpdateScreen() {
    qApp->removeEventFilter(this);
    // Asked before any focus moves, and focus held outside the screen is left alone. isAncestorOf
    // does not count the screen itself, hence hasFocus(). When the remembered widget is gone,
    // hidden or disabled, the parent takes the focus instead.
    const bool hadFocus = isAncestorOf(QApplication::focusWidget()) || hasFocus();
    // The screen goes with the phase: the keys work again where they were.
    if (hadFocus && m_returnFocus && m_returnFocus->isVisible() && m_returnFocus->isEnabled())
        m_returnFocus->setFocus(Qt::OtherFocusReason);
    else if (hadFocus && parentWidget())
        parentWidget()->setFocus(Qt::OtherFocusReason);
}

bool isQuitChord(const QKeyEvent& event) {
    // The keypad flag is dropped, then the modifiers must match exactly: Ctrl+Q passes,
    // Ctrl+Shift+Q does not.
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    return event.key() == Qt::Key_Q && (modifiers == Qt::ControlModifier || modifiers == Qt::MetaModifier);
}

// A separate dialog has a window() of its own, so its keys are not held back. Null and objects
// that are not widgets give false before the cast.
bool ForcedUpdateScreen::isInWindow(const QObject* object) const {
    return object && object->isWidgetType() && static_cast<const QWidget*>(object)->window() == window();
}

void ForcedUpdateScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Keys reach the application before any view: a chord of the frame behind never gets to match.
    qApp->installEventFilter(this);
    // Focus already inside the screen is not disturbed; otherwise the button gets it, or the
    // screen itself if there is no button.
    if (!isAncestorOf(QApplication::focusWidget()))
        (m_primary ? m_primary : this)->setFocus(Qt::OtherFocusReason);
}

bool ForcedUpdateScreen::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // The type test has to come first: only these three types carry a QKeyEvent, which the cast
    // below relies on.
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return false;
    if (!isVisible() || !isInWindow(watched) || isQuitChord(*static_cast<QKeyEvent*>(event)))
        return false;
    // Handled before the check for the screen's own controls, so window shortcuts are off even
    // while its button has the focus. The KeyPress that follows still reaches that button.
    if (type == QEvent::ShortcutOverride) {
        // Taken as the focused view's own key: no shortcut of the window runs.
        event->accept();
        return true;
    }
    // The screen's own controls keep their keys (Tab, Space, Enter); every view behind it gets none.
    const auto* widget = static_cast<const QWidget*>(watched);
    if (widget == this || isAncestorOf(widget))
        return false;
    // Accepted as well as filtered: Qt would otherwise offer the key to the parent widget next.
    event->accept();
    return true;
}

// Qt passes a Tab move up from the focused child to here. Both directions end on the same control,
// and returning true reports the move as done.
bool ForcedUpdateScreen::focusNextPrevChild(bool) {
    // Nothing behind the screen is reachable: the focus stays on its one control.
    (m_primary ? m_primary : this)->setFocus(Qt::TabFocusReason);
    return true;
}

// The 64 is the outer layout's two margins of 32. A screen 600 wide keeps the full 420, one 400
// wide gives 336, and one below 64 gives 0 rather than a negative width.
void ForcedUpdateScreen::resizeEvent(QResizeEvent* event) {
    // A fixed width, so the notes are measured at the width they are drawn at.
    m_content->setFixedWidth(std::max(0, std::min(kForcedMaxWidth, width() - 64)));
    QWidget::resizeEvent(event);
}

void ForcedUpdateScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppColors::of(this).background);
}

UpdateOverlay::UpdateOverlay(ProviderContainer& container, QWidget* window, std::function<int()> coveredTop)
    : QObject(window)
    , m_container(container)
    , m_window(window)
    , m_coveredTop(std::move(coveredTop)) {
    window->installEventFilter(this);
    // fireImmediately runs follow() inside this call, before m_state is assigned, so the other
    // members must be set by now. m_state is declared last and is therefore destroyed before the
    // members that follow() uses.
    m_state = container.listen(
        updateControllerProvider, [this](const UpdateState& state) { follow(state); },
        ListenOptions{.fireImmediately = true});
}

UpdateOverlay::~UpdateOverlay() {
    // The shown widget is a child of the window, not of this object, so it would stay behind. If
    // the window has already deleted it, the QPointer is null and this does nothing.
    delete m_shown.data();
}

void UpdateOverlay::follow(const UpdateState& state) {
    // The old widget goes before the new one is built. When one forced screen replaces another,
    // the old one first returns the focus, so the new one remembers the view behind and not a
    // button about to vanish.
    delete m_shown.data();
    if (!m_window || state.phase == UpdatePhase::idle)
        return;
    const UpdateMechanism mechanism = m_container.read(updateMechanismProvider);
    QWidget* shown = nullptr;
    if (state.phase == UpdatePhase::forced)
        shown = new ForcedUpdateScreen(m_container, state, mechanism, m_window);
    else
        shown = new UpdateBanner(m_container, state, mechanism, m_window);
    // Set before place() and restack(), which both do nothing while m_shown is null. Placing comes
    // before show(), so the widget first appears at its final geometry.
    m_shown = shown;
    place();
    shown->show();
    restack();
}

void UpdateOverlay::restack() {
    if (!m_shown || !m_window)
        return;
    m_shown->raise();
    // Toasts stay readable above the banner; nothing comes above the forced screen.
    if (!qobject_cast<ForcedUpdateScreen*>(m_shown.data()))
        OverlayHost::of(m_window)->toastLayer()->raise();
}

void UpdateOverlay::place() {
    if (!m_shown || !m_window)
        return;
    const QRect area = m_window->rect();
    if (qobject_cast<ForcedUpdateScreen*>(m_shown.data())) {
        // The window's own title bar stays above it: it can still be minimised, moved and closed.
        const int top = m_coveredTop ? std::clamp(m_coveredTop(), 0, area.height()) : 0;
        // With a title bar of 40 in a window 800 high, the screen starts at 40 and is 760 high.
        // Without a callback it starts at 0.
        m_shown->setGeometry(area.adjusted(0, top, 0, 0));
        return;
    }
    // A window 1000 wide gives the full 440; one 400 wide gives 368, an edge of 16 on both sides.
    // The width is settled first because wrapped text makes the height depend on it.
    const int width = std::min(UpdateBanner::maxWidth, std::max(0, area.width() - 2 * UpdateBanner::edge));
    const int height = m_shown->hasHeightForWidth() ? m_shown->heightForWidth(width) : m_shown->sizeHint().height();
    const int x = area.left() + (area.width() - width) / 2;
    // QRect::bottom() is the last row inside, hence the + 1. In a window 700 high, a banner of 120
    // starts at 564 and ends 16 above the bottom.
    m_shown->setGeometry(x, area.bottom() + 1 - UpdateBanner::edge - height, width, height);
}

bool UpdateOverlay::eventFilter(QObject* watched, QEvent* event) {
    // LayoutRequest arrives when a child's size hints change, so the banner is measured again even
    // though the window kept its size.
    if (watched == m_window && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        place();
    // A new child lies on top of its siblings and is still being constructed when this event
    // arrives, so raising waits for the next turn of the event loop. With `this` as context, the
    // call is dropped if the overlay goes first.
    if (watched == m_window && event->type() == QEvent::ChildAdded && m_shown)
        QTimer::singleShot(0, this, [this] { restack(); });
    return QObject::eventFilter(watched, event);
}

} // namespace korvella
