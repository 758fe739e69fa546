/*
 * Gives the main frame its keyboard control. Chords from the table become shortcuts that end in
 * run, while plain keys (paging, the question mark, Q) pass through eventFilter, which decides
 * whether a press belongs to the frame, and then handleKey. Page keys drive one animation that
 * scrolls the area around the focus or the registered page. As the chords work only while the
 * focus is inside the frame, the code also brings a lost focus back to it. Standard exceptions
 * thrown by an action are logged, not passed on to Qt.
 */
#include "app/shell/global_shortcuts.h"

#include "app/app_router.h"
#include "app/shell/command_palette.h"
#include "app/shell/keyboard_shortcuts_dialog.h"
#include "app/shell/main_frame.h"
#include "app/theme_mode.h"
#include "core/async/detached.h"
#include "core/log/log.h"
#include "core/state/provider_container.h"
#include "features/tasks/task_days.h"
#include "shared/components/animation/animation_controller.h"
#include "shared/components/animation/deferred_actions.h"
#include "shared/components/frames/page_scroll_registry.h"
#include "shared/components/hooks/quick_add_hook.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/utils/motion_settings.h"
#include "shared/utils/text_input_focus.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QShortcut>

#include <algorithm>
#include <cmath>

namespace korvella {

namespace {

constexpr auto pageKeyScrollDuration = std::chrono::milliseconds(200);
// A page step leaves 15 percent of the old view visible: with a viewport of 600 it moves 510.
constexpr double pageKeyFraction = 0.85;

bool isPageKey(int key) {
    return key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_Home || key == Qt::Key_End;
}

// The nearest scroll area around `widget` that scrolls vertically, inside `frame`.
QAbstractScrollArea* verticalScrollAreaAround(QWidget* widget, const QWidget* frame) {
    for (QWidget* w = widget; w && w != frame; w = w->parentWidget()) {
        auto* area = qobject_cast<QAbstractScrollArea*>(w);
        // An area whose range is empty is passed over, so a focused list that fits entirely lets
        // the page around it scroll.
        if (area && area->isVisible() && area->verticalScrollBar()->maximum() > area->verticalScrollBar()->minimum())
            return area;
    }
    return nullptr;
}

// Puts the bar at its end and keeps it there while the rows that come into view are measured and lengthen the
// content (a virtual list knows its exact height only for rows it has shown), now and once more after the frame.
void holdScrollAtEnd(QScrollBar* bar, bool again = true) {
    // Each setValue can raise the maximum, so the loop tries again until both agree; eight rounds
    // at most, so content that keeps growing cannot hang it.
    for (int i = 0; i < 8 && bar->value() != bar->maximum(); ++i)
        bar->setValue(bar->maximum());
    if (again)
        afterFrame(bar, [bar] { holdScrollAtEnd(bar, false); });
}

} // namespace

const QList<GlobalShortcut>& globalShortcutTable() {
    // The boolean asks for Shift in addition; Control or Meta is added in bind. The route is
    // filled in just for goToRoute.
    static const QList<GlobalShortcut> table{
        {Qt::Key_K, false, ShortcutIntent::commandPalette, {}},
        {Qt::Key_Slash, false, ShortcutIntent::globalSearch, {}},
        {Qt::Key_N, false, ShortcutIntent::createTask, {}},
        {Qt::Key_Comma, false, ShortcutIntent::goToRoute, QStringLiteral("/settings")},
        {Qt::Key_1, false, ShortcutIntent::goToRoute, QStringLiteral("/tasks/today")},
        {Qt::Key_2, false, ShortcutIntent::goToRoute, QStringLiteral("/tasks/inbox")},
        {Qt::Key_3, false, ShortcutIntent::goToRoute, QStringLiteral("/tasks/next7days")},
        {Qt::Key_4, false, ShortcutIntent::goToRoute, QStringLiteral("/tasks/someday")},
        {Qt::Key_5, false, ShortcutIntent::goToRoute, QStringLiteral("/notes")},
        {Qt::Key_6, false, ShortcutIntent::goToRoute, QStringLiteral("/people")},
        {Qt::Key_D, true, ShortcutIntent::toggleDarkMode, {}},
    };
    return table;
}

std::optional<double> pageKeyScrollTarget(int key, double offset, double viewport, double minimum, double maximum) {
    double target = offset;
    switch (key) {
    case Qt::Key_PageUp:
        target = offset - pageKeyFraction * viewport;
        break;
    case Qt::Key_PageDown:
        target = offset + pageKeyFraction * viewport;
        break;
    case Qt::Key_Home:
        target = minimum;
        break;
    case Qt::Key_End:
        target = maximum;
        break;
    default:
        return std::nullopt;
    }
    // At offset 100 with a viewport of 600, Page Up gives 100 - 510 = -410, which becomes the
    // minimum. The inner max keeps the upper bound from falling below the lower one, which
    // std::clamp requires.
    return std::clamp(target, minimum, std::max(minimum, maximum));
}

SidebarSelection currentSidebarSelection(ProviderContainer& container) {
    const auto router = container.read(appRouterProvider);
    if (!router)
        return {};
    return parseSidebarSelection(router->location(), container.read(todayAnchorProvider));
}

void openQuickAddFromShell(ProviderContainer& container, QWidget* context) {
    if (!context)
        return;
    ProviderContainer* owner = &container;
    // The selection is read inside the callback, so it matches the location at that later moment.
    // The try block has to be in there as well, since the caller has returned by then; the
    // container must still exist.
    afterFrame(context, [owner, context] {
        try {
            if (!owner->read(appRouterProvider))
                return;
            const SidebarSelection selection = currentSidebarSelection(*owner);
            openQuickAdd(*owner, context, QuickAddPresets{selection.areaId, selection.dueDate, selection.projectId});
        } catch (const std::exception& error) {
            logError(QStringLiteral("openQuickAdd:"), QStringLiteral("could not open quick add"), error);
        }
    });
}

GlobalShortcuts::GlobalShortcuts(ProviderContainer& container, MainFrame* frame)
    : QObject(frame)
    , m_container(container)
    , m_frame(frame)
    , m_scroll(new AnimationController(frame, pageKeyScrollDuration)) {
    setObjectName(QStringLiteral("globalShortcuts"));
    for (const GlobalShortcut& shortcut : globalShortcutTable())
        bind(shortcut);
    // Shortcuts see chords only; this filter catches the plain keys that the focused child has not
    // used and that travel up to the frame.
    frame->installEventFilter(this);

    static const Curve scrollCurve = CubicBezierCurve(0.2, 0.8, 0.2, 1.0);
    connect(m_scroll, &AnimationController::valueChanged, this, [this](double t) {
        if (!m_scrolling)
            return;
        QScrollBar* bar = m_scrolling->verticalScrollBar();
        // End follows the end while the content grows under the scroll.
        const double to = m_scrollToEnd ? double(bar->maximum()) : m_scrollTo;
        // Going from 200 to 800, a curve value of 0.5 gives 200 + 600 * 0.5 = 500. With a moving
        // end, the same formula uses the bar's present maximum.
        bar->setValue(int(std::lround(m_scrollFrom + (to - m_scrollFrom) * scrollCurve(t))));
        // Setting the last value can itself lengthen the content, so the end is held once more
        // when the animation is done.
        if (t >= 1.0 && m_scrollToEnd)
            holdScrollAtEnd(bar);
    });
    // A focused view that goes away (a layout swap) leaves the window without focus, and a closing overlay with
    // nothing to give the focus back to parks it on the window itself, where no chord of the frame is seen: the
    // layer takes it back so the keys keep working without a click.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (!now || now == m_frame->window())
            afterFrame(this, [this] { focusFrameIfUnfocused(); });
    });
}

void GlobalShortcuts::bind(const GlobalShortcut& shortcut) {
    // Each entry becomes two shortcuts, one with Control and one with Meta. Ctrl+K and Meta+K
    // therefore both open the palette, and the dark mode entry also needs Shift.
    for (const Qt::KeyboardModifier modifier : {Qt::ControlModifier, Qt::MetaModifier}) {
        QKeyCombination combination(shortcut.shift ? modifier | Qt::ShiftModifier : Qt::KeyboardModifiers(modifier),
                                    shortcut.key);
        auto* bound = new QShortcut(QKeySequence(combination), m_frame);
        // Fires while the focus is on the frame or one of its descendants, which is why the focus
        // is brought back when it gets lost.
        bound->setContext(Qt::WidgetWithChildrenShortcut);
        bound->setAutoRepeat(true);
        // The entry is captured by value, so the connection does not depend on the reference
        // passed in.
        connect(bound, &QShortcut::activated, this, [this, shortcut] { run(shortcut); });
    }
}

// Runs as a slot, and Qt does not support exceptions leaving one, so they stop here.
void GlobalShortcuts::run(const GlobalShortcut& shortcut) {
    selectionFeedback();
    try {
        switch (shortcut.intent) {
        case ShortcutIntent::commandPalette:
        case ShortcutIntent::globalSearch:
            openCommandPalette(m_frame);
            break;
        case ShortcutIntent::createTask:
            createTaskWithContext();
            break;
        case ShortcutIntent::goToRoute:
            goToLocation(m_container, shortcut.route);
            break;
        case ShortcutIntent::toggleDarkMode:
            toggleDarkMode();
            break;
        }
    } catch (const std::exception& error) {
        logError(QStringLiteral("GlobalShortcuts:"), QStringLiteral("a shortcut failed"), error);
    }
}

void GlobalShortcuts::createTaskWithContext() {
    const CommandPaletteHooks hooks = m_container.read(commandPaletteHooksProvider);
    // The hook can be empty; the press is then logged and otherwise has no effect. Without a
    // router the hook gets an empty location.
    if (!hooks.createTask) {
        logLine(QStringLiteral("GlobalShortcuts: quick add is not available yet"));
        return;
    }
    const auto router = m_container.read(appRouterProvider);
    hooks.createTask(m_container, m_frame->window(), router ? router->location() : QString());
}

void GlobalShortcuts::toggleDarkMode() {
    // Light or system become dark; only dark becomes light, so the shortcut never returns to the system setting.
    const ThemePreference next =
        m_container.read(themeModeProvider) == ThemePreference::dark ? ThemePreference::light : ThemePreference::dark;
    // Setting the mode is a task that a key handler cannot wait for, so it is detached under a
    // label.
    detach(m_container.read(themeModeProvider.notifier()).setThemeMode(next), QStringLiteral("[ThemeNotifier]"));
}

// True means the key is used up; false lets it go on to the widgets. Page keys are tested first
// and whatever their modifiers.
bool GlobalShortcuts::handleKey(const QKeyEvent& event) {
    const int key = event.key();
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    if (isPageKey(key)) {
        // A field's own page keys are left to it.
        if (isTextInputFocused(focusNode()))
            return false;
        return scrollPage(key);
    }
    // Shift with the slash key can be reported as either Key_Question or Key_Slash, depending on
    // the platform and layout, so both are accepted.
    const bool question = key == Qt::Key_Question || (key == Qt::Key_Slash && (modifiers & Qt::ShiftModifier));
    const bool quickAdd = key == Qt::Key_Q &&
                          !(modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier));
    if (!question && !quickAdd)
        return false;
    // Typing "?" or "q" into a field must produce the character, so these keys are left alone
    // there.
    if (isTextInputFocused(focusNode()))
        return false;
    selectionFeedback();
    try {
        if (quickAdd)
            createTaskWithContext();
        else
            showKeyboardShortcutsDialog(m_frame);
    } catch (const std::exception& error) {
        logError(QStringLiteral("GlobalShortcuts:"), QStringLiteral("a shortcut failed"), error);
    }
    // Also after a failed action: the key was meant for the frame and should not trigger something
    // else.
    return true;
}

QAbstractScrollArea* GlobalShortcuts::scrollTarget() const {
    // The area around the focus comes first, so a focused inner list scrolls before the registered
    // page does.
    if (QAbstractScrollArea* around = verticalScrollAreaAround(QApplication::focusWidget(), m_frame))
        return around;
    QAbstractScrollArea* current = m_container.read(activeScrollControllerProvider)->current();
    // A registered page that is not on screen has nothing to scroll.
    return current && current->isVisible() ? current : nullptr;
}

bool GlobalShortcuts::scrollPage(int key) {
    QAbstractScrollArea* area = scrollTarget();
    // With nothing to scroll the key is not consumed and can still serve another widget.
    if (!area)
        return false;
    QScrollBar* bar = area->verticalScrollBar();
    const std::optional<double> target =
        pageKeyScrollTarget(key, bar->value(), area->viewport()->height(), bar->minimum(), bar->maximum());
    if (!target)
        return false;
    // Stopped before the fields below change, so a run in progress does not mix its progress with
    // the new start and target.
    m_scroll->stop();
    m_scrollToEnd = key == Qt::Key_End;
    if (reduceMotionOf(m_frame)) {
        // With reduced motion the bar jumps straight to the target; the end still has to be held,
        // as new rows can lengthen the content.
        bar->setValue(int(std::lround(*target)));
        if (m_scrollToEnd)
            holdScrollAtEnd(bar);
        return true;
    }
    m_scrolling = area;
    // The start is where the bar stands now, even in mid-scroll. With a viewport of 600, a second
    // Page Down at 300 aims at 810, not at the first target plus a page.
    m_scrollFrom = bar->value();
    m_scrollTo = *target;
    m_scroll->forward(0.0);
    return true;
}

QWidget* GlobalShortcuts::focusNode() const {
    // In the wide layout the frame's own chords live on the wide frame, so the focus waits there.
    if (m_frame->wideFrame())
        return m_frame->wideFrame();
    return m_frame;
}

void GlobalShortcuts::focusFrameIfUnfocused() {
    QWidget* window = m_frame->window();
    QWidget* focused = window->focusWidget();
    // Leaves the focus alone when the frame is hidden, when another window is active, or when a
    // widget other than the window itself already has it.
    if (!m_frame->isVisible() || !window->isActiveWindow() || (focused && focused != window))
        return;
    focusNode()->setFocus(Qt::OtherFocusReason);
}

bool GlobalShortcuts::focusInOverlay() const {
    const QWidget* focused = QApplication::focusWidget();
    if (!focused)
        return false;
    for (Overlay* overlay : OverlayHost::of(m_frame)->openOverlays()) {
        const QWidget* content = overlay->content();
        // isAncestorOf does not count the widget itself, so content that holds the focus directly
        // needs the separate comparison.
        if (content && (content == focused || content->isAncestorOf(focused)))
            return true;
    }
    return false;
}

bool GlobalShortcuts::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_frame && event->type() == QEvent::Show && !m_shown) {
        m_shown = true;
        // Without focus the window's key events reach only the window itself: listen there too.
        m_window = m_frame->window();
        if (m_window != m_frame)
            m_window->installEventFilter(this);
        afterFrame(this, [this] {
            QWidget* window = m_frame->window();
            // Runs after the frame so that a page which takes the focus while being shown keeps
            // it.
            if (!window->focusWidget())
                focusNode()->setFocus(Qt::OtherFocusReason);
        });
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    // From the window only what reaches it because nothing (or the window itself) has the focus; the rest is not
    // the frame's.
    const QWidget* focused = QApplication::focusWidget();
    // This also prevents double handling: a key that a focused child and the frame both ignored
    // goes on to the window, where it is dropped because the focus is on that child.
    if (watched != m_frame && (watched != m_window || (focused && focused != m_window)))
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // A held key would otherwise open quick add again and again, and while the focus is in an
    // overlay its keys belong to the overlay.
    if (key->isAutoRepeat() || focusInOverlay() || !m_frame->isVisible())
        return false;
    if (!handleKey(*key))
        return false;
    // Returning true keeps the event from the watched widget; accepting it also stops Qt from
    // offering it to the parents.
    key->accept();
    return true;
}

} // namespace korvella
