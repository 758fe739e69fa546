#pragma once

#include "core/platform/global_hotkey_backend.h"

#include <QAbstractNativeEventFilter>
#include <QHash>
#include <QObject>

struct xcb_connection_t;

namespace korvella {

// Global shortcuts as key grabs on the X11 root window, each grabbed also with Caps Lock and Num Lock on.
// A grab another client holds comes back as BadAccess, which is a refusal. Without an X11 display (Wayland,
// offscreen) every call reports the platform as unsupported.
class X11HotkeyBackend final : public QObject, public GlobalHotkeyBackend, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    // `connection` null: the application's own X11 connection, when it has one.
    explicit X11HotkeyBackend(xcb_connection_t* connection = nullptr, QObject* parent = nullptr);
    ~X11HotkeyBackend() override;

    void unregisterAll() override;
    void registerHotkey(const GlobalHotkey& hotkey, std::function<void()> onKeyDown) override;
    void unregisterHotkey(const QString& id) override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    struct Grab {
        quint8 keycode = 0;
        quint16 mask = 0;
        std::function<void()> onKeyDown;
    };
    xcb_connection_t* connection() const;
    void ungrab(const Grab& grab);

    xcb_connection_t* m_connection;
    quint32 m_root = 0;
    bool m_filtering = false;
    QHash<QString, Grab> m_grabs;
};

} // namespace korvella
