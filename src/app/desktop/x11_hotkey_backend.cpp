/*
 * Turns global shortcuts into X11 key grabs and runs a shortcut's action when its key press
 * arrives. Registering translates the physical key and modifiers to a keycode and mask, grabs
 * every mask variant and keeps one entry under the shortcut's id. The event filter compares
 * incoming presses with those entries. Registering and unregistering throw HotkeysUnsupported when
 * there is no connection or root window.
 */
#include "app/desktop/x11_hotkey_backend.h"

#include "core/platform/x11_key_codes.h"

#include <QGuiApplication>
#include <QTimer>

#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>

namespace korvella {

namespace {
// Null without a QGuiApplication, or when Qt runs on a platform other than X11.
xcb_connection_t* applicationConnection() {
    auto* app = qGuiApp;
    if (!app)
        return nullptr;
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// xcb allocates its errors with malloc, so they must go back through free, not delete.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
} // namespace

X11HotkeyBackend::X11HotkeyBackend(xcb_connection_t* connection, QObject* parent)
    : QObject(parent)
    , m_connection(connection ? connection : applicationConnection()) {
    if (!m_connection)
        return;
    const xcb_setup_t* setup = xcb_get_setup(m_connection);
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    if (screens.rem > 0)
        m_root = screens.data->root;
    // The filter goes in only when the application's own connection is used; m_filtering tells the
    // destructor to take it out again.
    if (!connection && qApp) {
        qApp->installNativeEventFilter(this);
        m_filtering = true;
    }
}

X11HotkeyBackend::~X11HotkeyBackend() {
    if (m_filtering) {
        // The application's connection goes with the application: after it, there is nothing left to release.
        if (!qApp)
            return;
        qApp->removeNativeEventFilter(this);
    }
    if (m_connection) {
        for (const Grab& grab : std::as_const(m_grabs))
            ungrab(grab);
        // Ungrab requests are only queued until a flush sends them.
        xcb_flush(m_connection);
    }
}

xcb_connection_t* X11HotkeyBackend::connection() const {
    if (!m_connection || !m_root)
        throw HotkeysUnsupported("global shortcuts need an X11 display");
    return m_connection;
}

// Must walk the same masks as registerHotkey, or some lock-state variants would stay grabbed.
void X11HotkeyBackend::ungrab(const Grab& grab) {
    for (const quint16 mask : x11GrabMasks(grab.mask))
        xcb_ungrab_key(m_connection, grab.keycode, m_root, mask);
}

void X11HotkeyBackend::unregisterAll() {
    xcb_connection_t* conn = connection();
    for (const Grab& grab : std::as_const(m_grabs))
        ungrab(grab);
    m_grabs.clear();
    xcb_flush(conn);
}

void X11HotkeyBackend::registerHotkey(const GlobalHotkey& hotkey, std::function<void()> onKeyDown) {
    xcb_connection_t* conn = connection();
    const auto keycode = x11KeycodeForHidUsage(hotkey.physicalKey);
    if (!keycode)
        throw HotkeyRefused("no X11 key for this physical key");
    Grab grab{*keycode, x11ModifierMask(hotkey.modifiers), std::move(onKeyDown)};
    // All variants are requested before the first answer is awaited, so the waiting does not add
    // up per mask.
    QList<xcb_void_cookie_t> cookies;
    for (const quint16 mask : x11GrabMasks(grab.mask))
        cookies << xcb_grab_key_checked(conn, 1, m_root, mask, grab.keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    bool refused = false;
    int errorCode = 0;
    // Every cookie is checked even after a refusal, so that each error is collected and freed;
    // with several refusals the last code picks the message.
    for (const xcb_void_cookie_t cookie : cookies) {
        std::unique_ptr<xcb_generic_error_t, FreeDeleter> error(xcb_request_check(conn, cookie));
        if (error) {
            refused = true;
            errorCode = error->error_code;
        }
    }
    if (refused) {
        // A partial grab would swallow the keys in some lock states only: take back all of it.
        ungrab(grab);
        xcb_flush(conn);
        throw HotkeyRefused(errorCode == XCB_ACCESS ? "BadAccess: the key combination is grabbed by another client"
                                                    : "the X server refused the key grab");
    }
    m_grabs.insert(hotkey.id, std::move(grab));
}

void X11HotkeyBackend::unregisterHotkey(const QString& id) {
    xcb_connection_t* conn = connection();
    const auto found = m_grabs.constFind(id);
    if (found == m_grabs.cend())
        return;
    // Ungrab before the erase: the iterator's entry is gone afterwards.
    ungrab(*found);
    m_grabs.erase(found);
    xcb_flush(conn);
}

bool X11HotkeyBackend::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t" || m_grabs.isEmpty())
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit only marks an event as sent by a client: 0x82 without it is 2, a key press.
    if ((event->response_type & ~0x80) != XCB_KEY_PRESS)
        return false;
    const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event);
    if (press->root != m_root)
        return false;
    // An entry keeps one mask although several variants were grabbed, so the state is reduced
    // before the comparison.
    const quint16 pressed = x11PressedMask(press->state);
    for (const Grab& grab : std::as_const(m_grabs)) {
        // The action is copied, so it still runs if the shortcut is unregistered before the timer
        // fires; with `this` as context it is dropped if the backend is deleted first.
        if (grab.keycode == press->detail && grab.mask == pressed) {
            // Run after the event's own handling: the action may show windows and start event processing.
            QTimer::singleShot(0, this, [action = grab.onKeyDown] {
                if (action)
                    action();
            });
            // True ends Qt's own handling of this key press.
            return true;
        }
    }
    return false;
}

} // namespace korvella
