/*
 * Saves a window's bounds to the preferences, turns its close requests into hiding or quitting,
 * and builds the frameless window itself. The listener works through an event filter, so nothing
 * happens until attach has installed it: moves and resizes lead to a delayed save, a change of the
 * maximised state is written at once, and a close is refused and then carried out by finishClose,
 * after an awaited task if one is set. restoreWindowBounds reads the same preference keys back, so
 * a key renamed on one side must be renamed on the other. MainWindow separately reports its first
 * paints through signals.
 */
#include "app/shell/main_window.h"

#include "app/shell/window_placement.h"
#include "core/async/detached.h"
#include "core/log/log.h"
#include "core/services/tray_service.h"
#include "core/storage/preferences_store.h"
#include "shared/components/window/window_frame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace korvella {

MainWindowListener::MainWindowListener(QWidget* window, PreferencesStore* store, QObject* parent, TimerFactory* timers)
    : QObject(parent)
    , m_window(window)
    , m_store(store) {
    // The timer is the listener's own: destroying the listener stops it.
    m_saveTimer = (timers ? *timers : systemTimers()).createTimer([this] { saveBounds(); });
    // Stands until setQuitAction replaces it; finishClose and quit() both go through it.
    m_quit = [] { QApplication::quit(); };
}

void MainWindowListener::attach(bool trayEnabled) {
    // A repeat call still updates the tray flag; only the filter is limited to one installation.
    m_closeToTray = trayEnabled;
    if (m_attached || !m_window)
        return;
    m_window->installEventFilter(this);
    m_attached = true;
}

bool MainWindowListener::hidesOnClose() const {
    // Asked afresh at every close, so a tray set late or no longer available counts at once.
    return m_closeToTray && m_tray && m_tray->available();
}

void MainWindowListener::closeForGood() {
    if (m_window) {
        // The filter has to go first: left in place, it would ignore the close event and start the
        // hide-or-quit path again.
        m_window->removeEventFilter(this);
        m_attached = false;
        m_window->close();
    }
    QApplication::quit();
}

void MainWindowListener::scheduleSave() {
    // A drag sends many moves; with the delay counted from the last one, they end in one save
    // instead of four writes per step.
    m_saveTimer->start(std::chrono::milliseconds(500));
}

void MainWindowListener::saveBounds() {
    if (!m_window || !m_store)
        return;
    // The geometry in these states is not the normal one, and saving it would overwrite the bounds
    // to return to. Tested when the timer fires, not when the save was scheduled.
    if (m_window->isMaximized() || m_window->isMinimized())
        return;
    const QRect r = m_window->geometry();
    // The chain stops at the first write that fails, so one log line covers all four keys.
    const bool ok = m_store->setDouble(QStringLiteral("window_x"), r.x()) &&
                    m_store->setDouble(QStringLiteral("window_y"), r.y()) &&
                    m_store->setDouble(QStringLiteral("window_width"), r.width()) &&
                    m_store->setDouble(QStringLiteral("window_height"), r.height());
    if (!ok)
        logLine(QStringLiteral("Failed to save window bounds: the preferences file could not be written"));
}

void MainWindowListener::saveMaximized(bool maximized) {
    if (m_store && !m_store->setBool(QStringLiteral("window_maximized"), maximized))
        logLine(QStringLiteral("Failed to save maximized state: the preferences file could not be written"));
}

bool MainWindowListener::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_window)
        return false;
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
        scheduleSave();
        break;
    case QEvent::WindowStateChange: {
        // The event carries only the old state and the new one is asked of the window. Minimising
        // a normal window gives false and false, so nothing is written.
        const auto* change = static_cast<QWindowStateChangeEvent*>(event);
        const bool was = change->oldState() & Qt::WindowMaximized;
        const bool now = m_window->isMaximized();
        if (now && !was)
            saveMaximized(true);
        if (!now && was) {
            // The window has its normal bounds again here, and saveBounds skipped any save that
            // fell due while it was maximised.
            saveMaximized(false);
            scheduleSave();
        }
        break;
    }
    case QEvent::Close: {
        auto* close = static_cast<QCloseEvent*>(event);
        // Ignoring the event keeps the window open; returning true below keeps the window's own
        // handler from accepting it after all.
        close->ignore();
        if (!m_beforeClose) {
            finishClose();
        } else if (!m_closing) {
            // The event loop goes on while the saves run; a second close request waits for the same ones.
            m_closing = true;
            detach(closeAfterSaves(this), QStringLiteral("MainWindow"));
        }
        return true;
    }
    default:
        break;
    }
    return false;
}

// Uses m_window unchecked when hiding, so both callers make sure of it: the filter by matching the
// watched object, the coroutine by testing it after the wait.
void MainWindowListener::finishClose() {
    // Without a real tray icon a hidden window could never be brought back, so close quits then.
    if (hidesOnClose())
        m_window->hide();
    else if (m_quit)
        m_quit();
}

// Static, with the guarded pointer passed by value, so the coroutine can tell after the wait
// whether the listener still exists.
QCoro::Task<> MainWindowListener::closeAfterSaves(QPointer<MainWindowListener> self) {
    // A copy in the coroutine's own frame: the callable stays alive during the wait even if the
    // listener is destroyed or given another one.
    auto before = self->m_beforeClose;
    co_await before();
    if (!self)
        co_return;
    // Cleared before finishing, so that a window hidden now and shown again later runs its saves
    // at the next close too.
    self->m_closing = false;
    if (self->m_window)
        self->finishClose();
}

void restoreWindowBounds(QWidget* window, PreferencesStore* store) {
    restoreWindowBounds(window, store, ScreenLayout::current());
}

// Width and height count only as a pair, and so do x and y. A position without a size keeps the
// window's present size, and a size without a position leaves the placing to the platform.
void restoreWindowBounds(QWidget* window, PreferencesStore* store, const ScreenLayout& screens) {
    if (!window || !store)
        return;
    // All the reads come before the first change to the window, so a read that throws leaves it as
    // it was.
    try {
        const bool maximized = store->getBool(QStringLiteral("window_maximized")).value_or(false);
        const auto width = store->getDouble(QStringLiteral("window_width"));
        const auto height = store->getDouble(QStringLiteral("window_height"));
        const auto x = store->getDouble(QStringLiteral("window_x"));
        const auto y = store->getDouble(QStringLiteral("window_y"));
        const QSize minimum(400, 300);
        QSize size = window->size();
        // Each side is raised to its minimum separately: a stored 250 x 900 becomes 400 x 900.
        if (width && height)
            size = QSize(qRound(std::max(*width, 400.0)), qRound(std::max(*height, 300.0)));
        if (x && y) {
            // Clamped first so that a stored value beyond int's range cannot overflow the rounding.
            const QPoint at(qRound(std::clamp(*x, -1e6, 1e6)), qRound(std::clamp(*y, -1e6, 1e6)));
            window->setGeometry(placeRestoredWindow(QRect(at, size), screens, minimum));
        } else if (width && height) {
            // The platform places it; no larger than the primary screen's area.
            window->resize(screens.primary.isEmpty() ? size : centredIn(screens.primary, size, minimum).size());
        }
        // Comes after the geometry, so the window has normal bounds to go back to; the other state
        // flags are kept.
        if (maximized)
            window->setWindowState(window->windowState() | Qt::WindowMaximized);
    } catch (const std::exception& error) {
        logLine(QStringLiteral("Failed to restore window bounds: ") + errorText(error));
    }
}

MainWindow::MainWindow(QWidget* parent)
    : QWidget(parent) {
    setWindowTitle(QStringLiteral("Korvella"));
    setWindowFlag(Qt::FramelessWindowHint);
    setMinimumSize(400, 300);
    // The size used when no bounds are stored.
    resize(1200, 800);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Without the system's frame the window draws its own edges to resize it by.
    new WindowResizeEdges(this);
}

// The new content must be a different widget from the current one, which is always scheduled for
// deletion. Deletion waits for the event loop, so the old content may itself be on the call stack.
void MainWindow::setContent(QWidget* content) {
    if (m_content)
        m_content->deleteLater();
    m_content = content;
    if (content)
        layout()->addWidget(content);
}

// The base class handles the paint first, and the zero timers put the signals off until control is
// back in the event loop. The flags are set at once, so each signal goes out a single time. A
// paint before any content reports only the first frame; the content frame waits for a paint after
// setContent.
bool MainWindow::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::Paint && !m_painted) {
        m_painted = true;
        QTimer::singleShot(0, this, [this] { emit firstFramePainted(); });
    }
    if (event->type() == QEvent::Paint && m_content && !m_contentPainted) {
        m_contentPainted = true;
        QTimer::singleShot(0, this, [this] { emit contentFramePainted(); });
    }
    return handled;
}

} // namespace korvella
