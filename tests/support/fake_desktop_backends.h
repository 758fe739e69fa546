/*
 * Replaces the tray, the global shortcuts and the main window with plain state, so desktop
 * behaviour can be tested without a desktop session. Calls going in are logged or counted and
 * change public fields; events going out are triggered by the test through send(), click() and
 * press(), which run the callbacks the code under test handed over. Flags set beforehand make
 * chosen calls throw.
 */
#pragma once

#include "core/platform/global_hotkey_backend.h"
#include "core/platform/tray_backend.h"
#include "core/services/quick_capture_service.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <functional>
#include <stdexcept>

namespace korvella::test {

// A tray that records every call; paths in `failingPaths` (or every call while `failAll`) throw.
class FakeTrayBackend final : public TrayBackend {
public:
    void setEventListener(std::function<void(const TrayEvent&)> listener) override {
        calls << (listener ? QStringLiteral("listen") : QStringLiteral("unlisten"));
        m_listener = std::move(listener);
    }
    void setIcon(const QString& path) override {
        calls << QStringLiteral("icon ") + path;
        // The call is logged before it can throw, and a failure leaves the previous icon and
        // `shown` untouched, so a fallback icon can be tried next.
        if (failAll || failingPaths.contains(path))
            throw std::runtime_error("cannot read " + path.toStdString());
        icon = path;
        shown = true;
    }
    void setToolTip(const QString& text) override {
        calls << QStringLiteral("tooltip ") + text;
        if (failAll || failTooltip)
            throw std::runtime_error("no tooltip");
        tooltip = text;
    }
    void setContextMenu(const QList<TrayMenuItem>& items) override {
        calls << QStringLiteral("menu");
        menu = items;
    }
    void popUpContextMenu() override { calls << QStringLiteral("popup"); }
    void destroy() override {
        calls << QStringLiteral("destroy");
        shown = false;
    }
    // Losing the host hides the icon without clearing `shown`, so it exists again as soon as
    // hostPresent returns to true.
    bool exists() const override { return shown && hostPresent; }
    bool hostAvailable() const override { return hostPresent; }

    // What the platform would report.
    void send(TrayEvent event) {
        if (m_listener)
            m_listener(event);
    }
    void click(const QString& key) { send({TrayEvent::Kind::menuItemClicked, key}); }

    QStringList calls;
    QSet<QString> failingPaths;
    // Consulted by setIcon() and setToolTip() only; menu, popup, listener and destroy calls go
    // through regardless.
    bool failAll = false;
    bool failTooltip = false;
    bool hostPresent = true;
    bool shown = false;
    QString icon;
    QString tooltip;
    QList<TrayMenuItem> menu;

private:
    std::function<void(const TrayEvent&)> m_listener;
};

// Global shortcuts held in memory; a combination in `heldElsewhere` is refused as another client's.
class FakeHotkeyBackend final : public GlobalHotkeyBackend {
public:
    void unregisterAll() override {
        calls << QStringLiteral("unregisterAll");
        // Either exception leaves the grabs as they were. When both flags are set, the unsupported
        // one wins.
        if (unsupported)
            throw HotkeysUnsupported("no X11 display");
        if (failUnregisterAll)
            throw std::runtime_error("unregisterAll failed");
        grabs.clear();
    }
    void registerHotkey(const GlobalHotkey& hotkey, std::function<void()> onKeyDown) override {
        // Logs the low 16 bits of the key in hex, at least two digits: 0x70004 becomes "register
        // 04".
        calls << QStringLiteral("register %1").arg(hotkey.physicalKey & 0xffff, 2, 16, QLatin1Char('0'));
        if (heldElsewhere.contains(combo(hotkey)))
            throw HotkeyRefused("BadAccess");
        // Registering an id again replaces its grab; a refused attempt leaves the earlier one in
        // place.
        grabs.insert(hotkey.id, {hotkey, std::move(onKeyDown)});
    }
    void unregisterHotkey(const QString& id) override {
        calls << QStringLiteral("unregister");
        grabs.remove(id);
    }
    // Presses the combination: runs the handler of the shortcut that holds it, if any.
    bool press(quint32 physicalKey, QList<Qt::KeyboardModifier> modifiers) {
        for (const auto& grab : std::as_const(grabs)) {
            // Modifier lists are compared in order, so Control, Shift does not match a grab made
            // with Shift, Control.
            if (grab.hotkey.physicalKey == physicalKey && grab.hotkey.modifiers == modifiers) {
                grab.onKeyDown();
                return true;
            }
        }
        return false;
    }
    // Builds the key used in heldElsewhere: modifiers in hex in their given order, then the key.
    // Control and Shift with 0x70004 give "4000000+2000000/70004".
    static QString combo(const GlobalHotkey& hotkey) {
        QStringList parts;
        for (auto modifier : hotkey.modifiers)
            parts << QString::number(int(modifier), 16);
        return parts.join(QLatin1Char('+')) + QLatin1Char('/') + QString::number(hotkey.physicalKey, 16);
    }
    static QString combo(const HotkeyPreset& preset) {
        return combo(GlobalHotkey{{}, preset.physicalKey, preset.modifiers});
    }

    struct Grab {
        GlobalHotkey hotkey;
        std::function<void()> onKeyDown;
    };
    QHash<QString, Grab> grabs;
    QSet<QString> heldElsewhere;
    QStringList calls;
    bool unsupported = false;
    bool failUnregisterAll = false;
};

// A main window of booleans.
class FakeMainWindowControl final : public MainWindowControl {
public:
    bool isVisible() const override { return visible; }
    bool isActive() const override { return active; }
    void bringToFront() override {
        ++broughtToFront;
        visible = true;
        active = true;
    }
    void minimize() override {
        ++minimized;
        // Only the active state drops; a minimised window still counts as visible here.
        active = false;
    }
    bool visible = false;
    bool active = false;
    int broughtToFront = 0;
    int minimized = 0;
};

} // namespace korvella::test
