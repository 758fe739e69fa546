/*
 * Runs the menu that a typed "/" opens in the editor and keeps its overlay in step with m_session,
 * which holds the query, the matches and the highlight. handleSlashTyped() opens the session and
 * queues show(); later editor changes go through track() and keys through handleKey(), and each
 * then redraws or removes the popup as the session requires. A pick from the popup itself comes in
 * through pickAt(). While the popup is up, an application-wide event filter watches for presses
 * elsewhere in the window. close() ends session and popup together.
 */
#include "features/editor/menus/editor_slash_menu.h"

#include "core/async/cancelled_error.h"
#include "core/async/detached.h"
#include "core/log/log.h"
#include "features/editor/engine/editor_popup_placement.h"
#include "features/editor/menus/slash_menu_popup.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/overlay/popup_key_filter.h"
#include "shared/utils/motion_settings.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace korvella {

namespace {

SlashKey slashKeyOf(const QKeyEvent& event) {
    if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return SlashKey::other;
    switch (event.key()) {
    case Qt::Key_Down:
        return SlashKey::down;
    case Qt::Key_Up:
        return SlashKey::up;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return SlashKey::enter;
    case Qt::Key_Tab:
        return SlashKey::tab;
    case Qt::Key_Escape:
        return SlashKey::escape;
    default:
        return SlashKey::other;
    }
}

// Runs the host's image pick and upload after the menu has closed; its failures end here, in the log.
QCoro::Task<> runSlashImagePick(std::function<QCoro::Task<>()> pickAndInsert) {
    try {
        // The callable is a by-value parameter and so lives in the coroutine's frame: it stays
        // valid until the upload ends, even if the menu that owned m_options is gone.
        co_await pickAndInsert();
    } catch (const CancelledError&) {
        // The editor went away meanwhile.
    } catch (const std::exception& error) {
        logLine(QStringLiteral("EditorSlashMenu: image pick/upload failed: ") + errorText(error));
    }
}

} // namespace

EditorSlashMenu::EditorSlashMenu(EditorState& state, QWidget* view, Options options)
    : QObject(view)
    , m_state(state)
    , m_view(view)
    , m_options(std::move(options)) {
    connect(&m_state, &EditorState::changed, this, [this] { track(); });
    connect(&m_state, &EditorState::selectionChanged, this, [this] { track(); });
    connect(&m_state, &EditorState::documentReplaced, this, [this] { close(); });
}

EditorSlashMenu::~EditorSlashMenu() {
    close();
}

bool EditorSlashMenu::handleSlashTyped() {
    if (!m_session.typeSlash(m_state, m_options.mode))
        return false;
    scheduleShow();
    return true;
}

bool EditorSlashMenu::handleKey(QKeyEvent* event) {
    if (!event || !m_session.isOpen())
        return false;
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return false;
    const SlashKey key = slashKeyOf(*event);
    if (key == SlashKey::other)
        return false;
    // ShortcutOverride only claims the key, so the KeyPress that follows comes to the editor and then here.
    if (event->type() == QEvent::ShortcutOverride) {
        // Enter and Tab with nothing to pick are left unclaimed; the other menu keys are claimed
        // even when the list is empty.
        const bool passes = (key == SlashKey::enter || key == SlashKey::tab) && m_session.matchCount() == 0;
        if (!passes)
            event->accept();
        return !passes;
    }
    const int highlighted = m_session.state().highlighted;
    // A held key repeats; the repeats give no feedback, while the session is told of them and
    // decides for itself.
    if ((key == SlashKey::enter || key == SlashKey::tab) && !event->isAutoRepeat() && m_session.matchCount() > 0)
        selectionFeedback();
    const SlashKeyAnswer answer = m_session.handleKey(m_state, key, event->isAutoRepeat());
    if (answer.picked != SlashPickOutcome::nothing)
        afterPick(answer.picked);
    if (!m_session.isOpen())
        removePopup();
    else if (m_session.state().highlighted != highlighted)
        refreshPopup();
    if (answer.handled)
        event->accept();
    return answer.handled;
}

void EditorSlashMenu::pickAt(int flatIndex) {
    if (!m_session.isOpen())
        return;
    const SlashPickOutcome outcome = m_session.pick(m_state, flatIndex);
    removePopup();
    afterPick(outcome);
}

void EditorSlashMenu::afterPick(SlashPickOutcome outcome) {
    // Only an image pick has work left here; it runs detached, so the key or click handler doesn't
    // wait for the upload.
    if (outcome == SlashPickOutcome::pickImage && m_options.pickAndInsertImage)
        detach(runSlashImagePick(m_options.pickAndInsertImage), QStringLiteral("EditorSlashMenu:"));
}

void EditorSlashMenu::track() {
    if (!m_session.isOpen())
        return;
    // False leaves the popup untouched; on true the session may also have ended, hence the second
    // isOpen() test.
    if (!m_session.track(m_state))
        return;
    if (m_session.isOpen())
        refreshPopup();
    else
        removePopup();
}

void EditorSlashMenu::scheduleShow() {
    // After the frame: the view lays out the typed "/" first, so its rectangle is where the popup goes.
    QTimer::singleShot(0, this, [this] { show(); });
}

void EditorSlashMenu::show() {
    if (!m_session.isOpen() || !m_view || !m_view->isVisible())
        return;
    const QList<QRect> rects = m_options.selectionRects ? m_options.selectionRects() : QList<QRect>();
    // Without a laid-out selection there is nowhere to anchor the menu, so the session ends too;
    // otherwise it would go on taking keys with no menu on screen.
    if (rects.isEmpty()) {
        close();
        return;
    }
    removePopup();
    QPointer<EditorSlashMenu> self = this;
    auto* popup = new SlashMenuPopup([self](int index) {
        if (self)
            self->pickAt(index);
    });
    m_popup = popup;
    popup->setContent(m_session.visibleGroups(), m_session.state().query, m_session.state().highlighted);

    OverlayOptions options = OverlayHost::popupDefaults();
    options.takesFocus = false;
    // A press outside has to reach the editor and still close the menu, so the overlay lets it
    // pass and eventFilter() does the closing. Escape goes to the session through handleKey()
    // instead of to the overlay.
    options.passesClicksOutside = true;
    options.barrierDismissible = false;
    options.escapeDismissible = false;
    // The card (shadow and corners) is the overlay's; the popup paints the menu's own surface over it.
    *m_anchor = rects.last();
    // The callback keeps its own copy of the m_anchor pointer and reads the rectangle at call
    // time, so refreshPopup() can move the menu by writing a new one.
    options.place = [anchor = m_anchor](QSize preferred, QRect bounds) {
        return slashMenuRect(bounds.size(), *anchor, preferred.height());
    };
    m_overlay = OverlayHost::of(m_view)->showPopup(popup, m_anchor->topLeft(), options);
    // Its keys before the editor's and the window's shortcuts, while the editor keeps the focus.
    QPointer<EditorSlashMenu> keys = this;
    PopupKeyFilter::attach(m_overlay, [keys](QKeyEvent* event) { return keys && keys->handleKey(event); });
    if (!m_filterInstalled) {
        qApp->installEventFilter(this);
        m_filterInstalled = true;
    }
}

void EditorSlashMenu::refreshPopup() {
    // A change can come before the queued show() has run, or after the popup is gone while the
    // session is still open.
    if (!m_popup) {
        scheduleShow();
        return;
    }
    const QList<QRect> rects = m_options.selectionRects ? m_options.selectionRects() : QList<QRect>();
    if (rects.isEmpty()) {
        close();
        return;
    }
    m_popup->setContent(m_session.visibleGroups(), m_session.state().query, m_session.state().highlighted);
    // Placed again at the caret as it is now.
    *m_anchor = rects.last();
    if (m_overlay)
        m_overlay->setAnchor(*m_anchor);
}

void EditorSlashMenu::removePopup() {
    if (m_filterInstalled) {
        qApp->removeEventFilter(this);
        m_filterInstalled = false;
    }
    Overlay* overlay = m_overlay;
    m_overlay = nullptr;
    m_popup = nullptr;
    if (overlay && overlay->isOpen())
        overlay->close();
}

void EditorSlashMenu::close() {
    // The session ends first, so a show() still waiting in the event loop returns at its isOpen()
    // test.
    m_session.close();
    removePopup();
}

bool EditorSlashMenu::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress && m_popup && m_view) {
        auto* widget = qobject_cast<QWidget*>(watched);
        auto* mouse = static_cast<QMouseEvent*>(event);
        const bool inPopup = widget && (widget == m_popup || m_popup->isAncestorOf(widget));
        // Presses in other windows don't count. The position is tested as well as the widget, so a
        // press within the popup's rectangle doesn't close it, whichever widget receives it.
        if (widget && !inPopup && widget->window() == m_view->window() &&
            !m_popup->rect().contains(m_popup->mapFromGlobal(mouse->globalPosition().toPoint()))) {
            // Closed after the press is delivered: the press still reaches what lies below.
            QTimer::singleShot(0, this, [this] { close(); });
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace korvella
