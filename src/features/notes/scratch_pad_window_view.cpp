/*
 * Fills the scratch pad's own window: the pad's body, with a header that drags the window passed
 * to it as its title. The view also watches the top-level window it sits in. When that window
 * closes while saves are still waiting, a detached task sends them and keeps the application
 * running until it is done, so the window itself need not wait.
 */
#include "features/notes/scratch_pad_window_view.h"

#include "core/async/detached.h"
#include "core/state/provider_container.h"
#include "features/notes/scratch_pad_body.h"
#include "shared/components/icon/icon_view.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/components/theme/theme.h"
#include "shared/components/window/window_frame.h"
#include "shared/utils/quit_saves.h"

#include <QCloseEvent>
#include <QEventLoopLocker>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace korvella {

namespace {

constexpr char32_t kScratchPadWindowGlyph = 0xE0F4;     // sticky_note_2
constexpr char32_t kScratchPadWindowDragGlyph = 0xE207; // drag_indicator

} // namespace

ScratchPadWindowHeader::ScratchPadWindowHeader(QWidget* parent)
    : QWidget(parent)
    , m_title(new QLabel(QStringLiteral("Scratch Pad"), this)) {
    setObjectName(QStringLiteral("scratchPadWindowHeader"));
    setAccessibleName(QStringLiteral("Scratch Pad"));
    setCursor(Qt::SizeAllCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* icon = new IconView(kScratchPadWindowGlyph, 20, this);
    icon->setColor(accentColor);
    row->addWidget(icon);
    m_title->setAccessibleName(QStringLiteral("Scratch Pad"));
    m_title->setTextInteractionFlags(Qt::NoTextInteraction);
    row->addWidget(m_title);
    auto* handle = new IconView(kScratchPadWindowDragGlyph, 14, this);
    handle->setObjectName(QStringLiteral("scratchPadWindowDragHandle"));
    row->addWidget(handle);
    row->addStretch(1);
    // Presses on the parts reach the header, which moves the window.
    for (QWidget* child : findChildren<QWidget*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    new WindowDragHandle(this);
    applyTheme();
}

// Finds the drag handle by its object name, so the constructor calls this only after the handle
// has been created and named.
void ScratchPadWindowHeader::applyTheme() {
    const AppColors& colors = AppColors::of(this);
    m_title->setFont(TextStyle::make(15, 600).font());
    QPalette palette = m_title->palette();
    palette.setColor(QPalette::WindowText, colors.textPrimary);
    m_title->setPalette(palette);
    if (auto* handle = findChild<IconView*>(QStringLiteral("scratchPadWindowDragHandle")))
        handle->setColor(colors.textFaint);
}

bool ScratchPadWindowHeader::event(QEvent* event) {
    // The header is created without a parent, so its colours are taken again when it is placed in
    // the window.
    if (event->type() == ThemeChangeEvent::type() || event->type() == QEvent::ParentChange)
        applyTheme();
    return QWidget::event(event);
}

ScratchPadWindowView::ScratchPadWindowView(ProviderContainer& container, SecondaryWindowArgs args,
                                           WindowDefinition definition, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_args(std::move(args))
    , m_definition(std::move(definition))
    , m_header(new ScratchPadWindowHeader()) {
    setObjectName(QStringLiteral("scratchPadWindowView"));
    ScratchPadBodyHost host;
    host.title = m_header;
    // This window has nothing to keep it open: it closes at once.
    host.close = [this] {
        // Closing waits for the next turn of the event loop, so the click that asked for it
        // finishes before its widgets can go. With `top` as context, the call is dropped if the
        // window is destroyed first. A view that is itself the top-level window is left alone.
        if (QWidget* top = window(); top && top != this)
            QTimer::singleShot(0, top, [top] { top->close(); });
    };
    host.hint = QString::fromUtf8(ScratchPadBody::windowHint);
    m_body = new ScratchPadBody(container, std::move(host), this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_body);
}

bool ScratchPadWindowView::event(QEvent* event) {
    // Both events are needed: ParentChange reaches only the widget that gets a new parent, so when
    // an outer widget is moved into another window, it is Show that reveals the change.
    if ((event->type() == QEvent::Show || event->type() == QEvent::ParentChange) && window() != m_watchedWindow) {
        // The old window's closing no longer concerns this view, so its filter comes off before
        // the new one is set.
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        // Null while the view is its own window; no filter is installed then, and eventFilter()
        // sees no close.
        m_watchedWindow = window() != this ? window() : nullptr;
        if (m_watchedWindow)
            m_watchedWindow->installEventFilter(this);
    }
    return QWidget::event(event);
}

bool ScratchPadWindowView::eventFilter(QObject* watched, QEvent* event) {
    // Whatever closes the window (its button, the main window's message, the system), the window goes at once and
    // the process stays until what was typed is sent, for at most the quit's bound.
    if (watched == m_watchedWindow && event->type() == QEvent::Close && event->isAccepted()) {
        // The saves are taken as a shared pointer, which the task goes on holding after the view
        // and its window are gone.
        const std::shared_ptr<QuitSaves> saves = m_container.read(quitSavesProvider);
        // With nothing waiting no locker is created, so the application can quit at once.
        if (saves && !saves->isEmpty())
            detach(sendBeforeExit(saves, std::make_shared<QEventLoopLocker>()), QStringLiteral("[SEC]"));
    }
    // The event is passed on, so starting the saves does not hold up the closing.
    return QWidget::eventFilter(watched, event);
}

// Uses its parameters alone and no member, because the view may be destroyed during the wait.
// While `keepRunning` lives, Qt does not quit just because the last window has closed.
QCoro::Task<> ScratchPadWindowView::sendBeforeExit(std::shared_ptr<QuitSaves> saves,
                                                   std::shared_ptr<QEventLoopLocker> keepRunning) {
    // The limit of five seconds keeps an unreachable server from holding the process open without
    // end.
    auto flushing = saves->flushAll(std::chrono::seconds(5));
    co_await flushing;
    // Gives the locker up as soon as the flush has ended, so the application may quit from here
    // on.
    keepRunning.reset();
}

void ScratchPadWindowView::paintEvent(QPaintEvent*) {
    // The window itself is transparent: the page draws its own background.
    QPainter painter(this);
    painter.fillRect(rect(), Theme::of(this).colors.surface);
}

} // namespace korvella
